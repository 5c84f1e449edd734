// Import lineage: recording which managed copy came from which track, reading the relation back,
// and the profile JSON stored on each copy.
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Repository/LibraryRepositoryTypes.h"
#include "LibraryCore/Repository/RepositoryRows.h"

#include <exception>
#include <sqlite3.h>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLoggingCategory>

#include "LibraryCore/Database/DatabaseChunking.h"
#include "LibraryCore/Database/DatabaseError.h"
#include "LibraryCore/Database/Savepoint.h"
#include "LibraryCore/Model/CanonicalTrackTags.h"
#include "LibraryCore/Support/JsonWriter.h"

namespace kavro {

namespace {

Q_LOGGING_CATEGORY(lcImportLineage, "kavro.repository")

const QString kTrackIdByPathSql = QStringLiteral("SELECT id FROM tracks WHERE path = ?");
// Origin and profile are set by one UPDATE on the copy's row. The values bind in the order origin
// id, profile JSON, copy id; swapping the two ids would link the tracks backwards.
const QString kRecordLinkSql =
    QStringLiteral("UPDATE tracks\nSET origin_track_id = ?, import_encoding_profile_json = ?\nWHERE id = ?");

using RepositoryRows::trackFromRecord;

} // namespace

// Produces the text that applyImportLineage stores in import_encoding_profile_json;
// decodeImportEncodingProfile is its counterpart, so the two must keep to one format.
QString LibraryRepository::encodeImportEncodingProfile(const TrackImportEncodingProfile& profile)
{
    return profile.storedJsonText();
}

std::optional<TrackImportEncodingProfile> LibraryRepository::decodeImportEncodingProfile(const std::optional<QString>& json)
{
    return TrackImportEncodingProfile::fromStoredJsonText(json);
}

// Each part gets its own parentheses because AND binds tighter than OR: without them, "a OR b"
// joined to "c" would be read as "a OR (b AND c)". The same alias goes to both parts so that they
// test the same table.
QString LibraryRepository::browseCanonicalTracksPredicate(const std::optional<QString>& tableAlias)
{
    return QStringLiteral("(") + browseVisibleTracksPredicate(tableAlias) + QStringLiteral(") AND (")
        + importLineageDedupPredicate(tableAlias) + QStringLiteral(")");
}

// Returns how many links were written. A link whose source or destination path has no track is
// skipped without being reported, while self-links and constraint refusals go to rejectedLinks,
// which may be null. Five links with one unknown path and one self-link thus return 3 and reject
// 1, so the two results need not add up to the input size.
int LibraryRepository::applyImportLineage(const QList<TrackImportLineageLink>& links,
                                          QList<TrackImportLineageLink>* rejectedLinks)
{
    // Cleared ahead of the early return, so that an empty input does not leave the caller with
    // rejections from a previous call.
    if (rejectedLinks)
        rejectedLinks->clear();
    if (links.isEmpty())
        return 0;

    // Collected locally and handed over only after the write has returned. If an exception ends
    // the write, the caller's list stays empty.
    QList<TrackImportLineageLink> rejected;
    const int recorded = m_db->dbWriter->write([&](Connection& db) {
        int count = 0;
        for (qsizetype index = 0; index < links.size(); ++index) {
            const TrackImportLineageLink& link = links.at(index);
            // One savepoint per link: a link the database refuses is undone alone, the others stay.
            Savepoint savepoint(db);
            const std::optional<qint64> sourceId = db.fetchOneInt64(kTrackIdByPathSql, link.sourcePath);
            if (!sourceId) {
                // Nothing has been written for this link, so there is nothing to roll back. Each
                // path that goes on to the next link ends its savepoint first.
                savepoint.release();
                continue;
            }
            const std::optional<qint64> destinationId = db.fetchOneInt64(kTrackIdByPathSql, link.destinationPath);
            if (!destinationId) {
                savepoint.release();
                continue;
            }
            if (*sourceId == *destinationId) {
                // A track recorded as its own copy would hide itself from every browse list.
                savepoint.release();
                rejected.append(link);
                qCWarning(lcImportLineage) << "Import lineage link" << index << "not recorded: both paths name one track";
                continue;
            }
            try {
                db.run(kRecordLinkSql, *sourceId, encodeImportEncodingProfile(link.encodingProfile), *destinationId);
                savepoint.release();
                // Reached only once the update and the release have both succeeded, so a refused
                // link is never counted.
                ++count;
            } catch (const DatabaseError& error) {
                // A constraint belongs to this link (its origin already has another copy); anything
                // else is the database's own trouble and ends the whole list.
                if (error.resultCode() != SQLITE_CONSTRAINT)
                    throw;
                savepoint.rollback();
                rejected.append(link);
                // The index is the link's position in the input list. The extended code tells
                // which kind of constraint refused it, which the primary code tested above cannot.
                qCWarning(lcImportLineage) << "Import lineage link" << index
                                           << "not recorded: constraint" << error.extendedResultCode();
            }
        }
        return count;
    });
    if (rejectedLinks)
        *rejectedLinks = std::move(rejected);
    return recorded;
}

// Uses the same lookup as applyImportLineage: a path that yields nothing here would make a link be
// skipped there.
std::optional<qint64> LibraryRepository::trackId(const QString& path) const
{
    return m_db->dbWriter->read([&](Connection& db) { return db.fetchOneInt64(kTrackIdByPathSql, path); });
}

// Reads the row first and then adds the id of its copy, both on one connection. A missing row
// gives nullopt, whereas a failed copy lookup still returns the track.
std::optional<Track> LibraryRepository::track(qint64 id) const
{
    return m_db->dbWriter->read([&](Connection& db) -> std::optional<Track> {
        const std::optional<TrackRecord> record = TrackRecord::fetchOne(db, id);
        if (!record)
            return std::nullopt;
        Track result = trackFromRecord(*record);
        try {
            // Calls the overload that takes a connection, which keeps the lookup inside the
            // current read instead of starting another one.
            const QHash<qint64, qint64> copies = linkedKavroCopyTrackIds(db, {id});
            if (const auto it = copies.constFind(id); it != copies.constEnd())
                result.linkedKavroCopyTrackId = *it;
        } catch (const std::exception&) {
            // The copy id is an extra; the track itself was read.
        }
        return result;
    });
}

// Looks from origin to copy; originTrack goes the other way. The row callback runs at most once
// because of LIMIT 1, and without a row the result stays nullopt. The returned track does not get
// its own copy id looked up, unlike in track().
std::optional<Track> LibraryRepository::linkedKavroCopyTrack(qint64 originId) const
{
    return m_db->dbWriter->read([&](Connection& db) -> std::optional<Track> {
        std::optional<Track> result;
        db.fetchAll(QStringLiteral("SELECT * FROM tracks WHERE origin_track_id = ? LIMIT 1"), originId,
                    [&](const Statement& row) { result = trackFromRecord(TrackRecord::fromRow(row)); });
        return result;
    });
}

std::optional<Track> LibraryRepository::originTrack(qint64 copyId) const
{
    return m_db->dbWriter->read([&](Connection& db) -> std::optional<Track> {
        const std::optional<TrackRecord> copy = TrackRecord::fetchOne(db, copyId);
        // A missing copy and a track that was never linked give the same answer, as does an origin
        // row that cannot be found below.
        if (!copy || !copy->originTrackId)
            return std::nullopt;
        const std::optional<TrackRecord> origin = TrackRecord::fetchOne(db, *copy->originTrackId);
        if (!origin)
            return std::nullopt;
        return trackFromRecord(*origin);
    });
}

QHash<qint64, qint64> LibraryRepository::linkedKavroCopyTrackIds(const QList<qint64>& originTrackIds) const
{
    return m_db->dbWriter->read([&](Connection& db) { return linkedKavroCopyTrackIds(db, originTrackIds); });
}

// Maps origin id to copy id. Origins without a copy are absent from the hash, so callers test for
// the key.
QHash<qint64, qint64> LibraryRepository::linkedKavroCopyTrackIds(Connection& db, const QList<qint64>& originTrackIds)
{
    QHash<qint64, qint64> copies;
    if (originTrackIds.isEmpty())
        return copies;
    copies.reserve(originTrackIds.size());
    // SQLite limits the number of bound parameters in one statement, so a long id list is queried
    // in pieces, all adding to the same hash.
    DatabaseChunking::forEachChunk(originTrackIds, [&](const QList<qint64>& chunk) {
        const QString sql = QStringLiteral("SELECT id, origin_track_id\nFROM tracks\nWHERE origin_track_id IN (")
            + DatabaseChunking::placeholders(chunk.size()) + QStringLiteral(")");
        // The SQL text varies only with the chunk size, so chunks of equal size ask for the same
        // statement. It must hold exactly one placeholder per id bound next.
        CachedStatement statement = db.cached(sql);
        statement->bindInt64s(chunk);
        while (statement->step()) {
            // Column positions follow the SELECT list: 0 is the copy's id, 1 its origin.
            // Reordering that list would silently invert the map.
            const std::optional<qint64> copyId = statement->optionalInt64(0);
            const std::optional<qint64> originId = statement->optionalInt64(1);
            if (copyId && originId)
                copies.insert(*originId, *copyId);
        }
    });
    return copies;
}

QList<Track> LibraryRepository::enrichTracksWithImportLineage(const QList<Track>& tracks) const
{
    if (tracks.isEmpty())
        return tracks;
    return m_db->dbWriter->read([&](Connection& db) { return enrichTracksWithImportLineage(db, tracks); });
}

// Keeps the number and order of the tracks and changes only linkedKavroCopyTrackId. For tracks 4,
// 7 and 9 with the hash {7: 12}, only track 7 is changed, to 12; the others keep the value they
// came with.
QList<Track> LibraryRepository::enrichTracksWithImportLineage(Connection& db, const QList<Track>& tracks)
{
    if (tracks.isEmpty())
        return tracks;
    QList<qint64> ids;
    ids.reserve(tracks.size());
    for (const Track& track : tracks)
        ids.append(track.id);
    const QHash<qint64, qint64> copies = linkedKavroCopyTrackIds(db, ids);
    if (copies.isEmpty())
        return tracks;
    // QList shares its data until written to, so the non-const loop below detaches this copy and
    // leaves the caller's list unchanged.
    QList<Track> enriched = tracks;
    for (Track& track : enriched) {
        if (const auto it = copies.constFind(track.id); it != copies.constEnd())
            track.linkedKavroCopyTrackId = *it;
    }
    return enriched;
}

} // namespace kavro
