// The loading placeholders of the genre list layout: the sidebar's placeholder genre rows (with the
// live sidebar's paddings, so rows replace them in place), an album's placeholder track rows, the
// placeholder album panel and the albums column's placeholder. Painted widgets without children;
// clicks pass through, none scrolls, and under reduce motion no bar shimmers. Main thread.
#pragma once

#include <algorithm>
#include <optional>
#include <QList>
#include <QRectF>
#include <QWidget>

#include "KavroApp/Tags/GenreListAlbumPanelLayout.h"
#include "KavroApp/Browse/GenreListAlbumTrackSkeleton.h"
#include "KavroTheme/ThemeTokens.h"

class QPainter;

namespace kavro {

class BrowseSkeletonTicker;

class GenreListSidebarSkeleton final : public QWidget {
    Q_OBJECT
public:
    static constexpr double horizontalPadding = 24;
    static constexpr double topPadding = 28;
    static constexpr double bottomPadding = 28;
    static constexpr double rowSpacing = 4;
    static constexpr double rowHeight = 50; // at least 30, padded 10 above and below
    static constexpr double nameBarHeight = 16;
    static constexpr double circleSide = 22;

    // The parts of one placeholder row in a skeleton `width` wide.
    struct Row {
        QRectF background; // the padded row, corner radius 8
        QRectF nameBar;
        QRectF circles[2];
        QRectF divider;
        bool strong = false; // the first row: primary bar, opaque background
    };

    explicit GenreListSidebarSkeleton(int rowCount, QWidget* parent = nullptr);
    GenreListSidebarSkeleton(BrowseSkeletonTicker& ticker, int rowCount, QWidget* parent = nullptr);
    ~GenreListSidebarSkeleton() override;

    int rowCount() const noexcept { return m_rowCount; }
    static Row row(int index, double width);
    // Name bar widths repeat every four rows.
    static double nameBarWidth(int index);
    // The rows and the paddings.
    static double contentHeight(int rowCount);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    BrowseSkeletonTicker& m_ticker;
    int m_rowCount;
};

// The placeholder of one album panel: the real panel's card, arrangement and artwork size for the
// same metrics, grey bars for its texts (widths varied by index) and placeholder track rows.
namespace GenreListAlbumPanelSkeleton {
struct Parts {
    QRectF card;      // the rounded background
    QRectF artwork;   // corner radius 10
    QRectF metadataBars[4];
    QRectF trackHeaderBars[2];
    QPointF tracksOrigin;
    double tracksWidth = 0;
    GenreListAlbumTrackSkeletonSpec tracks;
    double height = 0; // the whole placeholder, its outer padding included
};
inline constexpr double kMetadataHeight = 30 + 3 + 4 + 22 + 3 + 2 + 18 + 3 + 12 + 14;
// The title and subtitle bar widths for an index in a layout width.
double titleBarWidth(int index, double layoutWidth);
double subtitleBarWidth(int index, double layoutWidth);
// The parts of placeholder `index` with its top left at (0, 0).
Parts parts(int index, const GenreListAlbumPanelLayout::Metrics& metrics);
void paint(QPainter& painter, QPointF origin, int index, const GenreListAlbumPanelLayout::Metrics& metrics,
           const ThemeTokens& theme, std::optional<double> shimmerSeconds);
} // namespace GenreListAlbumPanelSkeleton

// The albums column's placeholder: a title bar over a short one, then placeholder album panels with
// the column's own paddings and panel metrics; panels past the bottom are cut off, never scrolled
// to. Clicks pass through.
class GenreListAlbumsSkeleton final : public QWidget {
    Q_OBJECT
public:
    static constexpr double horizontalPadding = 24;
    static constexpr double topPadding = 28;
    static constexpr double panelSpacing = 8;
    static constexpr double titleBottomPadding = 10;

    GenreListAlbumsSkeleton(int panelCount, int placeholderTrackCount, QWidget* parent = nullptr);
    GenreListAlbumsSkeleton(BrowseSkeletonTicker& ticker, int panelCount, int placeholderTrackCount,
                            QWidget* parent = nullptr);
    ~GenreListAlbumsSkeleton() override;

    int panelCount() const noexcept { return m_panelCount; }
    int placeholderTrackCount() const noexcept { return m_trackCount; }
    void setTokens(const ThemeTokens& tokens);
    std::optional<double> shimmerSeconds() const;

    // The title placeholder: a wide bar over a short one.
    static QRectF titleBar();
    static QRectF subtitleBar();
    // The panels' metrics in a skeleton `width` wide (the column's paddings taken off).
    static GenreListAlbumPanelLayout::Metrics panelMetrics(double width, int placeholderTrackCount);
    // Where panel `index` starts.
    static QPointF panelOrigin(int index, double width, int placeholderTrackCount);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    BrowseSkeletonTicker& m_ticker;
    int m_panelCount;
    int m_trackCount;
    ThemeTokens m_tokens;
};

} // namespace kavro
