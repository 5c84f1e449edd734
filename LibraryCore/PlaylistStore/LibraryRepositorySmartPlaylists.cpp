// Smart playlists: storing a rule set with its live flag, evaluating it against the library (live
// playlists on every read), writing and refreshing snapshots, and the match count, random sample
// and preview of rule sets that belong to no playlist.
#include "LibraryCore/Repository/LibraryRepository.h"

#include "LibraryCore/Browse/LibraryPage.h"
#include "LibraryCore/Database/DatabaseChunking.h"
#include "LibraryCore/Model/PlaylistEntry.h"
#include "LibraryCore/Model/PlaylistRecord.h"
#include "LibraryCore/Model/Track.h"
#include "LibraryCore/Playlists/Playlist.h"
#include "LibraryCore/Playlists/SmartPlaylistRulesError.h"
#include "LibraryCore/PlaylistStore/SmartPlaylistSQLCompiler.h"
#include "LibraryCore/Repository/LibraryRepositoryError.h"
#include "LibraryCore/Repository/RepositoryRows.h"
#include "LibraryCore/Database/DatabaseError.h"

#include <sqlite3.h>

namespace kavro {

// Named: the library's sources share unity translation units.
namespace SmartPlaylistStoreSql {
namespace {

const QString kTracksAlias = QStringLiteral("tracks");

QList<Track> runTrackQuery(Connection& db, const SmartPlaylistCompiledQuery& query)
{
    CachedStatement statement = db.cached(query.sql);
    statement->bindValues(query.arguments);
    return RepositoryRows::tracksOfStatement(*statement);
}

// The tracks of the rules' ids in their order: the ids first, then their rows. The sort then
// carries ids and sort keys, not whole rows with their canonical tags: on 100,000 tracks a live
// playlist's 5,000 came about a third sooner (a 250-track preview gains little).
struct IdQueries {
    SmartPlaylistCompiledQuery filterFirst;
    std::optional<SmartPlaylistCompiledQuery> walk;
    bool filterFirstIsNarrow = false;
};

IdQueries compileIdQueries(const SmartPlaylistRules& rules, const SmartPlaylistCompileContext& context)
{
    return {SmartPlaylistSQLCompiler::compileIds(rules, context, kTracksAlias),
            SmartPlaylistSQLCompiler::compileIdsWalkingSort(rules, context, kTracksAlias),
            SmartPlaylistSQLCompiler::filterFirstIsNarrow(rules)};
}

QList<Track> runOrderedTrackQuery(Connection& db, const IdQueries& queries)
{
    const QList<qint64> order = SmartPlaylistOrderedIds::read(db, queries.filterFirst, queries.walk,
                                                               SmartPlaylistOrderedIds::defaultWalkBudget,
                                                               queries.filterFirstIsNarrow)
                                      .ids;
    QHash<qint64, Track> byId;
    for (const TrackRecord& record : LibraryRepository::fetchTrackRecords(db, QSet<qint64>(order.cbegin(), order.cend())))
        if (record.id)
            byId.insert(*record.id, RepositoryRows::trackFromRecord(record));
    QList<Track> tracks;
    tracks.reserve(order.size());
    for (const qint64 id : std::as_const(order))
        if (const auto found = byId.constFind(id); found != byId.cend())
            tracks.append(*found);
    return tracks;
}

qint64 runCountQuery(Connection& db, const SmartPlaylistCompiledQuery& query)
{
    CachedStatement statement = db.cached(query.sql);
    statement->bindValues(query.arguments);
    return statement->step() ? statement->optionalInt64(0).value_or(0) : 0;
}

[[noreturn]] void throwNotFound()
{
    throw LibraryRepositoryError(LibraryRepositoryError::Kind::playlistNotFound);
}

// The stored rules of a smart playlist row; text that no longer reads is its own failure, not a
// missing playlist.
SmartPlaylistRules decodeStored(const QString& json)
{
    try {
        return SmartPlaylistRules::decode(json);
    } catch (const std::exception&) {
        throw LibraryRepositoryError(LibraryRepositoryError::Kind::playlistRulesUnreadable);
    }
}

QString encoded(const SmartPlaylistRules& rules, const SmartPlaylistCompileContext& context)
{
    // Compiled before anything is stored: a live rule set is not evaluated now, and one that could
    // never be would fail every later read and count of its playlist.
    SmartPlaylistSQLCompiler::compile(rules, context, kTracksAlias);
    SmartPlaylistSQLCompiler::compileCount(rules, context, kTracksAlias);
    return rules.encodeJson();
}

} // namespace
} // namespace SmartPlaylistStoreSql

namespace SmartPlaylistStoreSql {
namespace {

// Interrupts the walk once it has run a budget of steps, or, given the ids found so far, sooner once
// an eighth of the budget shows that it cannot find its limit of matches within the rest: at the
// rate of matches so far it would need twice the budget or more (matches can come in runs, as an
// album's tracks do). A sparse rule set then goes to the filter-first read at once, not after the
// whole budget. Gone, it lets the connection's statements be.
class WalkBudget {
public:
    WalkBudget(sqlite3* handle, int steps, const QList<qint64>* found, qint64 wanted)
        : m_handle(handle), m_stepsPerCall(steps < 100 ? 1 : 100), m_calls(steps / m_stepsPerCall),
          m_found(found), m_wanted(wanted)
    {
        sqlite3_progress_handler(m_handle, m_stepsPerCall, &WalkBudget::spend, this);
    }
    ~WalkBudget() { sqlite3_progress_handler(m_handle, 0, nullptr, nullptr); }
    WalkBudget(const WalkBudget&) = delete;
    WalkBudget& operator=(const WalkBudget&) = delete;

    bool spent() const noexcept { return m_spent; }

private:
    static int spend(void* self)
    {
        auto* budget = static_cast<WalkBudget*>(self);
        const qint64 made = ++budget->m_made;
        const bool projected = budget->m_found && made * 8 >= budget->m_calls
            && budget->m_found->size() * budget->m_calls * 2 < made * budget->m_wanted;
        budget->m_spent = made > budget->m_calls || projected;
        return budget->m_spent ? 1 : 0;
    }

    sqlite3* m_handle;
    int m_stepsPerCall;
    qint64 m_calls;
    qint64 m_made = 0;
    const QList<qint64>* m_found;
    qint64 m_wanted;
    bool m_spent = false;
};

// Maps the library file into memory for one preview read and unmaps it after. A sparse rule set
// reads thousands of scattered rows, and the connection's small page cache copies each page in
// through a system call. Mapping only for the read keeps the touched pages out of the process's
// resident memory once it ends.
class MappedForRead {
public:
    MappedForRead(Connection& db, qint64 afterBytes) : m_db(db), m_afterBytes(afterBytes)
    {
        if (!m_db.isInMemory() && m_afterBytes < kBytes) {
            m_db.execute(QStringLiteral("PRAGMA mmap_size = %1").arg(kBytes));
            m_mapped = true;
        }
    }
    ~MappedForRead()
    {
        if (!m_mapped)
            return;
        try {
            m_db.execute(QStringLiteral("PRAGMA mmap_size = %1").arg(m_afterBytes));
        } catch (const DatabaseError&) {
            // Still mapped: the next read of this connection is only faster.
        }
    }
    MappedForRead(const MappedForRead&) = delete;
    MappedForRead& operator=(const MappedForRead&) = delete;

private:
    static constexpr qint64 kBytes = qint64(1) << 30;
    Connection& m_db;
    qint64 m_afterBytes;
    bool m_mapped = false;
};

void readIds(Connection& db, const SmartPlaylistCompiledQuery& query, QList<qint64>& ids)
{
    CachedStatement statement = db.cached(query.sql);
    statement->bindValues(query.arguments);
    while (statement->step())
        ids.append(statement->columnInt64(0));
}

} // namespace
} // namespace SmartPlaylistStoreSql

using namespace SmartPlaylistStoreSql;

SmartPlaylistOrderedIds SmartPlaylistOrderedIds::read(Connection& db, const SmartPlaylistCompiledQuery& filterFirst,
                                                      const std::optional<SmartPlaylistCompiledQuery>& walk, int walkBudget,
                                                      bool filterFirstIsNarrow)
{
    SmartPlaylistOrderedIds read;
    if (walk) {
        // The walk's limit is its last argument.
        const qint64 wanted = walk->arguments.isEmpty() ? 1 : walk->arguments.last().toInt64().value_or(1);
        WalkBudget budget(db.handle(), walkBudget, filterFirstIsNarrow ? &read.ids : nullptr, wanted);
        try {
            readIds(db, *walk, read.ids);
            read.walked = true;
            return read;
        } catch (const DatabaseError&) {
            if (!budget.spent())
                throw;
        }
        read.ids.clear();
    }
    readIds(db, filterFirst, read.ids);
    return read;
}

void LibraryRepository::materializeSmartPlaylistSnapshot(qint64 playlistId, const SmartPlaylistRules& rules,
                                                         const SmartPlaylistCompileContext& context, Connection& db)
{
    const SmartPlaylistCompiledQuery query = SmartPlaylistSQLCompiler::compile(rules, context, kTracksAlias);
    QList<qint64> ids;
    {
        CachedStatement statement = db.cached(query.sql);
        statement->bindValues(query.arguments);
        while (statement->step())
            ids.append(statement->columnInt64("id"));
    }
    for (qsizetype index = 0; index < ids.size(); ++index)
        db.run(QStringLiteral("INSERT INTO playlist_tracks (playlist_id, track_id, position) VALUES (?, ?, ?)"), playlistId,
               ids[index], qint64(index));
}

qint64 LibraryRepository::createSmartPlaylist(const QString& name, const SmartPlaylistRules& rules, bool isLive,
                                              const QSet<qint64>& favouriteTrackIds)
{
    const SmartPlaylistCompileContext context{favouriteTrackIds};
    const QString json = encoded(rules, context);
    rebuildSearchIndexIfEmpty();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return m_db->dbWriter->write([&](Connection& db) {
        PlaylistRecord record;
        record.name = name;
        record.createdAt = now;
        record.sortOrder = int(db.fetchOneInt64(QStringLiteral("SELECT COALESCE(MAX(sort_order), 0) FROM playlists")).value_or(0) + 1);
        record.kind = QStringLiteral("smart");
        record.rulesJson = json;
        record.isLive = isLive;
        record.insert(db);
        if (!isLive)
            materializeSmartPlaylistSnapshot(*record.id, rules, context, db);
        return *record.id;
    });
}

void LibraryRepository::updateSmartPlaylistRules(qint64 playlistId, const SmartPlaylistRules& rules, bool isLive,
                                                 const QSet<qint64>& favouriteTrackIds)
{
    const SmartPlaylistCompileContext context{favouriteTrackIds};
    const QString json = encoded(rules, context);
    rebuildSearchIndexIfEmpty();
    m_db->dbWriter->write([&](Connection& db) {
        const std::optional<PlaylistRecord> record = PlaylistRecord::fetchOne(db, playlistId);
        if (!record || record->kind != u"smart")
            throwNotFound();
        db.run(QStringLiteral("UPDATE playlists\nSET rules_json = ?, is_live = ?\nWHERE id = ?"), json, isLive, playlistId);
        db.run(QStringLiteral("DELETE FROM playlist_tracks WHERE playlist_id = ?"), playlistId);
        if (!isLive)
            materializeSmartPlaylistSnapshot(playlistId, rules, context, db);
    });
}

void LibraryRepository::refreshSmartPlaylistSnapshot(qint64 playlistId, const QSet<qint64>& favouriteTrackIds)
{
    rebuildSearchIndexIfEmpty();
    m_db->dbWriter->write([&](Connection& db) {
        const std::optional<PlaylistRecord> record = PlaylistRecord::fetchOne(db, playlistId);
        if (!record || record->kind != u"smart" || record->isLive || !record->rulesJson)
            throwNotFound();
        const SmartPlaylistRules rules = decodeStored(*record->rulesJson);
        db.run(QStringLiteral("DELETE FROM playlist_tracks WHERE playlist_id = ?"), playlistId);
        materializeSmartPlaylistSnapshot(playlistId, rules, SmartPlaylistCompileContext{favouriteTrackIds}, db);
    });
}

QList<Track> LibraryRepository::tracksMatchingSmartPlaylist(qint64 playlistId, const QSet<qint64>& favouriteTrackIds)
{
    // The row, not the converted record: rules that fail to decode have their own error.
    const PlaylistRecord record = m_db->dbWriter->read([&](Connection& db) {
        std::optional<PlaylistRecord> found = PlaylistRecord::fetchOne(db, playlistId);
        if (!found || !found->id || found->kind != u"smart")
            throwNotFound();
        return *found;
    });
    if (!record.rulesJson)
        throwNotFound();
    const SmartPlaylistRules rules = decodeStored(*record.rulesJson);
    if (!record.isLive) {
        QList<Track> tracks;
        for (PlaylistEntry& entry : entriesInPlaylist(playlistId, favouriteTrackIds))
            tracks.append(std::move(entry.track));
        return tracks;
    }
    const IdQueries queries = compileIdQueries(rules, SmartPlaylistCompileContext{favouriteTrackIds});
    rebuildSearchIndexIfEmpty();
    return m_db->dbWriter->read([&](Connection& db) { return runOrderedTrackQuery(db, queries); });
}

qint64 LibraryRepository::smartPlaylistTrackCount(qint64 playlistId, const QSet<qint64>& favouriteTrackIds)
{
    const Playlist list = playlist(playlistId);
    if (list.isSmart() && list.isLive) {
        if (!list.rules)
            return 0;
        const SmartPlaylistCompileContext context{favouriteTrackIds};
        SmartPlaylistSQLCompiler::compile(*list.rules, context, kTracksAlias);
        const SmartPlaylistCompiledQuery query = SmartPlaylistSQLCompiler::compileCount(*list.rules, context, kTracksAlias);
        rebuildSearchIndexIfEmpty();
        const qint64 matches = m_db->dbWriter->read([&](Connection& db) { return runCountQuery(db, query); });
        return std::min(matches, SmartPlaylistSQLCompiler::effectiveLimit(*list.rules));
    }
    return m_db->dbWriter->read([&](Connection& db) {
        return db.fetchOneInt64(QStringLiteral("SELECT COUNT(*) FROM playlist_tracks WHERE playlist_id = ?"), playlistId)
            .value_or(0);
    });
}

qint64 LibraryRepository::matchCount(const SmartPlaylistRules& rules, const QSet<qint64>& favouriteTrackIds)
{
    if (rules.rules.isEmpty())
        return 0;
    const SmartPlaylistCompiledQuery query =
        SmartPlaylistSQLCompiler::compileCount(rules, SmartPlaylistCompileContext{favouriteTrackIds}, kTracksAlias);
    rebuildSearchIndexIfEmpty();
    return m_db->dbWriter->read([&](Connection& db) { return runCountQuery(db, query); });
}

QList<Track> LibraryRepository::randomTracks(const SmartPlaylistRules& rules, const QSet<qint64>& favouriteTrackIds,
                                             qint64 limit, const QSet<qint64>& excludingIds)
{
    if (rules.rules.isEmpty() || limit <= 0)
        return {};
    const SmartPlaylistCompiledQuery query = SmartPlaylistSQLCompiler::compileRandomSample(
        rules, SmartPlaylistCompileContext{favouriteTrackIds}, excludingIds, limit, kTracksAlias);
    rebuildSearchIndexIfEmpty();
    return m_db->dbWriter->read([&](Connection& db) { return runTrackQuery(db, query); });
}

TrackListTotals LibraryRepository::smartPlaylistTotals(const SmartPlaylistRules& rules, const QSet<qint64>& favouriteTrackIds)
{
    if (rules.rules.isEmpty())
        return {};
    const IdQueries queries = compileIdQueries(rules, SmartPlaylistCompileContext{favouriteTrackIds});
    rebuildSearchIndexIfEmpty();
    return m_db->dbWriter->read([&](Connection& db) {
        const QList<qint64> ids = SmartPlaylistOrderedIds::read(db, queries.filterFirst, queries.walk,
                                                                SmartPlaylistOrderedIds::defaultWalkBudget,
                                                                queries.filterFirstIsNarrow)
                                      .ids;
        TrackListTotals totals;
        totals.count = ids.size();
        DatabaseChunking::forEachChunk(ids, [&](const QList<qint64>& chunk) {
            CachedStatement statement = db.cached(QStringLiteral("SELECT TOTAL(duration_seconds) FROM tracks WHERE id IN (")
                                                  + DatabaseChunking::placeholders(chunk.size()) + QStringLiteral(")"));
            statement->bindInt64s(chunk);
            if (statement->step())
                totals.seconds += statement->columnDouble(0);
        });
        return totals;
    });
}

QList<Track> LibraryRepository::previewTracks(const SmartPlaylistRules& rules, const QSet<qint64>& favouriteTrackIds,
                                              qint64 limit)
{
    if (rules.rules.isEmpty())
        return {};
    SmartPlaylistRules capped = rules;
    capped.limit = std::min(limit, SmartPlaylistRules::defaultResultLimit);
    const IdQueries queries = compileIdQueries(capped, SmartPlaylistCompileContext{favouriteTrackIds});
    rebuildSearchIndexIfEmpty();
    return m_db->dbWriter->read([&](Connection& db) {
        const MappedForRead mapped(db, m_db->dbWriter->options().mmapSizeBytes);
        return runOrderedTrackQuery(db, queries);
    });
}

} // namespace kavro
