// The placeholder of an album's track list, shared by the genre list's panels and the browse
// skeletons (library source, search results): painted rows without children; clicks pass through,
// none scrolls, and under reduce motion no bar shimmers. Main thread.
#pragma once

#include <algorithm>
#include <optional>
#include <QList>
#include <QRectF>
#include <QWidget>

#include "KavroApp/TrackList/TrackRowValues.h"

class QPainter;

namespace kavro {

class BrowseSkeletonTicker;

// The placeholder of an album's track list: rows of number, title and duration bars in one or
// more columns (filled one after another), a divider between rows, a blank row's room under each
// non-empty column, and optionally two header bars above. The geometry and the painting are shared
// with the placeholder panels; the widget paints them for the real panel while its tracks load.
struct GenreListAlbumTrackSkeletonSpec {
    int rowCount = 0;
    int columnCount = 1; // below 2: one column
    TrackRowDensity rowDensity = TrackRowDensity::readable;
    bool showsSectionHeader = false;
    friend bool operator==(const GenreListAlbumTrackSkeletonSpec&, const GenreListAlbumTrackSkeletonSpec&) = default;
};

class GenreListAlbumTrackSkeleton final : public QWidget {
    Q_OBJECT
public:
    static constexpr double kColumnSpacing = 20;
    static constexpr double kHeaderSpacing = 12;
    static constexpr double kHeaderBarHeight = 14;
    static constexpr double kBarCornerRadius = 4;

    // The measures of one density.
    struct DensityMeasures {
        double rowPaddingVertical, rowPaddingHorizontal, partSpacing, smallBarHeight, numberColumnWidth,
            titleBarHeight, durationColumnWidth, dividerInset, fillerHeight;
        double rowHeight() const { return 2 * rowPaddingVertical + std::max(titleBarHeight, smallBarHeight); }
    };
    static DensityMeasures measures(TrackRowDensity density);

    struct RowBars {
        int index = 0;
        QRectF number, title, duration;
        bool strong = false; // the first row: primary number and title bars
    };
    struct Geometry {
        QList<QRectF> headerBars; // primary then secondary, when shown
        QList<RowBars> rows;
        QList<QRectF> dividers;
        QList<QRectF> columns; // every column's frame, empty ones included (zero height)
        double height = 0;
    };
    // The placeholder laid out in `width` from (0, 0).
    static Geometry geometry(const GenreListAlbumTrackSkeletonSpec& spec, double width);
    // Paints it with its top left at `origin`; no shimmer when `shimmerSeconds` is absent.
    static void paint(QPainter& painter, QPointF origin, const GenreListAlbumTrackSkeletonSpec& spec, double width,
                      std::optional<double> shimmerSeconds);

    explicit GenreListAlbumTrackSkeleton(GenreListAlbumTrackSkeletonSpec spec, QWidget* parent = nullptr);
    GenreListAlbumTrackSkeleton(BrowseSkeletonTicker& ticker, GenreListAlbumTrackSkeletonSpec spec,
                                QWidget* parent = nullptr);
    ~GenreListAlbumTrackSkeleton() override;

    const GenreListAlbumTrackSkeletonSpec& spec() const noexcept { return m_spec; }
    void setSpec(const GenreListAlbumTrackSkeletonSpec& spec);
    // The time its bars' shimmer is painted at; none under reduce motion.
    std::optional<double> shimmerSeconds() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    BrowseSkeletonTicker& m_ticker;
    GenreListAlbumTrackSkeletonSpec m_spec;
};

} // namespace kavro
