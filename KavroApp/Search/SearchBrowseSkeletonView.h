// The Search results' loading placeholder: two sections of five square tiles under a title bar (the
// artists and the albums), then a title bar over six placeholder track rows, under the centre
// spinner; at most 1920 wide, centred. Reads as "Loading search results". Main thread.
#pragma once

#include "KavroApp/Browse/BrowseSurfaceSkeleton.h"

namespace kavro {

class SearchBrowseSkeletonView final : public BrowseSurfaceSkeleton {
    Q_OBJECT
public:
    static constexpr double horizontalPadding = 24;
    static constexpr double sectionSpacing = 28;
    static constexpr double tileSide = 120;

    explicit SearchBrowseSkeletonView(QWidget* parent = nullptr);
    explicit SearchBrowseSkeletonView(BrowseSkeletonTicker& ticker, QWidget* parent = nullptr);

    // The content's leading edge in a skeleton `width` wide.
    static double contentLeading(double width);

protected:
    void paintContent(QPainter& painter, const Frame& frame) override;

private:
    // One section at `top`; returns its height.
    double paintSearchSection(QPainter& painter, double left, double top, double titleWidth, int tileCount,
                              const Frame& frame);
};

} // namespace kavro
