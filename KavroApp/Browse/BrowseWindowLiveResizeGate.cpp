/*
 * Tracks one window live resize for the whole process and reports it through the notifier as
 * started, frameResized and ended. While active, frame reports come from two sources: an event
 * filter on the given window and a poll of about 60 ticks a second, which also serves a resize
 * begun without a window. beginLiveResize drops any soft freeze first, and endLiveResize opens the
 * soft gate's one-second window before it announces the end. Repeated begins join the running
 * resize, and an end without a begin does nothing.
 */
#include "KavroApp/Browse/BrowseWindowLiveResizeGate.h"

#include "KavroApp/Browse/BrowseViewportSoftResizeGate.h"
#include "KavroApp/Model/AlbumGridLiveDebug.h"
#include "KavroApp/Model/LiveDebugGridEvents.h"
#include "LibraryCore/Support/Scheduler.h"

#include <QApplication>
#include <QEvent>

namespace kavro::BrowseWindowLiveResizeGate {

namespace {

// Forwards the watched window's resizes and moves while the gate is active.
class FrameWatcher final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

struct State {
    bool isActive = false;
    bool boundToWindowLiveResizeFlag = false;
    double windowChromeWidth = 0;
    QPointer<QWidget> observedWindow;
    FrameWatcher* frameWatcher = nullptr; // owned by the notifier
    QPointer<QWidget> pollWindow;
    // Tells a resize begun without a window from one whose window has since been destroyed;
    // pollWindow is null in both cases.
    bool pollHasWindow = false;
    quint64 pollGeneration = 0; // a poll tick of an older generation stops
    Scheduler* scheduler = nullptr;
};

State& state()
{
    static State s;
    return s;
}

constexpr double kPollIntervalSeconds = 1.0 / 60.0;

bool FrameWatcher::eventFilter(QObject* watched, QEvent* event)
{
    if ((event->type() == QEvent::Resize || event->type() == QEvent::Move) && state().isActive)
        Q_EMIT notifier().frameResized(qobject_cast<QWidget*>(watched));
    // Returning false lets the window handle its own event as usual.
    return false;
}

void removeFrameObservers()
{
    auto& s = state();
    // The pointer clears itself when the window is destroyed, so a window already gone is skipped.
    if (s.observedWindow && s.frameWatcher)
        s.observedWindow->removeEventFilter(s.frameWatcher);
    s.observedWindow = nullptr;
}

void installFrameResizeObserver(QWidget* window)
{
    auto& s = state();
    // Dropping the previous window first keeps at most one window watched; the filter object
    // itself is reused.
    removeFrameObservers();
    if (!s.frameWatcher)
        s.frameWatcher = new FrameWatcher(&notifier());
    window->installEventFilter(s.frameWatcher);
    s.observedWindow = window;
}

QWidget* pollTarget()
{
    auto& s = state();
    // A resize begun with a window sticks to it, even if that yields null after its destruction,
    // rather than switching to another window. Without one, the active window is looked up at each
    // tick. Listeners of frameResized must therefore accept null.
    if (s.pollHasWindow)
        return s.pollWindow;
    if (auto* key = QApplication::activeWindow())
        return key;
    return nullptr;
}

void schedulePollTick(quint64 generation)
{
    scheduler().post(
        [generation] {
            auto& s = state();
            // A listener may end the resize during the signal below. The next tick is still posted
            // then, but it stops here. If a new resize has begun meanwhile, the older generation
            // stops as well, so two chains never keep running side by side.
            if (generation != s.pollGeneration || !s.isActive)
                return;
            Q_EMIT notifier().frameResized(pollTarget());
            schedulePollTick(generation);
        },
        kPollIntervalSeconds, &notifier());
}

void startRemorphPollTimer(QWidget* window)
{
    auto& s = state();
    ++s.pollGeneration;
    s.pollWindow = window;
    s.pollHasWindow = window != nullptr;
    schedulePollTick(s.pollGeneration);
}

} // namespace

bool isActive() { return state().isActive; }
bool boundToWindowLiveResizeFlag() { return state().boundToWindowLiveResizeFlag; }
double windowChromeWidth() { return state().windowChromeWidth; }

BrowseWindowLiveResizeGateNotifier& notifier()
{
    static auto* instance = new BrowseWindowLiveResizeGateNotifier; // lives for the process
    return *instance;
}

// The soft gate takes its clock and delays from here too, so one injected scheduler drives both
// gates.
Scheduler& scheduler()
{
    auto* injected = state().scheduler;
    return injected ? *injected : Scheduler::main();
}

void beginLiveResize(bool fromWindowFlag, QWidget* window)
{
    auto& s = state();
    if (fromWindowFlag)
        s.boundToWindowLiveResizeFlag = true;
    BrowseViewportSoftResizeGate::cancelSilently();
    if (window) {
        const double content = window->width();
        // A window 1000 wide in a frame of 1016 gives a chrome width of 16. At a content width of
        // 100 or less the previous value stays.
        if (content > 100)
            s.windowChromeWidth = std::max(window->frameGeometry().width() - content, 0.0);
        installFrameResizeObserver(window);
        // A repeated begin moves the observer to this window and reports its frame, without a
        // second started signal or a second poll chain.
        if (s.isActive) {
            Q_EMIT notifier().frameResized(window);
            return;
        }
    } else if (s.isActive) {
        return;
    }
    // Must be set before the signals, so that listeners asking isActive get true and the poll
    // ticks do not stop at once.
    s.isActive = true;
    startRemorphPollTimer(window);
    AlbumGridLiveDebug::log(u"viewport.liveResize.begin", [&] { return LiveDebugEvents::liveResizeBegin(fromWindowFlag, s.windowChromeWidth); });
    Q_EMIT notifier().started(window);
    if (window)
        Q_EMIT notifier().frameResized(window);
}

void endLiveResize()
{
    auto& s = state();
    if (!s.isActive)
        return;
    s.isActive = false;
    s.boundToWindowLiveResizeFlag = false;
    s.windowChromeWidth = 0;
    // Clearing the flag alone would not do: a new resize could set it again before the pending
    // tick runs, and the old chain would go on.
    ++s.pollGeneration;
    removeFrameObservers();
    // Small width changes left over from the resize would otherwise begin a soft freeze right
    // after it.
    BrowseViewportSoftResizeGate::suppressSmallChangesForOneSecond();
    AlbumGridLiveDebug::log(QStringLiteral("viewport.liveResize.end"));
    Q_EMIT notifier().ended();
}

// Only sends the signal: the active flag, the observer and the poll are left as they are.
void postStarted(QWidget* window) { Q_EMIT notifier().started(window); }
void postFrameResized(QWidget* window) { Q_EMIT notifier().frameResized(window); }

// The scheduler is not owned and must stay alive while set; null goes back to the main one.
void setSchedulerForTesting(Scheduler* scheduler) { state().scheduler = scheduler; }

// Sends no ended signal and keeps an injected scheduler; ticks still queued on it stop at the
// generation check.
void resetForTesting()
{
    auto& s = state();
    removeFrameObservers();
    ++s.pollGeneration;
    s.isActive = false;
    s.boundToWindowLiveResizeFlag = false;
    s.windowChromeWidth = 0;
    BrowseViewportSoftResizeGate::cancelSilently();
}

} // namespace kavro::BrowseWindowLiveResizeGate
