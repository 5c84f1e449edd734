/*
 * Derives how many placeholder cards to draw from the tile size, card aspect and viewport height,
 * then paints each at a rectangle computed from its index. Two column counts are in play: an
 * estimate over a fixed 900 points sets the number of cards and feeds the fill, while the real
 * width decides where a card lands. Only the two card values are kept between paints, so setCard
 * needs no more than a repaint.
 */
#include "KavroApp/Tags/TagGridSkeletonView.h"

#include "KavroApp/Browse/BrowseSkeleton.h"

#include <algorithm>
#include <cmath>
#include <QPainter>

namespace kavro {

TagGridSkeletonView::TagGridSkeletonView(double tileSize, double cardAspect, const QString& accessibilityLabelText,
                                         QWidget* parent)
    : TagGridSkeletonView(BrowseSkeletonTicker::shared(), tileSize, cardAspect, accessibilityLabelText, parent)
{
}

TagGridSkeletonView::TagGridSkeletonView(BrowseSkeletonTicker& ticker, double tileSize, double cardAspect,
                                         const QString& accessibilityLabelText, QWidget* parent)
    : BrowseSurfaceSkeleton(ticker, accessibilityLabelText, true, parent), m_tileSize(tileSize), m_cardAspect(cardAspect)
{
    setObjectName(QStringLiteral("tagGridSkeleton"));
}

void TagGridSkeletonView::setCard(double tileSize, double cardAspect)
{
    m_tileSize = tileSize;
    m_cardAspect = cardAspect;
    update();
}

double TagGridSkeletonView::cardHeight(double tileSize, double cardAspect) { return std::max(tileSize * cardAspect, 72.0); }

qint64 TagGridSkeletonView::estimatedColumns(double tileSize)
{
    // A tile of 160 gives floor(5.6) = 5 columns; a tile of 400 gives 2, raised to 3. The inner
    // max keeps a zero size from dividing by zero.
    return std::max<qint64>(qint64(std::floor(900 / std::max(tileSize, 1.0))), 3);
}

qint64 TagGridSkeletonView::rowCount(double tileSize, double cardAspect, double viewportHeight)
{
    const double rowHeight = cardHeight(tileSize, cardAspect) + spacing;
    // A 160 tile at aspect 1.25 makes rows of 200 + 12, so a 700-point viewport gives ceil(3.3) =
    // 4 rows.
    return qint64(std::clamp(std::ceil(std::max(viewportHeight, 1.0) / rowHeight), 2.0, 4.0));
}

qint64 TagGridSkeletonView::tileCount(double tileSize, double cardAspect, double viewportHeight)
{
    return rowCount(tileSize, cardAspect, viewportHeight) * estimatedColumns(tileSize);
}

QRectF TagGridSkeletonView::cardRect(double width, double tileSize, double cardAspect, qint64 index)
{
    const QRectF block = limitedBlock(width, maxContentWidth, true);
    const double inner = std::max(block.width() - 2 * horizontalPadding, 0.0);
    const double tile = std::max(tileSize, 1.0);
    // Adaptive columns: as many of at least the tile size as fit, sharing the room; the grid centred.
    const qint64 columns = std::max<qint64>(qint64(std::floor((inner + spacing) / (tile + spacing))), 1);
    const double columnWidth = std::max((inner - spacing * double(columns - 1)) / double(columns), 0.0);
    const double height = cardHeight(tileSize, cardAspect);
    const qint64 row = index / columns, column = index % columns;
    // The card keeps its tile size and is centred in its wider column: 1000 points of inner width
    // and a 160 tile give 5 columns of 190.4, so 15.2 is left on either side.
    const double x = block.x() + horizontalPadding + double(column) * (columnWidth + spacing) + (columnWidth - tileSize) / 2;
    const double y = BrowseSkeleton::scrollTopInset + double(row) * (height + spacing);
    return {x, y, tileSize, height};
}

void TagGridSkeletonView::paintContent(QPainter& painter, const Frame& frame)
{
    const qint64 count = tileCount(m_tileSize, m_cardAspect, viewportHeight());
    const qint64 columns = estimatedColumns(m_tileSize);
    painter.setPen(Qt::NoPen);
    for (qint64 i = 0; i < count; ++i) {
        const QRectF card = cardRect(width(), m_tileSize, m_cardAspect, i);
        // Indices run row by row, so the first card below the bottom edge means the rest are below
        // it too.
        if (card.top() > height())
            break;
        frame.useTileFill(painter, i, columns);
        painter.drawRoundedRect(card, 8, 8);
    }
}

} // namespace kavro
