/*
 * Hands out the waiting request only outside a beginApplying()/endApplying() span.
 */
#include "Playback/Engine/PlaybackAlbumPlayback.h"

namespace kavro {

std::optional<PlaybackAlbumPlaybackCoalescer::Request> PlaybackAlbumPlaybackCoalescer::takePendingIfReady()
{
    if (m_isApplying || !m_pending)
        return std::nullopt;
    // A plain move would leave m_pending engaged, so hasPending() would stay true.
    return std::exchange(m_pending, std::nullopt);
}

} // namespace kavro
