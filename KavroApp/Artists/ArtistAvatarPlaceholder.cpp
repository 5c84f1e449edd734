/*
 * Works out the figure's size, opacity and shift from the disc's shorter side, then paints a
 * tinted disc and centres the symbol on it, all clipped to the circle.
 */
#include "KavroApp/Artists/ArtistAvatarPlaceholder.h"

#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeTokens.h"

#include <cmath>
#include <QPainter>
#include <QPainterPath>

namespace kavro {

ArtistAvatarPlaceholder::Figure ArtistAvatarPlaceholder::figure(double size, ArtistAvatarLayout layout)
{
    Figure figure;
    if (layout == ArtistAvatarLayout::homeCarousel) {
        figure.side = size * 0.94;
        figure.opacity = 0.9;
        figure.yOffset = size * 0.14;
        return figure;
    }
    // The comparison is strict: a size of 80 still takes Title2, 81 takes LargeTitle.
    figure.textStyle = size > 80 ? TextStyle::LargeTitle : TextStyle::Title2;
    figure.side = ThemeStyles::metrics(*figure.textStyle).pixelSize;
    return figure;
}

void ArtistAvatarPlaceholder::paint(QPainter& painter, const QRectF& disc, ArtistAvatarLayout layout,
                                    const ThemeTokens& tokens)
{
    if (disc.width() <= 0 || disc.height() <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(disc);
    painter.setClipPath(circle, Qt::IntersectClip);
    // The opacity multiplies the token's own alpha, so a border colour at 0.5 is filled at 0.225.
    painter.fillPath(circle, withOpacity(tokens.border, tokens.border.alphaF() * kDiscOpacity));

    const Figure shape = figure(std::min(disc.width(), disc.height()), layout);
    const int side = std::max(1, int(std::lround(shape.side)));
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    QColor colour = tokens.muted;
    colour.setAlphaF(colour.alphaF() * shape.opacity);
    const QPixmap person = ThemeAssets::symbolPixmap(QStringLiteral("person.fill"), side, colour, dpr);
    if (!person.isNull()) {
        // A 100-point carousel disc at the origin gives side 94 and shift 14: the figure runs from
        // y 17 to 111, and the clip cuts the lowest 11 points.
        const QRectF target(disc.center().x() - side / 2.0, disc.center().y() - side / 2.0 + shape.yOffset, side, side);
        painter.drawPixmap(target, person, QRectF(person.rect()));
    }
    painter.restore();
}

} // namespace kavro
