// During a live window resize a grid re-packs against the window's width minus the sidebar width taken
// when the resize began; the same session tells a sidebar divider drag (the window keeps its width) from
// a window resize. BrowseSidebarColumn finds the root splitter's sidebar column and measures it.
// One session per grid; main thread.
#pragma once

#include <optional>
#include <QPointer>

class QSplitter;
class QWidget;

namespace kavro {

class BrowseGridLiveWidthSession {
public:
    // What a live sample reads of the host window.
    struct WindowWidths {
        double frameWidth = 0;
        double chromeWidth = 0;       // frame outside the content, taken when the live resize began
        double contentLayoutWidth = 0;
        std::optional<double> contentViewWidth;
    };

    std::optional<double> windowMinX; // the grid's left edge in window coordinates
    std::optional<double> startSidebar;
    double startFrameWidth = 0;
    double lastProbeWindowWidth = 0;
    std::optional<double> lastProbeSidebarWidth;

    // The keep-alive container's window, else the active window, the main window or the first titled
    // window that is visible.
    static QWidget* hostWindow();
    static WindowWidths windowWidths(const QWidget* window);

    // The detail width during a live resize; none until the window has moved 1.5 pt from the width at
    // which the sidebar was captured.
    std::optional<double> liveDetailWidth(double settledWidth);
    std::optional<double> liveDetailWidth(double settledWidth, const std::optional<WindowWidths>& window);

    // True when the window kept its width (within 0.5) while the sidebar column moved by more than 0.5.
    bool probeSampleIsSplitColumnChange();
    bool probeSampleIsSplitColumnChange(double windowWidth, std::optional<double> sidebarWidth);

    // The live resize is over: the next one captures its sidebar afresh.
    void resetCapture()
    {
        startSidebar.reset();
        startFrameWidth = 0;
    }
};

namespace BrowseSidebarColumn {

// The first column of the window's root splitter: 0 when collapsed or hidden; none without a window or
// splitter. The splitter is cached weakly; a search that found nothing is not repeated within 1 s.
std::optional<double> width(QWidget* window);
// Depth first, parent before children: the first horizontal splitter (side-by-side columns).
QSplitter* find(QWidget* view);
void resetForTesting();

} // namespace BrowseSidebarColumn

} // namespace kavro
