// Stand-in: the round play button painted over hovered artwork.
#pragma once

#include <QRectF>

class QPainter;

namespace kavro {

struct ThemeTokens;

struct ArtworkHoverPlayButton {
    double diameter = 0;
    bool isPlayButtonHovered = false;

    void paint(QPainter& painter, const QRectF& rect, const ThemeTokens& tokens) const;
};

} // namespace kavro
