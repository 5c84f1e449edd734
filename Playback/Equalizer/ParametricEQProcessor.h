// The equaliser's filters on the render thread: eight bands of biquads, rebuilt on the main thread
// and handed over without a lock or an allocation; a change crossfades over one block.
#pragma once

#include <QList>

#include "Playback/Equalizer/ParametricEQBand.h"

namespace kavro {

class ParametricEQProcessor {
public:
    ParametricEQProcessor();
    ~ParametricEQProcessor();
    ParametricEQProcessor(const ParametricEQProcessor&) = delete;
    ParametricEQProcessor& operator=(const ParametricEQProcessor&) = delete;

    // Main thread. Bands beyond eight are ignored; `enabled` false makes every band pass through.
    void setBands(const QList<ParametricEQBand>& bands, bool enabled);
    // Main thread. Rebuilds the filters for the rate; the render thread's filter memory restarts.
    void setFormat(double sampleRate, int channels);

    // Render thread: filters interleaved frames in place. No lock, no allocation.
    void process(float* interleaved, int frames) noexcept;

private:
    struct Impl;
    Impl* m_impl;
};

} // namespace kavro
