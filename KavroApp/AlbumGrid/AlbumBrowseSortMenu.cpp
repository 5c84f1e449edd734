#include "KavroApp/AlbumGrid/AlbumBrowseSortMenu.h"

#include "KavroApp/AlbumGrid/AlbumBrowseSortKey.h"

namespace kavro {

namespace AlbumBrowseSortMenu {

QList<TrackListMenuItem> items(const QString& selectionRaw, const BrowseSortSelectionWriter& write)
{
    const AlbumBrowseSortKey current = AlbumBrowseSort::keyFromStoredText(selectionRaw);
    const AlbumBrowseSortField field = AlbumBrowseSort::field(current);
    const bool ascending = AlbumBrowseSort::isAscending(current);
    const auto writer = [write](AlbumBrowseSortKey key) {
        return [write, key] {
            if (write)
                write(toText(key));
        };
    };
    QList<TrackListMenuItem> list;
    for (AlbumBrowseSortField each : allAlbumBrowseSortFields()) {
        TrackListMenuItem row;
        row.title = AlbumBrowseSort::title(each);
        row.checked = each == field;
        row.action = writer(AlbumBrowseSort::key(each, ascending));
        list.append(row);
    }
    list.append(TrackListMenuItem::divider());
    for (bool direction : {true, false}) {
        TrackListMenuItem row;
        row.title = direction ? QStringLiteral("Ascending") : QStringLiteral("Descending");
        row.checked = direction == ascending;
        row.action = writer(AlbumBrowseSort::key(field, direction));
        list.append(row);
    }
    return list;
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
        row.checked = key == current;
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
