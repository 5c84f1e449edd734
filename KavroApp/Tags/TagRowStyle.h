// The two looks of a genre or composer: a grid tile (artwork above a caption) or a list row (small
// artwork, name and track count side by side). The grid and the genre list both draw by it.
#pragma once

namespace kavro {

enum class TagRowStyle { gridTile, listRow };

} // namespace kavro
