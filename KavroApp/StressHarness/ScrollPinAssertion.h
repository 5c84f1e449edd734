// The album grid's mid-list scroll position through corner resizes: pinned at 20, 50 and 88 % of
// its range, the window's bottom edge grows and shrinks in live steps (with a collapse to the top
// injected half way), then the right edge widens and narrows, then both edges shrink together and
// let go; the position must hold through each and settle near the pin. Failures count into
// albumScrollPinFailures. Main thread.
#pragma once

#include <QList>

#include "LibraryCore/Support/MainTask.h"

class QWidget;

namespace kavro::BrowseGridResizeStress {

// The index rule of the scenario's own step percentiles: element n/2 and min(n−1, ⌊0.95n⌋).
std::pair<double, double> scrollPinPercentiles(QList<double> stepMs);

struct VerticalCycle {
    double pin = 0, after = 0, upwardDrift = 0, stepJitter = 0;
    qint64 restores = 0;
    double fraction = 0;
    bool injectedCollapseFailed = false;
};
// The failure conditions of a vertical cycle: {failed, upward, spam, jitter}.
struct VerticalVerdict {
    bool failed = false, upward = false, spam = false, jitter = false;
};
VerticalVerdict judgeVertical(const VerticalCycle& c);

MainTask<void> assertAlbumScrollPinSurvivesCornerResize(QWidget* window);

} // namespace kavro::BrowseGridResizeStress
