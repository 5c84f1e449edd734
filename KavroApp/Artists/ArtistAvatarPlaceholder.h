// The round stand-in picture of an artist that has neither a custom image nor a cover to show: a
// neutral disc with a person figure. The avatar paints it; it holds no state. Main thread.
#pragma once

#include "KavroTheme/ThemeStyles.h"

#include <optional>
#include <QRectF>

class QPainter;

namespace kavro {

struct ThemeTokens;

// standard: tiles, page headers, search cells. homeCarousel: Home's artist row, where the figure is
// drawn large and cut off at the bottom by the circle.
enum class ArtistAvatarLayout { standard, homeCarousel };

struct ArtistAvatarPlaceholder {
    static constexpr double kDiscOpacity = 0.45; // of the theme's border colour

    // How the figure is drawn for a diameter and layout.
    struct Figure {
        std::optional<TextStyle> textStyle; // standard: the text style whose size it takes
        double side = 0;                    // the figure's square, in points
        double opacity = 1;                 // of the theme's muted colour
        double yOffset = 0;                 // downwards, in points
        friend bool operator==(const Figure&, const Figure&) = default;
    };
    // standard: the large title above 80 points, else title 2, at full opacity; homeCarousel:
    // 0.94 x size at 90%, moved down by 0.14 x size.
    static Figure figure(double size, ArtistAvatarLayout layout);

    // The disc and its figure in `disc`, everything clipped to the circle.
    static void paint(QPainter& painter, const QRectF& disc, ArtistAvatarLayout layout, const ThemeTokens& tokens);
};

} // namespace kavro
