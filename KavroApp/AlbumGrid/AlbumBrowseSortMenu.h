// The album and favourite-album sort menus as item lists for the toolbar's sort button
// (BrowseToolbarSortMenuButton): the album menu offers the six fields and the two directions of
// the current key, the favourites menu its five keys. A raw value naming no key counts as the
// default (artistAlbum, recentlyFavourited) and is never rewritten until the user picks an item.
// Pure; main thread for the actions.
#pragma once

#include "KavroApp/Browse/BrowseSortMenu.h"

namespace kavro {

namespace AlbumBrowseSortMenu {

inline const QString help = QStringLiteral("Sort albums");
QList<TrackListMenuItem> items(const QString& selectionRaw, const BrowseSortSelectionWriter& write);

} // namespace AlbumBrowseSortMenu

namespace FavouritesAlbumBrowseSortMenu {

inline const QString help = QStringLiteral("Sort favourite albums");
QList<TrackListMenuItem> items(const QString& selectionRaw, const BrowseSortSelectionWriter& write);

} // namespace FavouritesAlbumBrowseSortMenu

} // namespace kavro
