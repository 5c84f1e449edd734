/*
 * Watches the bound window through an event filter and turns its close, resize, move, show and
 * state events into saved frames, a stored full-screen flag and live-resize notices. bind() marks
 * the window, makes its resize source and then, once per coordinator, restores the saved placement
 * and full-screen state. Whether a frame may be written is decided by the persistence functions,
 * so the handlers here ask for a save freely. Delayed work runs on the scheduler and checks again
 * that its window still exists.
 */
#include "KavroApp/StressHarness/BuiltInDisplayParking.h"
#include "KavroApp/Support/BrowseGridResizeStress.h"
#include "KavroApp/Shell/MainWindowChromeConfigurator.h"
#include "KavroApp/Support/WindowFrameOnScreen.h"

#include "KavroApp/Browse/BrowseWindowLiveResizeGate.h"
#include "KavroApp/Shell/LiveResizeSource.h"
#include "KavroApp/Shell/MainWindowStatePersistence.h"
#include "LibraryCore/Support/Scheduler.h"
#include "LibraryCore/Support/SettingsStore.h"

#include <QCloseEvent>
#include <QResizeEvent>
#include <QWindowStateChangeEvent>

namespace kavro::MainWindowChromeConfigurator {

namespace Persistence = MainWindowStatePersistence;

namespace {
QString fullScreenKey() { return QString::fromUtf16(Persistence::fullScreenKey); }
bool storedFullScreen() { return SettingsStore::standard().boolValue(fullScreenKey()).value_or(false); }
} // namespace

Coordinator::Coordinator(Scheduler& scheduler, QObject* parent) : QObject(parent), m_scheduler(scheduler) {}

Coordinator::~Coordinator() { unbind(); }

void Coordinator::bind(QWidget* window)
{
    // Binding the same window again changes nothing, so its filter and resize source are not
    // doubled; another window first releases the old one.
    if (!window || window == m_window)
        return;
    unbind();
    m_window = window;
    window->installEventFilter(this); // the close button, state changes, resizes and moves
    const QString name = QString::fromUtf16(Persistence::mainWindowName);
    window->setProperty(Persistence::frameAutosaveNameProperty, name);
    window->setObjectName(name);
    Persistence::rememberMainWindow(window);
    window->setMinimumSize(780, 520);
    // When the store asks for full screen but the window is not there yet, the last-known flag is
    // left alone; onWindowStateChanged sets it once the restore takes effect.
    if (window->isFullScreen())
        Persistence::setLastKnownFullScreen(true);
    else if (!storedFullScreen())
        Persistence::setLastKnownFullScreen(false);

    // Must exist before the placement below: setFrame looks for it among the window's children to
    // announce the placement's own resize.
    m_liveResize = new LiveResizeSource(m_scheduler, window);
    m_observers.append(connect(m_liveResize, &LiveResizeSource::started, this, [this] {
        if (!m_window)
            return;
        m_window->setProperty(Persistence::inLiveResizeProperty, true);
        BrowseWindowLiveResizeGate::beginLiveResize(false, m_window);
    }));
    m_observers.append(connect(m_liveResize, &LiveResizeSource::ended, this, [this] {
        if (!m_window)
            return;
        // The property and the gate are released before the save, because mayPersistFrame refuses
        // a frame while either still reports a live resize.
        m_window->setProperty(Persistence::inLiveResizeProperty, false);
        BrowseWindowLiveResizeGate::endLiveResize();
        // No resize follows the end of a drag here, so its final frame is kept now.
        Persistence::saveFrameIfAllowed(*m_window);
    }));

    // Placement belongs to the first bind only; a window bound later keeps the frame it has.
    if (!m_didRestorePlacement) {
        m_didRestorePlacement = true;
        if (BrowseGridResizeStress::isEnabled()) {
            // The stress measures on the built-in display; the saved placement is left alone, and
            // none of its frames is saved as the user's.
            BrowseGridResizeStress::state().suppressFramePersistence = true;
            BrowseGridResizeStress::parkOnBuiltInDisplayNow(window);
        } else {
            Persistence::applySavedPlacement(window);
            restoreFullScreenIfNeeded(10);
            if (window->isVisible())
                keepDecoratedFrameOnceKnown();
        }
    }
}

void Coordinator::unbind()
{
    for (const auto& connection : m_observers)
        disconnect(connection);
    m_observers.clear();
    if (m_window)
        m_window->removeEventFilter(this);
    // If the window was destroyed first, it took this child with it and both guarded pointers are
    // already null.
    if (m_liveResize)
        delete m_liveResize.data();
    m_window = nullptr;
}

bool Coordinator::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::Close:
        // Only a close marked as deliberate, or one during termination, goes through. Any other is
        // ignored and becomes a hide, and returning true keeps the event from the window's own
        // handler.
        if (Persistence::isClosingOnPurpose(*m_window)) {
            Persistence::saveFrameIfAllowed(*m_window);
            return false;
        }
        event->ignore();
        hideMainWindow();
        return true;
    case QEvent::WindowStateChange:
        onWindowStateChanged(static_cast<QWindowStateChangeEvent*>(event)->oldState());
        return false;
    case QEvent::Resize:
        onResized(static_cast<QResizeEvent*>(event)->size());
        return false;
    case QEvent::Move:
        Persistence::saveFrameIfAllowed(*m_window);
        return false;
    case QEvent::Show:
        keepDecoratedFrameOnceKnown();
        return false;
    default:
        return false;
    }
}

void Coordinator::keepDecoratedFrameOnceKnown()
{
    // The saved frame is placed before the window manager has framed the window: a frame fitted to
    // the content alone puts the title bar past the screen's edge. Checked once, when the frame is
    // first known, so a window the user moves later stays where they put it.
    if (m_didKeepDecoratedFrame || !m_window)
        return;
    // Set before the frame is known, so that several Show events ask for one check only. The
    // callback may come late and therefore holds a guarded pointer.
    m_didKeepDecoratedFrame = true;
    QPointer<QWidget> window = m_window;
    WindowFrameOnScreen::whenFramed(m_window, [window] { Persistence::keepDecoratedFrameOnScreen(window); });
}

void Coordinator::onWindowStateChanged(Qt::WindowStates oldState)
{
    // Minimising and maximising send the same event; comparing the old and new full-screen bits
    // lets them pass without touching the store.
    const bool was = oldState.testFlag(Qt::WindowFullScreen);
    const bool is = m_window->isFullScreen();
    if (!was && is) {
        Persistence::setLastKnownFullScreen(true);
        SettingsStore::standard().setBool(fullScreenKey(), true);
    } else if (was && !is) {
        // While the program ends, leaving full screen is not the user's choice; storing false here
        // would overwrite the value noteApplicationWillTerminate has just kept for the next start.
        if (!Persistence::isApplicationTerminating()) {
            Persistence::setLastKnownFullScreen(false);
            SettingsStore::standard().setBool(fullScreenKey(), false);
        }
        Persistence::saveFrameIfAllowed(*m_window);
        if (m_hideAfterExitingFullScreen) {
            m_hideAfterExitingFullScreen = false;
            // Leaving full screen shows the window again once this change is handled; hide after that.
            QPointer<QWidget> window = m_window;
            m_scheduler.post([window] { if (window) window->hide(); }, 0, this);
        }
    }
}

void Coordinator::onResized(QSize newSize)
{
    // Comes first because it may start a burst, and the gate below is chosen by the state it
    // leaves. During a drag the save at the end is refused; the ended handler makes it up.
    m_liveResize->noteResize(newSize);
    if (m_liveResize->isInLiveResize())
        BrowseWindowLiveResizeGate::beginLiveResize(true, m_window);
    else if (BrowseWindowLiveResizeGate::boundToWindowLiveResizeFlag())
        BrowseWindowLiveResizeGate::endLiveResize();
    Persistence::saveFrameIfAllowed(*m_window);
}

void Coordinator::hideMainWindow()
{
    if (!m_window)
        return;
    // A full-screen window is not hidden directly: the flag makes onWindowStateChanged save the
    // normal frame and post the hide once full screen has been left.
    if (m_window->isFullScreen()) {
        m_hideAfterExitingFullScreen = true;
        m_window->showNormal();
        return;
    }
    Persistence::saveFrameIfAllowed(*m_window);
    m_window->hide();
}

void Coordinator::restoreFullScreenIfNeeded(int remainingAttempts)
{
    // The stored flag is read again at each step, so a user who leaves full screen meanwhile also
    // ends the retries.
    if (remainingAttempts < 1 || !m_window || !storedFullScreen() || m_window->isFullScreen())
        return;
    const double delay = m_window->isVisible() ? 0.05 : 0.12;
    QPointer<Coordinator> self(this);
    m_scheduler.post(
        [self, remainingAttempts] {
            if (!self || !self->m_window || !storedFullScreen() || self->m_window->isFullScreen())
                return;
            // A hidden window is given time to appear. Starting with 10 attempts, each wait of
            // 0.12 s uses one up, so after eight waits (0.96 s) 3 are left and full screen is
            // requested even if the window is still hidden.
            if (self->m_window->isVisible() || remainingAttempts < 4) {
                self->m_window->showFullScreen();
                // The window manager may ignore or delay the request, so the result is looked at
                // 0.4 s later and a failure costs one attempt.
                self->m_scheduler.post(
                    [self, remainingAttempts] {
                        if (self && self->m_window && storedFullScreen() && !self->m_window->isFullScreen())
                            self->restoreFullScreenIfNeeded(remainingAttempts - 1);
                    },
                    0.4, self);
            } else {
                self->restoreFullScreenIfNeeded(remainingAttempts - 1);
            }
        },
        delay, this);
}

} // namespace kavro::MainWindowChromeConfigurator
