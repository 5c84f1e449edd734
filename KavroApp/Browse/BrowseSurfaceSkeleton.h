// What every surface skeleton (artists, tags, playlists, search, library source) shares: a painted
// widget without children that takes no clicks, reads to assistive technology as one element with
// its label, breathes and shimmers from the one skeleton ticker while on screen, and lays the centre
// spinner over its content (unless told not to). Subclasses paint their placeholders. Also the
// layout pieces they share: the width-limited block and the carousel strip. Main thread.
#pragma once

#include "KavroTheme/ThemeTokens.h"

#include <optional>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace kavro {

class BrowseSkeletonTicker;

class BrowseSurfaceSkeleton : public QWidget {
    Q_OBJECT
public:
    ~BrowseSurfaceSkeleton() override;

    void setTokens(const ThemeTokens& tokens);
    const ThemeTokens& tokens() const noexcept { return m_tokens; }
    // The height the placeholder counts its rows for: a fixed one when given (0: its own height).
    void setViewportHeight(double height);
    double viewportHeight() const { return m_viewportHeight > 0 ? m_viewportHeight : double(height()); }

    // One frame of the breathing: what a subclass paints with.
    struct Frame {
        double secondsSinceAppear = 0;
        bool reduceMotion = false;
        std::optional<double> shimmerSeconds; // none under reduce motion
        // The theme background the skeleton painted itself, when opaque.
        std::optional<QColor> backdrop;
        // The tile's opacity: its resting opacity by index times its breath.
        double tileOpacity(qint64 index, qint64 columns) const;
        // Sets the painter to fill the tile: the placeholder colour at the tile's opacity, as one solid
        // colour over the backdrop when there is one.
        void useTileFill(QPainter& painter, qint64 index, qint64 columns) const;
    };

    // The block a width limit leaves: at most maxWidth wide (paddings included), at the leading edge
    // or centred in the full width.
    static QRectF limitedBlock(double width, double maxWidth, bool centred);

    // A carousel row of square placeholders: a 160 × 16 title bar, then `count` tiles 14 apart,
    // breathing left to right. Returns its height.
    static constexpr double carouselTitleHeight = 16;
    static constexpr double carouselSpacing = 12;
    static constexpr double carouselTileSpacing = 14;
    static double carouselStripHeight(double tileSize) { return carouselTitleHeight + carouselSpacing + tileSize; }
    static void paintCarouselStrip(QPainter& painter, QPointF origin, double tileSize, int count, const Frame& frame);

protected:
    BrowseSurfaceSkeleton(BrowseSkeletonTicker& ticker, const QString& accessibilityLabel, bool showsSpinner,
                          QWidget* parent);

    virtual void paintContent(QPainter& painter, const Frame& frame) = 0;

    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    BrowseSkeletonTicker& m_ticker;
    bool m_showsSpinner;
    ThemeTokens m_tokens;
    double m_viewportHeight = 0;
    double m_appearedAt = 0;
};

} // namespace kavro
