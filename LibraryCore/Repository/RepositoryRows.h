// Small conversions the repository's query files share. Pure; any thread.
#pragma once

#include <QList>
#include <QString>

#include "LibraryCore/Model/Track.h"
#include "LibraryCore/Model/TrackRecord.h"

namespace kavro {
class Connection;
class DatabaseValue;
class Statement;
}

namespace kavro::RepositoryRows {

// The track of the row's hot columns, with its canonical tags resolved from the row.
Track trackFromRecord(const TrackRecord& record);
// Whether the inputs of the album's stored browse headliner and browse keys differ between two
// versions of a row: artist, album, canonical album artist, path, folder or year. A write that changes
// none of them leaves its album's display artist as it was.
bool browseAlbumInputsDiffer(const TrackRecord& before, const TrackRecord& after);
// The folder holding a track file: the path up to its last slash ("/" for a file at the root).
QString releaseFolderOf(const QString& path);
// Steps a SELECT of whole tracks rows to its end, its columns found once.
QList<Track> tracksOfStatement(Statement& statement);
// Runs a SELECT of whole tracks rows with its arguments bound in order.
QList<Track> tracksOfQuery(Connection& db, const QString& sql, const QList<DatabaseValue>& arguments);

} // namespace kavro::RepositoryRows
