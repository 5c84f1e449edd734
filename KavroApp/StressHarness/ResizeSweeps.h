// The measuring passes of the resize stress: a sweep moves the window's size in equal steps from
// one end of its bounds to the other (corner, width or height; growing or shrinking; slow, medium
// or fast) inside a live-resize bracket, timing each step, with the slider chrome and the Songs
// table scored as it goes; a live pass sets the frames a caller gives. The full, corners and legacy
// suites are their series. Main thread.
#pragma once

#include <functional>
#include <QList>
#include <QRectF>
#include <QString>

#include "KavroApp/StressHarness/PassStats.h"
#include "LibraryCore/Support/MainTask.h"

class QWidget;

namespace kavro::BrowseGridResizeStress {

struct SizeBounds {
    double minWidth = 0;
    double minHeight = 0;
    double maxWidth = 0;
    double maxHeight = 0;
};
enum class Pace { slow, medium, fast };
enum class Axis { corner, horizontal, vertical };
enum class Direction { grow, shrink };
QString text(Pace pace);
QString text(Axis axis);
QString text(Direction direction);

SizeBounds sizeBounds(const QSizeF& windowMinimum, const QRectF& visible);
SizeBounds sizeBounds(const QWidget* window, const QRectF& visible);
// The planned start and end sizes of a sweep from the window's current size.
std::pair<QSizeF, QSizeF> sweepEnds(const QSizeF& current, const SizeBounds& bounds, Axis axis, Direction direction);
// A steps value below 1 is the suite's default.
qint64 stepsOrDefault(std::optional<qint64> requested, qint64 suiteDefault);
qint64 burstSteps(qint64 steps);

MainTask<PassStats> runSweep(QWidget* window, QRectF visible, SizeBounds bounds, qint64 steps, Pace pace, Axis axis,
                             Direction direction, QString labelOverride = {});
MainTask<PassStats> runLivePass(QWidget* window, qint64 steps, QString label, std::function<QRectF(qint64)> frameAt);

MainTask<QList<PassStats>> runFullSuite(QWidget* window, QRectF base, qint64 steps);
MainTask<QList<PassStats>> runCornersSuite(QWidget* window, QRectF base, qint64 steps);
MainTask<QList<PassStats>> runLegacySuite(QWidget* window, QRectF base, qint64 steps);

} // namespace kavro::BrowseGridResizeStress
