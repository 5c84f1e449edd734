// The one source an output pulls: sums a few inputs (the queue player, the overlap player, the
// equaliser graph), each rendering at its own volume, into the output's format. Inputs are added and
// removed on the main thread; the render thread reads them without locks and mixes through a scratch
// buffer allocated up front. An input can be parked (listed but not pulled: its idle() is called
// instead of render(), so it still takes the main thread's news and lets go of what it dropped);
// the set of pulled inputs is read once per render call, so a switch from one input to another
// lands between blocks.
#pragma once

#include "Playback/Audio/AudioOutput.h"

#include <array>
#include <atomic>
#include <initializer_list>
#include <utility>
#include <vector>

namespace kavro {

class OutputMixer final : public AudioRenderSource {
public:
    static constexpr int kMaxInputs = 4;
    // Frames mixed per pass; longer blocks are mixed in several passes.
    static constexpr int kScratchFrames = 4096;

    explicit OutputMixer(const AudioFormat& format);
    OutputMixer(const OutputMixer&) = delete;
    OutputMixer& operator=(const OutputMixer&) = delete;

    const AudioFormat& format() const noexcept { return m_format; }

    // Main thread. Adds a pulled input; false when it is already there, null, or every slot is taken.
    bool addInput(AudioRenderSource* input);
    // Main thread. Once this returns the render thread no longer calls the input.
    void removeInput(AudioRenderSource* input);
    bool hasInput(const AudioRenderSource* input) const noexcept;
    // Main thread. Parks or unparks a listed input: a parked input renders no frames, so it keeps its
    // place in whatever it plays. Several changes in one call reach the render thread together;
    // once this returns no render reads the old set, so what was left may be stopped at once.
    void setPulled(std::initializer_list<std::pair<AudioRenderSource*, bool>> changes);
    bool isPulled(const AudioRenderSource* input) const noexcept;
    // Advanced before each pass over the inputs (a block longer than the scratch buffer takes several).
    const RenderPassClock& renderPasses() const noexcept { return m_passes; }

    // Render thread.
    void render(float* interleaved, int frames) noexcept override;

private:
    AudioFormat m_format;
    int slotOf(const AudioRenderSource* input) const noexcept;

    std::array<std::atomic<AudioRenderSource*>, kMaxInputs> m_inputs{};
    std::atomic<unsigned> m_pulled{0}; // bit i: slot i is called
    // Set by the render thread around each render call, so removeInput and setPulled can wait it out.
    std::atomic<bool> m_rendering{false};
    RenderPassClock m_passes;
    std::vector<float> m_scratch; // render thread, sized once
};

} // namespace kavro
