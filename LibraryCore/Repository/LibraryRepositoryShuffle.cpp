// Random draws for the shuffle commands: the whole library or one folder, a genre tile, a set of
// browse albums or browse artists. SQLite draws the sample (ORDER BY RANDOM() with a bound limit);
// only the merge of several album or artist chunks shuffles here.
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Repository/TagSpellings.h"
#include "LibraryCore/Repository/RepositoryRows.h"
#include "LibraryCore/Repository/BrowseAlbumSql.h"
#include "LibraryCore/Repository/LibraryRepositoryTypes.h"

#include <algorithm>
#include <QRandomGenerator>

#include "LibraryCore/Browse/BrowseGenrePolicy.h"
#include "LibraryCore/Browse/LibraryBrowseAlbumGrouping.h"
#include "LibraryCore/Database/DatabaseChunking.h"
#include "LibraryCore/Model/TrackRecord.h"
#include "LibraryCore/Support/MetadataUnicodeNormalization.h"

namespace kavro {

namespace {

// Starts with a newline, so it can be glued straight onto a finished WHERE clause. Its placeholder
// comes last in the statement, so the limit must be the last argument bound.
const QString kRandomOrder = QStringLiteral("\nORDER BY RANDOM()\nLIMIT ?");

// The ids a draw must not return, ascending, each bound on its own.
struct ShuffleExclusion {
    // Sorted because a QSet iterates in no defined order; the same set therefore yields the same
    // argument order each time.
    QList<qint64> ids;

    explicit ShuffleExclusion(const QSet<qint64>& excluding) : ids(excluding.cbegin(), excluding.cend())
    {
        std::sort(ids.begin(), ids.end());
    }
    // Gives a fragment to append to an existing condition, or nothing for an empty set. With ids 3
    // and 7 and column "t.id" it reads " AND t.id NOT IN (...)" with two placeholders, which
    // appendTo must fill at the matching position in the argument list.
    QString sql(const QString& idColumn) const
    {
        return ids.isEmpty() ? QString()
                             : QStringLiteral(" AND ") + idColumn + QStringLiteral(" NOT IN (")
                + DatabaseChunking::placeholders(ids.size()) + QStringLiteral(")");
    }
    void appendTo(QList<DatabaseValue>& arguments) const
    {
        for (qint64 id : ids)
            arguments.append(DatabaseValue(id));
    }
};

// Runs chunk over consecutive slices of at most 120 entries, each in its own read and excluding what
// the earlier ones returned, until the limit is reached; then shuffles and cuts to the limit.
template <typename Entry, typename Chunk>
QList<Track> drawInScopeChunks(DatabasePool& pool, const QList<Entry>& entries, qint64 limit, const QSet<qint64>& excludingIds,
                               Chunk&& chunk)
{
    // SQLite reads a negative LIMIT as no limit at all, so such a value must stop here instead of
    // reaching a query.
    if (entries.isEmpty() || limit <= 0)
        return {};
    constexpr int size = LibraryRepository::kShuffleScopeChunkSize;
    // One slice needs no merging: the query has already put its rows in random order and applied
    // the limit.
    if (entries.size() <= size)
        return pool.read([&](Connection& db) { return chunk(db, entries, excludingIds); });
    QList<Track> gathered;
    QSet<qint64> excluded = excludingIds;
    // Each slice may return up to the full limit, so the total can overshoot. With 200 entries and
    // a limit of 50, entries 0-119 might give 30 tracks; entries 120-199 are then drawn too and
    // may add 50, making 80, which are shuffled and cut to 50. Had the first slice given 50, the
    // second would not be read.
    for (qsizetype start = 0; start < entries.size() && gathered.size() < limit; start += size) {
        const QList<Track> drawn = pool.read([&](Connection& db) { return chunk(db, entries.mid(start, size), excluded); });
        // Entries in different slices can match the same track, for instance when one is listed
        // twice. Growing the exclusion before the next read keeps that track from being gathered
        // again.
        for (const Track& track : drawn)
            excluded.insert(track.id);
        gathered.append(drawn);
    }
    // The gathered tracks still lie slice after slice. Cutting before this shuffle would drop
    // tracks from the last slice only.
    std::shuffle(gathered.begin(), gathered.end(), *QRandomGenerator::system());
    // The check matters because resize would pad a shorter list with default-constructed tracks.
    if (gathered.size() > limit)
        gathered.resize(limit);
    return gathered;
}

} // namespace

QList<Track> LibraryRepository::randomTracksForGenre(const QString& browseName, qint64 limit, const QSet<qint64>& excludingIds) const
{
    return m_db->dbWriter->read([&](Connection& db) {
        QString filter;
        QList<DatabaseValue> arguments;
        // The bucket for tracks without a genre is matched by a condition that binds nothing, so
        // the arguments stay empty on this path.
        if (BrowseGenrePolicy::isUnknownGenreBucket(browseName)) {
            filter = BrowseGenrePolicy::missingGenreSQL(u"genre");
        } else {
            // Looking up the tag spellings needs the connection, which is why the statement is put
            // together inside the read.
            const GenreSQLFilter genre = TagSpellings::genreFilter(db, browseName);
            filter = genre.clause;
            for (const QString& tag : genre.arguments)
                arguments.append(DatabaseValue(tag));
        }
        const ShuffleExclusion exclusion(excludingIds);
        exclusion.appendTo(arguments);
        arguments.append(DatabaseValue(limit));
        // Placeholders appear in the order genre tags, excluded ids, limit, the order in which the
        // arguments were appended. The filter stands between ANDs, so a clause containing OR has
        // to bring its own parentheses.
        const QString sql = QStringLiteral("SELECT * FROM tracks WHERE ") + browseVisibleTracksPredicate() + QStringLiteral(" AND ")
            + filter + exclusion.sql(QStringLiteral("id")) + QStringLiteral(" ORDER BY RANDOM() LIMIT ?");
        return RepositoryRows::tracksOfQuery(db, sql, arguments);
    });
}

QList<Track> LibraryRepository::randomBrowseTracks(qint64 limit, const QSet<qint64>& excludingIds,
                                                   std::optional<qint64> libraryFolderId) const
{
    const LibrarySourcePredicate source = librarySourcePredicate(libraryFolderId);
    const ShuffleExclusion exclusion(excludingIds);
    // The source condition comes first in the WHERE clause, so its arguments lead; excluded ids
    // and the limit follow.
    QList<DatabaseValue> arguments = source.arguments;
    exclusion.appendTo(arguments);
    arguments.append(DatabaseValue(limit));
    const QString sql = QStringLiteral("SELECT * FROM tracks WHERE ") + source.sql + exclusion.sql(QStringLiteral("id"))
        + QStringLiteral(" ORDER BY RANDOM() LIMIT ?");
    return m_db->dbWriter->read([&](Connection& db) { return RepositoryRows::tracksOfQuery(db, sql, arguments); });
}

QList<Track> LibraryRepository::randomTracksForAlbumScopeChunk(Connection& db, const QList<AlbumSummary>& albums,
                                                               std::optional<qint64> libraryFolderId, qint64 limit,
                                                               const QSet<qint64>& excludingIds)
{
    if (albums.isEmpty() || limit <= 0)
        return {};
    QList<ArtworkKey> keys;
    keys.reserve(albums.size());
    for (const AlbumSummary& album : albums)
        keys.append(ArtworkKey::from(album));
    const ShuffleExclusion exclusion(excludingIds);
    // Decides the form of the whole statement: a join through browse_artists when the foreign keys
    // cover the visible tracks, otherwise grouping on tracks itself. Every fragment below must
    // follow the same choice, since SQLite no longer accepts the name tracks for a table aliased
    // as t.
    const bool joined = browseForeignKeysCoverVisibleTracks(db);
    const QString table = joined ? QStringLiteral("t") : QStringLiteral("tracks");
    const LibrarySourcePredicate source = librarySourcePredicate(libraryFolderId, table);
    const BrowseAlbumSql::Rows rows = joined ? BrowseAlbumSql::joinedRows(db, keys) : BrowseAlbumSql::groupedRows(table, keys);
    QList<DatabaseValue> arguments = source.arguments + rows.arguments;
    // Selecting t.* keeps the columns of browse_artists out of the rows handed to the track
    // reader, and the id in the exclusion is qualified because both joined tables have one.
    const QString sql = (joined ? QStringLiteral("SELECT t.*\nFROM tracks AS t\nINNER JOIN browse_artists AS ba ON t.browse_artist_id = ba.id")
                                : QStringLiteral("SELECT tracks.*\nFROM tracks"))
        + QStringLiteral("\nWHERE ") + source.sql + QStringLiteral("\n  AND ") + rows.sql + exclusion.sql(table + QStringLiteral(".id"))
        + kRandomOrder;
    exclusion.appendTo(arguments);
    arguments.append(DatabaseValue(limit));
    return RepositoryRows::tracksOfQuery(db, sql, arguments);
}

QList<Track> LibraryRepository::randomTracksForArtistScopeChunk(Connection& db, const QList<ArtistSummary>& artists, qint64 limit,
                                                                const QSet<qint64>& excludingIds)
{
    if (artists.isEmpty() || limit <= 0)
        return {};
    const ShuffleExclusion exclusion(excludingIds);
    QList<DatabaseValue> arguments;
    QString sql;
    // Each artist as the lists group names, by its key: "BJÖRK"'s songs are the "Björk" tile's.
    if (browseForeignKeysCoverVisibleTracks(db)) {
        // An id carried by the summary is used directly; otherwise the stored form of the name is
        // looked up. Artists without an id are skipped, and two spellings that resolve to the same
        // id are bound once.
        QList<qint64> ids;
        for (const ArtistSummary& artist : artists) {
            const std::optional<qint64> id = artist.browseArtistId ? artist.browseArtistId
                                                                   : existingBrowseArtistId(db, TrackRecord::storedName(artist.artist));
            if (id && !ids.contains(*id))
                ids.append(*id);
        }
        // No artist resolved, so no track can match.
        if (ids.isEmpty())
            return {};
        for (const qint64 id : std::as_const(ids))
            arguments.append(DatabaseValue(id));
        // Only the text of the source predicate is used here, so without a folder it must contain
        // no placeholders, or the ids would bind to the wrong ones.
        sql = QStringLiteral("SELECT t.* FROM tracks AS t\nWHERE ") + librarySourcePredicate(std::nullopt, QStringLiteral("t")).sql
            + QStringLiteral("\n  AND t.browse_artist_id IN (") + DatabaseChunking::placeholders(ids.size()) + QStringLiteral(")")
            + exclusion.sql(QStringLiteral("t.id")) + kRandomOrder;
    } else {
        // Without usable foreign keys, artists are matched by comparison key. The guard above
        // ensures at least one artist, so this list is never empty.
        QStringList keys;
        for (const ArtistSummary& artist : artists)
            if (const QString key = MetadataUnicodeNormalization::browseArtistCompareKey(artist.artist); !keys.contains(key))
                keys.append(key);
        for (const QString& key : std::as_const(keys))
            arguments.append(DatabaseValue(key));
        // kavro_artist_key is not built into SQLite and must be registered on this connection. Its
        // result has to equal browseArtistCompareKey for the same name, or tracks would silently
        // fail to match.
        sql = QStringLiteral("SELECT tracks.* FROM tracks\nWHERE ") + librarySourcePredicate(std::nullopt, QStringLiteral("tracks")).sql
            + QStringLiteral("\n  AND kavro_artist_key(") + LibraryBrowseAlbumGrouping::sqliteBrowseGroupingArtistExpr(QStringLiteral("tracks"))
            + QStringLiteral(") IN (") + DatabaseChunking::placeholders(keys.size()) + QStringLiteral(")")
            + exclusion.sql(QStringLiteral("tracks.id")) + kRandomOrder;
    }
    // Shared by both branches: each has bound only its ids or keys so far, and both statements end
    // with the exclusion and then the limit.
    exclusion.appendTo(arguments);
    arguments.append(DatabaseValue(limit));
    return RepositoryRows::tracksOfQuery(db, sql, arguments);
}

QList<Track> LibraryRepository::randomTracksForAlbums(const QList<AlbumSummary>& albums, std::optional<qint64> libraryFolderId,
                                                      qint64 limit, const QSet<qint64>& excludingIds)
{
    // The folder restriction and the full limit go to each slice unchanged; only the exclusion
    // grows between them.
    return drawInScopeChunks(*m_db->dbWriter, albums, limit, excludingIds,
                             [&](Connection& db, const QList<AlbumSummary>& chunk, const QSet<qint64>& excluded) {
                                 return randomTracksForAlbumScopeChunk(db, chunk, libraryFolderId, limit, excluded);
                             });
}

QList<Track> LibraryRepository::randomTracksForArtists(const QList<ArtistSummary>& artists, qint64 limit,
                                                       const QSet<qint64>& excludingIds)
{
    return drawInScopeChunks(*m_db->dbWriter, artists, limit, excludingIds,
                             [&](Connection& db, const QList<ArtistSummary>& chunk, const QSet<qint64>& excluded) {
                                 return randomTracksForArtistScopeChunk(db, chunk, limit, excluded);
                             });
}

} // namespace kavro
