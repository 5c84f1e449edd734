// Stand-in: the heart painted over hovered album artwork.
#pragma once

#include <QRectF>

class QPainter;

namespace kavro {

struct ThemeTokens;

struct ArtworkHoverFavouriteButton {
    bool isFavourited = false;
    double diameter = 0;

    void paint(QPainter& painter, const QRectF& rect, const ThemeTokens& tokens) const;
};

} // namespace kavro
