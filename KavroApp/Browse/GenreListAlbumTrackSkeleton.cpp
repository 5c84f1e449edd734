/*
 * Lays out and paints an album's placeholder track rows as plain rectangles, with no child
 * widgets. One static pass turns a spec and a width into rectangles measured from (0, 0); the
 * static painter shifts them to an origin, so other panels can draw the same rows without this
 * widget. The widget repeats that pass on each paint and height query and caches nothing, so a new
 * spec needs only a relayout and a repaint. A ticker supplies the shimmer time and is attached
 * while the widget is shown.
 */
#include "KavroApp/Browse/GenreListAlbumTrackSkeleton.h"

#include "KavroApp/Browse/BrowseSkeleton.h"

#include <cmath>
#include <QPainter>

namespace kavro {

// ---- An album's placeholder track rows ----

GenreListAlbumTrackSkeleton::DensityMeasures GenreListAlbumTrackSkeleton::measures(TrackRowDensity density)
{
    // Values follow the field order of DensityMeasures. In each density the last one, the filler,
    // is the row height plus 6: readable rows are 2 * 9 + 16 = 34 high and the filler is 40.
    switch (density) {
    case TrackRowDensity::compact: return {4, 4, 10, 12, 32, 14, 44, 6, 28};
    case TrackRowDensity::readable: return {9, 8, 12, 14, 38, 16, 52, 8, 40};
    case TrackRowDensity::regular: break;
    }
    return {8, 6, 10, 12, 32, 14, 44, 6, 36};
}

GenreListAlbumTrackSkeleton::Geometry GenreListAlbumTrackSkeleton::geometry(const GenreListAlbumTrackSkeletonSpec& spec,
                                                                            double width)
{
    // Cycled by row index so that neighbouring titles differ in length; the fifth row starts again
    // at 0.88.
    static constexpr double titleFractions[] = {0.88, 0.72, 0.80, 0.58};
    static constexpr double kNumberBarWidth = 18;
    static constexpr double kDurationBarWidth = 40;
    const DensityMeasures m = measures(spec.rowDensity);
    const double rowHeight = m.rowHeight();
    // A negative count is laid out as no rows, which keeps the column arithmetic below valid.
    const int rowCount = std::max(spec.rowCount, 0);
    Geometry g;
    double top = 0;
    if (spec.showsSectionHeader) {
        g.headerBars.append(QRectF(0, 0, 148, kHeaderBarHeight));
        g.headerBars.append(QRectF(std::max(0.0, width - 88), 0, 88, kHeaderBarHeight));
        // The spacing stands only between the header and rows under it.
        top = kHeaderBarHeight + (rowCount > 0 ? kHeaderSpacing : 0);
    }
    // Columns filled one after another, ceil(rows / columns) each; empty ones still take their share.
    const int columns = spec.columnCount < 2 ? 1 : spec.columnCount;
    // Rounds up in integers: 7 rows in 3 columns give 3, 3 and 1; 4 rows in 3 columns give 2, 2
    // and 0.
    const int perColumn = columns == 1 ? rowCount : (rowCount + columns - 1) / columns;
    const double columnWidth = std::max(0.0, (width - kColumnSpacing * (columns - 1)) / columns);
    double tallest = 0;
    for (int column = 0; column < columns; ++column) {
        // Both ends are capped at the row count, so a column past the last row gets first == last,
        // and with it no rows and zero height.
        const int first = std::min(column * perColumn, rowCount);
        const int last = std::min(first + perColumn, rowCount);
        const double x = column * (columnWidth + kColumnSpacing);
        const int count = last - first;
        // Each row but the last is followed by a 1-pixel divider. Three readable rows make 3 * 34
        // + 2 + 40 = 144.
        const double height = count > 0 ? count * rowHeight + (count - 1) + m.fillerHeight : 0;
        g.columns.append(QRectF(x, top, columnWidth, height));
        tallest = std::max(tallest, height);
        for (int index = first; index < last; ++index) {
            // The extra 1 is the divider's pixel and must match the height sum above: the second
            // readable row starts at 35.
            const double rowTop = top + (index - first) * (rowHeight + 1);
            const double middle = rowTop + rowHeight / 2;
            const double left = x + m.rowPaddingHorizontal;
            const double right = x + columnWidth - m.rowPaddingHorizontal;
            RowBars bars;
            bars.index = index;
            // Tested against the whole list's index, so later columns have no strong row of their
            // own.
            bars.strong = index == 0;
            bars.number = QRectF(left, middle - m.smallBarHeight / 2, kNumberBarWidth, m.smallBarHeight);
            const double titleLeft = left + m.numberColumnWidth + m.partSpacing;
            // The room left between the number and duration columns. At width 480 in one readable
            // column the title starts at 58 and the slot is 472 - 52 - 12 - 58 = 350, so the first
            // title is 308 wide.
            const double titleSlot = std::max(0.0, right - m.durationColumnWidth - m.partSpacing - titleLeft);
            bars.title = QRectF(titleLeft, middle - m.titleBarHeight / 2,
                                std::max(48.0, titleFractions[index % 4] * titleSlot), m.titleBarHeight);
            bars.duration = QRectF(right - kDurationBarWidth, middle - m.smallBarHeight / 2, kDurationBarWidth,
                                   m.smallBarHeight);
            g.rows.append(bars);
            // Compared with the column's own end, so the last row of each column has no divider
            // under it.
            if (index + 1 < last)
                g.dividers.append(QRectF(x + m.dividerInset, rowTop + rowHeight,
                                         std::max(0.0, columnWidth - 2 * m.dividerInset), 1));
        }
    }
    g.height = top + tallest;
    return g;
}

void GenreListAlbumTrackSkeleton::paint(QPainter& painter, QPointF origin, const GenreListAlbumTrackSkeletonSpec& spec,
                                        double width, std::optional<double> shimmerSeconds)
{
    using P = GenreListSkeletonProminence;
    const Geometry g = geometry(spec, width);
    const auto at = [origin](const QRectF& rect) { return rect.translated(origin); };
    if (g.headerBars.size() == 2) {
        BrowseSkeleton::paintBar(painter, at(g.headerBars[0]), P::primary, kBarCornerRadius, shimmerSeconds);
        BrowseSkeleton::paintBar(painter, at(g.headerBars[1]), P::secondary, kBarCornerRadius, shimmerSeconds);
    }
    const QRectF clip = painter.clipBoundingRect();
    for (const RowBars& row : g.rows) {
        const QRectF rowRect = at(row.title).united(at(row.number));
        if (painter.hasClipping() && !clip.isEmpty() && !rowRect.intersects(clip))
            continue;
        const P tone = row.strong ? P::primary : P::secondary;
        BrowseSkeleton::paintBar(painter, at(row.number), tone, kBarCornerRadius, shimmerSeconds);
        BrowseSkeleton::paintBar(painter, at(row.title), tone, kBarCornerRadius, shimmerSeconds);
        BrowseSkeleton::paintBar(painter, at(row.duration), P::secondary, kBarCornerRadius, shimmerSeconds);
    }
    for (const QRectF& divider : g.dividers)
        painter.fillRect(at(divider), GenreListSkeletonStyle::divider());
}

GenreListAlbumTrackSkeleton::GenreListAlbumTrackSkeleton(GenreListAlbumTrackSkeletonSpec spec, QWidget* parent)
    : GenreListAlbumTrackSkeleton(BrowseSkeletonTicker::shared(), spec, parent)
{
}

// The ticker is held by reference and used again in the destructor, so it must outlive the widget.
GenreListAlbumTrackSkeleton::GenreListAlbumTrackSkeleton(BrowseSkeletonTicker& ticker, GenreListAlbumTrackSkeletonSpec spec,
                                                         QWidget* parent)
    : QWidget(parent), m_ticker(ticker), m_spec(spec)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QStringLiteral("Loading tracks"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The vertical policy is Fixed; this flag is what makes a layout ask heightForWidth for that
    // height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Needed besides hideEvent: once this destructor has run, a hide from the base destructor no
// longer reaches the override, and the ticker would keep a dangling pointer.
GenreListAlbumTrackSkeleton::~GenreListAlbumTrackSkeleton() { m_ticker.detach(this); }

void GenreListAlbumTrackSkeleton::setSpec(const GenreListAlbumTrackSkeletonSpec& spec)
{
    if (spec == m_spec)
        return;
    m_spec = spec;
    // The row count, column count, density and header all feed the height, so the layout must ask
    // again; a repaint alone would keep the old size.
    updateGeometry();
    update();
}

std::optional<double> GenreListAlbumTrackSkeleton::shimmerSeconds() const { return m_ticker.reduceMotion() ? std::nullopt : std::optional<double>(m_ticker.now()); }

int GenreListAlbumTrackSkeleton::heightForWidth(int width) const
{
    // Width changes only horizontal positions and bar lengths, as the column count comes from the
    // spec; every width therefore gives the same height.
    return int(std::ceil(geometry(m_spec, width).height));
}

QSize GenreListAlbumTrackSkeleton::sizeHint() const { return {480, heightForWidth(480)}; }

void GenreListAlbumTrackSkeleton::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Paired with the detach on hide, so a hidden placeholder is not kept on the ticker.
    m_ticker.attach(this);
}

void GenreListAlbumTrackSkeleton::hideEvent(QHideEvent* event)
{
    m_ticker.detach(this);
    QWidget::hideEvent(event);
}

void GenreListAlbumTrackSkeleton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter, QPointF(0, 0), m_spec, width(), shimmerSeconds());
}

} // namespace kavro
