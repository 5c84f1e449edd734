// Geometry and scrolling rules of the up-next strip: its metric constants, whether the chip row
// overflows the viewport, the padding around the row, where the scroll position is anchored, which
// chip to follow when the playing entry changes and how a follow is animated. Kept apart from the
// view as pure arithmetic (lengths in points); any thread. The drop rules are QueueReorder.h.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <QList>

namespace kavro {

enum class QueueStripScrollAnchorKind { leading, center, trailing };

struct QueueStripScrollLayout {
    double leadingPad = 0;
    double trailingPad = 0;
    QueueStripScrollAnchorKind anchorKind = QueueStripScrollAnchorKind::leading;
    double centerAnchorX = 0.5;

    friend bool operator==(const QueueStripScrollLayout&, const QueueStripScrollLayout&) = default;
};

namespace QueueStripScrollMetrics {

constexpr double chipFootprintWidth = 92;
constexpr double chipFootprintHeight = 76;
constexpr double dropGapWidth = 12;
constexpr double chipStrideWidth = 104;
constexpr double headerColumnWidth = 72;
constexpr double headerColumnSpacing = 8;
constexpr double carouselSideHitWidth = 40;
constexpr double carouselFadeWidth = 56;
constexpr double scrollToNowDuration = 0.28;
constexpr double visualCenterBias() { return 40; }

// The whole part of a width ratio; a ratio that is not finite counts as 0 (callers never pass one).
inline int64_t wholePart(double value)
{
    if (!std::isfinite(value))
        return 0;
    return int64_t(std::floor(std::clamp(value, -9.0e15, 9.0e15)));
}

inline double queueChipRowWidth(int64_t trackCount)
{
    if (trackCount < 1)
        return 0;
    return chipFootprintWidth * double(trackCount) + dropGapWidth * double(trackCount - 1);
}

inline double centeredSidePadding(double viewportWidth)
{
    const double pad = (viewportWidth - chipFootprintWidth) / 2;
    return pad > 0 ? pad : 0; // NaN compares false
}

inline int64_t visibleChipCapacity(double viewportWidth)
{
    return std::max<int64_t>(1, wholePart(viewportWidth / chipStrideWidth));
}

// Neighbours per side of a centred chip; the divisor is 88, not the stride.
inline int64_t neighborCapacityUnbounded(double viewportWidth) { return wholePart(viewportWidth / 88) / 2 - 1; }
inline int64_t centeredNeighborCapacity(double viewportWidth)
{
    return std::max<int64_t>(0, neighborCapacityUnbounded(viewportWidth));
}

inline double naturalChipCenterX(int64_t index)
{
    return index < 0 ? chipFootprintWidth / 2 : chipStrideWidth * double(index) + chipFootprintWidth / 2;
}

} // namespace QueueStripScrollMetrics

namespace QueueStripScrollModel {

inline bool queueExceedsViewport(int64_t trackCount, double viewportWidth)
{
    if (!(viewportWidth > 1) || trackCount < 1)
        return false;
    if (QueueStripScrollMetrics::queueChipRowWidth(trackCount) > viewportWidth + 4)
        return true;
    // A full stride per chip: two chips in 200 overflow although the row is 196 wide.
    return QueueStripScrollMetrics::visibleChipCapacity(viewportWidth) < trackCount;
}

inline bool hasReachedVisualCenter(int64_t anchorIndex, double viewportWidth)
{
    if (!(viewportWidth > 1) || anchorIndex < 1)
        return false;
    return viewportWidth / 2 <= QueueStripScrollMetrics::naturalChipCenterX(anchorIndex);
}

inline QueueStripScrollAnchorKind scrollAnchorKind(int64_t anchorIndex, int64_t trackCount, bool overflow,
                                                   double viewportWidth)
{
    if (trackCount < 2 || !overflow || anchorIndex < 1)
        return QueueStripScrollAnchorKind::leading;
    if (trackCount >= 3 && anchorIndex >= trackCount - 1)
        return QueueStripScrollAnchorKind::trailing;
    if (hasReachedVisualCenter(anchorIndex, viewportWidth))
        return QueueStripScrollAnchorKind::center;
    return QueueStripScrollAnchorKind::leading;
}

inline double centerAnchorX(double viewportWidth)
{
    if (!(viewportWidth > 1))
        return 0.5;
    return std::clamp(0.5 - QueueStripScrollMetrics::visualCenterBias() / viewportWidth, 0.08, 0.92);
}

inline QueueStripScrollLayout scrollLayout(int64_t anchorIndex, int64_t trackCount, double viewportWidth,
                                           bool showCarouselInsets)
{
    const double pad = showCarouselInsets ? QueueStripScrollMetrics::centeredSidePadding(viewportWidth) : 0;
    const double bias = QueueStripScrollMetrics::visualCenterBias();
    switch (scrollAnchorKind(anchorIndex, trackCount, showCarouselInsets, viewportWidth)) {
    case QueueStripScrollAnchorKind::trailing:
        return {pad, 0, QueueStripScrollAnchorKind::trailing, 0.5};
    case QueueStripScrollAnchorKind::center:
        return {std::max(0.0, pad - bias), pad + bias, QueueStripScrollAnchorKind::center, centerAnchorX(viewportWidth)};
    case QueueStripScrollAnchorKind::leading:
        break;
    }
    return {0, pad, QueueStripScrollAnchorKind::leading, 0.5};
}

// The chip to rest on: the start until the playing chip would pass the middle, then the playing chip.
inline int64_t followScrollTrackIndex(int64_t nowIndex, int64_t trackCount, double viewportWidth, bool overflow)
{
    if (trackCount < 1)
        return 0;
    const int64_t c = std::clamp<int64_t>(nowIndex, 0, trackCount - 1);
    return scrollAnchorKind(c, trackCount, overflow, viewportWidth) == QueueStripScrollAnchorKind::leading ? 0 : c;
}

inline int64_t pageStride(double viewportWidth)
{
    return std::max<int64_t>(1, QueueStripScrollMetrics::neighborCapacityUnbounded(viewportWidth));
}

// Long jumps and every return to the first chip happen at once.
inline bool shouldAnimateFollow(int64_t from, int64_t to) { return std::llabs(to - from) < 9 && to != 0; }

inline double followAnimationDuration(int64_t stepDelta)
{
    return QueueStripScrollMetrics::scrollToNowDuration * double(std::clamp<int64_t>(std::llabs(stepDelta), 1, 4));
}

// Appending continues a queue; any change to its existing entries, or a removal, starts a fresh one.
inline bool queueSessionDidReset(const QList<qint64>& oldIds, const QList<qint64>& newIds)
{
    if (newIds.isEmpty())
        return false;
    if (oldIds.isEmpty() || newIds.size() < oldIds.size())
        return true;
    return !std::equal(oldIds.begin(), oldIds.end(), newIds.begin());
}

} // namespace QueueStripScrollModel

} // namespace kavro
