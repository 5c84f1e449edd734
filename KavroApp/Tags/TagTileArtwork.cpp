/*
 * Chooses and draws the picture of a tag: kind picks pattern, disc or rounded placeholder from the
 * look and the row style, and paint acts on the choice. A pattern goes straight to
 * GenreTilePatternView with the tag's name. A placeholder does not depend on the name, so paint
 * draws it into an image through paintPlaceholder and paintSymbol, keeps it in the
 * application-wide QPixmapCache and copies it from there while it stays cached. Whatever changes a
 * placeholder's pixels therefore has to be part of the cache key.
 */
#include "KavroApp/Tags/TagTileArtwork.h"

#include "KavroApp/Tags/BrowseTagsConfig.h"
#include "KavroApp/Tags/GenreTilePatternView.h"
#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeTokens.h"

#include <algorithm>
#include <cmath>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

namespace kavro {

TagTileArtwork::Look TagTileArtwork::Look::of(const BrowseTagsConfig& config)
{
    return {config.systemImage, config.showsGenrePatterns, config.genreTileUsesColor, config.useCircularGridPlaceholder};
}

double TagTileArtwork::defaultDiameter(double layoutTileSize)
{
    // A layout size of 150 gives 114; 100 gives 64, raised to 80; 200 gives 164, lowered to 140.
    return std::clamp(layoutTileSize - 36, kMinimumDefaultDiameter, kMaximumDefaultDiameter);
}

TagTileArtwork::Kind TagTileArtwork::kind(const Look& look, TagRowStyle style)
{
    // The pattern is tested first, so it wins on a tile even if the circular flag is set too. With
    // the Genres settings a list row falls through to the rounded placeholder; with the Composers
    // settings both styles give the disc.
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
    // The diameter counts for the disc alone; exactly 80 still takes Title2.
    if (kind == Kind::disc)
        return diameter > 80 ? TextStyle::LargeTitle : TextStyle::Title2;
    return TextStyle::LargeTitle;
}

namespace {

void paintSymbol(QPainter& painter, const QRectF& frame, const QString& symbol, TextStyle style, const QColor& colour)
{
    // The symbol is asked for at the text style's pixel size, at least 1, with the device's pixel
    // ratio, and is centred in the frame. A null pixmap leaves the placeholder bare.
    const int side = std::max(1, ThemeStyles::metrics(style).pixelSize);
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap pixmap = ThemeAssets::symbolPixmap(symbol, side, colour, dpr);
    if (pixmap.isNull())
        return;
    const QRectF target(frame.center().x() - side / 2.0, frame.center().y() - side / 2.0, side, side);
    painter.drawPixmap(target, pixmap, QRectF(pixmap.rect()));
}

} // namespace

namespace {

// The placeholder drawn once per size, colours and symbol: an antialiased disc and ring cost far
// more than a pixmap, and a grid scrolls dozens of them per frame.
void paintPlaceholder(QPainter& painter, const QRectF& frame, TagTileArtwork::Kind what, const QString& symbol,
                      TextStyle textStyle, const ThemeTokens& tokens)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (what == TagTileArtwork::Kind::disc) {
        const double d = std::min(frame.width(), frame.height());
        const QRectF disc(frame.center().x() - d / 2, frame.center().y() - d / 2, d, d);
        painter.setPen(Qt::NoPen);
        // The opacity scales the alpha the border colour already has: an alpha of 0.5 becomes
        // 0.225.
        painter.setBrush(withOpacity(tokens.border, tokens.border.alphaF() * TagTileArtwork::kDiscOpacity));
        painter.drawEllipse(disc);
        paintSymbol(painter, disc, symbol, textStyle, tokens.muted);
        // The ring lies inside the circle's edge.
        painter.setPen(QPen(withOpacity(tokens.border, tokens.border.alphaF() * TagTileArtwork::kRingOpacity), 1));
        painter.setBrush(Qt::NoBrush);
        // A pen 1 wide covers half a unit on either side of its path, so the inset of 0.5 puts the
        // stroke's outer edge on the disc's edge.
        painter.drawEllipse(disc.adjusted(0.5, 0.5, -0.5, -0.5));
    } else {
        QPainterPath rounded;
        rounded.addRoundedRect(frame, TagTileArtwork::kCornerRadius, TagTileArtwork::kCornerRadius);
        painter.fillPath(rounded, ThemeStyles::color(tokens.foreground, HierarchicalStyle::Quaternary));
        paintSymbol(painter, frame, symbol, textStyle, ThemeStyles::color(tokens.foreground, HierarchicalStyle::Secondary));
    }
}

} // namespace

void TagTileArtwork::paint(QPainter& painter, const QRectF& frame, const QString& name, const Look& look,
                           TagRowStyle style, const ThemeTokens& tokens)
{
    if (frame.width() <= 0 || frame.height() <= 0)
        return;
    const Kind what = kind(look, style);
    if (what == Kind::pattern) {
        // The pattern's lines lie on the surface colour, as on the round genre tiles.
        painter.save();
        // Set between save and restore, so the caller's painter gets its own hint back.
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath rounded;
        rounded.addRoundedRect(frame, kCornerRadius, kCornerRadius);
        painter.fillPath(rounded, tokens.surface);
        painter.restore();
        GenreTilePatternView::paint(painter, frame, name, kCornerRadius, false, look.genreTileUsesColor, tokens);
        return;
    }
    const TextStyle textStyle = symbolTextStyle(what, style, std::min(frame.width(), frame.height()));
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Device pixels, rounded, and at least 1 each way so the image is never empty: a side of 100.4
    // at ratio 1.5 is 150.6, so 151.
    const QSize pixels(std::max(1, int(std::lround(frame.width() * dpr))), std::max(1, int(std::lround(frame.height() * dpr))));
    // The ratio stands beside the pixel size because 100 points at ratio 2 and 200 points at ratio
    // 1 are both 200 pixels, yet the symbol fills a different share of them.
    const QString key = QStringLiteral("kavro-tag-art/%1/%2/%3x%4/%5/%6/%7/%8/%9")
                            .arg(int(what))
                            .arg(look.systemImage)
                            .arg(pixels.width())
                            .arg(pixels.height())
                            .arg(int(textStyle))
                            .arg(tokens.border.rgba())
                            .arg(tokens.muted.rgba())
                            .arg(tokens.foreground.rgba())
                            .arg(dpr);
    QPixmap art;
    if (!QPixmapCache::find(key, &art)) {
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        {
            // The braces end this painter before the image is moved from below; an image must not
            // have an active painter while it is converted.
            QPainter offscreen(&image);
            paintPlaceholder(offscreen, QRectF(QPointF(0, 0), QSizeF(pixels) / dpr), what, look.systemImage, textStyle,
                             tokens);
        }
        art = QPixmap::fromImage(std::move(image));
        QPixmapCache::insert(key, art);
    }
    painter.drawPixmap(frame.topLeft(), art);
}

} // namespace kavro
