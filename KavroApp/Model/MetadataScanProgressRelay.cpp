/*
 * Both delivery routes end in deliver, which records the time, fraction and phase under the mutex
 * and calls the handler after unlocking. emitIfDue tests a report against that record; emit skips
 * the test but still restarts the throttle interval.
 */
#include "KavroApp/Model/MetadataScanProgressRelay.h"

#include <algorithm>
#include <cmath>

namespace kavro {

MetadataScanProgressRelay::MetadataScanProgressRelay(Handler report, const Clock& clock)
    : m_report(std::move(report)), m_clock(clock)
{
}

void MetadataScanProgressRelay::deliver(const MetadataScanProgressReport& report, double now,
                                        std::unique_lock<std::mutex>& lock)
{
    m_lastEmitTime = now;
    m_lastFraction = report.fraction;
    m_lastPhase = report.phase;
    // The handler runs unlocked, so it may call back into the relay without deadlocking and a slow
    // one does not block other reporting threads.
    lock.unlock();
    if (m_report)
        m_report(report);
}

void MetadataScanProgressRelay::emit(const MetadataScanProgressReport& report)
{
    std::unique_lock lock(m_mutex);
    deliver(report, m_clock.monotonicSeconds(), lock);
}

bool MetadataScanProgressRelay::emitIfDue(MetadataScanProgressReport report, bool force)
{
    // NaN compares false with everything, so clamping alone would let it through and later
    // distance tests against it would fail.
    report.fraction = std::isnan(report.fraction) ? 0.0 : std::clamp(report.fraction, 0.0, 1.0);
    std::unique_lock lock(m_mutex);
    const double now = m_clock.monotonicSeconds();
    // A small tolerance so 0.409 - 0.400 counts as the 0.009 it is written as.
    const bool due = !m_lastPhase || *m_lastPhase != report.phase || force || report.fraction >= completionFraction
                     || std::abs(report.fraction - m_lastFraction) >= throttleFractionStep - 1e-12
                     || now - m_lastEmitTime >= throttleSeconds;
    if (!due)
        return false;
    deliver(report, now, lock);
    return true;
}

QString MetadataScanProgressRelay::formattedLabel(const QString& phase, const std::optional<QString>& unitDetail)
{
    if (!unitDetail || unitDetail->isEmpty())
        return phase;
    return phase + QStringLiteral(" \u00B7 ") + *unitDetail;
}

} // namespace kavro
