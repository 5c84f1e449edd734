/*
 * Gathers peaks from the render thread and turns them into smoothed dB levels on the main thread.
 * ingest() merges peaks into pending fields under the mutex, and tick() swaps them out, applies
 * hold and decay, then publishes the results. setPlaybackRunning(true) starts a chain of posted
 * ticks, each posting its successor, which ends itself once playback is off and both levels have
 * faded.
 */
#include "Playback/Audio/PlaybackOutputMeter.h"

#include <algorithm>
#include <cmath>

namespace kavro {

namespace {

// Not a number counts as silence; an infinite peak is an overload and shows as full scale.
float clampedPeak(float peak) noexcept { return std::isnan(peak) ? 0.0f : std::clamp(peak, 0.0f, 1.0f); }

} // namespace

PlaybackOutputMeter::PlaybackOutputMeter(Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_scheduler(scheduler), m_analyzer(scheduler.clock())
{
}

void PlaybackOutputMeter::ingest(float peakL, float peakR, double mediaTimeSeconds) noexcept
{
    const float left = clampedPeak(peakL);
    const float right = clampedPeak(peakR);
    std::lock_guard lock(m_mutex);
    // Several buffers can arrive between two ticks, so the largest peak is kept and a short one
    // still shows; the media time is simply the latest.
    m_pendingPeakL = std::max(m_pendingPeakL, left);
    m_pendingPeakR = std::max(m_pendingPeakR, right);
    m_pendingMediaTime = mediaTimeSeconds;
    m_didIngest = true;
}

void PlaybackOutputMeter::setPlaybackRunning(bool running)
{
    m_playbackRunning = running;
    // Turning playback off leaves the ticker going, so the levels can fall before tick() ends it.
    if (running)
        startTicker();
}

void PlaybackOutputMeter::startTicker()
{
    if (m_ticking)
        return;
    m_ticking = true;
    scheduleTick(++m_tickGeneration);
}

void PlaybackOutputMeter::scheduleTick(quint64 generation)
{
    m_scheduler.post(
        [this, generation] {
            if (generation != m_tickGeneration || !m_ticking)
                return;
            tick(m_scheduler.clock().monotonicSeconds());
            // Checked again because tick() may just have ended this chain.
            if (m_ticking && generation == m_tickGeneration)
                scheduleTick(generation);
        },
        tickInterval, this);
}

void PlaybackOutputMeter::reset()
{
    {
        std::lock_guard lock(m_mutex);
        m_pendingPeakL = 0;
        m_pendingPeakR = 0;
        m_didIngest = false;
    }
    m_displayedL = 0;
    m_displayedR = 0;
    assignPeakDb(floorDb);
    assignPeakDbLeft(floorDb);
    assignPeakDbRight(floorDb);
    assignIsReceivingAudio(false);
}

void PlaybackOutputMeter::tick(double now)
{
    float pendingL = 0, pendingR = 0;
    double mediaTime = 0;
    bool ingested = false;
    {
        std::lock_guard lock(m_mutex);
        std::swap(pendingL, m_pendingPeakL);
        std::swap(pendingR, m_pendingPeakR);
        mediaTime = m_pendingMediaTime;
        std::swap(ingested, m_didIngest);
    }
    if (ingested) {
        assignMediaTimeSeconds(mediaTime);
        assignIsReceivingAudio(true);
    } else if (!m_playbackRunning) {
        assignIsReceivingAudio(m_displayedL > 0.001f || m_displayedR > 0.001f);
    }

    // Factor per tick. With playback off, full scale needs 22 ticks past its hold to drop below
    // 0.0008 (0.72^22 is about 0.00073), roughly 0.7 s.
    const float decay = ingested || m_playbackRunning ? 0.86f : 0.72f;
    auto follow = [&](float& shown, double& holdUntil, float pending) {
        const float target = clampedPeak(pending);
        // An equal peak also renews the hold, so a steady level never starts to decay.
        if (shown <= target) {
            shown = target;
            holdUntil = now + holdSeconds;
        } else if (now >= holdUntil) {
            shown *= decay;
        }
    };
    follow(m_displayedL, m_holdUntilL, pendingL);
    follow(m_displayedR, m_holdUntilR, pendingR);
    const float left = db(m_displayedL);
    const float right = db(m_displayedR);
    assignPeakDbLeft(left);
    assignPeakDbRight(right);
    assignPeakDb(std::max(left, right));

    // 0.0008 is about -61.9 dB, so the last levels published are already at floorDb.
    if (!m_playbackRunning && m_displayedL < 0.0008f && m_displayedR < 0.0008f) {
        m_ticking = false;
        ++m_tickGeneration;
    }
}

float PlaybackOutputMeter::db(float linear) noexcept
{
    if (!std::isfinite(linear) || linear < 0)
        return floorDb;
    linear = std::min(linear, 1.0f);
    // Keeps zero away from log10.
    if (linear <= 0.000001f)
        return floorDb;
    return std::max(20.0f * std::log10(linear), floorDb);
}

QString PlaybackOutputMeter::formatDb(float db)
{
    // From here down one decimal would round to -60.0, the floor.
    if (db <= -59.95f)
        return QStringLiteral("\u2212\u221E");
    return QString::asprintf("%.1f", double(db));
}

float PlaybackOutputMeter::barLevel(float db) noexcept
{
    if (db < floorDb)
        return 0;
    // For example, -15 dB gives 45 / 60 = 0.75.
    return (std::min(db, 0.0f) - floorDb) / -floorDb;
}

} // namespace kavro
