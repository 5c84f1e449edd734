// A library source's loading placeholder: two carousel strips (six tiles of 140, eight of 110) over
// eight placeholder track rows with their header, under the centre spinner. With the page chrome it
// has the surface's paddings and at most 1920 of width, centred; without, the bare stack starts at
// its top-leading corner (the page around it pads it). Reads as "Loading library source". Main thread.
#pragma once

#include "KavroApp/Browse/BrowseSurfaceSkeleton.h"

namespace kavro {

class LibrarySourceSkeletonView final : public BrowseSurfaceSkeleton {
    Q_OBJECT
public:
    static constexpr double stackSpacing = 28;
    static constexpr double horizontalPadding = 24;

    explicit LibrarySourceSkeletonView(bool includesPageChrome, QWidget* parent = nullptr);
    LibrarySourceSkeletonView(BrowseSkeletonTicker& ticker, bool includesPageChrome, QWidget* parent = nullptr);

    bool includesPageChrome() const noexcept { return m_includesPageChrome; }
    // Where the stack starts in a skeleton `width` wide.
    static QPointF stackOrigin(double width, bool includesPageChrome);

protected:
    void paintContent(QPainter& painter, const Frame& frame) override;

private:
    bool m_includesPageChrome;
};

} // namespace kavro
