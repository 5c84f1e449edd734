/*
 * Supplies the real clock as one shared object: wall time from Qt, intervals from steady_clock,
 * which does not jump when the system time is set.
 */
#include "LibraryCore/Support/Clock.h"

#include <chrono>

namespace kavro {

namespace {

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    double monotonicSeconds() const override
    {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    }
};

} // namespace

const Clock& Clock::system()
{
    static const SystemClock clock;
    return clock;
}

} // namespace kavro
