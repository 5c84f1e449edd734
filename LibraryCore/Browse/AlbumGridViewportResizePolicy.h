// Constants and pure decisions the tile grids apply while their width changes, above all during a live
// window resize: width quantisation, coalescing and settle times, when tile geometry may change, the live
// preview scale and which measured widths to distrust. Stateless; any thread. The two environment-driven
// values are read from the process environment at every call.
#pragma once

#include <QtGlobal>

namespace kavro {

struct AlbumGridMetrics;

namespace AlbumGridViewportResizePolicy {

inline constexpr double quantizationStep = 8;
inline constexpr qint64 coalesceMilliseconds = 12;
inline constexpr qint64 liveWindowCoalesceMilliseconds = 0;
inline constexpr qint64 settleMilliseconds = 180;
inline constexpr double livePreviewScaleMinimum = 0.78;
inline constexpr double livePreviewScaleMaximum = 1.38;
inline constexpr double paddingChatterIgnorePoints = 16;
inline constexpr bool commitsLiveTileGeometryDuringResize = true;
inline constexpr bool liveWindowCommitsTileMorphOnlyOnColumnChange = false;
inline constexpr bool usesLivePreviewScale = false;
inline constexpr bool freezesLayoutDuringLiveResize = true;

inline constexpr const char* liveQuantizationEnvironmentKey = "KAVRO_ALBUM_GRID_LIVE_QUANT";
inline constexpr const char* liveFreezeGeometryEnvironmentKey = "KAVRO_ALBUM_GRID_LIVE_FREEZE_GEOM";

// KAVRO_ALBUM_GRID_LIVE_QUANT when its whole text is a number above 0, else 2.
double liveWindowQuantizationStep();
// True exactly when KAVRO_ALBUM_GRID_LIVE_FREEZE_GEOM is the text "1".
bool liveWindowFreezesTileGeometry();

// Step <= 0 keeps the width (not below 0); step <= 1 rounds to whole points; otherwise the nearest
// multiple of the step (halves away from zero), at least one step.
double quantizeWidth(double width, double step);
double quantizeLiveWindowWidth(double width);

double liveDetailWidthFromWindow(double windowContentWidth, double sidebarWidth);
// The width to apply during a live resize: the pending width, capped by the authoritative width (unless
// trusted over it or the authority is unknown), by the window content and by the room beside the sidebar.
double clampLiveWidth(double pending, double authoritative, double windowContent, double sidebarWidth,
                      bool trustPendingOverAuthority);
double scrollContentWidthCap(double viewportWidth, double minimumBrowseWidth);
bool layoutIntrudesIntoSidebar(double layoutWidth, double windowContent, double sidebarWidth);
bool isImplausibleViewportSample(double measured, double detailWidth);
double livePreviewScale(double liveWidth, double settledWidth,
                        double minimum = livePreviewScaleMinimum, double maximum = livePreviewScaleMaximum);

bool shouldCommitLiveTileGeometry(const AlbumGridMetrics& previous, const AlbumGridMetrics& next);
bool shouldIgnorePaddingOnlyChatter(double liveWidth, double settledWidth,
                                    const AlbumGridMetrics& previous, const AlbumGridMetrics& next);
// Only a tile size change at an unchanged column count that is neither viewport-driven nor forced animates.
bool shouldAnimateTileGeometry(bool isViewportDriven, bool force, qint64 previousColumnCount,
                               double previousTileSize, qint64 nextColumnCount, double nextTileSize);
// No width is applied at the leading edge of a burst; the last one always is once it settles.
bool shouldApplyLeadingCommit(bool hasInFlightCoalesce);
bool shouldApplyTrailingSettle(bool hasInFlightCoalesce);

} // namespace AlbumGridViewportResizePolicy

} // namespace kavro
