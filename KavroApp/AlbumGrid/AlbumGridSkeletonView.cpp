/*
 * Paints the breathing placeholder from three inputs: the grid metrics, the theme tokens and a
 * ticker's clock. The static functions turn metrics and elapsed time into tile count, rectangles
 * and opacity without touching the widget, and the paint handler combines them on each repaint.
 * Showing the widget records the start time and attaches it to the ticker; hiding or destroying it
 * detaches it.
 */
#include "KavroApp/AlbumGrid/AlbumGridSkeletonView.h"

#include "KavroApp/Browse/BrowseSkeleton.h"

#include <algorithm>
#include <cmath>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

namespace kavro {

AlbumGridSkeletonView::AlbumGridSkeletonView(QWidget* parent) : AlbumGridSkeletonView(BrowseSkeletonTicker::shared(), parent) {}

AlbumGridSkeletonView::AlbumGridSkeletonView(BrowseSkeletonTicker& ticker, QWidget* parent)
    : QWidget(parent), m_ticker(ticker)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QStringLiteral("Loading albums"));
}

// The ticker is held by reference, so it must outlive the widget. QWidget's own destructor can no
// longer reach this class's hideEvent, hence the detach here, which also runs for a widget already
// hidden or never shown.
AlbumGridSkeletonView::~AlbumGridSkeletonView() { m_ticker.detach(this); }

void AlbumGridSkeletonView::setMetrics(const AlbumGridMetrics& metrics)
{
    if (metrics == m_metrics)
        return;
    m_metrics = metrics;
    // The size hint is computed from the metrics, so layouts must ask for it again.
    updateGeometry();
    update();
}

void AlbumGridSkeletonView::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    // This attribute tells Qt not to erase behind the widget, so it may be set only while the
    // backdrop is painted here; new tokens can change that either way.
    setAttribute(Qt::WA_OpaquePaintEvent, BrowseSkeleton::paintsOwnBackdrop(m_tokens));
    update();
}

AlbumGridMetrics AlbumGridSkeletonView::placeholderMetrics(double width, double preferredTileSize)
{
    const double w = std::max(width, AlbumGridMetrics::minimumBrowseContentWidth);
    return AlbumGridMetrics::compute({.availableWidth = w, .preferredTileSize = preferredTileSize, .layoutReferenceWidth = w});
}

qint64 AlbumGridSkeletonView::rowCount(const AlbumGridMetrics& metrics, double viewportHeight) noexcept
{
    // Both floors of 1 keep the division sound for empty metrics or a zero height. With a pitch of
    // 220, a height of 700 gives 3.18 and so four rows; 1500 gives seven, cut to four.
    const double pitch = std::max(metrics.tileRowContentHeight() + AlbumGridMetrics::rowVerticalSpacing, 1.0);
    const double rows = std::ceil(std::max(viewportHeight, 1.0) / pitch);
    return qint64(std::clamp(rows, 2.0, 4.0));
}

qint64 AlbumGridSkeletonView::tileCount(const AlbumGridMetrics& metrics, double viewportHeight) noexcept
{
    return std::max<qint64>(metrics.columnCount, 1) * rowCount(metrics, viewportHeight);
}

QRectF AlbumGridSkeletonView::tileRect(const AlbumGridMetrics& metrics, qint64 index) noexcept
{
    // Tiles fill row by row: with five columns, index 7 is row 1, column 2. The floor of one
    // column avoids dividing by zero.
    const qint64 columns = std::max<qint64>(metrics.columnCount, 1);
    const qint64 row = index / columns, column = index % columns;
    const double x = metrics.leadingPadding() + double(column) * (metrics.tileSize + metrics.spacing);
    const double y = BrowseSkeleton::scrollTopInset
                     + double(row) * (metrics.tileRowContentHeight() + AlbumGridMetrics::rowVerticalSpacing);
    return {x, y, metrics.tileSize, metrics.tileSize};
}

double AlbumGridSkeletonView::contentWidth(const AlbumGridMetrics& metrics) noexcept
{
    const qint64 columns = std::max<qint64>(metrics.columnCount, 1);
    // There is one gap fewer than there are tiles: five tiles of 160 with gaps of 16 take 800 + 64
    // = 864 between the paddings.
    return metrics.leadingPadding() + double(columns) * metrics.tileSize + double(columns - 1) * metrics.spacing
           + metrics.trailingPadding();
}

double AlbumGridSkeletonView::tileOpacity(const AlbumGridMetrics& metrics, qint64 index, double secondsSinceAppear,
                                          bool reduceMotion) noexcept
{
    return BrowseSkeleton::restingOpacity(index)
           * BrowseSkeleton::breathFactor(secondsSinceAppear, BrowseSkeleton::breathingDelay(index, metrics.columnCount),
                                          !reduceMotion);
}

QSize AlbumGridSkeletonView::sizeHint() const
{
    const qint64 rows = 2;
    // Each row's pitch includes the spacing below it, so the last row's is taken off again before
    // the bottom margin of 12 is added.
    const double height = BrowseSkeleton::scrollTopInset
                          + double(rows) * (m_metrics.tileRowContentHeight() + AlbumGridMetrics::rowVerticalSpacing)
                          - AlbumGridMetrics::rowVerticalSpacing + 12;
    return {int(std::ceil(contentWidth(m_metrics))), int(std::ceil(height))};
}

void AlbumGridSkeletonView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Breathing and the spinner's fade-in start again each time the skeleton comes on screen.
    m_appearedAt = m_ticker.now();
    m_ticker.attach(this);
}

void AlbumGridSkeletonView::hideEvent(QHideEvent* event)
{
    m_ticker.detach(this);
    QWidget::hideEvent(event);
}

void AlbumGridSkeletonView::paintEvent(QPaintEvent* event)
{
    // A panel over the skeleton (the analysis progress, say) repaints only its own rect: tiles
    // outside it, antialiased edge pixels included, would draw nothing under the clip.
    const QRegion& dirty = event->region();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool reduceMotion = m_ticker.reduceMotion();
    const double elapsed = m_ticker.now() - m_appearedAt;
    const qint64 count = tileCount(m_metrics, height());
    const std::optional<QColor> backdrop = BrowseSkeleton::paintBackdrop(painter, rect(), m_tokens);
    painter.setPen(Qt::NoPen);
    for (qint64 index = 0; index < count; ++index) {
        const QRectF rect = tileRect(m_metrics, index);
        // Tops never decrease with the index, so the first tile below the bottom edge ends the
        // loop.
        if (rect.top() > height())
            break;
        if (!dirty.intersects(rect.adjusted(-1, -1, 1, 1).toAlignedRect()))
            continue;
        QPainterPath path;
        path.addRoundedRect(rect, artCornerRadius, artCornerRadius);
        BrowseSkeleton::useTileFill(painter, backdrop, tileOpacity(m_metrics, index, elapsed, reduceMotion));
        painter.drawPath(path);
    }
    // The opacity used for the tiles must not carry over to the spinner.
    painter.setOpacity(1);
    // The fade-in follows the time since appearing, while the rotation takes the ticker's own
    // time, or none under reduce motion.
    BrowseSkeleton::paintCenterSpinner(painter, QRectF(rect()), m_tokens,
                                       BrowseSkeleton::spinnerAppearance(elapsed, reduceMotion),
                                       reduceMotion ? std::nullopt : std::optional<double>(m_ticker.now()));
}

} // namespace kavro
