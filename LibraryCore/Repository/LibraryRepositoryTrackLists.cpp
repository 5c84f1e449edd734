// Track list queries of the read interface: the Songs pages, the tracks of an artist or of one
// browse album, tracks by id, and the conversion of a tracks row into a Track.
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Repository/LibraryRepositoryTypes.h"
#include "LibraryCore/Repository/RepositoryRows.h"
#include "LibraryCore/Repository/BrowseAlbumSql.h"

#include <algorithm>
#include <QDir>
#include <QFileInfo>

#include "LibraryCore/Browse/LibraryBrowseAlbumGrouping.h"
#include "LibraryCore/Database/DatabaseChunking.h"
#include "LibraryCore/Model/CanonicalTrackTags.h"
#include "LibraryCore/Model/TrackRecord.h"
#include "LibraryCore/Support/Collation.h"
#include "LibraryCore/Support/MetadataUnicodeNormalization.h"
#include "LibraryCore/Support/Text.h"

namespace kavro {

namespace {

// Ends in an open WHERE that the caller must complete. The inner join leaves out tracks whose
// browse_artist_id is still NULL.
const QString kBrowseArtistJoin =
    QStringLiteral("SELECT t.* FROM tracks AS t\nINNER JOIN browse_artists AS ba ON t.browse_artist_id = ba.id\nWHERE ");
const QString kArtistTrackOrder =
    QStringLiteral("\nORDER BY t.album COLLATE NOCASE, t.disc_number, t.track_number, t.title COLLATE NOCASE");

// Unaliased queries over "FROM tracks" still qualify their columns with the table name: inside the
// de-duplication subquery a bare origin_track_id would name the inner row's column, and every
// imported copy would be listed next to its original.
const QString kTracksTable = QStringLiteral("tracks");

// Only the SQL text is passed on and the arguments are dropped. This holds because callers ask for
// no folder and bind nothing for it: a predicate that gained a placeholder here would shift the
// values bound after it.
QString listedPredicate(const std::optional<QString>& alias = kTracksTable)
{
    return LibraryRepository::librarySourcePredicate(std::nullopt, alias).sql;
}

// Rows of a Songs list window. The window is chosen over the ids alone and the whole rows are read
// for those ids only: sorting every listed row with all its columns (canonical tags included) made a
// deep page several times slower. Same rows, same order as a plain ORDER BY ... LIMIT ... OFFSET.
QString songsWindowSql(const QString& source, const QString& order, bool withOffset)
{
    // The order clause appears twice because IN keeps no order: the inner one decides which ids
    // fall in the window, the outer one sorts the rows read for them. It must therefore hold no
    // placeholders. Values are bound as the source's arguments first, then the limit, then the
    // offset if there is one.
    return QStringLiteral("SELECT * FROM tracks\nWHERE id IN (\n  SELECT id FROM tracks\n  WHERE ") + source
        + QStringLiteral("\n  ORDER BY ") + order + (withOffset ? QStringLiteral("\n  LIMIT ? OFFSET ?") : QStringLiteral("\n  LIMIT ?"))
        + QStringLiteral("\n)\nORDER BY ") + order;
}

using RepositoryRows::trackFromRecord;

} // namespace

Track LibraryRepository::trackFromTracksRow(const Statement& row)
{
    return trackFromRecord(TrackRecord::fromRow(row));
}

LibraryPage LibraryRepository::tracksPage(qint64 offset, qint64 limit, SongsSortKey sort, bool ascending) const
{
    return tracksPage(std::nullopt, offset, limit, sort, ascending);
}

// Gives the whole list's ids in order, from the cache when the folder, sort and direction were
// read before. The list is shared with the cache, so callers take windows out of it and never
// change it.
SongsOrderCache::Ids LibraryRepository::songsOrderedIds(Connection& db, std::optional<qint64> libraryFolderId,
                                                        SongsSortKey sort, bool ascending) const
{
    const SongsOrderCache::Key key{libraryFolderId, sort, ascending};
    // The generation is taken before the query runs and handed back to store with the ids, which
    // ties the stored list to the state of the cache at the look-up.
    auto [cached, generation] = m_songsOrderCache->lookup(key);
    if (cached)
        return cached;
    const LibrarySourcePredicate source = librarySourcePredicate(libraryFolderId, kTracksTable);
    auto ids = std::make_shared<QList<qint64>>();
    {
        CachedStatement statement = db.cached(QStringLiteral("SELECT id FROM tracks\nWHERE ") + source.sql
                                              + QStringLiteral("\nORDER BY ") + songsOrderClause(sort, ascending));
        statement->bindValues(source.arguments);
        while (statement->step())
            ids->append(statement->columnInt64(0));
    }
    SongsOrderCache::Ids result = std::move(ids);
    m_songsOrderCache->store(key, generation, result);
    return result;
}

// Works out which cached orderings still hold after the rows in changed were written, amending
// those that only lost rows. An ordering absent from the result has to be read afresh. With no
// changed ids, all of them are returned as they are.
std::vector<std::pair<SongsOrderCache::Key, SongsOrderCache::Ids>> LibraryRepository::songsOrderingsKept(
    Connection& db, const std::vector<std::pair<SongsOrderCache::Key, SongsOrderCache::Ids>>& orderings, const QSet<qint64>& changed)
{
    std::vector<std::pair<SongsOrderCache::Key, SongsOrderCache::Ids>> kept;
    const QList<qint64> changedIds(changed.cbegin(), changed.cend());
    if (changedIds.isEmpty())
        return orderings;
    // An imported copy is listed by whether its source is: a changed source can list or hide rows
    // that did not change.
    {
        // All changed ids are bound in one statement, not in chunks, so their number plus the
        // source's arguments must stay within SQLite's limit on bound values.
        CachedStatement copies = db.cached(QStringLiteral("SELECT EXISTS (SELECT 1 FROM tracks WHERE origin_track_id IN (")
                                           + DatabaseChunking::placeholders(changedIds.size()) + QStringLiteral("))"));
        copies->bindInt64s(changedIds);
        // Nothing has been added to kept yet, so this gives up every ordering at once.
        if (copies->step() && copies->columnInt64(0) != 0)
            return kept;
    }
    for (const auto& [key, ids] : orderings) {
        const LibrarySourcePredicate source = librarySourcePredicate(key.libraryFolderId, kTracksTable);
        // The changed ids that belong in this list now, whether or not they did before.
        QSet<qint64> listed;
        {
            CachedStatement members = db.cached(QStringLiteral("SELECT id FROM tracks WHERE (") + source.sql
                                                + QStringLiteral(") AND id IN (") + DatabaseChunking::placeholders(changedIds.size())
                                                + u')');
            members->bindValues(source.arguments);
            // Bind positions count from 1, and the source's placeholders come first in the text:
            // with one source argument the ids start at position 2.
            members->bindInt64s(changedIds, int(source.arguments.size()) + 1);
            while (members->step())
                listed.insert(members->columnInt64(0));
        }
        QList<qint64> order = *ids;
        bool fits = true;
        bool amended = false;
        // A changed id that is both in the old order and still listed stays where it is and has
        // its place checked below. One that is in neither needs nothing.
        for (qint64 id : changedIds) {
            const qsizetype at = order.indexOf(id);
            if (at < 0 && listed.contains(id)) {
                fits = false; // a row new to the list: its place is not known
                break;
            }
            if (at >= 0 && !listed.contains(id)) {
                order.removeAt(at);
                amended = true;
            }
        }
        // The list was in order before; with every pair around a changed row in order, it still is.
        CachedStatement neighbours = db.cached(QStringLiteral("SELECT id FROM tracks WHERE id IN (?, ?, ?)\nORDER BY ")
                                               + songsOrderClause(key.sort, key.ascending));
        // Unchanged rows keep their order among themselves, so only the pairs around a changed row
        // can be wrong. In the order 5, 8, 3 with 8 changed, the database sorts just these three:
        // reading back 5, 8, 3 keeps the ordering, while 5, 3, 8 drops it. Testing fits first
        // matters, as a row new to the list has no position to look up.
        for (auto id = listed.cbegin(); fits && id != listed.cend(); ++id) {
            const qsizetype at = order.indexOf(*id);
            QList<qint64> expected;
            if (at > 0)
                expected.append(order.at(at - 1));
            expected.append(*id);
            if (at + 1 < order.size())
                expected.append(order.at(at + 1));
            // The statement always has three placeholders, but a row at either end of the list has
            // fewer neighbours. The spare ones repeat the first id, which IN ignores: for 5 at the
            // head of 5, 8, 3 the values are 5, 8, 5 and the rows read are 5 and 8.
            neighbours->bindInt64s({expected.value(0), expected.value(1, expected.value(0)), expected.value(2, expected.value(0))});
            QList<qint64> read;
            while (neighbours->step())
                read.append(neighbours->columnInt64(0));
            // SQLite refuses new values on a statement that was stepped and not reset, and the
            // next changed row binds this one again.
            neighbours->reset();
            fits = read == expected;
        }
        // An ordering that lost no rows keeps the very list it had; only an amended one gets a new
        // list, since the old one may still be in use elsewhere.
        if (fits)
            kept.emplace_back(key, amended ? std::make_shared<const QList<qint64>>(std::move(order)) : ids);
    }
    return kept;
}

LibraryPage LibraryRepository::tracksPage(std::optional<qint64> libraryFolderId, qint64 offset, qint64 limit,
                                          SongsSortKey sort, bool ascending) const
{
    return m_db->dbWriter->read([&](Connection& db) {
        // Total and window come from one ordering read in this snapshot (or cached since the last commit).
        const SongsOrderCache::Ids ordered = songsOrderedIds(db, libraryFolderId, sort, ascending);
        LibraryPage page;
        page.offset = offset;
        page.limit = limit;
        page.totalCount = ordered->size();
        // With 10 rows, offset 8 and limit 5 give start 8 and count 2; offset 50 gives start 10
        // and an empty window. Clamping the start first keeps the upper bound of the count from
        // going below zero. The page still reports the offset and limit as they were asked for.
        const qint64 start = std::clamp<qint64>(offset, 0, ordered->size());
        const qint64 count = std::clamp<qint64>(limit, 0, ordered->size() - start);
        const QList<qint64> window = ordered->mid(start, count);
        QHash<qint64, Track> byId;
        for (const TrackRecord& record : fetchTrackRecords(db, QSet<qint64>(window.cbegin(), window.cend())))
            byId.insert(*record.id, trackFromRecord(record));
        // The records arrive in no promised order, so the window's ids put the tracks back into
        // the list's order.
        for (qint64 id : window) {
            if (const auto found = byId.constFind(id); found != byId.cend())
                page.tracks.append(*found);
        }
        // Lineage is added only to the list of the whole library; a single folder's page goes out
        // as read.
        if (!libraryFolderId)
            page.tracks = enrichTracksWithImportLineage(db, page.tracks);
        return page;
    });
}

// Reads the head of the list straight from the database, without the cached orderings that
// tracksPage uses. A negative limit means no limit to SQLite.
QList<Track> LibraryRepository::tracks(std::optional<qint64> libraryFolderId, qint64 limit, SongsSortKey sort,
                                       bool ascending) const
{
    const LibrarySourcePredicate source = librarySourcePredicate(libraryFolderId, kTracksTable);
    const QString sql = songsWindowSql(source.sql, songsOrderClause(sort, ascending), false);
    return m_db->dbWriter->read([&](Connection& db) {
        QList<DatabaseValue> arguments = source.arguments;
        arguments << DatabaseValue(limit);
        QList<Track> tracks = RepositoryRows::tracksOfQuery(db, sql, arguments);
        return libraryFolderId ? tracks : enrichTracksWithImportLineage(db, tracks);
    });
}

// Joins on the stored browse keys when they cover the visible tracks. Otherwise the join would
// miss the rows still without keys, so each row's grouping artist is worked out in the query
// instead.
QList<Track> LibraryRepository::tracksForArtist(const QString& headliner)
{
    return m_db->dbWriter->read([&](Connection& db) {
        // The artist the scan grouped this name under, whatever its case.
        if (browseForeignKeysCoverVisibleTracks(db)) {
            // Once the keys cover everything, a name without a browse artist has no tracks, so
            // there is no need to fall back on the slower comparison.
            const std::optional<qint64> id = existingBrowseArtistId(db, TrackRecord::storedName(headliner));
            if (!id)
                return QList<Track>();
            return RepositoryRows::tracksOfQuery(db, kBrowseArtistJoin + listedPredicate(QStringLiteral("t"))
                                                         + QStringLiteral(" AND ba.id = ?") + kArtistTrackOrder,
                                                 {DatabaseValue(*id)});
        }
        // kavro_artist_key must be registered on this connection and give the same key as
        // browseArtistCompareKey, as one side of the comparison comes from each.
        return RepositoryRows::tracksOfQuery(db,
                        QStringLiteral("SELECT * FROM tracks\nWHERE ") + listedPredicate() + QStringLiteral(" AND kavro_artist_key(")
                            + LibraryBrowseAlbumGrouping::sqliteBrowseGroupingArtistExpr(kTracksTable)
                            + QStringLiteral(") = ?\nORDER BY album, disc_number, track_number, title"),
                        {DatabaseValue(MetadataUnicodeNormalization::browseArtistCompareKey(headliner))});
    });
}

// Matches the track's own artist, not the headliner its album is grouped under, so it needs no
// browse keys. A name that is empty once in its stored form gives no tracks.
QList<Track> LibraryRepository::tracksForHotPerformer(const QString& artist) const
{
    const QString name = TrackRecord::storedName(artist);
    if (name.isEmpty())
        return {};
    // By the name's key, as the lists group names ("Nina\u00a0Simone" is "Nina Simone"): a plain
    // spelling whose key is the key is met by the NOCASE index, any other only among the oddly
    // spelled names the partial index holds (its condition repeated word for word).
    const QString sql = QStringLiteral("SELECT t.* FROM tracks AS t\nWHERE t.id IN (\n"
                                              "  SELECT id FROM tracks WHERE artist COLLATE NOCASE = ?1\n"
                                              "  UNION ALL\n"
                                              "  SELECT id FROM tracks\n"
                                              "  WHERE (artist GLOB '*[^ -~]*' OR artist GLOB '*  *' OR artist GLOB ' *' OR artist GLOB '* ')\n"
                                              "    AND kavro_artist_key(artist) = ?1\n)\n  AND ")
        + listedPredicate(QStringLiteral("t")) + QStringLiteral("\n  AND TRIM(t.artist) != ''\n  AND kavro_artist_key(t.artist) = ?1")
        + kArtistTrackOrder;
    // All three uses of ?1 take this one value. The last of them tests the key again on the rows
    // found, so a NOCASE match whose key differs is not listed. A row found by both halves of the
    // UNION ALL still comes out once, because the union only feeds an IN.
    const DatabaseValue key(MetadataUnicodeNormalization::browseArtistCompareKey(name));
    return m_db->dbWriter->read([&](Connection& db) { return RepositoryRows::tracksOfQuery(db, sql, {key}); });
}

// Does not check whether the browse keys cover the visible tracks: those not yet keyed are missing
// from the result.
QList<Track> LibraryRepository::tracksForBrowseArtistId(qint64 browseArtistId) const
{
    const QString sql = kBrowseArtistJoin + listedPredicate(QStringLiteral("t")) + QStringLiteral(" AND ba.id = ?") + kArtistTrackOrder;
    return m_db->dbWriter->read([&](Connection& db) { return RepositoryRows::tracksOfQuery(db, sql, {DatabaseValue(browseArtistId)}); });
}

// Both branches list the same kind of rows, by the stored keys or by grouping worked out in the
// query, in disc and track order. Without a folder the whole library is searched and the lineage
// is added.
QList<Track> LibraryRepository::tracksForAlbumArtist(const ArtworkKey& album, std::optional<qint64> libraryFolderId)
{
    return m_db->dbWriter->read([&](Connection& db) {
        QList<Track> tracks;
        if (browseForeignKeysCoverVisibleTracks(db)) {
            const LibrarySourcePredicate source = librarySourcePredicate(libraryFolderId, QStringLiteral("t"));
            const BrowseAlbumSql::Rows rows = BrowseAlbumSql::joinedRows(db, {album});
            // The arguments are joined in the order their predicates stand in the text, the
            // source's before the album's; swapping either one alone would bind values to the
            // wrong placeholders.
            tracks = RepositoryRows::tracksOfQuery(db,
                              QStringLiteral("SELECT t.*\nFROM tracks AS t\nINNER JOIN browse_artists AS ba ON t.browse_artist_id = ba.id\nWHERE ")
                                  + source.sql + QStringLiteral("\n  AND ") + rows.sql
                                  + QStringLiteral("\nORDER BY t.disc_number, t.track_number, t.title"),
                              source.arguments + rows.arguments);
        } else {
            const LibrarySourcePredicate source = librarySourcePredicate(libraryFolderId, kTracksTable);
            const BrowseAlbumSql::Rows rows = BrowseAlbumSql::groupedRows(kTracksTable, {album});
            tracks = RepositoryRows::tracksOfQuery(db,
                              QStringLiteral("SELECT * FROM tracks\nWHERE ") + source.sql + QStringLiteral("\n  AND ") + rows.sql
                                  + QStringLiteral("\nORDER BY disc_number, track_number, title"),
                              source.arguments + rows.arguments);
        }
        return libraryFolderId ? tracks : enrichTracksWithImportLineage(db, tracks);
    });
}

// Albums follow the first given track that belongs to each, and every album comes whole: if tracks
// 1 and 2 are of album A and 3 of album B, all of A is followed by all of B. Tracks without an
// album identity are passed over. Each album is a read of its own, so a write can fall between two
// of them.
QList<Track> LibraryRepository::tracksOfBrowseAlbumsOf(const QList<qint64>& trackIds)
{
    // A track names its album in its own spelling: two spellings of one album are read once.
    const QHash<qint64, ArtworkKey> identities = artworkBrowseAlbumIdentityByTrackId(trackIds);
    QList<Track> tracks;
    QSet<QString> read;
    for (const qint64 id : trackIds) {
        const auto identity = identities.constFind(id);
        if (identity == identities.cend() || read.contains(BrowseAlbumSql::keyedIdentity(*identity)))
            continue;
        read.insert(BrowseAlbumSql::keyedIdentity(*identity));
        tracks += tracksForAlbumArtist(*identity);
    }
    return tracks;
}

// The result follows the given ids, repeats included: 7, 3, 7 reads two rows and returns three
// tracks. Ids without a row are left out, so positions in the result need not match those in the
// input.
QList<Track> LibraryRepository::tracksMatchingOrderedIds(const QList<qint64>& ids) const
{
    if (ids.isEmpty())
        return {};
    const QSet<qint64> distinct(ids.cbegin(), ids.cend());
    QHash<qint64, Track> byId;
    for (const TrackRecord& record : fetchTrackRecords(distinct))
        byId.insert(*record.id, trackFromRecord(record));
    QList<Track> tracks;
    tracks.reserve(ids.size());
    for (qint64 id : ids) {
        if (const auto found = byId.constFind(id); found != byId.cend())
            tracks.append(*found);
    }
    return tracks;
}

// For callers outside a read; those already inside one use the overload that takes their
// connection and so stay in the same snapshot.
QList<TrackRecord> LibraryRepository::fetchTrackRecords(const QSet<qint64>& ids) const
{
    if (ids.isEmpty())
        return {};
    return m_db->dbWriter->read([&](Connection& db) { return fetchTrackRecords(db, ids); });
}

// The query has no ORDER BY, so callers must not count on the order of the records and should look
// them up by id. Chunking keeps the number of bound values per statement bounded, however many ids
// are asked for.
QList<TrackRecord> LibraryRepository::fetchTrackRecords(Connection& db, const QSet<qint64>& ids)
{
    QList<qint64> sorted(ids.cbegin(), ids.cend());
    std::sort(sorted.begin(), sorted.end());
    QList<TrackRecord> records;
    DatabaseChunking::forEachChunk(sorted, [&](const QList<qint64>& chunk) {
        CachedStatement statement = db.cached(QStringLiteral("SELECT * FROM tracks WHERE id IN (")
                                              + DatabaseChunking::placeholders(chunk.size()) + QStringLiteral(")"));
        statement->bindInt64s(chunk);
        // Column positions are the same for every row of a statement, so they are worked out once
        // per chunk instead of once per record.
        const TrackRecord::RowColumns columns = TrackRecord::columnsOf(*statement);
        while (statement->step())
            records.append(TrackRecord::fromRow(*statement, columns));
    });
    return records;
}

// The path settles the order of tracks that share a title. No lineage is added here.
QList<Track> LibraryRepository::allTracksSortedByTitle() const
{
    const QString sql = QStringLiteral("SELECT * FROM tracks\nWHERE ") + listedPredicate() + QStringLiteral("\nORDER BY title, path");
    return m_db->dbWriter->read([&](Connection& db) { return RepositoryRows::tracksOfQuery(db, sql, {}); });
}

// Unlike tracksForAlbumArtist, this adds no source predicate, so the paths of imported copies
// hidden from the lists are returned too.
QStringList LibraryRepository::allIndexedTrackPathsForBrowseAlbum(const ArtworkKey& album)
{
    return m_db->dbWriter->read([&](Connection& db) {
        QString sql;
        // Declared outside the branches because its arguments are bound only after the statement
        // is prepared.
        BrowseAlbumSql::Rows rows;
        if (browseForeignKeysCoverVisibleTracks(db)) {
            rows = BrowseAlbumSql::joinedRows(db, {album});
            sql = QStringLiteral("SELECT t.path AS path\nFROM tracks AS t\nINNER JOIN browse_artists AS ba ON t.browse_artist_id = ba.id\nWHERE ")
                  + rows.sql + QStringLiteral("\nORDER BY t.path COLLATE NOCASE");
        } else {
            rows = BrowseAlbumSql::groupedRows(kTracksTable, {album});
            sql = QStringLiteral("SELECT path FROM tracks\nWHERE ") + rows.sql + QStringLiteral("\nORDER BY path COLLATE NOCASE");
        }
        QStringList paths;
        CachedStatement statement = db.cached(sql);
        statement->bindValues(rows.arguments);
        while (statement->step())
            paths.append(statement->text(0));
        return paths;
    });
}

// Looks in the track's own folder first and then in the one above it, without going deeper into
// either. For /m/A/CD1/x.flac these are /m/A/CD1 and /m/A. Names are judged by their extension; no
// file is opened.
QStringList LibraryRepository::nearbyAudioPathsForCoverHarvest(const QString& trackPath, int maxPaths)
{
    static const QSet<QString> extensions{QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("flac"),
                                          QStringLiteral("wav"), QStringLiteral("aac"), QStringLiteral("ogg"),
                                          QStringLiteral("opus"), QStringLiteral("aiff"), QStringLiteral("aif"),
                                          QStringLiteral("mp4"), QStringLiteral("m4b")};
    QStringList paths;
    if (maxPaths <= 0)
        return paths;
    const QString own = QDir::cleanPath(trackPath);
    const QString first = QFileInfo(own).path();
    const QString second = QFileInfo(first).path();
    QStringList folders{first};
    // At the root the parent of a folder is the folder itself, and its files would be listed
    // twice.
    if (second != first)
        folders.append(second);
    QCollator collator = Collation::localizedCaseInsensitive(true);
    for (const QString& folder : folders) {
        if (paths.size() >= maxPaths)
            break;
        const QDir dir(folder);
        if (!dir.exists())
            continue;
        QStringList names = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::NoSort);
        // Sorting comes before the cut at maxPaths, so the paths kept are the first by name and
        // not whichever the file system listed first.
        std::stable_sort(names.begin(), names.end(), [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
        for (const QString& name : names) {
            if (paths.size() >= maxPaths)
                break;
            // The extension is compared in lower case, so Song.FLAC counts, while a name without a
            // dot is passed over.
            const qsizetype dot = name.lastIndexOf(u'.');
            if (dot < 0 || !extensions.contains(name.mid(dot + 1).toLower()))
                continue;
            const QString path = QDir::cleanPath(folder + u'/' + name);
            // Both sides went through cleanPath, so the track is recognised as itself even if it
            // was given with doubled slashes or dot segments.
            if (path != own)
                paths.append(path);
        }
    }
    return paths;
}

// Lists the visible tracks directly inside the folder, not those of its subfolders. A blank path
// or the root gives an empty list.
QList<Track> LibraryRepository::tracksInParentDirectory(const QString& folderPath) const
{
    QString folder = folderPath.trimmed();
    if (folder.isEmpty())
        return {};
    folder = QDir::cleanPath(folder);
    while (folder.size() >= 2 && folder.endsWith(u'/'))
        folder.chop(1);
    if (folder.isEmpty() || folder == u"/")
        return {};
    QList<Track> tracks = m_db->dbWriter->read([&](Connection& db) {
        return RepositoryRows::tracksOfQuery(db, QStringLiteral("SELECT * FROM tracks WHERE ") + browseVisibleTracksPredicate()
                                                     + QStringLiteral(" AND path LIKE ?"),
                                             {DatabaseValue(folder + QStringLiteral("/%"))});
    });
    // LIKE only narrows the search: it also matches subfolders, ignores ASCII case and takes _ and
    // % in the folder's name as wildcards. For /m/A_1 it finds /m/AB1/x.mp3 and /m/A_1/Live/y.mp3
    // as well, and this exact comparison of the parent folder removes both.
    tracks.removeIf([&](const Track& track) { return QDir::cleanPath(QFileInfo(track.path).path()) != folder; });
    QCollator collator = Collation::localizedCaseInsensitive(true);
    // Sorted here rather than in the query because the order comes from the localized collator.
    std::stable_sort(tracks.begin(), tracks.end(), [&](const Track& a, const Track& b) { return collator.compare(a.path, b.path) < 0; });
    return tracks;
}

} // namespace kavro
