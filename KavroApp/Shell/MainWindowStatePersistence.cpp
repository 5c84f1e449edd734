/*
 * Stores the main window's frame and full-screen flag in the settings, and puts the window back
 * where it was within the screen's available area. Frames travel as text: saveFrame writes them,
 * savedFrame parses and checks them, and applySavedPlacement clamps and applies the result. Saves
 * that follow window events go through mayPersistFrame, which keeps passing sizes out of the
 * store. The functions share one process-wide state that records the remembered window, the last
 * full-screen value and whether the program is ending. Windows are recognised by the autosave
 * property or object name set on them.
 */
#include "KavroApp/Support/BrowseGridResizeStress.h"
#include "KavroApp/Shell/MainWindowStatePersistence.h"

#include "KavroApp/Browse/BrowseWindowLiveResizeGate.h"
#include "KavroApp/Shell/LiveResizeSource.h"
#include "KavroApp/Support/WindowFrameOnScreen.h"
#include "LibraryCore/Support/SettingsStore.h"

#include <cmath>
#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace kavro::MainWindowStatePersistence {

namespace {

// One instance serves the whole process. The window is held by a guarded pointer, so its
// destruction leaves null here and not a dangling address.
struct State {
    QPointer<QWidget> retainedMainWindow;
    bool didApplyEarlyKeyWindowPlacement = false;
    bool isApplicationTerminating = false;
    bool lastKnownFullScreen = false;
    bool suppressFramePersist = false;
};

State& state()
{
    static State s;
    return s;
}

QString name() { return QString::fromUtf16(mainWindowName); }

bool hasAutosaveName(const QWidget& window) { return window.property(frameAutosaveNameProperty).toString() == name(); }
bool isMarkedMain(const QWidget& window) { return hasAutosaveName(window) || window.objectName() == name(); }

// Popups, tool windows and frameless windows are left out, so they are not mistaken for the main
// window.
bool isTitled(const QWidget& window)
{
    const auto type = window.windowType();
    return (type == Qt::Window || type == Qt::Dialog) && !window.windowFlags().testFlag(Qt::FramelessWindowHint);
}

bool isApplicationWindow(const QWidget* window)
{
    return window && QApplication::topLevelWidgets().contains(const_cast<QWidget*>(window));
}

QString numberText(double value)
{
    // Whole numbers without a fraction, like the platform's own rectangle strings.
    return QString::number(value, 'g', 15);
}

void setFrame(QWidget* window, const QRectF& frame)
{
    const QRect rect = frame.toRect();
    // Announced only when the size will change: a move alone sends no resize, and the unused
    // expectation would later swallow a user's resize to that same size.
    if (window->size() != rect.size()) {
        if (auto* source = window->findChild<LiveResizeSource*>())
            source->expectOwnResize(rect.size());
    }
    // Wayland does not let a client place its own top-level window, so only the size is applied
    // there.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        window->resize(rect.size());
    else
        window->setGeometry(rect);
}

QWidget* windowByAutosaveName()
{
    for (auto* window : QApplication::topLevelWidgets())
        if (hasAutosaveName(*window))
            return window;
    return nullptr;
}

} // namespace

QString rectangleString(const QRectF& rect)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}")
        .arg(numberText(rect.x()), numberText(rect.y()), numberText(rect.width()), numberText(rect.height()));
}

// Reads what rectangleString writes, for example "{{100, 50}, {1200, 780}}" as x 100, y 50, width
// 1200, height 780. Spaces between the parts are accepted; text before or after is not.
std::optional<QRectF> parseRectangleString(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^\s*\{\s*\{\s*([-+0-9.eE]+)\s*,\s*([-+0-9.eE]+)\s*\}\s*,\s*\{\s*([-+0-9.eE]+)\s*,\s*([-+0-9.eE]+)\s*\}\s*\}\s*$)"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    double values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = match.captured(i + 1).toDouble(&ok);
        // The pattern checks characters only, so "1e" or "--5" gets this far and is turned down by
        // the conversion.
        if (!ok || !std::isfinite(values[i]))
            return std::nullopt;
    }
    return QRectF(values[0], values[1], values[2], values[3]);
}

namespace {
// The observers' context: they end with the application object that registered them, so a window
// shown after it (another test's) is never taken for the main window.
QPointer<QObject>& observers()
{
    static QPointer<QObject> o;
    return o;
}
} // namespace

// Deleting the context object cuts both connections and clears the guarded pointer, so the
// observers can be registered again. With none registered it does nothing.
void unregisterApplicationLifecycleObservers() { delete observers().data(); }

void registerApplicationLifecycleObservers()
{
    if (observers())
        return;
    observers() = new QObject(qApp);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, observers(), [] { noteApplicationWillTerminate(); });
    // The first main-sized titled window to take the focus is named and placed at once.
    QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, observers(), [](QWindow* focused) {
        auto& s = state();
        if (s.didApplyEarlyKeyWindowPlacement || !focused)
            return;
        for (auto* window : QApplication::topLevelWidgets()) {
            if (window->windowHandle() != focused)
                continue;
            // A window that does not qualify, say one 600 wide, leaves the flag unset, so a later
            // window can still be taken.
            if (!isTitled(*window) || window->width() < 780 || window->height() < 480)
                return;
            s.didApplyEarlyKeyWindowPlacement = true;
            window->setProperty(frameAutosaveNameProperty, name());
            applySavedPlacement(window);
            return;
        }
    });
}

void noteApplicationWillTerminate()
{
    auto& s = state();
    // Termination can be reported more than once; only the first report writes.
    if (s.isApplicationTerminating)
        return;
    // Set before anything is stored, so that full-screen changes while the windows go away no
    // longer reach the settings.
    s.isApplicationTerminating = true;
    SettingsStore::standard().setBool(QString::fromUtf16(fullScreenKey), s.lastKnownFullScreen);
    QWidget* window = windowByAutosaveName();
    if (!window)
        window = QApplication::activeWindow();
    if (!window)
        return;
    saveFrameIfAllowed(*window);
}

bool isApplicationTerminating() { return state().isApplicationTerminating; }
bool lastKnownFullScreen() { return state().lastKnownFullScreen; }
void setLastKnownFullScreen(bool fullScreen) { state().lastKnownFullScreen = fullScreen; }

void saveFrame(const QRectF& frame)
{
    // A frame below the minimum is dropped and the last good one stays stored.
    if (frame.width() < minimumStoredWidth || frame.height() < minimumStoredHeight)
        return;
    SettingsStore::standard().setString(QString::fromUtf16(frameKey), rectangleString(frame));
}

std::optional<QRectF> savedFrame()
{
    const auto text = SettingsStore::standard().stringValue(QString::fromUtf16(frameKey));
    if (!text)
        return std::nullopt;
    const auto frame = parseRectangleString(*text);
    // Unreadable or undersized text counts as no saved frame, which makes applySavedPlacement
    // choose the initial one.
    if (!frame || frame->width() < minimumStoredWidth || frame->height() < minimumStoredHeight)
        return std::nullopt;
    return frame;
}

bool mayPersistFrame(const QWidget& window)
{
    // Full screen, a running drag, a stress run and the closing of extra windows all give frames
    // that are not the user's resting choice; one of them is enough to refuse the save.
    return !state().suppressFramePersist && !BrowseGridResizeStress::state().suppressFramePersistence && !window.isFullScreen() && !window.property(inLiveResizeProperty).toBool()
        && !BrowseWindowLiveResizeGate::isActive();
}

void saveFrameIfAllowed(const QWidget& window)
{
    if (mayPersistFrame(window))
        saveFrame(frameOf(window));
}

QRectF frameOf(const QWidget& window) { return QRectF(window.geometry()); }

QRectF clampedFrame(const QRectF& frame, const QRectF& visible)
{
    QRectF r = frame;
    // The visible area wins over the stored minimum, and the size is cut before the moves so that
    // the frame can fit. In an area 1920 wide from 0, a frame at x 1500 and 1200 wide ends at 2700
    // and is moved to x 720.
    r.setWidth(std::min(visible.width(), std::max(r.width(), minimumStoredWidth)));
    r.setHeight(std::min(visible.height(), std::max(r.height(), minimumStoredHeight)));
    // y grows downwards here, so the bottom edge is tested where a y-up system tests the top.
    if (r.right() > visible.right())
        r.moveRight(visible.right());
    if (r.bottom() > visible.bottom())
        r.moveBottom(visible.bottom());
    if (r.left() < visible.left())
        r.moveLeft(visible.left());
    if (r.top() < visible.top())
        r.moveTop(visible.top());
    return r;
}

QRectF clampedFrame(const QRectF& frame, QScreen* screen)
{
    const auto screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return frame;
    // Without a given screen the first one the frame touches is used. A frame that touches none,
    // as after a monitor is unplugged, falls to the primary screen.
    if (!screen) {
        for (auto* candidate : screens) {
            if (QRectF(candidate->geometry()).intersects(frame)) {
                screen = candidate;
                break;
            }
        }
    }
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        screen = screens.first();
    return clampedFrame(frame, QRectF(screen->availableGeometry()));
}

bool keepDecoratedFrameOnScreen(QWidget* window)
{
    if (!window || !window->isVisible() || window->isFullScreen() || window->isMaximized() || BrowseGridResizeStress::isEnabled())
        return false;
    const QRectF content = frameOf(*window);
    // Half a pixel of tolerance keeps rounding between whole and fractional rectangles from
    // counting as a change.
    const auto same = [](const QRectF& a, const QRectF& b) {
        return std::abs(a.x() - b.x()) <= 0.5 && std::abs(a.y() - b.y()) <= 0.5 && std::abs(a.width() - b.width()) <= 0.5
            && std::abs(a.height() - b.height()) <= 0.5;
    };
    // Only the frame's own overhang is mended: a window the platform let past the area otherwise (a
    // size a program asked for) is not the placement's to change.
    if (!same(content, clampedFrame(content, window->screen())))
        return false;
    // Only where the server says where the frame stands: elsewhere no reading of it can be trusted.
    const std::optional<QRect> standing = WindowFrameOnScreen::frame(*window);
    if (!standing)
        return false;
    const QRectF outer(*standing);
    QScreen* screen = window->screen();
    if (!screen)
        return false;
    const QRectF area(screen->availableGeometry());
    if (area.contains(outer))
        return false;
    // The frame pulled inside the area; the window moves and shrinks by as much. What the window
    // asks for and where the frame lands may differ by the frame (each window manager has its own
    // rule): the difference carries over unchanged.
    QRectF target = outer;
    target.setWidth(std::min(outer.width(), area.width()));
    target.setHeight(std::min(outer.height(), area.height()));
    if (target.right() > area.right())
        target.moveRight(area.right());
    if (target.bottom() > area.bottom())
        target.moveBottom(area.bottom());
    if (target.left() < area.left())
        target.moveLeft(area.left());
    if (target.top() < area.top())
        target.moveTop(area.top());
    // In an area of 1920 by 1040 from 0, 0, content filling it under a 30 high title bar has its
    // outer frame at y -30, 1070 high. The target becomes y 0, 1040 high, so the content moves to
    // y 30 and shrinks to 1010.
    const QRectF moved(content.topLeft() + (target.topLeft() - outer.topLeft()),
                       QSizeF(content.width() + target.width() - outer.width(), content.height() + target.height() - outer.height()));
    // Nothing is applied when the correction is negligible or would push the content below the
    // size that can be stored.
    if (same(moved, content) || moved.width() < minimumStoredWidth || moved.height() < minimumStoredHeight)
        return false;
    setFrame(window, moved);
    return true;
}

QRectF preferredInitialFrame(const QRectF& visible)
{
    // Takes a share of the area, with a floor, but leaves 40 free in each direction. An area of
    // 1920 by 1040 gives 1382.4 by 811.2; one of 1000 by 700 gives 960 by 640, where the floors
    // decide.
    const double width = std::min(visible.width() - 40, std::max(visible.width() * 0.72, 960.0));
    const double height = std::min(visible.height() - 40, std::max(visible.height() * 0.78, 640.0));
    QRectF r(0, 0, width, height);
    r.moveCenter(visible.center());
    return r;
}

// Returns whether a frame was applied; false also covers a window that already stands at its
// target.
bool applySavedPlacement(QWidget* window)
{
    // A resize stress run places the window itself.
    if (!window || window->isFullScreen() || BrowseGridResizeStress::isEnabled())
        return false;
    const auto saved = savedFrame();
    if (!saved) {
        QScreen* screen = window->screen();
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (!screen)
            return false;
        const QRectF frame = preferredInitialFrame(QRectF(screen->availableGeometry()));
        setFrame(window, frame);
        // Stored at once, so the next start finds a frame even if the user never moves the window.
        saveFrame(frame);
        return true;
    }
    const QRectF target = clampedFrame(*saved, window->screen());
    const QRectF current = frameOf(*window);
    if (std::abs(current.x() - target.x()) <= 0.5 && std::abs(current.y() - target.y()) <= 0.5
        && std::abs(current.width() - target.width()) <= 0.5 && std::abs(current.height() - target.height()) <= 0.5)
        return false;
    setFrame(window, target);
    return true;
}

void rememberMainWindow(QWidget* window)
{
    auto& s = state();
    // The first remembered window keeps its place while it is still a top-level window; a later
    // one takes over only after that.
    if (s.retainedMainWindow && s.retainedMainWindow != window && isApplicationWindow(s.retainedMainWindow))
        return;
    s.retainedMainWindow = window;
}

QWidget* primaryWindow()
{
    auto& s = state();
    // The remembered window is checked against the live top-level list before use; otherwise the
    // first window carrying the main name or property is returned.
    if (s.retainedMainWindow && isApplicationWindow(s.retainedMainWindow))
        return s.retainedMainWindow;
    for (auto* window : QApplication::topLevelWidgets())
        if (isMarkedMain(*window))
            return window;
    return nullptr;
}

void closeExtraMainWindows(QWidget* keeping)
{
    // Closing one window may destroy another in the list, so guarded pointers are held and tested
    // in the loop.
    QList<QPointer<QWidget>> extras;
    for (auto* window : QApplication::topLevelWidgets())
        if (window != keeping && isMarkedMain(*window))
            extras.append(window);
    if (extras.isEmpty())
        return;
    auto& s = state();
    // The windows being closed save their frames on the way out, which would overwrite the frame
    // of the one that is kept.
    s.suppressFramePersist = true;
    for (const auto& window : extras) {
        if (!window)
            continue;
        // Without this mark the coordinator's event filter would turn the close into a hide.
        window->setProperty("kavroClosingOnPurpose", true);
        window->close();
    }
    s.suppressFramePersist = false;
}

void restorePrimaryWindowPlacementIfPresent()
{
    QList<QWidget*> candidates;
    for (auto* window : QApplication::topLevelWidgets())
        if (window->isVisible() || window->isActiveWindow())
            candidates.append(window);
    // A window that already carries the autosave name is preferred, then the first titled one,
    // then whichever is active. The chosen window gets the name, so its frame is found again at
    // termination.
    QWidget* target = nullptr;
    for (auto* window : candidates)
        if (!target && hasAutosaveName(*window))
            target = window;
    for (auto* window : candidates)
        if (!target && isTitled(*window))
            target = window;
    if (!target)
        target = QApplication::activeWindow();
    if (!target)
        return;
    target->setProperty(frameAutosaveNameProperty, name());
    applySavedPlacement(target);
}

bool isClosingOnPurpose(const QWidget& window)
{
    return state().isApplicationTerminating || window.property("kavroClosingOnPurpose").toBool();
}

// Clears the shared state only; registered observers stay connected until
// unregisterApplicationLifecycleObservers is called or the application object goes.
void resetForTesting() { state() = State{}; }

} // namespace kavro::MainWindowStatePersistence
