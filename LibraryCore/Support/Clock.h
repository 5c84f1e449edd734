// Injectable time: logic that waits, debounces or measures takes a Clock so tests step time.
#pragma once

#include <QDateTime>
#include <QTimeZone>
#include <cmath>

namespace kavro {

class Clock {
public:
    virtual ~Clock() = default;
    // Wall-clock time in UTC.
    virtual QDateTime now() const = 0;
    // Monotonic seconds from an arbitrary origin, for measuring intervals.
    virtual double monotonicSeconds() const = 0;

    // The process-wide system clock.
    static const Clock& system();
};

// A clock that moves only when told to; for tests.
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC))
        : m_now(std::move(start)) {}
    QDateTime now() const override { return m_now; }
    double monotonicSeconds() const override { return m_monotonic; }
    void advance(double seconds)
    {
        m_monotonic += seconds;
        m_now = m_now.addMSecs(std::llround(seconds * 1000.0));
    }
    void setNow(QDateTime now) { m_now = std::move(now); }

private:
    QDateTime m_now;
    double m_monotonic = 0;
};

} // namespace kavro
