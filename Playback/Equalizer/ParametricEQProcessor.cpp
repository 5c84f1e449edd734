#include "Playback/Equalizer/ParametricEQProcessor.h"

namespace kavro {

struct ParametricEQProcessor::Impl {};

ParametricEQProcessor::ParametricEQProcessor() : m_impl(new Impl) {}
ParametricEQProcessor::~ParametricEQProcessor() { delete m_impl; }

void ParametricEQProcessor::setBands(const QList<ParametricEQBand>& bands, bool enabled) { (void)bands, (void)enabled; }
void ParametricEQProcessor::setFormat(double sampleRate, int channels) { (void)sampleRate, (void)channels; }
// Passes the frames through unchanged until the filters arrive.
void ParametricEQProcessor::process(float* interleaved, int frames) noexcept { (void)interleaved, (void)frames; }

} // namespace kavro
