/*
 * Works out where each part of one track row goes and draws it with a plain QPainter, no widget
 * per row. Small pure functions first decide the look: what the leading slot shows, whether the
 * stars show, how wide the trailing slot must be and which background applies. Their results feed
 * TrackRowLayout::compute, whose rects serve both the drawing and the hit-test.
 * TrackRowPainter::paint then takes that layout and a state struct and decides little itself, so
 * the hover and star flags behind the layout must agree with those in the state. The painter keeps
 * only its tokens and a glyph cache.
 */
#include "KavroApp/TrackList/TrackRowPainting.h"

#include <cmath>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "KavroApp/TrackList/PlayingBarsIndicator.h"
#include "KavroApp/TrackList/TrackListCells.h"
#include "KavroTheme/ThemeAssets.h"

namespace kavro {

using C = TrackListColumnID;
using Phase = TrackRowLeadingSlotPhase;

namespace TrackRowChrome {

// The playing row ignores rowHovered: its indicator stays until the pointer is over the leading
// slot itself, paused or not. In other rows a hover anywhere turns the number into a play button,
// and a pause button can appear only on the current row.
Phase leadingSlotPhase(bool isCurrentRow, bool transportIsPlaying, bool rowHovered, bool leadingSlotHovered)
{
    if (isCurrentRow) {
        if (!leadingSlotHovered)
            return Phase::playingIndicator;
        return transportIsPlaying ? Phase::pauseButton : Phase::playButton;
    }
    return rowHovered || leadingSlotHovered ? Phase::playButton : Phase::number;
}

// A lower bound, not the final width: compute widens the slot when the cells reach further left.
// While hovered it is at least hoveredTrailingMinWidth, and a row that is already wider keeps its
// width.
double trailingMinWidth(const TrackRowMetrics& metrics, bool starsShown, bool rowHovered)
{
    double width = metrics.durationWidth + kHeartSide + kTrailingSpacing;
    if (starsShown)
        width += TrackListRatingCell::width + kTrailingSpacing;
    return rowHovered ? std::max(width, metrics.hoveredTrailingMinWidth) : width;
}

// showRatingControls gates everything. With the setting on, a row rated 3 shows its stars at rest,
// while one rated 0 shows them only under the pointer.
bool starsShown(bool showRatingControls, bool rowHovered, bool showRatingsSetting, int rating)
{
    return showRatingControls && (rowHovered || (showRatingsSetting && rating >= 1));
}

// The playing row's colour wins over the hover tint. An invalid colour means no fill, which paint
// tests with isValid.
QColor rowBackground(const ThemeTokens& tokens, bool isCurrentRow, bool rowHovered)
{
    if (isCurrentRow)
        return tokens.playingRowBackground;
    if (rowHovered)
        return withOpacity(tokens.border, 0.35);
    return {};
}

void paintKeyRowRing(QPainter& painter, const QRectF& row, const ThemeTokens& tokens)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(tokens.accent, 2));
    // The 2 px pen straddles its path, so the inset of 1 puts the stroke's outer edge on the row's
    // edge and nothing spills into the neighbouring rows.
    painter.drawRoundedRect(row.adjusted(1, 1, -1, -1), 5, 5);
    painter.restore();
}

} // namespace TrackRowChrome

// Places the leading box from the left edge and the duration, heart and stars from the right one;
// the title gets what remains between them.
TrackRowLayout TrackRowLayout::compute(const QRectF& rect, const TrackRowMetrics& m, double trailingMinWidth, bool starsShown)
{
    TrackRowLayout layout;
    layout.row = rect;
    const double centreY = rect.center().y();
    const double left = rect.left() + m.horizontalPadding;
    const double right = rect.right() - m.horizontalPadding;
    layout.leadingBox = QRectF(left, centreY - m.leadingControlHeight / 2, m.leadingSlotWidth, m.leadingControlHeight);
    layout.innerBox = QRectF(QPointF(), m.innerBox);
    layout.innerBox.moveCenter(layout.leadingBox.center());

    layout.duration = QRectF(right - m.durationWidth, centreY - m.cellHeight / 2, m.durationWidth, m.cellHeight);
    layout.menuButton = QRectF(QPointF(), m.menuButtonBox);
    layout.menuButton.moveCenter(layout.duration.center());
    // Changes only the horizontal place, so the vertical centring from the line before stays.
    layout.menuButton.moveRight(layout.duration.right());
    const double heartLeft = layout.duration.left() - TrackRowChrome::kTrailingSpacing - TrackRowChrome::kHeartSide;

    // The table's cell slots: the favourite slot pads the heart by 4, the rating slot ends 4 short of
    // its stars; the title column takes the rest from the row's left edge.
    const double heartPad = TrackListTableRow::horizontalPadding(C::favourite);
    const double ratingSlotWidth = TrackListRatingCell::width + 2 * TrackListTableRow::horizontalPadding(C::rating);
    const double favouriteSlotLeft = heartLeft - heartPad;
    const double ratingSlotLeft = favouriteSlotLeft - (starsShown ? ratingSlotWidth : 0);
    const double titlePad = TrackListTableRow::horizontalPadding(C::title);
    TrackListTableRow& cells = layout.cellRow;
    cells.showRatingControls = true; // the heart is live in every simple row
    cells.rowHeight = rect.height();
    cells.visibleColumns = {C::title};
    if (starsShown)
        cells.visibleColumns.append(C::rating);
    cells.visibleColumns.append(C::favourite);
    // Chosen so that the title slot, padding included, ends where the next slot begins. With the
    // row at 0, ratingSlotLeft at 400 and a padding of 8, the content is 384 and 384 + 16 gives
    // 400 again.
    const double titleContent = ratingSlotLeft - rect.left() - 2 * titlePad;
    // Captures by value because the function is stored in the layout and outlives this call.
    cells.widthForColumn = [titleContent](C column) {
        switch (column) {
        case C::title: return titleContent;
        case C::rating: return double(TrackListRatingCell::width);
        default: return TrackRowChrome::kHeartSide;
        }
    };
    // Both rects are read back from the cell row, so its columns and widths must be filled in
    // before this point.
    layout.heart = TrackListRowPainter::heartRect(cells, rect);
    layout.stars = starsShown ? TrackListRowPainter::starsRect(cells, rect) : QRectF();

    // The further left of the two wins: with right at 500, a minimum of 120 and stars starting at
    // 370, the slot starts at 370, not 380. The title therefore never runs under the stars or
    // heart.
    const double trailingLeft = std::min(right - trailingMinWidth, starsShown ? layout.stars.left() : layout.heart.left());
    layout.trailing = QRectF(trailingLeft, centreY - m.cellHeight / 2, right - trailingLeft, m.cellHeight);
    const double titleLeft = layout.leadingBox.right() + m.spacing;
    // A row too narrow for both sides gets a title of width 0 instead of a negative one.
    layout.title = QRectF(titleLeft, rect.top(), std::max(0.0, trailingLeft - m.spacing - titleLeft), rect.height());
    return layout;
}

TrackListCellHit TrackRowLayout::cellAt(const QPointF& point, bool heartShown) const
{
    // Uses the same cell row and rect that gave the heart and star rects, so a press lands on what
    // was drawn.
    return TrackListRowPainter::cellAt(cellRow, row, point, heartShown);
}

TrackRowPainter::TrackRowPainter(ThemeTokens tokens)
    : m_tokens(std::move(tokens))
{
}

// Renders a glyph once per symbol, size, colour and pixel ratio. Opaque red at ratio 2 gives a key
// such as "star/11/ffff0000/2"; alpha is part of it, so faded and full glyphs stay apart. The
// reference points into the cache, and paint uses each one before it asks for the next.
const QPixmap& TrackRowPainter::glyph(const QString& symbol, int side, const QColor& color, qreal dpr)
{
    const QString key = symbol + u'/' + QString::number(side) + u'/' + QString::number(color.rgba(), 16) + u'/' + QString::number(dpr);
    auto it = m_glyphs.find(key);
    if (it == m_glyphs.end())
        it = m_glyphs.insert(key, ThemeAssets::symbolPixmap(symbol, side, color, dpr));
    return *it;
}

void TrackRowPainter::paint(QPainter& painter, const TrackRowLayout& layout, const TrackRowMetrics& m, const TrackRowPaintState& s)
{
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (const QColor background = TrackRowChrome::rowBackground(m_tokens, s.isCurrentRow, s.rowHovered); background.isValid()) {
        QPainterPath path;
        path.addRoundedRect(layout.row, TrackRowChrome::kCornerRadius, TrackRowChrome::kCornerRadius);
        painter.fillPath(path, background);
    }
    // Smoothing is needed for the rounded background only; the one-pixel border is filled without
    // it.
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (s.showsBottomBorder)
        painter.fillRect(QRectF(layout.row.left(), layout.row.bottom() - 1, layout.row.width(), 1), m_tokens.border);

    // Leading slot: one of its three layers.
    const QRectF inner = layout.innerBox;
    switch (s.phase) {
    case TrackRowLeadingSlotPhase::number: {
        QFont font = m.numberFont();
        const QString number = QString::number(s.displayNumber);
        // Shrinks to 85 % before it is cut.
        QFontMetricsF metrics(font);
        if (metrics.horizontalAdvance(number) > inner.width()) {
            // A caption size of 11 gives 9.35, floored to 9. The lower bound of 1 is there because
            // Qt rejects a pixel size of 0.
            font.setPixelSize(std::max(1, int(std::floor(m.captionPixelSize * 0.85))));
            // Font metrics don't follow later changes to the font, so they are made again before
            // the text is cut.
            metrics = QFontMetricsF(font);
        }
        painter.setFont(font);
        painter.setPen(m_tokens.muted);
        painter.drawText(inner, Qt::AlignCenter | Qt::TextSingleLine, metrics.elidedText(number, Qt::ElideRight, inner.width()));
        break;
    }
    case TrackRowLeadingSlotPhase::playingIndicator:
        PlayingBarsIndicator::paint(painter, inner, s.barsTime, s.transportIsPlaying, m.maxBarHeight, m_tokens.accent,
                                    s.reduceMotion);
        break;
    case TrackRowLeadingSlotPhase::playButton:
    case TrackRowLeadingSlotPhase::pauseButton: {
        const int side = m.playGlyphSize;
        const QPixmap& pixmap = glyph(s.phase == TrackRowLeadingSlotPhase::pauseButton ? QStringLiteral("pause.fill")
                                                                                      : QStringLiteral("play.fill"),
                                      side, m_tokens.muted, dpr);
        // Scales the whole pixmap into a square of side logical pixels, whatever its own pixel
        // size.
        painter.drawPixmap(QRectF(inner.center() - QPointF(side / 2.0, side / 2.0), QSizeF(side, side)), pixmap, QRectF(pixmap.rect()));
        break;
    }
    }

    // Title: cut at its end.
    const QFont titleFont = m.titleFont();
    painter.setFont(titleFont);
    painter.setPen(m_tokens.foreground);
    painter.drawText(layout.title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetricsF(titleFont).elidedText(s.title, Qt::ElideRight, layout.title.width()));

    // Trailing slot: stars, heart, then the duration or, while hovered, the menu button.
    if (!layout.stars.isEmpty()) {
        // Stars are drawn only if the layout has room for them, as its rect is empty otherwise. A
        // rating of 3 fills stars 1 to 3 and leaves 4 and 5 as faint outlines.
        for (int star = 1; star <= 5; ++star) {
            const bool filled = s.displayedRating >= star;
            const QPixmap& pixmap = filled ? glyph(QStringLiteral("star.fill"), 11, m_tokens.accent, dpr)
                                           : glyph(QStringLiteral("star"), 11, withOpacity(m_tokens.foreground, 0.55), dpr);
            const double left = layout.stars.left() + (star - 1) * TrackListRatingCell::starSide;
            // 5.5 is half the 11 px glyph, which centres it vertically; 1.5 insets it from the
            // left of its star cell.
            painter.drawPixmap(QPointF(left + 1.5, layout.stars.center().y() - 5.5), pixmap);
        }
    }
    if (s.heartShown) {
        const QPixmap& heart = s.displayedFavourite ? glyph(QStringLiteral("heart.fill"), 13, m_tokens.accent, dpr)
                                                    : glyph(QStringLiteral("heart"), 13, withOpacity(m_tokens.muted, 0.55), dpr);
        painter.drawPixmap(QPointF(layout.heart.center().x() - 6.5, layout.heart.center().y() - 6.5), heart);
    }
    // The menu button and the duration share the right end of the row, so just one of them is
    // drawn.
    if (s.rowHovered) {
        const int side = m.menuGlyphSize;
        const QPixmap& dots = glyph(QStringLiteral("ellipsis"), side, m_tokens.muted, dpr);
        painter.drawPixmap(QRectF(layout.menuButton.center() - QPointF(side / 2.0, side / 2.0), QSizeF(side, side)), dots,
                           QRectF(dots.rect()));
    } else {
        painter.setFont(m.numberFont());
        painter.setPen(m_tokens.muted);
        painter.drawText(layout.duration, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, s.durationText);
    }
    painter.restore();
}

} // namespace kavro
