/*
 * Turns a content width and a track count into an arrangement and its sizes, judged on the width
 * left inside the side paddings.
 */
#include "KavroApp/Tags/GenreListAlbumPanelLayout.h"

#include <algorithm>

namespace kavro {

int GenreListAlbumPanelLayout::skeletonRowCount(int trackCount, bool large) noexcept
{
    return std::min(std::max(trackCount, 3), large ? 8 : 12);
}

GenreListAlbumPanelLayout::Metrics GenreListAlbumPanelLayout::metrics(double contentWidth, int trackCount) noexcept
{
    Metrics m;
    m.layoutWidth = std::max(contentWidth - 2 * kSidePadding, 0.0);
    // At a contentWidth of 1048, layoutWidth is 1000: large, two columns, artwork capped at 380.
    m.artSize = std::min(std::max(m.layoutWidth - 48, 120.0), 380.0);
    m.usesLargeLayout = m.layoutWidth >= kLargeLayoutWidth;
    m.columnCount = m.usesLargeLayout ? 2 : 1;
    m.skeletonRowCount = skeletonRowCount(trackCount, m.usesLargeLayout);
    m.usesMediumLayout = !m.usesLargeLayout && m.layoutWidth >= kMediumLayoutWidth;
    return m;
}

} // namespace kavro
