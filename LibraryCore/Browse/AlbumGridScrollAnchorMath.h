// Converts between an album grid's vertical scroll offset and a position in its album list, carries an
// offset across a change of grid metrics, estimates the content height and clamps an offset to it. The
// simulations replay a sequence of widths or clip heights under each pinning strategy, for diagnostics.
// Pure functions; any thread (the width simulations read the process environment for every width).
#pragma once

#include <QList>
#include <QtGlobal>

#include "LibraryCore/Browse/AlbumGridMetrics.h"

namespace kavro::AlbumGridScrollAnchorMath {

// Tile row content height plus the gap between rows.
double rowStride(const AlbumGridMetrics& metrics);
// Albums scrolled past the top edge, row fraction included; 0 for degenerate metrics.
double albumPosition(double scrollOffsetY, const AlbumGridMetrics& metrics, double leadingContentInset);
qint64 albumIndex(double scrollOffsetY, const AlbumGridMetrics& metrics, double leadingContentInset);
// Not rounded to a row: index 7 of 5 columns lies 2/5 of the way into row 1.
double scrollOffsetYForAlbumIndex(qint64 albumIndex, const AlbumGridMetrics& metrics, double leadingContentInset);
double scrollOffsetYForAlbumPosition(double albumPosition, const AlbumGridMetrics& metrics, double leadingContentInset);
double remappedScrollOffsetY(double fromScrollOffsetY, const AlbumGridMetrics& previous, const AlbumGridMetrics& next,
                             double leadingContentInset);
double estimatedContentHeight(qint64 albumCount, const AlbumGridMetrics& metrics, double leadingContentInset,
                              double trailingContentInset);
double clampedScrollOffsetY(double offset, qint64 albumCount, const AlbumGridMetrics& metrics, double viewportHeight,
                            double leadingContentInset, double trailingContentInset);
double remappedScrollOffsetYByFraction(double fromScrollOffsetY, double previousMaxY, double nextMaxY);

double simulateClampOnlyScrollY(double initialScrollY, qint64 albumCount, double preferredTileSize,
                                double viewportHeight, const QList<double>& widths, double leadingContentInset);
double simulateFrozenPinScrollY(double initialScrollY, double initialWidth, qint64 albumCount,
                                double preferredTileSize, double viewportHeight, const QList<double>& widths,
                                double leadingContentInset);
double simulateFractionPinScrollY(double initialScrollY, double initialMaxY, const QList<double>& nextMaxYs);
QList<double> simulateAbsolutePinAcrossClipHeightChange(double frozenScrollY, double documentHeight,
                                                        const QList<double>& clipHeights);
QList<double> simulateMaxYFractionPinAcrossClipHeightChange(double frozenScrollY, double documentHeight,
                                                            double initialClipHeight, const QList<double>& clipHeights);

} // namespace kavro::AlbumGridScrollAnchorMath
