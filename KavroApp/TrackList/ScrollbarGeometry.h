// The arithmetic of the track table's always-visible scrollbars: thumb length and position from the
// content, visible length and offset, and the scroll distance a press or drag on the bar asks for.
// A plain value, no widget; any thread. Lengths are along the bar's axis, in pixels.
#pragma once

#include <optional>

namespace kavro {

class ScrollbarGeometry {
public:
    // The thumb never gets shorter than this, nor a smaller share of the track than kMinimumThumbShare.
    static constexpr double kMinimumThumbLength = 18;
    static constexpr double kMinimumThumbShare = 0.08;

    ScrollbarGeometry(double trackLength, double contentLength, double visibleLength, double offset);

    double thumbLength() const noexcept { return m_thumbLength; }
    // How far the thumb can move: track minus thumb, never negative.
    double travel() const noexcept { return m_travel; }
    // The thumb's distance from the track's start, within 0 and travel().
    double thumbPosition() const noexcept { return m_thumbPosition; }
    // Whether any content lies beyond the visible part; a bar with nothing to scroll draws no thumb.
    bool scrolls() const noexcept { return m_scrollable > 0; }

    // The scroll offset a press at this position along the bar asks for, centring the thumb on the
    // pointer; none when there is nothing to scroll or no travel.
    std::optional<double> seekOffset(double pointer) const noexcept;

    // Across the bar: the track and thumb thickness for a bar of this cross size.
    static double trackThickness(double crossSize) noexcept;
    static double thumbThickness(double crossSize) noexcept;

private:
    double m_scrollable = 0; // content beyond the visible part
    double m_thumbLength = 0;
    double m_travel = 0;
    double m_thumbPosition = 0;
};

} // namespace kavro
