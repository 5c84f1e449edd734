// The rows a browse album stands for, for every reader that fetches, counts, deletes or draws the
// tracks of one album (or of many): the rows the Albums lists bucket into its tile. Two releases of
// one artist's title are two albums; two spellings of one name ("Café Noir", "CAFÉ NOIR",
// "Cafe Noir") are one, as the names' browse keys group them.
#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Database/DatabaseValue.h"

namespace kavro {
class Connection;
}

namespace kavro::BrowseAlbumSql {

// The album's title as the joined browse keys hold it: "bal" is browse_albums, "t" the track.
QString joinedTitleExpr();

// What a GROUP BY over the joined form adds to its album bucket so each release is its own bucket.
QString joinedBucketKeyExpr();

// A boolean SQL condition and the values bound to its placeholders, in order.
struct Rows {
    QString sql;
    QList<DatabaseValue> arguments;
};

// Over "tracks AS t" while every visible track has its browse keys: the rows of the albums' browse
// albums (found by the keys of their headliners and titles) and releases, as the keyed lists
// bucket them. An album the library does not hold selects nothing.
Rows joinedRows(Connection& db, const QList<ArtworkKey>& albums);

// Over the tracks table itself (its columns qualified by tableName): the rows whose headliner's and
// title's browse keys and whose release are one album's, as the lists bucket them before every track
// has its keys. Sought through the title indexes, not by keying every row.
Rows groupedRows(QStringView tableName, const QList<ArtworkKey>& albums);

// The album as its browse keys name it: equal for every spelling of one tile's names.
QString keyedIdentity(const ArtworkKey& album);

} // namespace kavro::BrowseAlbumSql
