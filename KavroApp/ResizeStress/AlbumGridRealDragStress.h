// The real window-drag resize scenarios: the pointer presses a window edge, drags it out and back
// in 36 steps 24 ms apart and lets go, the way a user resizes, while one album tile (the anchor) is
// watched through the visual probe on every frame and every step. The bottom edge must not move the
// content (2 points), the right edge may reflow it within a quarter of the view's height (80 at
// least); both must really have entered a live resize and keep half the albums in view. Lines go to
// standard error ("[RealDrag] …"), one summary to the live log. Also the drag and live-cell routines
// the gutter scenario shares. Runs only under KAVRO_GRID_RESIZE_STRESS=1, in either build. Main thread.
#pragma once

#include "LibraryCore/Support/MainTask.h"

#include <optional>
#include <QHash>
#include <QList>
#include <QRect>
#include <QString>

class QAbstractScrollArea;
class QWidget;

namespace kavro::AlbumGridRealDragStress {

enum class Edge { bottom, right };
QString edgeName(Edge edge);

struct Scenario {
    double scrollFraction = 0;
    Edge edge = Edge::bottom;
    double travel = 0;
    QString label() const;
};
const QList<Scenario>& scenarios();
// The scenarios KAVRO_REALDRAG_EDGES lets run: split at commas, empty pieces dropped, exact names.
QList<Scenario> selectedScenarios(const QByteArray& edgesVariable, bool variableSet);

// The parked window for a screen's available rectangle and the window's width now.
QRect parkedFrame(const QRect& available, int currentWidth);
// The frame a scenario starts from: the parked one, no smaller than the smallest frame (minimum,
// title bar included), and taller or wider where the drag shrinks the window, so that its whole
// travel lies above that; none when the available rectangle cannot hold it.
std::optional<QRect> startFrame(const QRect& parked, const QRect& available, QSize minimum, const Scenario& scenario);

// The scroll area under the widget whose document is tallest (hidden ones and their children skipped).
QAbstractScrollArea* tallestScrollView(QWidget* root);
// Drags the window's right edge by travel in steps; true when a live resize was seen after a step.
MainTask<bool> dragRightEdge(QWidget* window, double travel, int steps);
// The probed tiles that report again after a one-point scroll, inside the band (window y).
MainTask<QHash<QString, double>> liveVisibleCells(QAbstractScrollArea* scrollView, double viewportTop, double viewportBottom);

// The run: parks the window, then every selected scenario from its start frame; the number that
// failed (1 when the probe is not armed or there is no screen). A scenario the screen has no room
// for is reported as not run ("[RealDrag] NOT RUN …") and is no failure.
MainTask<int> run(QWidget* window, bool albumsSurface);

} // namespace kavro::AlbumGridRealDragStress
