#include "KavroApp/Browse/BrowseEmptyState.h"

#include <QPainter>

namespace kavro {

QString BrowseEmptyStateCopy::libraryEmpty(const BrowseLayeredIconStyle& style)
{
    if (style.outlineSymbol == QStringLiteral("square.stack"))
        return QStringLiteral("Built from album tags in your music files.");
    return QStringLiteral("Shows up once your library has matching music.");
}

QString BrowseEmptyStateCopy::searchMiss(const QString& matching)
{
    if (matching == QStringLiteral("albums"))
        return QStringLiteral("Try another album or artist.");
    return QStringLiteral("Try another spelling or clear the search.");
}

BrowseEmptyStateView::BrowseEmptyStateView(const QString& title, const QString& description,
                                           const BrowseLayeredIconStyle&, double minHeight, QWidget* parent)
    : QWidget(parent), m_title(title), m_description(description)
{
    setMinimumHeight(int(minHeight));
    setAccessibleName(title);
}

void BrowseEmptyStateView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QFont titleFont = font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
    painter.setFont(titleFont);
    painter.setPen(palette().color(QPalette::WindowText));
    const QRect centre = rect();
    painter.drawText(centre.adjusted(0, 0, 0, -30), Qt::AlignCenter, m_title);
    painter.setFont(font());
    painter.drawText(centre.adjusted(0, 40, 0, 0), Qt::AlignCenter, m_description);
}

} // namespace kavro
