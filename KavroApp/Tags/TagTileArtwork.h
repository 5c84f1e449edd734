// The artwork of a genre or composer where no genre art view is placed: the generated genre pattern
// on a grid tile of a surface with patterns, else the round placeholder disc with the surface's
// symbol (Composers), else a rounded placeholder with the symbol. A paint routine the grid cells and
// the list rows call; it holds no state. Main thread.
#pragma once

#include <QRectF>
#include <QString>

#include "KavroApp/Tags/TagRowStyle.h"
#include "KavroTheme/ThemeStyles.h"

class QPainter;

namespace kavro {

struct BrowseTagsConfig;
struct ThemeTokens;

struct TagTileArtwork {
    enum class Kind { pattern, disc, roundedPlaceholder };

    // What of the surface decides the artwork.
    struct Look {
        QString systemImage; // "tag.fill" or "music.quarternote.3"
        bool showsGenrePatterns = false;
        bool genreTileUsesColor = false;
        bool useCircularGridPlaceholder = false;

        static Look of(const BrowseTagsConfig& config);
    };

    static constexpr double kListRowSide = 36;
    static constexpr double kCornerRadius = 8;
    static constexpr double kDiscOpacity = 0.45; // of the border colour
    static constexpr double kRingOpacity = 0.65;
    static constexpr double kMinimumDefaultDiameter = 80;
    static constexpr double kMaximumDefaultDiameter = 140;

    // The diameter of a tile given none: the layout tile size less 36, within 80...140.
    static double defaultDiameter(double layoutTileSize);

    // The pattern only on a grid tile; a list row never shows it.
    static Kind kind(const Look& look, TagRowStyle style);
    // The symbol's text style: title 3 in a list row; on a grid tile the large title above 80 points
    // (a placeholder disc of 80 takes title 2).
    static TextStyle symbolTextStyle(Kind kind, TagRowStyle style, double diameter);

    // The artwork in `frame` (d x d on a tile, 36 x 36 in a row).
    static void paint(QPainter& painter, const QRectF& frame, const QString& name, const Look& look, TagRowStyle style,
                      const ThemeTokens& tokens);
};

} // namespace kavro
