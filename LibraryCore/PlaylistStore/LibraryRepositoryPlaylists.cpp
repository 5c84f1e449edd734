// Playlist storage: the playlists and playlist_tracks rows of ordinary and smart playlists, their
// order, entries, counts and cover albums. Smart-playlist rules and evaluation are in
// LibraryRepositorySmartPlaylists.cpp.
#include "LibraryCore/Repository/LibraryRepository.h"

#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Database/DatabaseError.h"
#include "LibraryCore/Browse/AlbumSummary.h"
#include "LibraryCore/Model/PlaylistEntry.h"
#include "LibraryCore/Model/PlaylistRecord.h"
#include "LibraryCore/Model/RecordRow.h"
#include "LibraryCore/Model/Track.h"
#include "LibraryCore/Support/DateText.h"
#include "LibraryCore/Playlists/Playlist.h"
#include "LibraryCore/PlaylistStore/SmartPlaylistSQLCompiler.h"
#include "LibraryCore/Repository/LibraryRepositoryError.h"
#include "LibraryCore/Repository/RepositoryRows.h"

#include <QLoggingCategory>

#include <algorithm>
#include <sqlite3.h>

namespace kavro {

Q_LOGGING_CATEGORY(lcPlaylistStore, "kavro.playlists")

// Named: the library's sources share unity translation units.
namespace PlaylistStoreSql {
namespace {

const QString kNextSortOrder = QStringLiteral("SELECT COALESCE(MAX(sort_order), 0) FROM playlists");
const QString kStoredCount = QStringLiteral("SELECT COUNT(*) FROM playlist_tracks WHERE playlist_id = ?");

PlaylistRecord readRecord(Connection& db, qint64 id)
{
    std::optional<PlaylistRecord> record = PlaylistRecord::fetchOne(db, id);
    if (!record)
        throw LibraryRepositoryError(LibraryRepositoryError::Kind::playlistNotFound);
    return *record;
}

// Moves the entries after a removed one's place up by one; those before it are not read.
// UNIQUE(playlist_id, position) is checked row by row and SQLite updates in row id order, which is
// the entries' order in a list built by appends: there the one statement does it. Rows in another
// order (a list from an older library) meet a place still taken; that statement is undone whole and
// the entries pass through negative places, which no entry holds.
void closePositionGap(Connection& db, qint64 playlistId, qint64 from)
{
    try {
        db.run(QStringLiteral("UPDATE playlist_tracks SET position = position - 1 WHERE playlist_id = ? AND position > ?"), playlistId,
               from);
    } catch (const DatabaseError& error) {
        if (error.resultCode() != SQLITE_CONSTRAINT)
            throw;
        db.run(QStringLiteral("UPDATE playlist_tracks SET position = -position WHERE playlist_id = ? AND position > ?"), playlistId,
               from);
        db.run(QStringLiteral("UPDATE playlist_tracks SET position = -position - 1 WHERE playlist_id = ? AND position < 0"),
               playlistId);
    }
}

// Rows per INSERT: one statement per row cost most of a long add.
constexpr qsizetype kEntriesPerInsert = 500;

QString entryInsert(qsizetype rows)
{
    QString sql = QStringLiteral("INSERT INTO playlist_tracks (playlist_id, track_id, position) VALUES ");
    for (qsizetype row = 0; row < rows; ++row)
        sql += row == 0 ? QStringLiteral("(?, ?, ?)") : QStringLiteral(", (?, ?, ?)");
    return sql;
}

void appendEntries(Connection& db, qint64 playlistId, const QList<qint64>& trackIds)
{
    qint64 next = db.fetchOneInt64(QStringLiteral("SELECT COALESCE(MAX(position), -1) FROM playlist_tracks WHERE playlist_id = ?"),
                                   playlistId)
                      .value_or(-1)
        + 1;
    for (qsizetype first = 0; first < trackIds.size(); first += kEntriesPerInsert) {
        const qsizetype rows = std::min(kEntriesPerInsert, trackIds.size() - first);
        CachedStatement insert = db.cached(entryInsert(rows));
        int column = 1;
        for (qsizetype row = first; row < first + rows; ++row) {
            insert->bind(column++, playlistId);
            insert->bind(column++, trackIds[row]);
            insert->bind(column++, next++);
        }
        insert->run();
    }
}

// The first `limit` rows in position order (all for -1) with their own tracks; rows whose track is
// gone drop out of the join.
QList<PlaylistEntry> entryRows(Connection& db, qint64 playlistId, qint64 limit)
{
    QList<PlaylistEntry> entries;
    CachedStatement statement = db.cached(
        QStringLiteral("SELECT pt.id AS kavro_entry_id, pt.position AS kavro_entry_position, t.*\n"
                       "FROM playlist_tracks AS pt\nINNER JOIN tracks AS t ON t.id = pt.track_id\n"
                       "WHERE pt.playlist_id = ?\nORDER BY pt.position\nLIMIT ?"));
    statement->bindAll(playlistId, limit);
    // Columns found once: a playlist of thousands reads them per row otherwise.
    const TrackRecord::RowColumns columns = TrackRecord::columnsOf(*statement);
    const int entryId = statement->columnIndex("kavro_entry_id");
    const int position = statement->columnIndex("kavro_entry_position");
    while (statement->step())
        entries.append(PlaylistEntry{statement->columnInt64(entryId), playlistId, int(statement->columnInt64(position)),
                                     RepositoryRows::trackFromRecord(TrackRecord::fromRow(*statement, columns))});
    return entries;
}

bool isLiveSmart(const PlaylistRecord& record)
{
    return record.kind == u"smart" && record.isLive && record.rulesJson;
}

} // namespace
} // namespace PlaylistStoreSql

using namespace PlaylistStoreSql;

std::optional<Playlist> LibraryRepository::playlist(const PlaylistRecord& record)
{
    if (!record.id)
        return std::nullopt;
    Playlist playlist;
    playlist.id = *record.id;
    playlist.name = record.name;
    playlist.createdAt = record.createdAt;
    playlist.sortOrder = record.sortOrder;
    playlist.kind = record.kind == u"smart" ? PlaylistKind::smart : PlaylistKind::manual;
    playlist.isLive = record.isLive;
    if (record.rulesJson) {
        try {
            playlist.rules = SmartPlaylistRules::decode(*record.rulesJson);
        } catch (const std::exception& error) {
            qCWarning(lcPlaylistStore) << "playlist" << *record.id << "has unreadable rules:" << error.what();
        }
    }
    return playlist;
}

QList<Playlist> LibraryRepository::playlists(QStringList* unreadable) const
{
    // Row by row: one row whose values do not decode hides itself, not every playlist.
    const QList<PlaylistRecord> records = m_db->dbWriter->read([unreadable](Connection& db) {
        QList<PlaylistRecord> rows;
        db.fetchAll(QStringLiteral("SELECT * FROM playlists ORDER BY sort_order ASC, name ASC"), [&](const Statement& row) {
            try {
                rows.append(PlaylistRecord::fromRow(row));
            } catch (const std::exception& error) {
                qCWarning(lcPlaylistStore) << "a playlist row cannot be read:" << error.what();
                if (unreadable)
                    unreadable->append(row.isNull("name") ? QString() : row.text("name"));
            }
        });
        return rows;
    });
    QList<Playlist> list;
    list.reserve(records.size());
    for (const PlaylistRecord& record : records)
        if (std::optional<Playlist> converted = playlist(record))
            list.append(std::move(*converted));
    return list;
}

Playlist LibraryRepository::playlist(qint64 id) const
{
    const PlaylistRecord record = m_db->dbWriter->read([id](Connection& db) { return readRecord(db, id); });
    std::optional<Playlist> converted = playlist(record);
    if (!converted)
        throw LibraryRepositoryError(LibraryRepositoryError::Kind::playlistNotFound);
    return *converted;
}

qint64 LibraryRepository::createPlaylist(const QString& name)
{
    return createPlaylistRecord(name).id;
}

Playlist LibraryRepository::createPlaylistRecord(const QString& name)
{
    // At the precision stored, so the playlist returned equals the one read back later.
    const QDateTime current = QDateTime::currentDateTimeUtc();
    const QDateTime now = DateText::fromDatabaseText(DateText::databaseText(current)).value_or(current);
    const PlaylistRecord stored = m_db->dbWriter->write([&](Connection& db) {
        PlaylistRecord record;
        record.name = name;
        record.createdAt = now;
        record.sortOrder = int(db.fetchOneInt64(kNextSortOrder).value_or(0) + 1);
        record.kind = QStringLiteral("manual");
        record.isLive = true;
        record.insert(db);
        return record;
    });
    return *playlist(stored);
}

void LibraryRepository::renamePlaylist(qint64 id, const QString& name)
{
    m_db->dbWriter->write([&](Connection& db) { db.run(QStringLiteral("UPDATE playlists SET name = ? WHERE id = ?"), name, id); });
}

void LibraryRepository::deletePlaylist(qint64 id)
{
    m_db->dbWriter->write([&](Connection& db) { db.run(QStringLiteral("DELETE FROM playlists WHERE id = ?"), id); });
}

void LibraryRepository::reorderPlaylists(const QList<qint64>& orderedIds)
{
    if (orderedIds.isEmpty())
        return;
    m_db->dbWriter->write([&](Connection& db) {
        for (qsizetype index = 0; index < orderedIds.size(); ++index)
            db.run(QStringLiteral("UPDATE playlists SET sort_order = ? WHERE id = ?"), qint64(index), orderedIds[index]);
    });
}

void LibraryRepository::addTrackToPlaylist(qint64 playlistId, qint64 trackId)
{
    addTracksToPlaylist(playlistId, {trackId});
}

void LibraryRepository::addTracksToPlaylist(qint64 playlistId, const QList<qint64>& trackIds)
{
    if (trackIds.isEmpty())
        return;
    m_db->dbWriter->write([&](Connection& db) {
        // A live smart playlist's entries are its rules' answer; rows of its own would only be read
        // by its cover and count once it stops being live.
        if (db.fetchOneInt64(QStringLiteral("SELECT 1 FROM playlists WHERE id = ? AND kind = 'smart' AND is_live"), playlistId))
            throw LibraryRepositoryError(LibraryRepositoryError::Kind::playlistTakesNoTracks);
        appendEntries(db, playlistId, trackIds);
    });
}

void LibraryRepository::removePlaylistEntry(qint64 entryId)
{
    m_db->dbWriter->write([&](Connection& db) {
        std::optional<std::pair<qint64, qint64>> entry; // playlist, position
        db.fetchAll(QStringLiteral("SELECT playlist_id, position FROM playlist_tracks WHERE id = ?"), entryId,
                    [&](const Statement& row) { entry = {row.columnInt64(0), row.columnInt64(1)}; });
        if (!entry)
            return;
        db.run(QStringLiteral("DELETE FROM playlist_tracks WHERE id = ?"), entryId);
        closePositionGap(db, entry->first, entry->second);
    });
}

std::optional<qint64> LibraryRepository::playlistIdForEntry(qint64 entryId) const
{
    return m_db->dbWriter->read([&](Connection& db) {
        return db.fetchOneInt64(QStringLiteral("SELECT playlist_id FROM playlist_tracks WHERE id = ?"), entryId);
    });
}

QList<PlaylistEntry> LibraryRepository::entriesInPlaylist(qint64 playlistId, const QSet<qint64>& favouriteTrackIds)
{
    return entriesInPlaylist(playlistId, favouriteTrackIds, 0, {});
}

QList<PlaylistEntry> LibraryRepository::entriesInPlaylist(qint64 playlistId, const QSet<qint64>& favouriteTrackIds,
                                                          int headSize, const PlaylistEntriesHead& onHead)
{
    const Playlist list = playlist(playlistId);
    if (list.isSmart() && list.isLive) {
        QList<PlaylistEntry> entries;
        const QList<Track> tracks = tracksMatchingSmartPlaylist(playlistId, favouriteTrackIds);
        entries.reserve(tracks.size());
        for (const Track& track : tracks)
            entries.append(PlaylistEntry{track.id, playlistId, int(entries.size()), track});
        return entries;
    }
    if (onHead && headSize > 0) {
        // The first screen in a read of its own, so the caller may read more for it before handing
        // it on; the whole list's read follows and stands on its own.
        qint64 total = 0;
        const QList<PlaylistEntry> head = m_db->dbWriter->read([&](Connection& db) {
            // The rows alone (a track's removal takes its rows): joining each to its track cost
            // as much as reading the whole list.
            total = db.fetchOneInt64(kStoredCount, playlistId).value_or(0);
            return total > headSize ? entryRows(db, playlistId, headSize) : QList<PlaylistEntry>();
        });
        if (!head.isEmpty())
            onHead(head, total);
    }
    return m_db->dbWriter->read([&](Connection& db) { return entryRows(db, playlistId, -1); });
}

QList<Track> LibraryRepository::tracksInPlaylist(qint64 playlistId)
{
    QList<Track> tracks;
    for (PlaylistEntry& entry : entriesInPlaylist(playlistId, {}))
        tracks.append(std::move(entry.track));
    return tracks;
}

namespace PlaylistStoreSql {
namespace {

// A live playlist's count: its matches, at most what reading it yields. Compiled whole first, so a
// rule set that could not be read as a playlist is not counted either.
qint64 liveCount(Connection& db, const SmartPlaylistRules& rules, const SmartPlaylistCompileContext& context)
{
    SmartPlaylistSQLCompiler::compile(rules, context, QStringLiteral("tracks"));
    const SmartPlaylistCompiledQuery count = SmartPlaylistSQLCompiler::compileCount(rules, context, QStringLiteral("tracks"));
    CachedStatement statement = db.cached(count.sql);
    statement->bindValues(count.arguments);
    const qint64 matches = statement->step() ? statement->optionalInt64(0).value_or(0) : 0;
    return std::min(matches, SmartPlaylistSQLCompiler::effectiveLimit(rules));
}

struct LivePlaylist {
    qint64 id = 0;
    SmartPlaylistRules rules;
    QString rulesJson; // as stored: the counts cache's key
};

// Splits the records: live ones whose rules read are counted by their rules; every other one
// (rules that do not read included) takes its stored count.
QList<LivePlaylist> splitCounts(const QList<PlaylistRecord>& records, const QHash<qint64, qint64>& storedCounts,
                                LibraryRepository::PlaylistCountsById& counts)
{
    QList<LivePlaylist> live;
    for (const PlaylistRecord& record : records) {
        if (!record.id)
            continue;
        if (isLiveSmart(record)) {
            try {
                live.append({*record.id, SmartPlaylistRules::decode(*record.rulesJson), *record.rulesJson});
                continue;
            } catch (const std::exception&) {
                // Unreadable rules: the stored rows (none for a live playlist).
            }
        }
        counts.insert(*record.id, storedCounts.value(*record.id, 0));
    }
    return live;
}

// One count on its own, for a playlist the combined scan could not count.
std::optional<qint64> countAlone(DatabasePool& pool, const LivePlaylist& playlist, const SmartPlaylistCompileContext& context)
{
    try {
        return pool.read([&](Connection& db) { return liveCount(db, playlist.rules, context); });
    } catch (const std::exception& error) {
        qCWarning(lcPlaylistStore) << "playlist" << playlist.id << "not counted:" << error.what();
        return std::nullopt;
    }
}

// Up to this many playlists share one scan, so the bound values stay far below SQLite's limit.
constexpr qsizetype kPlaylistsPerScan = 32;

// Each count would scan the whole library: the live playlists are counted together in one scan,
// one SUM per playlist. A playlist whose rules fail to compile is left out alone (one broken
// playlist must not blank the counts of every other); should a combined scan fail, its playlists
// are counted one by one, so the failure stays with the playlist that has it.
// Counts kept from an earlier scan are taken as they are: nothing but playlist rows changed since.
void countLivePlaylists(DatabasePool& pool, SmartPlaylistCountCache& cache, const QList<LivePlaylist>& live,
                        const QSet<qint64>& favouriteTrackIds, LibraryRepository::PlaylistCountsById& counts)
{
    const QString alias = QStringLiteral("tracks");
    const SmartPlaylistCompileContext context{favouriteTrackIds};
    struct Counted {
        const LivePlaylist* playlist;
        SmartPlaylistCondition condition;
    };
    QList<Counted> compiled;
    std::optional<std::uint64_t> generation; // the first lookup's, before any scan below
    const auto counted = [&](const LivePlaylist& playlist, qint64 count) {
        counts.insert(playlist.id, count);
        cache.store(playlist.rulesJson, favouriteTrackIds, *generation, count);
    };
    for (const LivePlaylist& playlist : live) {
        const auto [kept, current] = cache.lookup(playlist.rulesJson, favouriteTrackIds);
        generation = generation.value_or(current);
        if (kept) {
            counts.insert(playlist.id, *kept);
            continue;
        }
        try {
            SmartPlaylistSQLCompiler::compile(playlist.rules, context, alias);
            compiled.append({&playlist, SmartPlaylistSQLCompiler::compileCondition(playlist.rules, context, alias)});
        } catch (const std::exception& error) {
            qCWarning(lcPlaylistStore) << "playlist" << playlist.id << "not counted:" << error.what();
        }
    }
    for (qsizetype first = 0; first < compiled.size(); first += kPlaylistsPerScan) {
        const QList<Counted> group = compiled.mid(first, kPlaylistsPerScan);
        QStringList sums;
        QList<DatabaseValue> arguments;
        bool join = false;
        for (const Counted& counted : group) {
            // The left join keeps one row per track; the analysed facets need a completed analysis.
            const QString condition = counted.condition.joinTrackAnalysis
                ? QStringLiteral("(ta.track_id IS NOT NULL AND ") + counted.condition.sql + u')'
                : counted.condition.sql;
            sums.append(QStringLiteral("SUM(CASE WHEN ") + condition + QStringLiteral(" THEN 1 ELSE 0 END)"));
            arguments.append(counted.condition.arguments);
            join = join || counted.condition.joinTrackAnalysis;
        }
        const QString sql = QStringLiteral("SELECT ") + sums.join(QStringLiteral(",\n       "))
            + QStringLiteral("\nFROM tracks AS tracks")
            + (join ? QStringLiteral("\nLEFT JOIN track_analysis AS ta ON ta.track_id = tracks.id AND ta.status = 'complete'")
                    : QString())
            + QStringLiteral("\nWHERE ") + LibraryRepository::browseVisibleTracksPredicate(alias);
        try {
            const QList<qint64> matches = pool.read([&](Connection& db) {
                QList<qint64> values;
                CachedStatement statement = db.cached(sql);
                statement->bindValues(arguments);
                const bool row = statement->step();
                for (qsizetype index = 0; index < group.size(); ++index)
                    values.append(row ? statement->optionalInt64(int(index)).value_or(0) : 0);
                return values;
            });
            for (qsizetype index = 0; index < group.size(); ++index)
                counted(*group[index].playlist,
                        std::min(matches[index], SmartPlaylistSQLCompiler::effectiveLimit(group[index].playlist->rules)));
        } catch (const std::exception& error) {
            qCWarning(lcPlaylistStore) << "playlists counted one by one:" << error.what();
            for (const Counted& alone : group)
                if (const std::optional<qint64> count = countAlone(pool, *alone.playlist, context))
                    counted(*alone.playlist, *count);
        }
    }
}

} // namespace
} // namespace PlaylistStoreSql

LibraryRepository::PlaylistCountsById LibraryRepository::playlistTrackCounts(const QSet<qint64>& favouriteTrackIds)
{
    rebuildSearchIndexIfEmpty();
    PlaylistCountsById counts;
    const QList<LivePlaylist> live = m_db->dbWriter->read([&](Connection& db) {
        const QList<PlaylistRecord> records = PlaylistRecord::fetchAll(db);
        QHash<qint64, qint64> stored;
        db.fetchAll(QStringLiteral("SELECT playlist_id, COUNT(*) AS c\nFROM playlist_tracks\nGROUP BY playlist_id"),
                    [&](const Statement& row) { stored.insert(row.columnInt64("playlist_id"), row.columnInt64("c")); });
        return splitCounts(records, stored, counts);
    });
    countLivePlaylists(*m_db->dbWriter, *m_smartPlaylistCountCache, live, favouriteTrackIds, counts);
    return counts;
}

LibraryRepository::PlaylistCountsById LibraryRepository::playlistTrackCounts(const QSet<qint64>& forPlaylistIds,
                                                                             const QSet<qint64>& favouriteTrackIds)
{
    if (forPlaylistIds.isEmpty())
        return {};
    rebuildSearchIndexIfEmpty();
    PlaylistCountsById counts;
    const QList<LivePlaylist> live = m_db->dbWriter->read([&](Connection& db) {
        QList<PlaylistRecord> records;
        QHash<qint64, qint64> stored;
        for (const qint64 id : forPlaylistIds) {
            std::optional<PlaylistRecord> record = PlaylistRecord::fetchOne(db, id);
            if (!record)
                continue;
            records.append(*record);
            stored.insert(id, db.fetchOneInt64(kStoredCount, id).value_or(0));
        }
        return splitCounts(records, stored, counts);
    });
    countLivePlaylists(*m_db->dbWriter, *m_smartPlaylistCountCache, live, favouriteTrackIds, counts);
    return counts;
}

namespace PlaylistStoreSql {
namespace {

// The columns' NOCASE equality: ASCII letters folded, nothing else.
QString asciiFolded(const QString& text)
{
    QString folded = text;
    for (QChar& c : folded)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    return folded;
}

} // namespace
} // namespace PlaylistStoreSql

LibraryRepository::PlaylistCoverAlbumsById LibraryRepository::playlistCoverAlbums(int maxAlbumsPerPlaylist) const
{
    if (maxAlbumsPerPlaylist <= 0)
        return {};
    // One read. Each playlist's entries are walked in position order only until its albums are
    // found: a mosaic needs a handful, and reading every entry of every playlist cost more than
    // everything else a reload reads.
    return m_db->dbWriter->read([&](Connection& db) {
        QList<qint64> playlistIds;
        db.fetchAll(QStringLiteral("SELECT DISTINCT playlist_id FROM playlist_tracks ORDER BY playlist_id"),
                    [&](const Statement& row) { playlistIds.append(row.columnInt64(0)); });
        PlaylistCoverAlbumsById covers;
        // Each album as the album grid names it (its headliner, so a compilation is its album
        // artist's, not the track performer's): its artwork is stored under that name.
        CachedStatement entries = db.cached(
            QStringLiteral("SELECT COALESCE(ba.name, NULLIF(t.browse_album_display_artist, ''), t.artist),\n"
                           "       CASE WHEN bal.id IS NOT NULL THEN bal.title ELSE t.album END, t.browse_album_release\n"
                           "FROM playlist_tracks AS pt\n"
                           "INNER JOIN tracks AS t ON t.id = pt.track_id\n"
                           "LEFT JOIN browse_artists AS ba ON ba.id = t.browse_artist_id\n"
                           "LEFT JOIN browse_albums AS bal ON bal.id = t.browse_album_id\n"
                           "WHERE pt.playlist_id = ?\nORDER BY pt.position"));
        for (const qint64 playlistId : playlistIds) {
            QList<AlbumSummary> albums;
            QSet<QString> seen;
            entries->reset();
            entries->bind(1, playlistId);
            while (albums.size() < maxAlbumsPerPlaylist && entries->step()) {
                const std::optional<QString> artist = entries->optionalText(0);
                const std::optional<QString> album = entries->optionalText(1);
                if (!artist || !album)
                    continue;
                const QString release = entries->optionalText(2).value_or(QString());
                const QString key = asciiFolded(*artist) + QChar(0x1F) + asciiFolded(*album) + QChar(0x1F) + release;
                if (seen.contains(key))
                    continue;
                seen.insert(key);
                AlbumSummary summary;
                summary.release = release;
                summary.albumKey = ArtworkKey::storageKey(*artist, *album, release);
                summary.album = *album;
                summary.artist = *artist;
                albums.append(summary);
            }
            if (!albums.isEmpty())
                covers.insert(playlistId, albums);
        }
        return covers;
    });
}

} // namespace kavro
