/*
 * Turns lengths and an offset into a thumb, and a pointer position back into an offset. The
 * constructor settles length, travel and position in that order, each needing the one before;
 * seekOffset reverses the last step.
 */
#include "KavroApp/TrackList/ScrollbarGeometry.h"

#include <algorithm>

namespace kavro {

ScrollbarGeometry::ScrollbarGeometry(double trackLength, double contentLength, double visibleLength, double offset)
{
    if (contentLength > 1) {
        // Track 200, content 1000 and visible 250 give a share of 0.25, a thumb of 50 and a travel
        // of 150; offset 375 of 750 puts it at 75.
        const double share = std::clamp(visibleLength / contentLength, kMinimumThumbShare, 1.0);
        m_thumbLength = std::max(trackLength * share, kMinimumThumbLength);
    } else {
        m_thumbLength = std::max(trackLength, kMinimumThumbLength);
    }
    m_travel = std::max(trackLength - m_thumbLength, 0.0);
    m_scrollable = contentLength - visibleLength;
    // Clamped below as well: an overscrolled view must not draw the thumb outside its track.
    if (m_scrollable > 0)
        m_thumbPosition = std::clamp(m_travel * offset / m_scrollable, 0.0, m_travel);
}

std::optional<double> ScrollbarGeometry::seekOffset(double pointer) const noexcept
{
    if (m_scrollable <= 0 || m_travel <= 0)
        return std::nullopt;
    // With those numbers a press at 100 puts the thumb's start at 75 and returns 375.
    const double thumbStart = std::clamp(pointer - m_thumbLength * 0.5, 0.0, m_travel);
    return m_scrollable * thumbStart / m_travel;
}

double ScrollbarGeometry::trackThickness(double crossSize) noexcept
{
    return std::max(crossSize - 6, 4.0);
}

double ScrollbarGeometry::thumbThickness(double crossSize) noexcept
{
    return std::max(crossSize - 4, 6.0);
}

} // namespace kavro
