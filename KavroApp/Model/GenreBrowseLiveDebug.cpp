/*
 * Builds the trace lines and keeps the time of the last toggle in one static state, which the
 * suffix is later measured against. Times come from one replaceable source, so a stamp and the
 * reading compared with it share a scale.
 */
#include "KavroApp/Model/GenreBrowseLiveDebug.h"

#include "KavroApp/Model/LiveDebugEvents.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/KavroSupportLog.h"

namespace kavro::GenreBrowseLiveDebug {
namespace {

struct State {
    std::optional<double> lastToggleUptime;
    double (*uptime)() = nullptr;
};

State& state()
{
    static State s;
    return s;
}

double now() { return state().uptime ? state().uptime() : KavroSupportLog::systemUptimeSeconds(); }

} // namespace

bool isWriting() { return KavroAppStorage::isSupportApp(); }

void write(QStringView event, const QString& detail)
{
    QString line = QStringLiteral("t=") + LiveDebugEvents::fixed(now(), 3) + u' ' + event.toString();
    if (!detail.isEmpty())
        line += u' ' + detail;
    // Tested again here because a direct call to write does not pass through the check in log.
    if (KavroAppStorage::isSupportApp())
        KavroSupportLog::log(u"GenreBrowse", line);
}

QString milliseconds(double ms) { return LiveDebugEvents::fixed(ms, 1); }

QString sinceToggleText(std::optional<double> lastToggle, double current)
{
    // Uptimes are seconds: a toggle at 12.25 read at 12.5 gives 250 ms.
    return QStringLiteral("sinceToggle=") + (lastToggle ? milliseconds((current - *lastToggle) * 1000) : QStringLiteral("?"))
        + QStringLiteral("ms");
}

QString sinceToggleSuffix() { return sinceToggleText(state().lastToggleUptime, now()); }

void markToggle(const QString& from, const QString& to)
{
    // Stamped outside the log call, which may skip its detail.
    state().lastToggleUptime = now();
    log(u"viewMode.toggle", [&] { return QStringLiteral("from=") + from + QStringLiteral(" to=") + to; });
}

void setUptimeForTesting(double (*uptime)()) { state().uptime = uptime; }
// Clears the replaced uptime source as well as the toggle time.
void resetForTesting() { state() = {}; }

} // namespace kavro::GenreBrowseLiveDebug
