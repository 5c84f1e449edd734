// Small conversions the repository's query files share. Pure; any thread.
#pragma once

#include <vector>
#include <QFuture>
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
// Tracks from records given in order, each batch's stored tags resolved on a pool thread while the
// caller reads the next rows: resolving them one by one on the reading thread was half of a
// 5,000-entry playlist's read. One reading thread uses a builder; take() waits for the batches.
class TrackBatchBuilder {
public:
    static constexpr qsizetype kBatchSize = 500;

    TrackBatchBuilder() = default;
    TrackBatchBuilder(const TrackBatchBuilder&) = delete;
    TrackBatchBuilder& operator=(const TrackBatchBuilder&) = delete;
    ~TrackBatchBuilder();

    void append(TrackRecord record);
    // Every track appended, in order.
    QList<Track> take();

private:
    void launchPending();

    std::vector<TrackRecord> m_pending;
    QList<QFuture<QList<Track>>> m_batches;
};
// Whether the inputs of the album's stored browse headliner and browse keys differ between two
// versions of a row: artist, album, canonical album artist, path or folder. A write that changes
// none of them leaves its album's display artist as it was.
bool browseAlbumInputsDiffer(const TrackRecord& before, const TrackRecord& after);
// The folder holding a track file: the path up to its last slash ("/" for a file at the root).
QString releaseFolderOf(const QString& path);
// Runs a SELECT of whole tracks rows with its arguments bound in order.
QList<Track> tracksOfQuery(Connection& db, const QString& sql, const QList<DatabaseValue>& arguments);

} // namespace kavro::RepositoryRows
