// The one SQL condition that names a browse album (headliner, title and release), for every reader
// that fetches, counts, deletes or draws the tracks of one album. Two releases of one artist's title
// are two albums, so a reader that matched on headliner and title alone would take both.
#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Database/DatabaseValue.h"

namespace kavro::BrowseAlbumSql {

// The album's title as the joined browse keys hold it: "bal" is browse_albums, "t" the track.
QString joinedTitleExpr();

// Over "tracks AS t" inner-joined to "browse_artists AS ba" and left-joined to "browse_albums AS bal".
// The three operands are SQL (placeholders by default) compared with the headliner, title and release.
QString joinedCondition(QStringView artist = u"?", QStringView title = u"?", QStringView release = u"?");

// Over the tracks table itself, its columns qualified by tableName when given.
QString groupedCondition(QStringView tableName = {}, QStringView artist = u"?", QStringView title = u"?",
                         QStringView release = u"?");

// What a GROUP BY over the joined form adds to its album bucket so each release is its own bucket.
QString joinedBucketKeyExpr();

// The values for the placeholders of either condition, in order.
QList<DatabaseValue> arguments(const ArtworkKey& album);

} // namespace kavro::BrowseAlbumSql
