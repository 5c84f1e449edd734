/*
 * Turns measurements of the host window into the detail width a grid uses while that window is
 * resized. liveDetailWidth captures a sidebar width on its first usable sample, subtracts that
 * same value from later samples, and keeps it until resetCapture clears it. The split probe
 * compares each sample with the one before it, so it needs repeated calls on the same session. The
 * splitter lookup lives in one cache for the whole process, shared by the sessions.
 */
#include "KavroApp/Browse/BrowseGridLiveWidthSession.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <QApplication>
#include <QMainWindow>
#include <QSplitter>

#include "KavroApp/Browse/BrowseKeepAliveContainer.h"
#include "KavroApp/Browse/BrowseWindowLiveResizeGate.h"
#include "LibraryCore/Support/Scheduler.h"

namespace kavro {

namespace {

// Accepts null. The title hint leaves out top-level widgets such as popups, which Qt also counts
// as windows.
bool visibleTitled(const QWidget* w)
{
    return w && w->isVisible() && w->isWindow() && (w->windowFlags() & Qt::WindowTitleHint);
}

} // namespace

QWidget* BrowseGridLiveWidthSession::hostWindow()
{
    // window() returns the widget itself when nothing encloses it, so a container that is its own
    // window does not count as hosted.
    if (auto* container = BrowseKeepAliveContainer::activeInstance(); container && container->window() != container)
        return container->window();
    if (QWidget* key = QApplication::activeWindow(); key && key->isVisible())
        return key;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(w) && w->isVisible())
            return w;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (visibleTitled(w))
            return w;
    return nullptr;
}

BrowseGridLiveWidthSession::WindowWidths BrowseGridLiveWidthSession::windowWidths(const QWidget* window)
{
    WindowWidths widths{.frameWidth = double(window->frameGeometry().width()),
                        .chromeWidth = BrowseWindowLiveResizeGate::windowChromeWidth(),
                        .contentLayoutWidth = double(window->width())};
    if (auto* main = qobject_cast<const QMainWindow*>(window); main && main->centralWidget())
        widths.contentViewWidth = main->centralWidget()->width();
    else
        widths.contentViewWidth = window->width();
    return widths;
}

std::optional<double> BrowseGridLiveWidthSession::liveDetailWidth(double settledWidth)
{
    const QWidget* window = hostWindow();
    return liveDetailWidth(settledWidth, window ? std::optional(windowWidths(window)) : std::nullopt);
}

std::optional<double> BrowseGridLiveWidthSession::liveDetailWidth(double settledWidth,
                                                                  const std::optional<WindowWidths>& window)
{
    if (!window)
        return std::nullopt;
    // The larger reading wins, so one that is too small cannot narrow the grid: frame 1216 less
    // chrome 16 gives 1200 even if the layout width still says 1180.
    double content = std::max(window->frameWidth - window->chromeWidth, window->contentLayoutWidth);
    if (window->contentViewWidth)
        content = std::max(content, *window->contentViewWidth);
    else if (content <= 0)
        return std::nullopt;
    if (content <= 100)
        return std::nullopt;
    // Captured once per resize. With content 1200, a left edge of 240 gives a sidebar of 240 and
    // one of 5 gives 0; without a usable edge, a settled width of 950 gives 250.
    if (!startSidebar) {
        if (windowMinX && *windowMinX >= 0 && *windowMinX < content - 100)
            startSidebar = *windowMinX < 8 ? 0 : *windowMinX;
        else
            startSidebar = (content - settledWidth >= 0 && settledWidth > 100) ? content - settledWidth : 0;
        startFrameWidth = window->frameWidth;
    }
    // Until the window has really moved, the settled layout stands.
    if (std::abs(window->frameWidth - startFrameWidth) < 1.5)
        return std::nullopt;
    // A captured sidebar of 50 or less is ignored. With 240 captured at frame 1200, content of
    // 1300 later yields 1060.
    return *startSidebar > 50 ? std::max(0.0, content - *startSidebar) : content;
}

bool BrowseGridLiveWidthSession::probeSampleIsSplitColumnChange()
{
    QWidget* window = hostWindow();
    // Without a window the width is passed as 0, which fails the test for more than 100.
    return probeSampleIsSplitColumnChange(window ? window->frameGeometry().width() : 0,
                                          BrowseSidebarColumn::width(window));
}

bool BrowseGridLiveWidthSession::probeSampleIsSplitColumnChange(double windowWidth, std::optional<double> sidebarWidth)
{
    // The old values are read before being overwritten, and each call stores its sample whatever
    // the answer. A window staying at 1200 while the sidebar goes from 240 to 252 gives true.
    const double previousWindow = lastProbeWindowWidth;
    const std::optional<double> previousSidebar = lastProbeSidebarWidth;
    lastProbeWindowWidth = windowWidth;
    lastProbeSidebarWidth = sidebarWidth;
    return windowWidth > 100 && std::abs(windowWidth - previousWindow) < 0.5 && sidebarWidth && previousSidebar
        && std::abs(*sidebarWidth - *previousSidebar) > 0.5;
}

namespace BrowseSidebarColumn {

namespace {

struct State {
    QPointer<QSplitter> splitView;
    // Minus infinity lets the first search run at once, since the time since the last miss is then
    // infinite.
    double lastMissUptime = -std::numeric_limits<double>::infinity();
};

State& state()
{
    static State s;
    return s;
}

double uptime() { return BrowseWindowLiveResizeGate::scheduler().clock().monotonicSeconds(); }

} // namespace

QSplitter* find(QWidget* view)
{
    if (!view)
        return nullptr;
    if (auto* splitter = qobject_cast<QSplitter*>(view); splitter && splitter->orientation() == Qt::Horizontal)
        return splitter;
    // Child windows such as dialogs are skipped, so their splitters are not taken for this
    // window's. A vertical splitter is not a match but is still searched.
    for (QObject* child : view->children())
        if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow())
            if (QSplitter* found = find(widget))
                return found;
    return nullptr;
}

std::optional<double> width(QWidget* window)
{
    if (!window)
        return std::nullopt;
    State& s = state();
    // The cached splitter is dropped when it was deleted or now sits in a different window than
    // the one asked about.
    if (!s.splitView || s.splitView->window() != window) {
        // Failed searches walk the whole tree; one a second is enough while nothing is found.
        if (uptime() - s.lastMissUptime <= 1.0)
            return std::nullopt;
        s.splitView = find(window);
        if (!s.splitView) {
            s.lastMissUptime = uptime();
            return std::nullopt;
        }
    }
    if (s.splitView->count() == 0)
        return std::nullopt;
    QWidget* sidebar = s.splitView->widget(0);
    // sizes() reports 0 for a collapsed pane, while its widget can still have a width of its own,
    // so the widget's width alone would not show the collapse.
    if (sidebar->isHidden() || s.splitView->sizes().value(0) == 0)
        return 0.0;
    return double(sidebar->width());
}

void resetForTesting() { state() = State{}; }

} // namespace BrowseSidebarColumn

} // namespace kavro
