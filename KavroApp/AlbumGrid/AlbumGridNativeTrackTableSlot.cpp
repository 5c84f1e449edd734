/*
 * Works out what a track slot shows and where, then paints it. The painter reduces the state to a
 * presentation and the bounds to a layout; both steps are plain functions of their arguments and
 * draw nothing. The presentation picks which boxes of the layout are filled, which matters because
 * some of them overlap. Fonts and rendered symbols are kept in the painter between calls, while
 * the bar phase comes from the caller.
 */
#include "KavroApp/AlbumGrid/AlbumGridNativeTrackTableSlot.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "KavroTheme/ThemeAssets.h"

namespace kavro::AlbumGridNativeTrackSlot {

LeadingPhase leadingPhase(const State& state)
{
    if (state.isNowPlaying()) {
        // Over the bars of the playing track the pointer offers to pause it (or resume it).
        if (state.isLeadingHovered)
            return state.transportIsPlaying ? LeadingPhase::pause : LeadingPhase::play;
        return LeadingPhase::playingBars;
    }
    // Hovering anywhere on an idle row is enough for the play symbol, whereas the playing row
    // keeps its bars until the pointer is over the leading box.
    return state.isRowHovered || state.isLeadingHovered ? LeadingPhase::play : LeadingPhase::number;
}

Presentation present(const State& state)
{
    Presentation p;
    if (!state.row)
        return p;
    const bool hovered = state.isRowHovered;
    p.phase = leadingPhase(state);
    p.heartFilled = state.row->isFavourite;
    // A favourite keeps its heart at all times; other rows show an empty one only while hovered.
    p.heartShown = state.row->isFavourite || hovered;
    // The duration and the menu button share the right edge, so exactly one of them may be shown
    // at a time.
    p.durationShown = !hovered;
    p.menuShown = hovered;
    // A paused playing track still shows bars, but motionless ones.
    p.barsAnimating = state.isNowPlaying() && state.transportIsPlaying;
    p.background = state.isNowPlaying() ? Background::nowPlaying : hovered ? Background::hover : Background::clear;
    return p;
}

// For bounds 300 wide and 37 high at the origin, the content spans 6 to 294 and the 20-high boxes
// start at 8.5. The leading box covers 6 to 38, the title 48 to 206, the heart 214 to 234, the
// duration 250 to 294 and the menu 258 to 294.
Layout layout(const QRectF& bounds)
{
    const QRectF content = bounds.adjusted(6, 8, -6, -8);
    const double top = content.center().y() - 10;
    Layout l;
    l.border = QRectF(bounds.left(), bounds.bottom() - 1, bounds.width(), 1);
    l.leading = QRectF(content.left(), top, 32, 20);
    l.glyph = QRectF(l.leading.left() + 2, top, 28, 20);
    const QRectF trailing(content.right() - 80, top, 80, 20);
    l.heart = QRectF(trailing.left(), top, 20, 20);
    l.menu = QRectF(trailing.right() - 36, top, 36, 20);
    l.duration = QRectF(trailing.right() - 44, top, 44, 20);
    const double titleLeft = l.leading.right() + 10;
    // At a width of 142 or less no room is left for the title; the clamp keeps its width from
    // going negative.
    l.title = QRectF(titleLeft, top, std::max(0.0, trailing.left() - titleLeft - 8), 20);
    return l;
}

std::array<QRectF, 3> barRects(const QRectF& box, double phase, bool animating)
{
    constexpr std::array<double, 3> offsets{0, 0.9, 1.8};
    std::array<QRectF, 3> bars;
    // Three bars 2.5 wide at a step of 4.5 span 11.5 in total, which is centred in the box: in a
    // 28-wide box the first starts 8.25 from the left.
    const double firstX = box.left() + (box.width() - 11.5) / 2;
    const double middle = box.center().y();
    for (std::size_t k = 0; k < bars.size(); ++k) {
        // The level stays between 0.35 and 1, so bars in a 20-high box are 7 to 20 high. The
        // offsets keep the three from moving in step; at rest all are equally high.
        const double level = animating ? std::abs(std::sin(phase + offsets[k])) * 0.65 + 0.35 : 0.35;
        const double height = std::max(level * box.height(), 4.0);
        bars[k] = QRectF(firstX + 4.5 * double(k), middle - height / 2, 2.5, height);
    }
    return bars;
}

double barPhase(double seconds)
{
    // Only the fraction of the second counts, giving one turn per second: 2.25 seconds yields a
    // quarter turn, half of pi.
    return 2 * std::numbers::pi * (seconds - std::floor(seconds));
}

Painter::Painter(ThemeTokens tokens) : m_tokens(std::move(tokens))
{
    m_titleFont = QFont(ThemeAssets::fontFamily);
    m_titleFont.setPixelSize(13);
    m_smallFont = QFont(ThemeAssets::fontFamily);
    m_smallFont.setPixelSize(11);
    m_digitsFont = QFont(ThemeAssets::monospacedFontFamily);
    m_digitsFont.setPixelSize(11);
}

const QPixmap& Painter::glyph(const QString& symbol, int side, const QColor& color, qreal dpr)
{
    // The key holds everything the pixmap is rendered from, including the colour's alpha and the
    // pixel ratio, so a theme change or a move to another screen cannot pick up a stale image.
    const QString key = symbol + QLatin1Char('/') + QString::number(side) + QLatin1Char('/') + color.name(QColor::HexArgb)
        + QLatin1Char('/') + QString::number(dpr);
    auto it = m_glyphs.find(key);
    if (it == m_glyphs.end())
        it = m_glyphs.insert(key, ThemeAssets::symbolPixmap(symbol, side, color, dpr));
    return *it;
}

void Painter::paint(QPainter& painter, const QRectF& bounds, const State& state, double phase)
{
    if (!state.row)
        return;
    const TrackListPreparedRow& row = *state.row;
    const Presentation p = present(state);
    const Layout l = layout(bounds);
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The pen, font and render hint set below must not leak into the caller's painter; an early
    // return added after this point would have to restore it too.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    if (p.background != Background::clear) {
        QPainterPath path;
        path.addRoundedRect(bounds, 6, 6);
        painter.fillPath(path, p.background == Background::nowPlaying ? m_tokens.playingRowBackground : withOpacity(m_tokens.border, 0.35));
    }
    // Drawn after the background so that the line stays visible on a highlighted row.
    painter.fillRect(l.border, m_tokens.border);

    const auto drawGlyph = [&](const QString& symbol, int side, const QColor& color, const QRectF& box) {
        const QPixmap& pixmap = glyph(symbol, side, color, dpr);
        // The pixmap's size is in device pixels, so it is divided by its ratio before centring: 22
        // pixels at ratio 2 take up 11 units.
        const QSizeF size = QSizeF(pixmap.size()) / pixmap.devicePixelRatio();
        painter.drawPixmap(QPointF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2), pixmap);
    };

    switch (p.phase) {
    case LeadingPhase::number:
        painter.setFont(m_smallFont);
        painter.setPen(m_tokens.muted);
        painter.drawText(l.glyph, Qt::AlignCenter,
                         QFontMetricsF(m_smallFont).elidedText(QString::number(row.displayNumber), Qt::ElideRight, l.glyph.width()));
        break;
    case LeadingPhase::playingBars:
        for (const QRectF& bar : barRects(l.glyph, p.barsAnimating ? phase : 0, p.barsAnimating))
            painter.fillRect(bar, m_tokens.accent);
        break;
    case LeadingPhase::play:
        drawGlyph(QStringLiteral("play.fill"), 11, m_tokens.muted, l.glyph);
        break;
    case LeadingPhase::pause:
        drawGlyph(QStringLiteral("pause.fill"), 11, m_tokens.muted, l.glyph);
        break;
    }

    painter.setFont(m_titleFont);
    painter.setPen(m_tokens.foreground);
    // The text is measured with the same font the painter has just been given; changing only one
    // of them would cut the title at the wrong place.
    painter.drawText(l.title, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(m_titleFont).elidedText(row.titleLine, Qt::ElideRight, l.title.width()));

    if (p.heartShown)
        drawGlyph(p.heartFilled ? QStringLiteral("heart.fill") : QStringLiteral("heart"), 13, m_tokens.accent, l.heart);
    if (p.menuShown)
        drawGlyph(QStringLiteral("ellipsis"), 14, m_tokens.muted, l.menu);
    if (p.durationShown) {
        painter.setFont(m_digitsFont);
        painter.setPen(m_tokens.muted);
        painter.drawText(l.duration, Qt::AlignRight | Qt::AlignVCenter,
                         QFontMetricsF(m_digitsFont).elidedText(row.durationText, Qt::ElideRight, l.duration.width()));
    }
    painter.restore();
}

} // namespace kavro::AlbumGridNativeTrackSlot
