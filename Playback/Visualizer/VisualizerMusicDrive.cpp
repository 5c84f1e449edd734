/*
 * Turns each waveform frame into a smoothed, level-controlled line and derives from the same
 * samples how calm the music is. frame() measures the mean sample step, calmness() weighs it
 * against mood, vibes and tempo, and the result steers gain, filter, blend and swell. The gain and
 * the last output carry over between calls, so frames must come in display order, and reset() cuts
 * that link.
 */
#include "Playback/Visualizer/VisualizerMusicDrive.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kavro {

namespace {

// The result grows with level as well as with pitch: samples 0, 0.1, 0 give 0.2 / 2 = 0.1, and
// half the amplitude gives half of that.
float meanStep(const float* samples, qsizetype count)
{
    if (count < 2)
        return 0;
    float sum = 0;
    for (qsizetype i = 1; i < count; ++i)
        sum += std::fabs(samples[i] - samples[i - 1]);
    return sum / float(count - 1);
}

float moodBase(const VisualizerDriveContext& context, float flux)
{
    // A mood listed here wins over the beatless flag, and the flux decides only when neither has
    // settled the value.
    if (context.mood) {
        switch (*context.mood) {
        case AnalysisMood::party: return 0.10f;
        case AnalysisMood::workout: return 0.02f;
        case AnalysisMood::focus: return 0.48f;
        case AnalysisMood::chill: return 0.70f;
        case AnalysisMood::meditation: return 0.94f;
        case AnalysisMood::melancholic: return 0.60f;
        }
    }
    if (context.analysisCompleteBeatless)
        return 0.82f;
    if (flux < 0.022f)
        return 0.78f;
    if (flux > 0.085f)
        return 0.12f;
    return 0.30f;
}

} // namespace

void VisualizerMusicDrive::reset()
{
    m_smoothed.fill(0);
    m_agc = 1.0f;
    m_hasSmoothed = false;
}

float VisualizerMusicDrive::spectralFlux(const QList<float>& samples)
{
    return meanStep(samples.constData(), samples.size());
}

float VisualizerMusicDrive::calmness(const VisualizerDriveContext& context, float spectralFlux)
{
    float calm = moodBase(context, spectralFlux);
    const auto has = [&](AnalysisVibe vibe) { return context.vibes.contains(vibe); };
    // Each step clamps at once, so an excess is lost rather than carried along: 0.94 plus
    // meditative stops at 1.0, and aggressive then gives 0.68, not 0.72. Reordering the steps
    // changes results.
    if (has(AnalysisVibe::meditative))
        calm = std::min(calm + 0.10f, 1.0f);
    if (has(AnalysisVibe::dreamy))
        calm = std::min(calm + 0.06f, 1.0f);
    if (has(AnalysisVibe::aggressive))
        calm = std::max(calm - 0.32f, 0.0f);
    if (has(AnalysisVibe::upbeat))
        calm = std::max(calm - 0.12f, 0.0f);
    // Tempos from 72 up to just under 120 leave the value as it is.
    if (context.bpm && *context.bpm > 0) {
        if (*context.bpm < 72)
            calm = std::min(calm + 0.12f, 1.0f);
        else if (*context.bpm >= 120)
            calm = std::max(calm - 0.18f, 0.0f);
    }
    return std::clamp(calm, 0.0f, 1.0f);
}

float VisualizerMusicDrive::beatPulse(double mediaSeconds, std::optional<double> bpm, bool isPlaying)
{
    // The form !(bpm > 0) turns away a NaN tempo as well as zero and negative ones.
    if (!isPlaying || !bpm || !(*bpm > 0) || !std::isfinite(mediaSeconds) || mediaSeconds < 0)
        return 0;
    // Beats are counted from media time zero. At 120 bpm and 10.03 s the phase is 20.06, so f is
    // 0.06 and the pulse about 0.57.
    const double phase = mediaSeconds * *bpm / 60.0;
    double f = phase - std::trunc(phase);
    if (f < 0)
        f += 1;
    return f < 0.14 ? float(1.0 - f / 0.14) : 0.0f;
}

double VisualizerMusicDrive::cycleMultiplier(float calmness)
{
    return 1.0 + 3.6 * double(std::clamp(calmness, 0.0f, 1.0f));
}

double VisualizerMusicDrive::blendSeconds(float calmness)
{
    return 2.7 + 6.0 * double(std::clamp(calmness, 0.0f, 1.0f));
}

VisualizerDriveFrame VisualizerMusicDrive::frame(const QList<float>& pcm, const VisualizerDriveContext& context)
{
    std::array<float, pcmCount> x{};
    const qsizetype given = std::min<qsizetype>(pcm.size(), pcmCount);
    for (qsizetype i = 0; i < given; ++i)
        x[size_t(i)] = std::isfinite(pcm[i]) ? pcm[i] : 0.0f; // keeps the line and the gain finite

    // Taken before any gain is applied, so the calmness does not feed back on itself through
    // m_agc.
    const float flux = meanStep(x.data(), pcmCount);
    const float calm = calmness(context, flux);
    const float energy = 1.0f - calm;
    const float pulse = beatPulse(context.mediaSeconds, context.bpm, context.isPlaying);

    float peak = 0;
    for (float s : x)
        peak = std::max(peak, std::fabs(s));
    // Aim the peak at 0.28...0.70 of full scale; a near-silent frame is not divided by its peak.
    const float target = peak >= 0.018f ? std::min((0.28f + 0.42f * energy) / peak, 1.15f + 2.2f * energy) : 1.0f;
    // The gain falls fast and recovers slowly: from 1.0 towards 0.5 one frame reaches 0.86, while
    // a rise at energy 0.5 closes just 3.8 % of the gap.
    if (target < m_agc) {
        m_agc = 0.28f * target + 0.72f * m_agc;
    } else {
        const float rate = 0.018f + 0.04f * energy;
        m_agc = rate * target + (1.0f - rate) * m_agc;
    }
    const float g = (0.42f + 0.58f * energy) * m_agc;

    // a is the low-pass step along the line, 0.1 when calm to 0.68 when energetic; w is the
    // previous frame's share, 0.22 to 0.94 as calmness grows.
    const float a = 0.1f + 0.58f * energy;
    const float w = 0.22f + 0.72f * calm;
    const float beatSwell = pulse * energy * 0.34f;
    const float calmSwell = calm * (1.0f - pulse) * 0.04f;
    constexpr float twoPi = 2.0f * std::numbers::pi_v<float>;

    QList<float> out(pcmCount);
    // Starting the filter at zero would bend the left edge of the line towards the middle.
    float t = m_hasSmoothed ? m_smoothed[0] : g * x[0];
    for (int i = 0; i < pcmCount; ++i) {
        float u = g * x[size_t(i)];
        if (context.isPlaying) {
            if (beatSwell > 0.002f)
                u += beatSwell * std::sin(twoPi * 1.28f * float(i) / float(pcmCount));
            if (calmSwell > 0.001f)
                u += calmSwell * std::sin(twoPi * 0.55f * float(i) / float(pcmCount));
        }
        t += a * (u - t);
        // The first frame goes unblended, because the zeros in m_smoothed would flatten it.
        const float v = m_hasSmoothed ? (1.0f - w) * t + w * m_smoothed[size_t(i)] : t;
        out[i] = std::clamp(v, -1.0f, 1.0f);
    }
    // Has to come before out is moved into the result.
    std::copy(out.cbegin(), out.cend(), m_smoothed.begin());
    m_hasSmoothed = true;

    VisualizerDriveFrame result;
    result.pcm = std::move(out);
    result.calmness = calm;
    result.beat = context.isPlaying ? pulse : 0.0f;
    result.cycleMultiplier = cycleMultiplier(calm);
    result.blendSeconds = blendSeconds(calm);
    return result;
}

} // namespace kavro
