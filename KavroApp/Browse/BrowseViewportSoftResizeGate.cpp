/*
 * Keeps one process-wide freeze flag and ends it by a delayed task that each accepted width change
 * replaces, so the freeze lasts until changes stop coming. It yields to the window live-resize
 * gate: changes are ignored while that gate is active. After a freeze ends, a one-second window
 * ignores small changes, so that the layout settling afterwards does not start another.
 */
#include "KavroApp/Browse/BrowseViewportSoftResizeGate.h"

#include "KavroApp/Browse/BrowseWindowLiveResizeGate.h"
#include "KavroApp/Model/AlbumGridLiveDebug.h"
#include "LibraryCore/Support/Scheduler.h"

#include <cmath>

namespace kavro::BrowseViewportSoftResizeGate {

namespace {

struct State {
    bool isActive = false;
    double suppressNoteUntilUptime = 0;
    // The pending quiet task is the one posted with this generation; bumping it cancels the task.
    quint64 quietGeneration = 0;
    bool hasQuietTask = false;
};

State& state()
{
    static State s;
    return s;
}

// Reads the clock of the scheduler that also runs the quiet task, so an injected scheduler
// controls both.
double uptime() { return BrowseWindowLiveResizeGate::scheduler().clock().monotonicSeconds(); }

void cancelQuietTask()
{
    auto& s = state();
    ++s.quietGeneration;
    s.hasQuietTask = false;
}

// Rejects widths no real window reaches: a measurement taken mid-layout, not a resize.
bool isImplausible(std::optional<double> live, std::optional<double> settled)
{
    if (!live)
        return false;
    const double l = *live;
    // With a settled width of 1000 the limit is 1000 * 2.5 + 120 = 2620. At 1200 that limit is
    // 3120, but the second test already rejects anything above 2800. A settled width of 100 or
    // less is no basis for comparison, so only the fixed limit of 3200 applies.
    if (settled && *settled > 100) {
        if (l <= 0)
            return false;
        const double s = *settled;
        return l > s * 2.5 + 120 || (l > 2800 && s < 1400);
    }
    return l > 3200;
}

} // namespace

bool isActive() { return state().isActive; }
double suppressNoteUntilUptime() { return state().suppressNoteUntilUptime; }

BrowseViewportSoftResizeGateNotifier& notifier()
{
    static auto* instance = new BrowseViewportSoftResizeGateNotifier; // lives for the process
    return *instance;
}

bool noteViewportActivity(std::optional<double> liveWidth, std::optional<double> settledWidth, int settleMilliseconds)
{
    auto& s = state();
    if (BrowseWindowLiveResizeGate::isActive())
        return false;
    if (isImplausible(liveWidth, settledWidth))
        return false;
    // Inside the window only a difference above 48 counts: 1000 to 1040 is ignored, 1000 to 1060
    // closes the window and starts a freeze. A missing width cannot prove a large change, so it is
    // ignored too.
    if (uptime() < s.suppressNoteUntilUptime) {
        if (!liveWidth || !settledWidth || std::abs(*liveWidth - *settledWidth) <= 48)
            return false;
        s.suppressNoteUntilUptime = 0;
    }
    if (!s.isActive) {
        s.isActive = true;
        AlbumGridLiveDebug::log(QStringLiteral("viewport.softFreeze.begin"));
    }
    cancelQuietTask();
    // Taken after the cancel has bumped the counter, so this task matches and the earlier ones do
    // not.
    const quint64 generation = s.quietGeneration;
    s.hasQuietTask = true;
    BrowseWindowLiveResizeGate::scheduler().post(
        [generation] {
            if (state().quietGeneration != generation)
                return;
            state().hasQuietTask = false;
            end();
        },
        settleMilliseconds / 1000.0, &notifier());
    return true;
}

// Posts no quiet task: this freeze stays until end or cancelSilently, or until a later accepted
// change arms the task.
void begin()
{
    cancelQuietTask();
    state().isActive = true;
    state().suppressNoteUntilUptime = 0;
}

void end()
{
    auto& s = state();
    cancelQuietTask();
    if (!s.isActive)
        return;
    // The flag and the window are set before the signal, so a listener sees the freeze as over and
    // its own small width changes do not restart it.
    s.isActive = false;
    s.suppressNoteUntilUptime = uptime() + 1.0;
    AlbumGridLiveDebug::log(QStringLiteral("viewport.softFreeze.end"));
    Q_EMIT notifier().ended();
}

void cancelSilently()
{
    cancelQuietTask();
    state().isActive = false;
    state().suppressNoteUntilUptime = 0;
}

void suppressSmallChangesForOneSecond() { state().suppressNoteUntilUptime = uptime() + 1.0; }

} // namespace kavro::BrowseViewportSoftResizeGate
