#include "KavroApp/Tags/TagTileArtwork.h"

#include "KavroApp/Tags/BrowseTagsConfig.h"
#include "KavroApp/Tags/GenreTilePatternView.h"
#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeTokens.h"

#include <algorithm>
#include <cmath>
#include <QPainter>
#include <QPainterPath>

namespace kavro {

TagTileArtwork::Look TagTileArtwork::Look::of(const BrowseTagsConfig& config)
{
    return {config.systemImage, config.showsGenrePatterns, config.genreTileUsesColor, config.useCircularGridPlaceholder};
}

double TagTileArtwork::defaultDiameter(double layoutTileSize)
{
    return std::clamp(layoutTileSize - 36, kMinimumDefaultDiameter, kMaximumDefaultDiameter);
}

TagTileArtwork::Kind TagTileArtwork::kind(const Look& look, TagRowStyle style)
{
    if (look.showsGenrePatterns && style == TagRowStyle::gridTile)
        return Kind::pattern;
    if (look.useCircularGridPlaceholder)
        return Kind::disc;
    return Kind::roundedPlaceholder;
}

TextStyle TagTileArtwork::symbolTextStyle(Kind kind, TagRowStyle style, double diameter)
{
    if (style == TagRowStyle::listRow)
        return TextStyle::Title3;
    if (kind == Kind::disc)
        return diameter > 80 ? TextStyle::LargeTitle : TextStyle::Title2;
    return TextStyle::LargeTitle;
}

namespace {

void paintSymbol(QPainter& painter, const QRectF& frame, const QString& symbol, TextStyle style, const QColor& colour)
{
    const int side = std::max(1, ThemeStyles::metrics(style).pixelSize);
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap pixmap = ThemeAssets::symbolPixmap(symbol, side, colour, dpr);
    if (pixmap.isNull())
        return;
    const QRectF target(frame.center().x() - side / 2.0, frame.center().y() - side / 2.0, side, side);
    painter.drawPixmap(target, pixmap, QRectF(pixmap.rect()));
}

} // namespace

void TagTileArtwork::paint(QPainter& painter, const QRectF& frame, const QString& name, const Look& look,
                           TagRowStyle style, const ThemeTokens& tokens)
{
    if (frame.width() <= 0 || frame.height() <= 0)
        return;
    const Kind what = kind(look, style);
    if (what == Kind::pattern) {
        GenreTilePatternView::paint(painter, frame, name, kCornerRadius, false, look.genreTileUsesColor, tokens);
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double d = std::min(frame.width(), frame.height());
    const TextStyle textStyle = symbolTextStyle(what, style, d);
    if (what == Kind::disc) {
        const QRectF disc(frame.center().x() - d / 2, frame.center().y() - d / 2, d, d);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(tokens.border, tokens.border.alphaF() * kDiscOpacity));
        painter.drawEllipse(disc);
        paintSymbol(painter, disc, look.systemImage, textStyle, tokens.muted);
        // The ring lies inside the circle's edge.
        QPen ring(withOpacity(tokens.border, tokens.border.alphaF() * kRingOpacity), 1);
        painter.setPen(ring);
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(disc.adjusted(0.5, 0.5, -0.5, -0.5));
    } else {
        QPainterPath rounded;
        rounded.addRoundedRect(frame, kCornerRadius, kCornerRadius);
        painter.fillPath(rounded, ThemeStyles::color(tokens.foreground, HierarchicalStyle::Quaternary));
        paintSymbol(painter, frame, look.systemImage, textStyle,
                    ThemeStyles::color(tokens.foreground, HierarchicalStyle::Secondary));
    }
    painter.restore();
}

} // namespace kavro
