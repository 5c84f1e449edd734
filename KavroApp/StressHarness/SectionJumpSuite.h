// Eight section jumps at 820 × 520 (Albums, Artists, Genres, Artists, Composers, Artists, Albums,
// Artists): after each, the width the grids pack into must be the detail band the window shows
// (within 48 points). A mismatch fails the run: after the eighth jump the verdict is written and
// the application asked to quit. Main thread.
#pragma once

#include <QList>
#include <QRectF>

#include "KavroApp/StressHarness/PassStats.h"
#include "LibraryCore/Support/MainTask.h"
#include "LibraryCore/Browse/AlbumGridViewportWidthAuthority.h"

class QWidget;

namespace kavro::BrowseGridResizeStress {

// The detail width a window of this content width and sample should pack into (0: none plausible).
double expectedDetailWidth(double content, const AlbumGridViewportWidthAuthority::Sample& sample, double detailEnv);
bool sectionJumpStepOk(double packing, double expect);

// The record, and whether the run may go on (false: it failed and ends).
struct SectionJumpResult {
    QList<PassStats> passes;
    bool carryOn = true;
};
MainTask<SectionJumpResult> runSectionJumpSuite(QWidget* window, QRectF base);

} // namespace kavro::BrowseGridResizeStress
