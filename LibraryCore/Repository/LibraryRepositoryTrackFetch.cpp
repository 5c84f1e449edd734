// Tracks by id (one, a set, the favourites in their order) and the top-rated tracks of Home.
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Repository/LibraryRepositoryError.h"
#include "LibraryCore/Repository/LibraryRepositoryTypes.h"
#include "LibraryCore/Repository/RepositoryRows.h"

namespace kavro {

// The row lookup and the lineage enrichment share one read, so both see the same state of the
// database. The enrichment works on lists, so the single track goes in as a list of one and comes
// back out with constFirst. An unknown id throws trackNotFound rather than giving an empty Track.
Track LibraryRepository::fetchTrack(qint64 id) const
{
    return m_db->dbWriter->read([&](Connection& db) {
        const std::optional<TrackRecord> record = TrackRecord::fetchOne(db, id);
        if (!record)
            throw LibraryRepositoryError(LibraryRepositoryError::Kind::trackNotFound);
        return enrichTracksWithImportLineage(db, {RepositoryRows::trackFromRecord(*record)}).constFirst();
    });
}

// Ids without a row are simply absent from the result, so callers must look each one up. Unlike
// fetchTrack, the tracks carry no import lineage enrichment.
QHash<qint64, Track> LibraryRepository::fetchTracks(const QSet<qint64>& ids) const
{
    QHash<qint64, Track> byId;
    if (ids.isEmpty())
        return byId;
    byId.reserve(ids.size());
    for (const TrackRecord& record : fetchTrackRecords(ids))
        if (record.id)
            byId.insert(*record.id, RepositoryRows::trackFromRecord(record));
    return byId;
}

// With five ids and a limit of 2, the window starts at 3 and holds the last two; a limit of 9
// starts at max(0, -4) = 0 and takes them all.
QList<Track> LibraryRepository::favouriteTracks(const QList<qint64>& orderedIds, qint64 limit) const
{
    if (orderedIds.isEmpty() || limit <= 0)
        return {};
    // The list is in favouriting order: its tail is the most recent.
    const QList<qint64> taken = orderedIds.mid(std::max<qsizetype>(0, orderedIds.size() - limit));
    const QHash<qint64, Track> byId = fetchTracks(QSet<qint64>(taken.cbegin(), taken.cend()));
    QList<Track> tracks;
    tracks.reserve(taken.size());
    // The hash has no order, so the walk over the ids restores the favouriting order. A favourite
    // whose row is gone is passed over, and the result can then be shorter than the limit.
    for (qint64 id : taken)
        if (const auto found = byId.constFind(id); found != byId.cend())
            tracks.append(*found);
    return tracks;
}

// Title and then id break ties between equal ratings, so the limit cuts at the same place on each
// call. SQLite reads a negative limit as no limit.
QList<Track> LibraryRepository::topRatedTracks(qint64 limit) const
{
    const QString sql = QStringLiteral("SELECT * FROM tracks\nWHERE ")
        + browseVisibleTracksPredicate(QStringLiteral("tracks"))
        + QStringLiteral(" AND tracks.rating IS NOT NULL\nORDER BY tracks.rating DESC, tracks.title COLLATE NOCASE ASC, tracks.id ASC\nLIMIT ?");
    return m_db->dbWriter->read([&](Connection& db) { return RepositoryRows::tracksOfQuery(db, sql, {DatabaseValue(limit)}); });
}

qint64 LibraryRepository::seedBareTrackForDiagnostics(const BareTrackSeed& seed)
{
    return m_db->dbWriter->write([&](Connection& db) {
        TrackRecord record;
        record.path = seed.path;
        record.title = seed.title;
        record.artist = seed.artist;
        record.album = seed.album;
        record.durationSeconds = seed.durationSeconds;
        record.trackNumber = seed.trackNumber;
        record.discNumber = seed.discNumber;
        record.year = seed.year;
        record.genre = seed.genre;
        record.composer = seed.composer;
        record.playCount = seed.playCount;
        record.rating = seed.rating;
        record.libraryFolderId = seed.libraryFolderId;
        record.insert(db);
        // Runs after the insert and in the same write, so that the new row counts when its album's
        // display artist is worked out.
        refreshBrowseAlbumDisplayArtistsForAlbumTitles(db, {seed.album});
        if (!record.id || *record.id == 0)
            throw LibraryRepositoryError(LibraryRepositoryError::Kind::trackNotFound);
        return *record.id;
    });
}

} // namespace kavro
