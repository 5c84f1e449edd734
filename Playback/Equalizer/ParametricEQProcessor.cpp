#include "Playback/Equalizer/ParametricEQProcessor.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>

#include "Playback/Equalizer/ParametricEQPreferences.h"

namespace kavro {

namespace {

constexpr int chunkFrames = 256;
constexpr int freshBit = 4;

double rbjAlpha(double w0, double octaves)
{
    return std::sin(w0) * std::sinh(std::numbers::ln2 / 2.0 * octaves * w0 / std::sin(w0));
}

ParametricEQBiquad normalised(double b0, double b1, double b2, double a0, double a1, double a2)
{
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

// Butterworth of order n as cascaded sections: one first-order section for an odd order, then
// second-order sections of Q = 1 / (2 cos((2k - 1)π / 2n)). The first-order section is a one-pole
// with its pole at e^-w0: unlike a bilinear one it keeps the 6 dB/oct fall short of Nyquist.
void butterworth(QList<ParametricEQBiquad>& out, bool highPass, double w0, int order)
{
    if (order % 2 == 1) {
        const double a1 = -std::exp(-w0);
        if (highPass)
            out.append({(1.0 - a1) / 2.0, -(1.0 - a1) / 2.0, 0.0, a1, 0.0});
        else
            out.append({1.0 + a1, 0.0, 0.0, a1, 0.0});
    }
    const double cosw = std::cos(w0);
    for (int i = 1; i <= order / 2; ++i) {
        const double q = 1.0 / (2.0 * std::cos((2.0 * i - 1.0) * std::numbers::pi / (2.0 * order)));
        const double alpha = std::sin(w0) / (2.0 * q);
        if (highPass)
            out.append(normalised((1 + cosw) / 2, -(1 + cosw), (1 + cosw) / 2, 1 + alpha, -2 * cosw, 1 - alpha));
        else
            out.append(normalised((1 - cosw) / 2, 1 - cosw, (1 - cosw) / 2, 1 + alpha, -2 * cosw, 1 - alpha));
    }
}

} // namespace

QList<ParametricEQBiquad> ParametricEQProcessor::sectionsFor(const ParametricEQBand& band, double sampleRate)
{
    namespace P = ParametricEQPreferences;
    QList<ParametricEQBiquad> out;
    // A value that is not a number would fill the output with NaN: such a band passes through.
    if (!band.isEnabled || !(sampleRate > 0.0) || !std::isfinite(band.frequencyHz) || !std::isfinite(band.gainDB))
        return out;
    const bool shaped = band.filterType == ParametricEQFilterType::bell
        || band.filterType == ParametricEQFilterType::lowShelf;
    if (shaped && !(std::abs(band.gainDB) >= 0.001))
        return out;
    // Kept below Nyquist, where the designs stay stable.
    const double frequency = std::min(P::clampedFrequency(band.frequencyHz), 0.49 * sampleRate);
    const double w0 = 2.0 * std::numbers::pi * frequency / sampleRate;
    const double cosw = std::cos(w0);
    const double gain = P::clampedGain(band.gainDB);
    const double octaves = P::bandwidthOctaves(band.q, band.slopeDBPerOctave, band.filterType);
    switch (band.filterType) {
    case ParametricEQFilterType::bell: {
        const double a = std::pow(10.0, gain / 40.0);
        const double alpha = rbjAlpha(w0, octaves);
        out.append(normalised(1 + alpha * a, -2 * cosw, 1 - alpha * a, 1 + alpha / a, -2 * cosw, 1 - alpha / a));
        break;
    }
    case ParametricEQFilterType::lowShelf: {
        const double a = std::pow(10.0, gain / 40.0);
        const double s = 2.0 * std::sqrt(a) * rbjAlpha(w0, octaves);
        out.append(normalised(a * ((a + 1) - (a - 1) * cosw + s), 2 * a * ((a - 1) - (a + 1) * cosw),
                              a * ((a + 1) - (a - 1) * cosw - s), (a + 1) + (a - 1) * cosw + s,
                              -2 * ((a - 1) + (a + 1) * cosw), (a + 1) + (a - 1) * cosw - s));
        break;
    }
    case ParametricEQFilterType::bandPass: {
        const double g = std::pow(10.0, gain / 20.0);
        const double alpha = rbjAlpha(w0, octaves);
        out.append(normalised(g * alpha, 0.0, -g * alpha, 1 + alpha, -2 * cosw, 1 - alpha));
        break;
    }
    case ParametricEQFilterType::lowCut:
    case ParametricEQFilterType::highCut:
        // The order follows the slope so the cut falls as steeply as its label says.
        butterworth(out, band.filterType == ParametricEQFilterType::lowCut, w0,
                    int(P::clampedSlopeDBPerOctave(band.slopeDBPerOctave) / 6));
        break;
    }
    return out;
}

struct ParametricEQProcessor::Impl {
    // What the main thread hands over: a plain block copied into preallocated slots.
    struct Design {
        int sectionCount = 0;
        int channels = 0;
        // Bumped by every setFormat: the render thread restarts its filter memory instead of fading.
        quint64 formatGeneration = 0;
        quint64 generation = 0; // bumped by every publish
        ParametricEQBiquad sections[maxSections];
    };

    // Filter memory of one bank: two words per section and channel.
    struct Memory {
        double z[maxSections][maxChannels][2]{};
    };

    // Main thread.
    QList<ParametricEQBand> bands;
    bool enabled = false;
    double sampleRate = 0.0;
    int channels = 0;
    quint64 formatGeneration = 0;
    quint64 published = 0;
    bool publishedDry = true;
    quint64 lastWet = 0; // the last published design that shapes the sound

    // Three slots: the main thread fills its own, swaps it into the middle; the render thread swaps
    // the middle for its own when the fresh bit is set. Neither side ever waits.
    Design handover[3];
    int writeSlot = 0;
    std::atomic<int> middle{1};
    int readSlot = 2;

    // Render thread: two banks, the active one and the one faded in on a change.
    Design bank[2];
    Memory memory[2];
    int active = 0;
    int fadeDone = -1; // frames of the running fade, or -1
    std::atomic<bool> restPending{false};
    std::atomic<quint64> settledDry{0};  // the dry design the output stands on, no fade running; else 0
    float scratch[chunkFrames * maxChannels]{};

    static void run(const Design& design, Memory& memory, float* frames, int count, int channels) noexcept
    {
        for (int s = 0; s < design.sectionCount; ++s) {
            const ParametricEQBiquad& f = design.sections[s];
            for (int c = 0; c < channels; ++c) {
                double z1 = memory.z[s][c][0];
                double z2 = memory.z[s][c][1];
                float* x = frames + c;
                for (int i = 0; i < count; ++i, x += channels) {
                    const double in = *x;
                    const double y = f.b0 * in + z1;
                    z1 = f.b1 * in - f.a1 * y + z2;
                    z2 = f.b2 * in - f.a2 * y;
                    *x = float(y);
                }
                // No denormals in the memory after a fade to silence.
                memory.z[s][c][0] = std::abs(z1) < 1e-30 ? 0.0 : z1;
                memory.z[s][c][1] = std::abs(z2) < 1e-30 ? 0.0 : z2;
            }
        }
    }

    static bool playable(const Design& design) noexcept
    {
        return design.channels >= 1 && design.channels <= maxChannels;
    }

    // Memory as if each channel had stood at the frame given forever (zero without one): a filter
    // started so on a signal begins without a step.
    static void settle(const Design& design, Memory& memory, const float* frame) noexcept
    {
        for (int c = 0; c < design.channels; ++c) {
            double x = frame ? frame[c] : 0.0;
            for (int s = 0; s < design.sectionCount; ++s) {
                const ParametricEQBiquad& f = design.sections[s];
                const double poles = 1.0 + f.a1 + f.a2;
                const double y = std::abs(poles) > 1e-9 ? x * (f.b0 + f.b1 + f.b2) / poles : f.b0 * x;
                memory.z[s][c][0] = y - f.b0 * x;
                memory.z[s][c][1] = f.b2 * x - f.a2 * y;
                x = y;
            }
        }
    }

    // After a break: the newest design fades in from a dry copy of itself.
    void rest(const float* frame) noexcept
    {
        if (!restPending.load(std::memory_order_acquire))
            return;
        const int next = 1 - active;
        if (fadeDone < 0)
            bank[next] = bank[active];
        if (middle.load(std::memory_order_relaxed) & freshBit) {
            readSlot = middle.exchange(readSlot, std::memory_order_acq_rel) & 3;
            bank[next] = handover[readSlot];
        }
        active = next;
        fadeDone = -1;
        if (!playable(bank[active]))
            return;
        restPending.store(false, std::memory_order_relaxed);
        if (bank[active].sectionCount == 0)
            return;
        settle(bank[active], memory[active], frame);
        bank[1 - active] = bank[active];
        bank[1 - active].sectionCount = 0;
        active = 1 - active;
        fadeDone = 0;
    }

    // Takes a fresh design when no fade is running.
    void adopt(const float* frame) noexcept
    {
        if (fadeDone >= 0 || !(middle.load(std::memory_order_relaxed) & freshBit))
            return;
        readSlot = middle.exchange(readSlot, std::memory_order_acq_rel) & 3;
        const Design& fresh = handover[readSlot];
        Design& current = bank[active];
        if (!playable(fresh) || fresh.formatGeneration != current.formatGeneration || fresh.channels != current.channels) {
            current = fresh;
            memory[active] = Memory{};
            return;
        }
        const int next = 1 - active;
        bank[next] = fresh;
        // The new bank starts from the old one's memory, so the fade starts without a step; a bank
        // that passed through kept none.
        if (current.sectionCount > 0)
            memory[next] = memory[active];
        else
            settle(bank[next], memory[next], frame);
        fadeDone = 0;
    }
};

ParametricEQProcessor::ParametricEQProcessor() : m_impl(new Impl) {}
ParametricEQProcessor::~ParametricEQProcessor() { delete m_impl; }

void ParametricEQProcessor::setBands(const QList<ParametricEQBand>& bands, bool enabled)
{
    m_impl->bands = bands.mid(0, ParametricEQPreferences::bandCount);
    m_impl->enabled = enabled;
    publish();
}

void ParametricEQProcessor::restFromDry() { m_impl->restPending.store(true, std::memory_order_release); }

bool ParametricEQProcessor::isDry() const noexcept
{
    // Dry when the output stands on a dry design no shaping one came after.
    return m_impl->publishedDry && m_impl->settledDry.load(std::memory_order_acquire) >= m_impl->lastWet;
}

void ParametricEQProcessor::setFormat(double sampleRate, int channels)
{
    m_impl->sampleRate = sampleRate;
    m_impl->channels = channels;
    ++m_impl->formatGeneration;
    publish();
}

void ParametricEQProcessor::publish()
{
    Impl& d = *m_impl;
    Impl::Design& design = d.handover[d.writeSlot];
    design.sectionCount = 0;
    design.channels = d.channels;
    design.formatGeneration = d.formatGeneration;
    design.generation = ++d.published;
    if (d.enabled && d.channels >= 1 && d.channels <= maxChannels) {
        for (const ParametricEQBand& band : d.bands)
            for (const ParametricEQBiquad& section : sectionsFor(band, d.sampleRate))
                design.sections[design.sectionCount++] = section;
    }
    d.publishedDry = design.sectionCount == 0;
    if (!d.publishedDry)
        d.lastWet = design.generation;
    d.writeSlot = d.middle.exchange(d.writeSlot | freshBit, std::memory_order_acq_rel) & 3;
}

void ParametricEQProcessor::process(float* interleaved, int frames) noexcept
{
    Impl& d = *m_impl;
    if (!interleaved || frames <= 0)
        return;
    d.rest(interleaved);
    d.adopt(interleaved);
    const int channels = d.bank[d.active].channels;
    if (channels < 1 || channels > maxChannels)
        return;
    while (frames > 0) {
        if (d.fadeDone < 0) {
            Impl::run(d.bank[d.active], d.memory[d.active], interleaved, frames, channels);
            break;
        }
        // Old and new filters side by side, the output moving from one to the other along a smooth
        // step: no kink where the fade begins or ends.
        const int count = std::min({frames, chunkFrames, fadeFrames - d.fadeDone});
        const int next = 1 - d.active;
        std::copy_n(interleaved, count * channels, d.scratch);
        Impl::run(d.bank[d.active], d.memory[d.active], interleaved, count, channels);
        Impl::run(d.bank[next], d.memory[next], d.scratch, count, channels);
        for (int i = 0; i < count; ++i) {
            const float x = float(d.fadeDone + i + 1) / float(fadeFrames);
            const float t = x * x * (3.0f - 2.0f * x);
            for (int c = 0; c < channels; ++c) {
                float& out = interleaved[i * channels + c];
                out += t * (d.scratch[i * channels + c] - out);
            }
        }
        d.fadeDone += count;
        interleaved += count * channels;
        frames -= count;
        if (d.fadeDone >= fadeFrames) {
            d.active = next;
            d.fadeDone = -1;
            if (frames > 0)
                d.adopt(interleaved);
        }
    }
    const Impl::Design& standing = d.bank[d.active];
    d.settledDry.store(d.fadeDone < 0 && standing.sectionCount == 0 ? standing.generation : 0, std::memory_order_release);
}

} // namespace kavro
