// Small conversions the repository's query files share. Pure; any thread.
#pragma once

#include <QList>
#include <QString>

#include "LibraryCore/Model/Track.h"
#include "LibraryCore/Model/TrackRecord.h"

namespace kavro {
class Connection;
class DatabaseValue;
}

namespace kavro::RepositoryRows {

// The track of the row's hot columns, with its canonical tags resolved from the row.
Track trackFromRecord(const TrackRecord& record);
// The folder holding a track file: the path up to its last slash ("/" for a file at the root).
QString releaseFolderOf(const QString& path);
// Runs a SELECT of whole tracks rows with its arguments bound in order.
QList<Track> tracksOfQuery(Connection& db, const QString& sql, const QList<DatabaseValue>& arguments);

} // namespace kavro::RepositoryRows
