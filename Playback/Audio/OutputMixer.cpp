#include "Playback/Audio/OutputMixer.h"

#include <algorithm>
#include <thread>

namespace kavro {

OutputMixer::OutputMixer(const AudioFormat& format)
    : m_format(format), m_scratch(size_t(kScratchFrames) * size_t(std::max(1, format.channels)), 0.0f)
{
}

int OutputMixer::slotOf(const AudioRenderSource* input) const noexcept
{
    for (int i = 0; i < kMaxInputs; ++i)
        if (input && m_inputs[size_t(i)].load() == input)
            return i;
    return -1;
}

bool OutputMixer::addInput(AudioRenderSource* input)
{
    if (!input || slotOf(input) >= 0)
        return false;
    for (int i = 0; i < kMaxInputs; ++i) {
        if (!m_inputs[size_t(i)].load()) {
            m_inputs[size_t(i)].store(input);
            m_pulled.fetch_or(1u << i);
            return true;
        }
    }
    return false;
}

void OutputMixer::removeInput(AudioRenderSource* input)
{
    const int slot = slotOf(input);
    if (slot < 0)
        return;
    m_pulled.fetch_and(~(1u << slot));
    m_inputs[size_t(slot)].store(nullptr);
    // A render that picked up the input before the stores may still be running it.
    while (m_rendering.load())
        std::this_thread::yield();
}

bool OutputMixer::hasInput(const AudioRenderSource* input) const noexcept { return slotOf(input) >= 0; }

void OutputMixer::setPulled(std::initializer_list<std::pair<AudioRenderSource*, bool>> changes)
{
    unsigned mask = m_pulled.load();
    for (const auto& [input, pulled] : changes) {
        const int slot = slotOf(input);
        if (slot < 0)
            continue;
        mask = pulled ? mask | (1u << slot) : mask & ~(1u << slot);
    }
    m_pulled.store(mask);
    // A render that read the old set may still be running it: the caller next stops the input it
    // left (a hand-over pauses it at once), which such a render would play as a hole of silence.
    while (m_rendering.load())
        std::this_thread::yield();
}

bool OutputMixer::isPulled(const AudioRenderSource* input) const noexcept
{
    const int slot = slotOf(input);
    return slot >= 0 && (m_pulled.load() & (1u << slot));
}

void OutputMixer::render(float* interleaved, int frames) noexcept
{
    const int channels = m_format.channels;
    m_rendering.store(true);
    // One reading for the whole call: a switch between inputs never splits a block.
    const unsigned pulled = m_pulled.load();
    for (int done = 0; done < frames;) {
        const int count = std::min(kScratchFrames, frames - done);
        float* out = interleaved + qsizetype(done) * channels;
        const qsizetype samples = qsizetype(count) * channels;
        bool wrote = false;
        m_passes.advance();
        for (int i = 0; i < kMaxInputs; ++i) {
            AudioRenderSource* input = m_inputs[size_t(i)].load();
            if (!input)
                continue;
            if (!(pulled & (1u << i))) {
                if (done == 0)
                    input->idle();
                continue;
            }
            if (!wrote) {
                input->render(out, count);
                wrote = true;
                continue;
            }
            input->render(m_scratch.data(), count);
            for (qsizetype s = 0; s < samples; ++s)
                out[s] += m_scratch[size_t(s)];
        }
        if (!wrote)
            std::fill(out, out + samples, 0.0f);
        done += count;
    }
    m_rendering.store(false);
}

} // namespace kavro
