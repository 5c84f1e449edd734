/*
 * Keeps the latest audio in a ring and turns it into levels, a waveform and a spectrum on demand.
 * Samples enter through ingest; snapshot copies them out in time order, replaces non-finite values
 * and passes them to analyse, which windows them, runs the FFT and updates the stored state. The
 * caller gets a copy of that state with the clock values filled in. Smoothed levels and the frame
 * rate carry over between snapshots, so how often snapshot is called affects both.
 */
#include "Playback/Visualizer/VisualizerAudioAnalyzer.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include <fftw3.h>

namespace kavro {

namespace {

// FFTW's planner is not thread-safe; analysers may be made on any thread (tests, benches).
std::mutex& plannerMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Root mean square of the bins from lo up to but excluding hi, then scaled and capped. The powers
// are already relative to the strongest bin: a mean of 0.25 gives 0.5 * 3.2 = 1.6, and a mean of 1
// is cut from 3.2 to 2.2. Bin 0 is kept out by the lower bound.
float bandLevel(const std::array<float, VisualizerAudioAnalyzer::binCount>& power, int lo, int hi)
{
    const int last = VisualizerAudioAnalyzer::binCount - 1;
    const int from = std::min(std::max(lo, 1), last);
    const int to = std::min(std::max(hi, from + 1), last);
    float sum = 0;
    for (int b = from; b < to; ++b)
        sum += power[size_t(b)];
    return std::min(std::sqrt(sum / float(to - from)) * 3.2f, 2.2f);
}

// Rises fast and falls slowly: from 0, a raw level of 1 gives 0.58, and a raw 0 after that still
// leaves about 0.51.
float smoothed(float raw, float previous)
{
    return raw > previous ? 0.58f * raw + 0.42f * previous : 0.12f * raw + 0.88f * previous;
}

} // namespace

// One single-precision real-to-complex plan over aligned buffers of its own.
struct VisualizerAudioAnalyzer::Fft {
    float* input = nullptr;
    fftwf_complex* output = nullptr; // kRingSize / 2 + 1 bins
    fftwf_plan plan = nullptr;
};

VisualizerAudioAnalyzer::VisualizerAudioAnalyzer(const Clock& clock) : m_clock(clock)
{
    for (int n = 0; n < kRingSize; ++n)
        m_window[size_t(n)] = 0.5f - 0.5f * float(std::cos(2.0 * std::numbers::pi * n / kRingSize));
    {
        std::lock_guard planner(plannerMutex());
        auto fft = std::make_unique<Fft>();
        fft->input = fftwf_alloc_real(kRingSize);
        fft->output = fftwf_alloc_complex(kRingSize / 2 + 1);
        if (fft->input && fft->output)
            fft->plan = fftwf_plan_dft_r2c_1d(kRingSize, fft->input, fft->output, FFTW_ESTIMATE);
        // m_plan is set only when buffers and plan all exist, so a single null check is enough in
        // analyse and the destructor.
        if (fft->plan) {
            m_plan = fft.release();
        } else {
            fftwf_free(fft->input);
            fftwf_free(fft->output);
        }
    }
    m_startTime = m_clock.monotonicSeconds();
    m_lastTick = m_startTime;
}

VisualizerAudioAnalyzer::~VisualizerAudioAnalyzer()
{
    if (!m_plan)
        return;
    // Destroying a plan touches the planner's shared state as well; in FFTW only execution may run
    // concurrently.
    std::lock_guard planner(plannerMutex());
    fftwf_destroy_plan(m_plan->plan);
    fftwf_free(m_plan->input);
    fftwf_free(m_plan->output);
    delete m_plan;
}

void VisualizerAudioAnalyzer::ingest(const float* monoSamples, int count) noexcept
{
    if (!monoSamples || count <= 0)
        return;
    // Only the latest kRingSize samples can stay; writing the older ones would be overwritten at once.
    const int skip = count > kRingSize ? count - kRingSize : 0;
    std::lock_guard lock(m_ringMutex);
    m_hasSignal = true;
    // The index moves past the skipped samples as if they had been written. From index 1000, a
    // block of 1100 skips 76 and starts at 52, and the 1024 writes end at 52 again.
    m_ringIndex = (m_ringIndex + skip) % kRingSize;
    for (int i = skip; i < count; ++i) {
        m_ring[size_t(m_ringIndex)] = monoSamples[i];
        m_ringIndex = (m_ringIndex + 1) % kRingSize;
    }
}

void VisualizerAudioAnalyzer::setPlaying(bool playing)
{
    std::lock_guard lock(m_ringMutex);
    m_isPlaying = playing;
}

bool VisualizerAudioAnalyzer::isPlaying() const
{
    std::lock_guard lock(m_ringMutex);
    return m_isPlaying;
}

bool VisualizerAudioAnalyzer::hasSignal() const
{
    std::lock_guard lock(m_ringMutex);
    return m_hasSignal;
}

std::array<float, VisualizerAudioAnalyzer::kRingSize> VisualizerAudioAnalyzer::latestSamples() const
{
    std::array<float, kRingSize> samples;
    std::lock_guard lock(m_ringMutex);
    // The write position is also the oldest sample, so the tail is copied first and the part
    // before the index follows it.
    std::copy(m_ring.begin() + m_ringIndex, m_ring.end(), samples.begin());
    std::copy(m_ring.begin(), m_ring.begin() + m_ringIndex, samples.begin() + (kRingSize - m_ringIndex));
    return samples;
}

void VisualizerAudioAnalyzer::resetClock()
{
    std::lock_guard lock(m_analysisMutex);
    // m_lastTick is left alone, so the measured frame rate does not jump, and the smoothed levels
    // also survive.
    m_startTime = m_clock.monotonicSeconds();
    m_frame = 0;
}

VisualizerAudioState VisualizerAudioAnalyzer::snapshot()
{
    std::lock_guard lock(m_analysisMutex);
    const double now = m_clock.monotonicSeconds();
    const double dt = now - m_lastTick;
    // Snapshots at practically the same instant would divide by almost zero and leave the rate
    // unchanged instead. Otherwise one slow frame moves it only a little: at 60, a gap of 1/30 s
    // gives 0.15 * 30 + 0.85 * 60 = 55.5.
    if (dt > 0.0001)
        m_fps = 0.15f * float(1.0 / dt) + 0.85f * m_fps;
    m_lastTick = now;
    m_frame += 1;

    // Copy under the ring lock, analyse outside it: the feed waits for a copy at most.
    bool playing = false;
    bool signal = false;
    // Samples and both flags are read under one lock, so they belong to the same moment.
    std::array<float, kRingSize> x = [&] {
        std::array<float, kRingSize> samples;
        std::lock_guard ringLock(m_ringMutex);
        std::copy(m_ring.begin() + m_ringIndex, m_ring.end(), samples.begin());
        std::copy(m_ring.begin(), m_ring.begin() + m_ringIndex, samples.begin() + (kRingSize - m_ringIndex));
        playing = m_isPlaying;
        signal = m_hasSignal;
        return samples;
    }();
    // A non-finite sample would poison the spectrum for as long as it stays in the window.
    for (float& s : x) {
        if (!std::isfinite(s))
            s = 0;
    }
    analyse(x, playing, signal);

    VisualizerAudioState state = m_state;
    state.time = float(now - m_startTime);
    state.frame = m_frame;
    state.fps = std::max(m_fps, 1.0f);
    state.isPlaying = playing;
    return state;
}

void VisualizerAudioAnalyzer::analyse(const std::array<float, kRingSize>& x, bool playing, bool signal)
{
    // 1024 / 576 as a single-precision constant, so the picks land where the reference puts them.
    constexpr float waveStep = 1.7777778f;
    // Non-const data() detaches the list if an earlier snapshot still shares it, so states already
    // handed out do not change.
    float* wave = m_state.waveform.data();
    for (int i = 0; i < waveCount; ++i) {
        const int k = std::min(int(float(i) * waveStep), kRingSize - 1);
        wave[i] = std::clamp(x[size_t(k)], -1.0f, 1.0f);
    }
    // The waveform is done by now; without a plan the spectrum and levels keep their initial
    // zeros.
    if (!m_plan)
        return;

    for (int i = 0; i < kRingSize; ++i)
        m_plan->input[i] = x[size_t(i)] * m_window[size_t(i)];
    fftwf_execute(m_plan->plan);
    const fftwf_complex* bins = m_plan->output;
    // Bin 0 carries DC and Nyquist together, as a packed real FFT delivers them.
    m_magnitudes[0] = bins[0][0] * bins[0][0] + bins[binCount][0] * bins[binCount][0];
    float peak = m_magnitudes[0];
    for (int b = 1; b < binCount; ++b) {
        m_magnitudes[size_t(b)] = bins[b][0] * bins[b][0] + bins[b][1] * bins[b][1];
        peak = std::max(peak, m_magnitudes[size_t(b)]);
    }
    // Dividing by the peak makes the strongest bin 1, so the levels follow the shape of the
    // spectrum, not the loudness. The floor keeps silence at 0 instead of dividing by zero.
    const float scale = 1.0f / std::max(peak, 1e-8f);
    for (float& m : m_magnitudes)
        m *= scale;

    float* spectrum = m_state.spectrum.data();
    for (int j = 0; j < waveCount; ++j) {
        // Spreads bins 1 to 510 over the 576 points, so some neighbouring points read the same
        // bin. The square root below turns power back into amplitude.
        const int b = std::min(int(float(j) / float(waveCount) * 510.0f) + 1, binCount - 1);
        spectrum[j] = std::sqrt(std::max(m_magnitudes[size_t(b)], 0.0f));
    }

    const float bass = bandLevel(m_magnitudes, 1, 6);
    const float mid = bandLevel(m_magnitudes, 6, 36);
    const float treb = bandLevel(m_magnitudes, 36, 180);
    m_state.bassAtt = smoothed(bass, m_state.bassAtt);
    m_state.midAtt = smoothed(mid, m_state.midAtt);
    m_state.trebAtt = smoothed(treb, m_state.trebAtt);
    // Applied after smoothing, so pausing dims only the direct levels: a bass of 1.5 reads 0.6
    // while paused. Before any signal the factor is 0, even when playing.
    const float factor = !signal ? 0.0f : playing ? 1.0f : 0.4f;
    m_state.bass = bass * factor;
    m_state.mid = mid * factor;
    m_state.treb = treb * factor;
}

} // namespace kavro
