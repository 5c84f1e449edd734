/*
 * Paints a fixed cover, a shadow, then a rounded tile, then a centred symbol, in colours taken
 * from the theme tokens. The shadow's margin sets both the size hint and the tile's place, so the
 * two always fit each other.
 */
#include "KavroApp/Playlists/SmartPlaylistComposerCover.h"

#include <cmath>
#include <QPainter>
#include <QPainterPath>

#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeStyles.h"

namespace kavro {

// Built on first use and kept, so the returned reference stays valid.
const ArtworkCoverSoftLiftShadow& SmartPlaylistComposerCover::shadow()
{
    static const ArtworkCoverSoftLiftShadow s{6, 0.1, 12, 5, 0.044, 3, 1.5};
    return s;
}

// Rounded up to a whole pixel, so the shadow is not cut at the widget's edge.
int SmartPlaylistComposerCover::shadowMargin() { return int(std::ceil(shadow().margin())); }

QRectF SmartPlaylistComposerCover::tileRect(const QRectF& widgetRect)
{
    const double m = shadowMargin();
    return widgetRect.adjusted(m, m, -m, -m);
}

SmartPlaylistComposerCover::SmartPlaylistComposerCover(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SmartPlaylistComposerCover"));
    // Mouse events pass through to whatever lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SmartPlaylistComposerCover::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    update();
}

QSize SmartPlaylistComposerCover::sizeHint() const
{
    // tileRect takes the same margin off again, which leaves a tile of exactly 148 at this size.
    const int side = int(kCoverSide) + 2 * shadowMargin();
    return QSize(side, side);
}

void SmartPlaylistComposerCover::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF tile = tileRect(QRectF(rect()));
    // A widget no larger than twice the margin has no room for a tile, so nothing is drawn.
    if (tile.isEmpty())
        return;
    // The shadow's own shape is rounder-cornered less than the tile (6 against 10), as designed.
    shadow().paint(painter, tile);
    QPainterPath shape;
    shape.addRoundedRect(tile, kTileCornerRadius, kTileCornerRadius);
    painter.fillPath(shape, ThemeStyles::color(m_tokens.foreground, HierarchicalStyle::Quaternary));
    const QColor symbolColor = ThemeStyles::color(m_tokens.foreground, HierarchicalStyle::Secondary);
    // In a tile of 148 the symbol of 44 stands 52 from each side.
    painter.drawPixmap(QPointF(tile.center().x() - kSymbolSide / 2.0, tile.center().y() - kSymbolSide / 2.0),
                       ThemeAssets::symbolPixmap(QStringLiteral("sparkles"), kSymbolSide, symbolColor,
                                                 devicePixelRatioF()));
}

} // namespace kavro
