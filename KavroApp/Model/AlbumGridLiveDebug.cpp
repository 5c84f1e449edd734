/*
 * Holds the shared time stamps and redirects live lines to a test sink by installing a copy of the
 * current hook table with only liveDebug replaced. The copy's handler looks the sink up on every
 * call, so changing the sink needs no reinstall. The previous table is saved when the first sink
 * arrives and put back when the sink is emptied.
 */
#include "KavroApp/Model/AlbumGridLiveDebug.h"

#include "KavroApp/Model/LiveDebugEvents.h"
#include "LibraryCore/Support/KavroSupportLog.h"

namespace kavro::AlbumGridLiveDebug {

namespace {
std::function<void(const QString&, const QString&)>& testSink()
{
    static std::function<void(const QString&, const QString&)> sink;
    return sink;
}
const SupportHooks*& tableBeforeSink()
{
    static const SupportHooks* table = nullptr;
    return table;
}
SupportHooks& sinkTable()
{
    static SupportHooks table = [] {
        SupportHooks made;
        made.liveDebug = [](QStringView event, SupportMessage message) {
            if (const auto& sink = testSink())
                sink(event.toString(), message());
        };
        return made;
    }();
    return table;
}
} // namespace

TimingStamps& stamps()
{
    static TimingStamps values;
    return values;
}

void stamp(std::optional<double> TimingStamps::*which)
{
    if (isEnabled())
        stamps().*which = KavroSupportLog::systemUptimeSeconds();
}

QString albumDetailTimingSuffix()
{
    const TimingStamps& s = stamps();
    return LiveDebugEvents::albumDetailTimingSuffix(s.lastAlbumDetailApplyUptime, s.lastAlbumDetailTracksApplyUptime,
                                                    KavroSupportLog::systemUptimeSeconds());
}

QString elapsedSince(std::optional<double> TimingStamps::*which)
{
    const std::optional<double> stamp = stamps().*which;
    return LiveDebugEvents::elapsedText(stamp, stamp ? KavroSupportLog::systemUptimeSeconds() : 0.0);
}

void setSinkForTesting(std::function<void(const QString&, const QString&)> sink)
{
    // Read before the move, since only a change between empty and set may touch the installed
    // table; saving it again while a sink is active would store the sink table itself and lose the
    // real one.
    const bool wasSet = bool(testSink());
    testSink() = std::move(sink);
    if (testSink() && !wasSet) {
        tableBeforeSink() = SupportHooksTable::get();
        // The sink sees the lines; the rest of the installed table still works.
        SupportHooks& table = sinkTable();
        // Kept aside because the next assignment overwrites every hook, this one included.
        const auto live = table.liveDebug;
        table = tableBeforeSink() ? *tableBeforeSink() : SupportHooks();
        table.liveDebug = live;
        SupportHooksTable::install(&table);
    } else if (!testSink() && wasSet) {
        SupportHooksTable::install(tableBeforeSink());
    }
}

} // namespace kavro::AlbumGridLiveDebug
