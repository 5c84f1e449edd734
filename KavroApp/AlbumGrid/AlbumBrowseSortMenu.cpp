/*
 * Builds the rows of the two album sort menus from the stored choice. The raw text is read as a
 * key, which decides what is shown as current, and picking a row passes the chosen key's text to
 * the caller's writer. Nothing is stored here.
 */
#include "KavroApp/AlbumGrid/AlbumBrowseSortMenu.h"

#include "KavroApp/AlbumGrid/AlbumBrowseSortKey.h"

namespace kavro {

namespace AlbumBrowseSortMenu {

QList<TrackListMenuItem> items(const QString& selectionRaw, const BrowseSortSelectionWriter& write)
{
    const AlbumBrowseSortKey current = AlbumBrowseSort::keyFromStoredText(selectionRaw);
    // The shared builder knows nothing of album keys: the lambdas give it titles, turn a field and
    // direction into a key, and turn that key into the text to write.
    return fieldAndDirectionSortItems<AlbumBrowseSortKey>(
        allAlbumBrowseSortFields(), AlbumBrowseSort::field(current), AlbumBrowseSort::isAscending(current),
        [](AlbumBrowseSortField f) { return AlbumBrowseSort::title(f); },
        [](AlbumBrowseSortField f, bool ascending) { return AlbumBrowseSort::key(f, ascending); },
        [](AlbumBrowseSortKey key) { return toText(key); }, write);
}

} // namespace AlbumBrowseSortMenu

namespace FavouritesAlbumBrowseSortMenu {

QList<TrackListMenuItem> items(const QString& selectionRaw, const BrowseSortSelectionWriter& write)
{
    const FavouritesAlbumBrowseSortKey current = AlbumBrowseSort::favouritesKeyFromStoredText(selectionRaw);
    QList<TrackListMenuItem> list;
    for (FavouritesAlbumBrowseSortKey key : allFavouritesAlbumBrowseSortKeys()) {
        TrackListMenuItem row;
        row.title = AlbumBrowseSort::title(key);
        // Exactly one row is checked, since unknown text has already become a listed key.
        row.checked = key == current;
        // Captures copies, because the action runs long after this function and its arguments are
        // gone. An empty writer makes the pick do nothing.
        row.action = [write, key] {
            if (write)
                write(toText(key));
        };
        list.append(row);
    }
    return list;
}

} // namespace FavouritesAlbumBrowseSortMenu

} // namespace kavro
