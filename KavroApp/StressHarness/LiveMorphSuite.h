// The album grid's live-resize contract: dragged wider in live steps, the grid lays itself out
// during the drag (at least half as often as there are steps, 16 at least) and the width it last
// laid out for is the window's detail band when the drag ends (within 48 points); a top-right and a
// bottom-right drag end at the same column count. Every failed check counts into liveMorphFailures.
// Main thread.
#pragma once

#include <QList>
#include <QRectF>
#include <QString>

#include "KavroApp/StressHarness/PassStats.h"
#include "KavroApp/StressHarness/ResizeSweeps.h"
#include "LibraryCore/Support/MainTask.h"

class QWidget;

namespace kavro::BrowseGridResizeStress {

enum class LiveMorphAnchor { bottomRight, topRight };
QRectF liveMorphFrame(LiveMorphAnchor anchor, const QSizeF& size, const QRectF& visible);

// The failure texts of one drag ("midDragRemorphs=…", "mouseUpDump …"), in order.
QStringList liveMorphDragFailures(qint64 mid, qint64 steps, double lastLive, double contentAfter);
bool cornerParityHolds(qint64 colsBR, double tileBR, qint64 colsTR, double tileTR);

MainTask<void> assertLiveMorphTracksDrag(QWidget* window, QRectF visible, SizeBounds bounds, qint64 steps, LiveMorphAnchor anchor,
                                         QString label, bool scoreFailures);
MainTask<void> assertCornerParityAtSize(QWidget* window, QRectF visible, QSizeF size);
MainTask<QList<PassStats>> runLiveMorphSuite(QWidget* window, QRectF base, qint64 steps);

} // namespace kavro::BrowseGridResizeStress
