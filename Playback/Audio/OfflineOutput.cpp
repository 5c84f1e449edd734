/*
 * Renders on the caller's thread, block by block, into one zero-filled list.
 */
#include "Playback/Audio/AudioOutput.h"

#include <algorithm>

namespace kavro {

QList<float> OfflineOutput::render(int frames, int blockFrames)
{
    QList<float> out(qsizetype(std::max(0, frames)) * m_format.channels, 0.0f);
    if (!m_source)
        return out;
    // At least 1, or the loop would never advance; 1000 frames at 512 give blocks of 512 and 488.
    blockFrames = std::max(1, blockFrames);
    for (int done = 0; done < frames;) {
        const int block = std::min(blockFrames, frames - done);
        m_source->render(out.data() + qsizetype(done) * m_format.channels, block);
        done += block;
    }
    return out;
}

} // namespace kavro
