/*
 * Places cards row by row in equal columns and gives the height they need at a given width. One
 * routine does both jobs: asked for a height it only measures, and when Qt sets the geometry it
 * runs the same steps and also moves the cards, so the two cannot disagree. The column count comes
 * from the caller's function.
 */
#include "KavroApp/Playlists/SmartPlaylistCardGridLayout.h"

#include <algorithm>
#include <cmath>
#include <QWidget>

namespace kavro {

SmartPlaylistCardGridLayout::SmartPlaylistCardGridLayout(Columns columns, int spacing, QWidget* parent)
    : OwnedItemsLayout(parent), m_columns(std::move(columns)), m_gap(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

// The spacing is added to both sides because n columns have only n - 1 gaps. With a minimum of
// 160, a spacing of 12 and a width of 500, 512 / 172 gives 2 columns.
SmartPlaylistCardGridLayout::Columns SmartPlaylistCardGridLayout::adaptive(double minimumColumnWidth, int spacing)
{
    return [minimumColumnWidth, spacing](double width) {
        return std::max(1, int(std::floor((width + spacing) / (minimumColumnWidth + spacing))));
    };
}

int SmartPlaylistCardGridLayout::columnsForWidth(int width) const
{
    // At least 1, whatever the given function returns: arrange divides by this count and steps its
    // row loop by it.
    return std::max(1, m_columns(width));
}

int SmartPlaylistCardGridLayout::arrange(const QRect& rect, bool apply) const
{
    const QRect inner = rect.marginsRemoved(contentsMargins());
    const int columns = columnsForWidth(inner.width());
    const double cell = std::max(0.0, (inner.width() - (columns - 1) * m_gap) / double(columns));
    const QList<QLayoutItem*> shown = visibleItems();
    int y = inner.y();
    for (qsizetype start = 0; start < shown.size(); start += columns) {
        const qsizetype end = std::min<qsizetype>(start + columns, shown.size());
        int rowHeight = 0;
        for (qsizetype i = start; i < end; ++i) {
            QLayoutItem* item = shown[i];
            rowHeight = std::max(rowHeight, item->hasHeightForWidth() ? item->heightForWidth(int(cell)) : item->sizeHint().height());
        }
        if (apply) {
            for (qsizetype i = start; i < end; ++i) {
                // Each x is rounded from the exact position, so fractions do not add up along a
                // row: three columns in 500 with a gap of 12 start at 0, 171 and 341.
                const int x = inner.x() + int(std::lround((i - start) * (cell + m_gap)));
                shown[i]->setGeometry(QRect(x, y, int(cell), rowHeight));
            }
        }
        // No gap follows the last row.
        y += rowHeight + (end < shown.size() ? m_gap : 0);
    }
    return y - inner.y() + contentsMargins().top() + contentsMargins().bottom();
}

int SmartPlaylistCardGridLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

QSize SmartPlaylistCardGridLayout::sizeHint() const
{
    int width = 0;
    for (QLayoutItem* item : visibleItems())
        width = std::max(width, item->sizeHint().width());
    return QSize(width, heightForWidth(width));
}

QSize SmartPlaylistCardGridLayout::minimumSize() const
{
    const QMargins m = contentsMargins();
    return QSize(m.left() + m.right(), m.top() + m.bottom());
}

void SmartPlaylistCardGridLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

} // namespace kavro
