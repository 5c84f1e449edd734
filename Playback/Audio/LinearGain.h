// The gain stage of a render: a straight line from one level to another over a number of frames
// when one is asked for (a fade), else a glide from the last level to the volume across one block,
// and never fewer frames than the shortest glide set (tiny blocks would step), so that no change
// of level clicks.
#pragma once

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <optional>

namespace kavro {

// The main thread's pacing of a fade between two players (the crossfade, the equaliser's
// hand-over): level steps a second, and how long at most and how often the hand-over waits for the
// render to bring the levels to their ends (an output that renders nothing never does).
namespace GainRampPacing {
inline constexpr double stepsPerSecond = 30;
inline constexpr double handOverGraceSeconds = 0.5;
inline constexpr double handOverPollSeconds = 0.005;
// The shortest change of level: a cut's cross-over, a glide to a new volume.
inline constexpr double joinSeconds = 0.005;
} // namespace GainRampPacing

// Published by the main thread beside the volume; a new serial starts the line, or ends one early
// (frames 0: a plain volume change).
struct GainRamp {
    float from = 0;
    bool fromCurrent = false; // from where the level stands when the line starts, not from `from`
    qint64 frames = 0;
    quint64 serial = 0;
    const void* after = nullptr; // when set, the line waits for a block that plays another item than this
    // When set, the line waits for a block that plays this item's frames of another epoch than
    // seekEpoch (those of a seek asked for just after it), so it starts under the seek's cross-over.
    const void* seekItem = nullptr;
    quint32 seekEpoch = 0;
    // When set, the line holds `from` until a block after one in which that player's frames flowed:
    // two players' lines so start in the same pass of their mixer, whichever renders first.
    const std::atomic<bool>* startsWith = nullptr;
    // The level crosses from where it stands onto the line (or the held start) over the shortest
    // glide instead of jumping to `from`: a line laid again at a new volume while a fade runs.
    bool glidesOn = false;
};

class LinearGain {
public:
    // Frames a change of volume takes at least. Before the first render.
    void setShortestGlide(qint64 frames) noexcept { m_shortestGlide = std::max<qint64>(frames, 1); }

    // Scales a block of interleaved frames towards volume (the line's end while one runs). start,
    // when given, is where a glide begins instead of the last block's level (a new item, or nothing
    // to smooth from). A block that did not flow (flowed false) does not move the line on; ramp null:
    // a new line is not taken up yet. startHeard: the start is a level another reader had heard (a
    // hand-over), which a line that glides on glides from as from any other.
    void apply(float* interleaved, int frames, int channels, float volume, const GainRamp* ramp,
               std::optional<float> start, bool flowed, bool startHeard = false) noexcept
    {
        // A poll for no frames scales nothing: it leaves the start, a new line and its glide to
        // the first frames, which may come with another start.
        if (frames <= 0)
            return;
        if (start) {
            m_gain = *start;
            m_glideDone = m_glideTotal = 0;
        }
        if (ramp && ramp->serial != m_serial) {
            m_serial = ramp->serial;
            m_from = ramp->fromCurrent ? m_gain : ramp->from;
            m_total = ramp->frames;
            m_done = 0;
            beginGlideOn(*ramp, frames, start.has_value() && !startHeard);
        }
        if (m_done < m_total) {
            if (!flowed)
                return;
            for (int frame = 0; frame < frames; ++frame) {
                m_done = std::min(m_done + 1, m_total);
                m_gain = glidingOn(m_from + (volume - m_from) * float(double(m_done) / double(m_total)));
                for (int channel = 0; channel < channels; ++channel)
                    interleaved[qsizetype(frame) * channels + channel] *= m_gain;
            }
            return;
        }
        // A line's end ends its glide on: the glide below goes on from where the level stands.
        m_glideOnDone = m_glideOnTotal;
        if (volume != m_glideTo || (m_glideDone >= m_glideTotal && m_gain != volume)) {
            // A new volume: a glide from where the level stands.
            m_glideFrom = m_gain;
            m_glideTo = volume;
            m_glideTotal = m_gain == volume ? 0 : std::max<qint64>(frames, m_shortestGlide);
            m_glideDone = 0;
        }
        if (m_glideDone >= m_glideTotal) {
            if (volume != 1.0f)
                for (qsizetype i = 0, n = qsizetype(frames) * channels; i < n; ++i)
                    interleaved[i] *= volume;
            m_gain = volume;
            return;
        }
        for (int frame = 0; frame < frames; ++frame) {
            float gain = volume;
            if (m_glideDone < m_glideTotal) {
                ++m_glideDone;
                gain = m_glideFrom + (volume - m_glideFrom) * float(double(m_glideDone) / double(m_glideTotal));
            }
            for (int channel = 0; channel < channels; ++channel)
                interleaved[qsizetype(frame) * channels + channel] *= gain;
            m_gain = gain;
        }
    }

    // Holds a line's start level over a block while the line waits to begin; start as for apply().
    void hold(float* interleaved, int frames, int channels, const GainRamp& ramp, std::optional<float> start,
              bool startHeard = false) noexcept
    {
        if (frames <= 0)
            return;
        const float level = ramp.fromCurrent ? start.value_or(m_gain) : ramp.from;
        if (ramp.glidesOn && !ramp.fromCurrent) {
            if (start)
                m_gain = *start;
            beginGlideOn(ramp, frames, start.has_value() && !startHeard);
            for (int frame = 0; frame < frames; ++frame) {
                m_gain = glidingOn(level);
                for (int channel = 0; channel < channels; ++channel)
                    interleaved[qsizetype(frame) * channels + channel] *= m_gain;
            }
            return;
        }
        for (qsizetype i = 0, n = qsizetype(frames) * channels; i < n; ++i)
            interleaved[i] *= level;
        m_gain = level;
    }
    // Whether the line of this serial has begun.
    bool began(quint64 serial) const noexcept { return m_serial == serial; }

    // The level of the last frame scaled.
    float level() const noexcept { return m_gain; }
    // The serial of the last line that ran to its end.
    quint64 finishedSerial() const noexcept { return m_done >= m_total ? m_serial : 0; }

private:
    // Once per line: a line that glides on starts from the level as it stands, unless nothing
    // sounded before (a start level given), where there is nothing to glide from.
    void beginGlideOn(const GainRamp& ramp, int frames, bool started) noexcept
    {
        if (!ramp.glidesOn || m_glideOnSerial == ramp.serial)
            return;
        m_glideOnSerial = ramp.serial;
        m_glideOnFrom = m_gain;
        m_glideOnDone = 0;
        m_glideOnTotal = started ? 0 : std::max<qint64>(frames, m_shortestGlide);
    }
    float glidingOn(float line) noexcept
    {
        if (m_glideOnDone >= m_glideOnTotal)
            return line;
        ++m_glideOnDone;
        return m_glideOnFrom + (line - m_glideOnFrom) * float(double(m_glideOnDone) / double(m_glideOnTotal));
    }

    float m_gain = 1.0f;
    float m_glideFrom = 1.0f;
    float m_glideTo = 1.0f;
    qint64 m_glideTotal = 0;
    qint64 m_glideDone = 0;
    qint64 m_shortestGlide = 1;
    float m_from = 0;
    qint64 m_total = 0;
    qint64 m_done = 0;
    quint64 m_serial = 0;
    float m_glideOnFrom = 0;
    qint64 m_glideOnTotal = 0;
    qint64 m_glideOnDone = 0;
    quint64 m_glideOnSerial = 0;
};

} // namespace kavro
