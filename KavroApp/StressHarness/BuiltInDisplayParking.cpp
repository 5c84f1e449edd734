/*
 * Finds the built-in display, parks the stress window at its top left and reports the outcome as a
 * line of text that callers search for onBuiltin=false. Screen choice and frame arithmetic are
 * plain functions of their arguments, while the parking functions apply them to the live window,
 * repeating the placement because a window system may apply a move late or not at all. The initial
 * packing check and the failing exit are here too; both count on the caller to stop once a failure
 * is reported.
 */
#include "KavroApp/StressHarness/BuiltInDisplayParking.h"

#include "KavroApp/AlbumGrid/BrowseDetailViewportWidth.h"
#include "KavroApp/Browse/BrowseKeepAliveContainer.h"
#include "KavroApp/Model/AlbumGridLiveDebug.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/LiveDebugEvents.h"
#include "KavroApp/Model/LiveDebugGridEvents.h"
#include "KavroApp/ResizeStress/AlbumGridRealDragStress.h"
#include "KavroApp/StressHarness/ResizeStressEvents.h"
#include "KavroApp/StressHarness/StressWindow.h"
#include "KavroApp/Support/BrowseGridResizeStress.h"

#include <algorithm>
#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace kavro::BrowseGridResizeStress {

namespace {

using StressWindow::whole;

// Both tests are needed: the centre shows where the frame lies, and window->screen() shows which
// screen Qt has assigned. A window whose edge hangs over still passes.
bool onScreen(const QWidget* window, const QScreen* builtIn)
{
    if (!window || !builtIn)
        return false;
    const QRectF f = StressWindow::frame(window);
    return QRectF(builtIn->availableGeometry()).contains(f.center()) && window->screen() == builtIn;
}

void placeFront(QWidget* window, const QRectF& frame)
{
    StressWindow::setFrame(window, frame, true);
    window->show();
    window->raise(); // in front, without taking the focus
}

} // namespace

std::optional<qsizetype> builtInScreenIndex(const QList<ScreenInfo>& screens, std::optional<qsizetype> primary)
{
    // Internal panels carry these connector names on Linux, so a match beats every guess below;
    // the first one wins.
    for (qsizetype i = 0; i < screens.size(); ++i) {
        const QString& name = screens[i].name;
        if (name.startsWith(u"eDP") || name.startsWith(u"LVDS") || name.startsWith(u"DSI"))
            return i;
    }
    if (screens.size() >= 2) {
        QList<qsizetype> order;
        for (qsizetype i = 0; i < screens.size(); ++i)
            order.append(i);
        // Without a telling name, the highest scale wins, then the smallest area. At equal scale
        // 1920x1080 beats 2560x1440, but a 2560x1440 screen at scale 2 beats both at scale 1. The
        // stable sort leaves full ties in list order.
        std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
            const ScreenInfo& x = screens[a];
            const ScreenInfo& y = screens[b];
            if (x.scale != y.scale)
                return x.scale > y.scale;
            return x.geometry.width() * x.geometry.height() < y.geometry.width() * y.geometry.height();
        });
        return order.first();
    }
    // Reached with one screen or none, so the primary is the best answer; an empty list without a
    // primary gives no index.
    if (primary)
        return primary;
    return screens.isEmpty() ? std::nullopt : std::optional<qsizetype>(0);
}

QScreen* builtInScreen()
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    QList<ScreenInfo> infos;
    std::optional<qsizetype> primary;
    for (qsizetype i = 0; i < screens.size(); ++i) {
        // The infos are added in the order of screens, so the index found among them can be used
        // on screens directly.
        infos.append({screens[i]->name(), screens[i]->devicePixelRatio(), QRectF(screens[i]->geometry())});
        if (screens[i] == QGuiApplication::primaryScreen())
            primary = i;
    }
    const auto index = builtInScreenIndex(infos, primary);
    return index ? screens[*index] : nullptr;
}

QRectF stressVisibleFrame(const QRectF& fallback)
{
    // The available geometry leaves out panels and docks, so frames built from it do not end up
    // beneath them. The fallback is used only when there is no screen at all.
    if (QScreen* screen = builtInScreen())
        return screen->availableGeometry();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        return screen->availableGeometry();
    return fallback;
}

QRectF topLeftAnchoredFrame(const QSizeF& size, const QRectF& v)
{
    // Leaves 12 on each side: a 2200x800 request on a 1920x1040 area at the origin becomes
    // 1896x800 at 12,12. The floors keep the size positive for an empty request or a tiny screen.
    const double width = std::min(std::max(v.width() - 24, 320.0), std::max(size.width(), 1.0));
    const double height = std::min(std::max(v.height() - 24, 240.0), std::max(size.height(), 1.0));
    return QRectF(v.x() + 12, v.y() + 12, width, height);
}

QSizeF parkTargetSize(const QRectF& v)
{
    // Just over half of the room, with a ceiling: a 1440x900 area gives 778.8x481.8, and 1920x1080
    // gives 820x520. Below 240 of room the height stays at 132, which is 55 percent of 240, so
    // there is no jump at the limit.
    const double width = std::min(0.55 * std::max(v.width() - 24, 320.0), 820.0);
    const double room = v.height() - 24;
    const double height = room >= 240 ? std::min(0.55 * room, 520.0) : 132;
    return QSizeF(width, height);
}

QString parkOnBuiltInDisplaySync(QWidget* window, bool force)
{
    QScreen* builtIn = builtInScreen();
    if (!builtIn) {
        const QScreen* own = window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
        return QStringLiteral("screen=") + (own ? StressWindow::displayName(own) : QStringLiteral("?"))
            + QStringLiteral(" builtin=missing onBuiltin=false");
    }
    const QRectF v = builtIn->availableGeometry();
    const QRectF target = topLeftAnchoredFrame(parkTargetSize(v), v);
    // From here on the window must not be null; only the branch without a built-in screen allows
    // for that. The old screen's name is read before the move, as it would be lost afterwards.
    const QString before = window->screen() ? StressWindow::displayName(window->screen()) : QStringLiteral("?");
    placeFront(window, target);
    // With force the first placement is not trusted even if it looks right, so a second always
    // follows. Without force the second happens only if the first missed.
    bool on = onScreen(window, builtIn) && !force;
    if (!on) {
        placeFront(window, target);
        on = onScreen(window, builtIn);
        if (!on) {
            // The last try keeps the window's present size, in case the parked size is what
            // stopped the move.
            placeFront(window, topLeftAnchoredFrame(StressWindow::frame(window).size(), v));
            on = onScreen(window, builtIn);
        }
    }
    const QRectF f = StressWindow::frame(window);
    return QStringLiteral("screen=") + StressWindow::displayName(builtIn) + QStringLiteral(" builtin=yes onBuiltin=")
        + LiveDebugEvents::flag(on) + QStringLiteral(" scale=") + LiveDebugEvents::shortestTile(builtIn->devicePixelRatio())
        + QStringLiteral(" anchor=topLeft forced=true before=") + before + QStringLiteral(" frame=") + whole(f.x()) + u',' + whole(f.y())
        + u' ' + ResizeStressEvents::size(f.size()) + QStringLiteral(" visible=") + ResizeStressEvents::size(v.size())
        + QStringLiteral(" visibleOrigin=") + whole(v.x()) + u',' + whole(v.y()) + QStringLiteral(" actualScreen=")
        + (window->screen() ? StressWindow::displayName(window->screen()) : QStringLiteral("?"));
}

MainTask<QString> ensureOnBuiltInDisplay(QWidget* window)
{
    // This first report is dropped, as the move may not have taken effect yet. The one after the
    // pause decides, and if it still says false, a third attempt after a longer wait is returned
    // whatever it says.
    parkOnBuiltInDisplaySync(window, true);
    co_await StressWindow::yield();
    co_await sleepFor(50.0);
    QString report = parkOnBuiltInDisplaySync(window, true);
    if (!report.contains(u"onBuiltin=false"))
        co_return report;
    co_await sleepFor(120.0);
    co_return parkOnBuiltInDisplaySync(window, true);
}

void parkOnBuiltInDisplayNow(QWidget* window)
{
    // Full screen is left first, so that the parked frame is applied to an ordinary window.
    if (window->isFullScreen())
        window->showNormal();
    parkOnBuiltInDisplaySync(window, true);
}

QAbstractScrollArea* deepestContentScrollView(QWidget* root) { return AlbumGridRealDragStress::tallestScrollView(root); }

void endRunWithFailure()
{
    // Counts the failure and requests exit status 1, but returns to the caller, which has to end
    // its own work.
    ++state().abortFailures;
    QCoreApplication::exit(1);
}

MainTask<bool> assertInitialPackingWidth(QWidget* window, LibraryNavigation::Section section)
{
    using S = LibraryNavigation::Section;
    // True means the run may go on, so a section without this check passes straight away.
    if (section != S::songs && section != S::artists && section != S::albums && section != S::genres && section != S::composers)
        co_return true;
    // A wide frame, but one the screen holds: on a smaller screen the window manager would narrow
    // it at the next resize, and a vertical cycle would see its width change.
    const QRectF f = StressWindow::frame(window);
    // A parked 820x520 window becomes 1400x800 where the screen has room; otherwise
    // topLeftAnchoredFrame cuts it to the visible area less its margins.
    if (f.width() < 1400)
        StressWindow::setFrame(window, topLeftAnchoredFrame(QSizeF(1400, std::max(f.height(), 800.0)), stressVisibleFrame(f)), true);
    StressWindow::layoutNow(window);
    if (BrowseKeepAliveContainer* container = BrowseKeepAliveContainer::activeInstance(); container && container->isVisible())
        StressWindow::layoutNow(container);
    if (LibraryModel* library = state().library)
        library->selectSection(section, false);
    co_await sleepFor(450.0);
    StressWindow::layoutNow(window);
    const double content = StressWindow::contentWidth(window);
    // Content this narrow gives nothing sensible to compare against, so it counts as passed.
    if (content <= 100)
        co_return true;
    const double packing = BrowseDetailViewportWidth::resolvedPackingWidth(0, 611, false, 0);
    const QString name = toText(section);
    AlbumGridLiveDebug::log(u"resize.stress.initialPack", [&] { return ResizeStressEvents::initialPack(name, packing, content); });
    // The packing width may fall short of the content by up to 360: with content 1400 wide, 1040
    // passes and 1039 fails.
    if (packing >= content - 360)
        co_return true;
    const QString label = hypothesisLabel();
    AlbumGridLiveDebug::log(u"resize.stress.verdict",
                            [&] { return ResizeStressEvents::verdict(label, ResizeStressEvents::initialPackFailure(packing, content)); });
    StressWindow::writeLine(QStringLiteral("[BrowseGridResizeStress] FAIL — initial pack undersized (") + whole(packing)
                            + QStringLiteral(" vs content ") + whole(content) + u')');
    // Called after the verdict and the harness line are out, so the reason is on record before the
    // application is asked to quit. The false result then makes run() return without a second
    // verdict.
    endRunWithFailure();
    co_return false;
}

} // namespace kavro::BrowseGridResizeStress
