// Screenshot pages of the Favourites section: hearted albums as the grid, hearted songs as the
// table, and the empty state with nothing hearted.
#pragma once

class QWidget;

namespace kavro {

class KavroApp;

enum class FavouritesShot { albums, songs, empty };

QWidget* showFavourites(KavroApp& app, FavouritesShot shot);

} // namespace kavro
