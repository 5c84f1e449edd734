// The loading placeholders of the genre list layout: the sidebar's placeholder genre rows (with the
// live sidebar's paddings, so rows replace them in place) and the albums column's placeholder album
// panels. Painted widgets without children; clicks pass through and neither scrolls. Main thread.
#pragma once

#include <QList>
#include <QRectF>
#include <QWidget>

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

class GenreListAlbumsSkeleton final : public QWidget {
    Q_OBJECT
public:
    static constexpr double horizontalPadding = 24;
    static constexpr double topPadding = 28;
    static constexpr double panelSpacing = 8;
    static constexpr double panelPadding = 16;
    static constexpr double artworkSide = 120;
    static constexpr double trackRowHeight = 28;

    struct Panel {
        QRectF frame;   // the panel's rounded background
        QRectF artwork; // the cover placeholder
        QRectF title;   // the album title bar
        QList<QRectF> trackBars;
    };

    GenreListAlbumsSkeleton(int panelCount, int placeholderTrackCount, QWidget* parent = nullptr);
    GenreListAlbumsSkeleton(BrowseSkeletonTicker& ticker, int panelCount, int placeholderTrackCount,
                            QWidget* parent = nullptr);
    ~GenreListAlbumsSkeleton() override;

    int panelCount() const noexcept { return m_panelCount; }
    int placeholderTrackCount() const noexcept { return m_trackCount; }
    // The title placeholder: a wide bar over a short one.
    static QRectF titleBar();
    static QRectF subtitleBar();
    static Panel panel(int index, int trackCount, double width);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    BrowseSkeletonTicker& m_ticker;
    int m_panelCount;
    int m_trackCount;
};

} // namespace kavro
