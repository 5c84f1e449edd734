/*
 * Paints the column headers and chooses their tooltips, leaving the section mechanics to
 * QHeaderView. Qt works with section numbers while the titles, widths and sort rules belong to
 * column ids, so the m_columnAt callback translates between them on each query. A section without
 * an id gets a bare background and no tooltip. The paint code and showsChevron() share the same
 * sort rules, so the label's room and the mark agree.
 */
#include "KavroApp/Songs/TrackTableHeader.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include "KavroApp/Chrome/KavroHeroLogo.h"
#include "KavroApp/TrackList/TrackListTableRow.h"
#include "KavroTheme/ThemeAssets.h"

namespace kavro {

using C = TrackListColumnID;

namespace {

// These columns show a centred glyph instead of a title and leave paintSection() before any label
// or chevron is drawn.
bool isIconColumn(C column)
{
    return column == C::kavroLibrary || column == C::favourite || column == C::rating;
}

} // namespace

TrackTableHeader::TrackTableHeader(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent)
{
    // paintSection() asks for the theme font by family name, which works only once the font has
    // been loaded.
    ThemeAssets::ensureFontsLoaded();
}

void TrackTableHeader::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    // A header view paints its sections on the viewport, so that is the widget to refresh.
    viewport()->update();
}

// The callback may be empty; the places that call it test for that and treat it as no column.
void TrackTableHeader::setColumnAt(std::function<std::optional<TrackListColumnID>(int)> columnAt)
{
    m_columnAt = std::move(columnAt);
    viewport()->update();
}

void TrackTableHeader::setAllowsColumnSort(bool allows)
{
    m_allowsSort = allows;
    viewport()->update();
}

QString TrackTableHeader::helpText(TrackListColumnID column, bool allowsSort)
{
    const QString title = TrackListColumns::title(column);
    if (allowsSort && TrackListColumns::isSortable(column))
        return QStringLiteral("Click to sort. Drag to reorder %1.").arg(title);
    return QStringLiteral("Drag to reorder %1.").arg(title);
}

QString TrackTableHeader::resizeHelpText(TrackListColumnID column)
{
    return QStringLiteral("Drag to resize %1").arg(TrackListColumns::title(column));
}

QString TrackTableHeader::helpTextAt(const QPoint& point) const
{
    const int section = logicalIndexAt(point);
    // A point beyond the last section gives -1, which must not reach the callback.
    const std::optional<C> column = m_columnAt && section >= 0 ? m_columnAt(section) : std::nullopt;
    if (!column)
        return {};
    // The resize hint covers a strip inside the section's right edge: a section at 100 that is 80
    // wide ends at 180, and the strip starts kResizeHandleWidth before that. Columns of fixed
    // width keep the ordinary text up to the edge.
    const int right = sectionViewportPosition(section) + sectionSize(section);
    if (!TrackListColumns::fixedWidth(*column) && point.x() >= right - kResizeHandleWidth)
        return resizeHelpText(*column);
    return helpText(*column, m_allowsSort);
}

bool TrackTableHeader::showsChevron(int section) const
{
    const std::optional<C> column = m_columnAt ? m_columnAt(section) : std::nullopt;
    // A table that cannot be sorted (a playlist in its own order) shows no sort at all.
    return m_allowsSort && column && section == sortIndicatorSection() && TrackListColumns::isSortable(*column)
           && *column != C::rating;
}

bool TrackTableHeader::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = helpTextAt(help->pos());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, viewport());
        // Reported as handled so that the base class does not show a tooltip of its own from the
        // model.
        return true;
    }
    return QHeaderView::viewportEvent(event);
}

void TrackTableHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    if (!rect.isValid())
        return;
    // Each return from here on needs a restore() first, or the pen and font would leak into the
    // next section.
    painter->save();
    painter->fillRect(rect, m_tokens.background);
    // Laid over the opaque fill, so the result is a blend of three parts surface to one part
    // background.
    painter->fillRect(rect, withOpacity(m_tokens.surface, 0.75));
    painter->fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), m_tokens.border);
    const std::optional<C> found = m_columnAt ? m_columnAt(logicalIndex) : std::nullopt;
    if (!found) {
        painter->restore();
        return;
    }
    const C column = *found;
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const double padding = TrackListTableRow::horizontalPadding(column);
    const QRectF content = QRectF(rect).adjusted(padding, 0, -padding, 0);
    const QPointF centre = content.center();
    if (isIconColumn(column)) {
        if (column == C::kavroLibrary) {
            // The scheme is inferred from the background: a lightness of 0.1 counts as dark, 0.95
            // as light.
            const ColorScheme scheme = m_tokens.background.lightnessF() < 0.5 ? ColorScheme::Dark : ColorScheme::Light;
            KavroHeroLogo::paint(*painter, QRectF(centre.x() - 7, centre.y() - 7, 14, 14), 1.0, true, m_tokens, scheme);
        } else {
            const QString symbol = column == C::favourite ? QStringLiteral("heart") : QStringLiteral("star");
            const QPixmap glyph = ThemeAssets::symbolPixmap(symbol, 13, m_tokens.muted, dpr);
            painter->drawPixmap(QPointF(centre.x() - 6.5, centre.y() - 6.5), glyph);
        }
        painter->restore();
        return;
    }
    const bool sortable = TrackListColumns::isSortable(column);
    QRectF label = content;
    if (sortable) {
        // The chevron keeps its place when invisible, so titles do not shift as the sort moves.
        constexpr double side = 10, trailing = 6, gap = 4;
        // With the content ending at 200, the chevron spans 184 to 194 and the label stops at 180.
        const QRectF chevron(content.right() - trailing - side, centre.y() - side / 2, side, side);
        label.setRight(chevron.left() - gap);
        if (showsChevron(logicalIndex)) {
            const QString symbol = chevronPointsUp() ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down");
            painter->drawPixmap(chevron.topLeft(), ThemeAssets::symbolPixmap(symbol, int(side), m_tokens.foreground, dpr));
        }
    }
    QFont font(ThemeAssets::fontFamily);
    font.setPixelSize(12);
    font.setWeight(QFont::DemiBold);
    painter->setFont(font);
    painter->setPen(sortable ? m_tokens.foreground : m_tokens.muted);
    const QString text = model() ? model()->headerData(logicalIndex, Qt::Horizontal, Qt::DisplayRole).toString() : QString();
    // In a very narrow column the reserved chevron room can push the label's right edge past its
    // left, so the width is held at 0 or more before the text is elided.
    painter->drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      QFontMetricsF(font).elidedText(text, Qt::ElideRight, std::max(0.0, label.width())));
    painter->restore();
}

} // namespace kavro
