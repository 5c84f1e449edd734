/*
 * Draws the play circle and the heart, each in one pass. Both take their look from the struct's
 * own flags, not from a fade amount, so a hover or favourite change shows as a single step. One
 * helper centres the symbol for both.
 */
#include "KavroApp/Artwork/ArtworkHoverFavouriteButton.h"
#include "KavroApp/Artwork/ArtworkHoverPlayButton.h"

#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeTokens.h"

#include <QPainter>

namespace kavro {

namespace {

void drawHoverSymbol(QPainter& painter, const QRectF& rect, const QString& name, double side, const QColor& color)
{
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The requested size is cut to a whole number and kept at 1 or more, while the target keeps
    // the fraction: a diameter of 44 gives a side of 16.72, so a glyph asked for at 16 is scaled
    // to 16.72.
    const QPixmap glyph = ThemeAssets::symbolPixmap(name, std::max(1, int(side)), color, dpr);
    painter.drawPixmap(QRectF(rect.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), glyph, QRectF(glyph.rect()));
}

} // namespace

void ArtworkHoverPlayButton::paint(QPainter& painter, const QRectF& rect, const ThemeTokens& tokens) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, isPlayButtonHovered ? 0.62f : 0.5f));
    painter.drawEllipse(rect);
    drawHoverSymbol(painter, rect, QStringLiteral("play.fill"), diameter * 0.38, tokens.accent);
    painter.restore();
}

void ArtworkHoverFavouriteButton::paint(QPainter& painter, const QRectF& rect, const ThemeTokens& tokens) const
{
    drawHoverSymbol(painter, rect, isFavourited ? QStringLiteral("heart.fill") : QStringLiteral("heart"), diameter * 0.38,
               isFavourited ? tokens.accent : QColor(Qt::white));
}

} // namespace kavro
