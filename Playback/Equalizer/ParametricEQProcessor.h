// The equaliser's filters on the render thread: eight bands of biquads, designed on the main thread
// and handed over through preallocated slots (no lock, no allocation); a change crossfades from the
// old filters to the new ones over one fade block.
#pragma once

#include <QList>

#include "Playback/Equalizer/ParametricEQBand.h"

namespace kavro {

// One normalised biquad section (a0 = 1), transposed direct form II on the render thread.
struct ParametricEQBiquad {
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    friend bool operator==(const ParametricEQBiquad&, const ParametricEQBiquad&) = default;
};

class ParametricEQProcessor {
public:
    static constexpr int maxChannels = 8;
    // A 48 dB/oct cut is an eighth-order cascade: four sections.
    static constexpr int maxSectionsPerBand = 4;
    static constexpr int maxSections = 8 * maxSectionsPerBand;
    // Frames over which a change of bands fades from the old filters to the new ones.
    static constexpr int fadeFrames = 512;

    ParametricEQProcessor();
    ~ParametricEQProcessor();
    ParametricEQProcessor(const ParametricEQProcessor&) = delete;
    ParametricEQProcessor& operator=(const ParametricEQProcessor&) = delete;

    // Main thread. Bands beyond eight are ignored; `enabled` false makes every band pass through.
    void setBands(const QList<ParametricEQBand>& bands, bool enabled);
    // Main thread. A new format restarts the filters' memory (no fade); until the first call, and
    // for more than eight channels, the frames pass through unchanged.
    void setFormat(double sampleRate, int channels);

    // Main thread. The next frames come after a break (the output played something else): they
    // fade in from the dry sound to the bands, the filters standing as if the first frame had
    // always been playing, instead of going on from memory of a signal that has moved on.
    void restFromDry();
    // Main thread: the last bands given pass through, and the output has faded to them.
    bool isDry() const noexcept;

    // Render thread: filters interleaved frames in place. No lock, no allocation.
    void process(float* interleaved, int frames) noexcept;

    // The sections one band becomes at this rate; empty when it passes through. Bell and low shelf
    // are RBJ filters of the band's bandwidth; band pass an RBJ band pass of the slope-scaled
    // bandwidth times its gain; the cuts Butterworth cascades of order slope/6 at the corner.
    static QList<ParametricEQBiquad> sectionsFor(const ParametricEQBand& band, double sampleRate);

private:
    void publish();

    struct Impl;
    Impl* m_impl;
};

} // namespace kavro
