// The Genres and Composers grids' loading placeholder: rounded cards of the surface's tile size and
// card shape in adaptive columns (at least the tile size wide, 12 apart), two to four rows as the
// height allows, breathing over a 900-point column estimate, under the centre spinner. Carries the
// label its caller gives. Main thread.
#pragma once

#include "KavroApp/Browse/BrowseSurfaceSkeleton.h"

namespace kavro {

class TagGridSkeletonView final : public BrowseSurfaceSkeleton {
    Q_OBJECT
public:
    static constexpr double spacing = 12;
    static constexpr double horizontalPadding = 24;
    static constexpr double maxContentWidth = 1920;

    TagGridSkeletonView(double tileSize, double cardAspect, const QString& accessibilityLabelText, QWidget* parent = nullptr);
    TagGridSkeletonView(BrowseSkeletonTicker& ticker, double tileSize, double cardAspect,
                        const QString& accessibilityLabelText, QWidget* parent = nullptr);

    void setCard(double tileSize, double cardAspect);
    double tileSize() const noexcept { return m_tileSize; }
    double cardAspect() const noexcept { return m_cardAspect; }

    // A card's height: the tile size times the aspect, at least 72.
    static double cardHeight(double tileSize, double cardAspect);
    // The column count the breathing wave and the count assume: 900 points over the tile, at least 3.
    static qint64 estimatedColumns(double tileSize);
    static qint64 rowCount(double tileSize, double cardAspect, double viewportHeight);
    static qint64 tileCount(double tileSize, double cardAspect, double viewportHeight);
    // Where card `index` lies in a skeleton `width` wide.
    static QRectF cardRect(double width, double tileSize, double cardAspect, qint64 index);

protected:
    void paintContent(QPainter& painter, const Frame& frame) override;

private:
    double m_tileSize;
    double m_cardAspect;
};

} // namespace kavro
