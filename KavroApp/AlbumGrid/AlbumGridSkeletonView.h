// The album grid's loading placeholder: two to four rows of square tiles packed like the real grid
// (same metrics), breathing in a wave under a centre spinner. One painted widget with no children:
// it takes no clicks or wheel events and reads to assistive technology as "Loading albums" alone.
// The grid view shows it until its albums arrive (or while skeletons are forced). Main thread.
#pragma once

#include "KavroTheme/ThemeTokens.h"
#include "LibraryCore/Browse/AlbumGridMetrics.h"

#include <QRectF>
#include <QWidget>

namespace kavro {

class BrowseSkeletonTicker;

class AlbumGridSkeletonView final : public QWidget {
    Q_OBJECT
public:
    static constexpr double artCornerRadius = 6;

    explicit AlbumGridSkeletonView(QWidget* parent = nullptr);
    AlbumGridSkeletonView(BrowseSkeletonTicker& ticker, QWidget* parent = nullptr);
    ~AlbumGridSkeletonView() override;

    void setMetrics(const AlbumGridMetrics& metrics);
    const AlbumGridMetrics& metrics() const noexcept { return m_metrics; }
    void setTokens(const ThemeTokens& tokens);

    // The layout of a skeleton that stands in for the whole grid in a column `width` wide: laid out
    // for at least 580 points, with the preferred tile size and no held column count.
    static AlbumGridMetrics placeholderMetrics(double width, double preferredTileSize);
    // As many rows as the visible height shows, at least two and at most four.
    static qint64 rowCount(const AlbumGridMetrics& metrics, double viewportHeight) noexcept;
    static qint64 tileCount(const AlbumGridMetrics& metrics, double viewportHeight) noexcept;
    // The tile's square in the widget: rows start below the scroll top inset, 20 apart.
    static QRectF tileRect(const AlbumGridMetrics& metrics, qint64 index) noexcept;
    // Leading padding, the tile band and the trailing padding (24 unless the padding is wider).
    static double contentWidth(const AlbumGridMetrics& metrics) noexcept;
    // A tile's fill opacity at a moment after the skeleton appeared: its resting opacity times its
    // breath (none under reduce motion).
    static double tileOpacity(const AlbumGridMetrics& metrics, qint64 index, double secondsSinceAppear,
                              bool reduceMotion) noexcept;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    BrowseSkeletonTicker& m_ticker;
    AlbumGridMetrics m_metrics;
    ThemeTokens m_tokens;
    double m_appearedAt = 0; // the ticker's time when the skeleton last came on screen
};

} // namespace kavro
