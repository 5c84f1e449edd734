/*
 * Draws a still grid of rounded squares: the setters store their input and request a repaint, and
 * the paint handler works the whole picture out again from the stored metrics, height and tokens.
 */
#include "KavroApp/AlbumGrid/AlbumGridSkeleton.h"

#include <QPainter>

namespace kavro {

AlbumGridSkeletonView::AlbumGridSkeletonView(QWidget* parent) : QWidget(parent)
{
    setAccessibleName(QStringLiteral("Loading albums"));
}

void AlbumGridSkeletonView::setMetrics(const AlbumGridMetrics& metrics)
{
    m_metrics = metrics;
    update();
}

void AlbumGridSkeletonView::setViewportHeight(double height)
{
    m_viewportHeight = height;
    update();
}

void AlbumGridSkeletonView::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    update();
}

void AlbumGridSkeletonView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Tokens without a valid border colour still give visible tiles, in a translucent grey.
    QColor fill = m_tokens.border.isValid() ? m_tokens.border : QColor(128, 128, 128, 60);
    painter.setBrush(fill);
    const double rowHeight = m_metrics.tileRowContentHeight() + AlbumGridMetrics::rowVerticalSpacing;
    // Rounding up keeps a partly visible last row: height 900 over a pitch of 220 gives 4.09, so
    // five rows. A height still at its initial 1 gets two.
    const int rows = std::max(2, int(std::ceil(m_viewportHeight / rowHeight)));
    for (int row = 0; row < rows; ++row)
        for (qint64 column = 0; column < std::max<qint64>(1, m_metrics.columnCount); ++column)
            painter.drawRoundedRect(QRectF(m_metrics.leadingPadding() + column * (m_metrics.tileSize + m_metrics.spacing),
                                           28 + row * rowHeight, m_metrics.tileSize, m_metrics.tileSize),
                                    6, 6);
}

} // namespace kavro
