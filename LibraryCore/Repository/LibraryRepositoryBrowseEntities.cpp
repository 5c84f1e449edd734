// Browse artist and album entities: find-or-create, the per-track and bulk materialisation of the
// tracks' browse keys, duplicate-album consolidation and the orphan-album delete.

#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Repository/LibraryRepositoryTypes.h"

#include <algorithm>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <QJsonArray>
#include <QJsonDocument>
#include <QHash>
#include <QList>

#include "LibraryCore/Artwork/ArtistCustomArtStore.h"
#include "LibraryCore/Browse/LibraryBrowseAlbumGrouping.h"
#include "LibraryCore/Database/DatabaseChunking.h"
#include "LibraryCore/Database/DatabaseError.h"
#include "LibraryCore/Support/MetadataUnicodeNormalization.h"
#include "LibraryCore/Support/ShownSpelling.h"
#include "LibraryCore/Repository/LibraryRepositoryError.h"
#include "LibraryCore/Repository/TracksSqlGuardsShared.h"
#include "LibraryCore/Support/Text.h"

namespace kavro {

namespace {

using MetadataUnicodeNormalization::browseAlbumCompareKey;
using MetadataUnicodeNormalization::browseArtistCompareKey;
// The form album titles are stored in.
using MetadataUnicodeNormalization::canonicalDisplay;

qint64 requireInsertedRowId(Connection& db)
{
    const qint64 id = db.lastInsertRowId();
    if (id == 0)
        throw LibraryRepositoryError(LibraryRepositoryError::Kind::libraryFolderPersistFailed);
    return id;
}

bool materializationAllowed(Connection& db)
{
    return LibraryRepository::browseForeignKeysTablesExist(db) && TracksSqlGuardsShared::hasLibraryFoldersTable(db);
}

void deleteOrphanBrowseAlbums(Connection& db)
{
    db.run(QStringLiteral("DELETE FROM browse_albums\n"
                          "WHERE id NOT IN (\n"
                          "  SELECT DISTINCT browse_album_id FROM tracks WHERE browse_album_id IS NOT NULL\n"
                          ")"));
}

// An artist whose songs all moved to another name goes with them, unless a track still names it or
// keeps one of its albums (a track without a title keeps the album it had). Of the given artists
// alone when there are some.
void deleteEmptiedBrowseArtists(Connection& db, const std::optional<QSet<qint64>>& artistIds)
{
    if (artistIds && artistIds->isEmpty())
        return;
    const QString sql = QStringLiteral("DELETE FROM browse_artists\n"
                                       "WHERE NOT EXISTS (SELECT 1 FROM tracks WHERE tracks.browse_artist_id = browse_artists.id)\n"
                                       "  AND NOT EXISTS (SELECT 1 FROM browse_albums AS bal\n"
                                       "                  INNER JOIN tracks ON tracks.browse_album_id = bal.id\n"
                                       "                  WHERE bal.browse_artist_id = browse_artists.id)\n"
                                       // Through the index of trimmed headliners: the name's own text
                                       // affinity (the '+' takes it off) would keep the look-up from it.
                                       "  AND NOT EXISTS (\n"
                                       "    SELECT 1 FROM tracks\n"
                                       "    WHERE TRIM(tracks.browse_album_display_artist) = +browse_artists.name COLLATE NOCASE\n"
                                       "      AND (")
        + LibraryRepository::browseVisibleTracksPredicate(QStringLiteral("tracks")) + QStringLiteral(")\n  )");
    if (!artistIds) {
        db.run(sql);
        return;
    }
    const QList<qint64> ids(artistIds->cbegin(), artistIds->cend());
    DatabaseChunking::forEachChunk(ids, [&](const QList<qint64>& chunk) {
        Statement statement = db.prepare(sql + QStringLiteral("\n  AND id IN (") + DatabaseChunking::placeholders(chunk.size()) + u')');
        statement.bindInt64s(chunk);
        statement.run();
    });
}

// Artists whose names differ only in case beyond ASCII or in their blanks (which the name
// column's NOCASE keeps apart) are one: the bulk statements may make both. Each joins the one with the smallest id; an album it
// holds joins the survivor's album of the same title, and the album pass merges the rest.
void consolidateDuplicateBrowseArtists(Connection& db)
{
    QHash<QString, qint64> survivorByKey;
    QList<std::pair<qint64, qint64>> merges; // (from, into)
    db.fetchAll(QStringLiteral("SELECT id, name FROM browse_artists ORDER BY id"), [&](const Statement& row) {
        // NOCASE holds the plain ASCII names unique among themselves; one of them may still meet
        // a name it does not fold ("Daft  Punk", "ÉLAN"), so each is keyed.
        const QString key = browseArtistCompareKey(row.text(1));
        const auto it = survivorByKey.constFind(key);
        if (it == survivorByKey.cend())
            survivorByKey.insert(key, row.columnInt64(0));
        else
            merges.append({row.columnInt64(0), *it});
        return true;
    });
    for (const auto& [from, into] : std::as_const(merges)) {
        db.run(QStringLiteral("UPDATE tracks SET browse_album_id = (\n"
                              "  SELECT kept.id FROM browse_albums AS kept, browse_albums AS gone\n"
                              "  WHERE gone.id = tracks.browse_album_id AND kept.browse_artist_id = ?2 AND kept.title = gone.title COLLATE NOCASE)\n"
                              "WHERE browse_album_id IN (\n"
                              "  SELECT gone.id FROM browse_albums AS gone, browse_albums AS kept\n"
                              "  WHERE gone.browse_artist_id = ?1 AND kept.browse_artist_id = ?2 AND kept.title = gone.title COLLATE NOCASE)"),
               from, into);
        db.run(QStringLiteral("DELETE FROM browse_albums WHERE browse_artist_id = ?1 AND EXISTS (\n"
                              "  SELECT 1 FROM browse_albums AS kept WHERE kept.browse_artist_id = ?2 AND kept.title = browse_albums.title COLLATE NOCASE)"),
               from, into);
        db.run(QStringLiteral("UPDATE browse_albums SET browse_artist_id = ?2 WHERE browse_artist_id = ?1"), from, into);
        db.run(QStringLiteral("UPDATE tracks SET browse_artist_id = ?2 WHERE browse_artist_id = ?1"), from, into);
        db.run(QStringLiteral("DELETE FROM browse_artists WHERE id = ?"), from);
        // The user's picture of the merged spelling is the artist's now.
        ArtistCustomArtStore::followMergedArtist(from, into);
    }
}

// The spelling an artist or album shows is the one most of its tracks carry (composed), ties to
// the best ranked (no tab, mixed case) then the first bytewise, whatever order the rows were stored in: "Beyoncé" on three tracks and
// "BEYONCÉ" on one show "Beyoncé" after any scan, rescan or edit, on every surface that reads the
// entity. A fix of "bachmann" to "Bachmann" on every track shows at once. The artist's spelling
// is its tracks' headliner, the album's their title.
struct EntitySpelling {
    const char* table;
    const char* column;
    const char* idColumn;
    const char* spellingExpr;
};
constexpr EntitySpelling kArtistSpelling{"browse_artists", "name", "browse_artist_id", "TRIM(browse_album_display_artist)"};
constexpr EntitySpelling kAlbumSpelling{"browse_albums", "title", "browse_album_id", "TRIM(album)"};

QList<qint64> entitiesSpelledOtherwise(Connection& db, const EntitySpelling& entity, const QList<qint64>& entityIds);
void settleFormerEntities(Connection& db, const QSet<qint64>& artists, const QSet<qint64>& albums);

// The stored text a track spells its entity with, bytewise, as the spelling index holds it.
QString spellingColumn(const EntitySpelling& entity)
{
    return entity.table == kArtistSpelling.table ? QStringLiteral("browse_album_display_artist") : QStringLiteral("album COLLATE BINARY");
}

void spellEntitiesAsMostTracks(Connection& db, const EntitySpelling& entity, const std::optional<QList<qint64>>& entityIds)
{
    struct Best {
        QHash<QString, qint64> counts;
        QString current;
    };
    QHash<qint64, Best> byId;
    const QString select = QStringLiteral("SELECT e.id, e.%1, t.s, t.n FROM (\n"
                                          "  SELECT %2 AS id, %3 AS s, COUNT(*) AS n FROM tracks\n"
                                          "  WHERE %2 IS NOT NULL AND LENGTH(%3) > 0%4\n"
                                          "  GROUP BY 1, 2\n"
                                          ") AS t INNER JOIN %5 AS e ON e.id = t.id")
                               .arg(QLatin1String(entity.column), QLatin1String(entity.idColumn), QLatin1String(entity.spellingExpr));
    const auto take = [&](const Statement& row) {
        Best& best = byId[row.columnInt64(0)];
        best.current = row.text(1);
        best.counts[canonicalDisplay(row.text(2))] += row.columnInt64(3);
        return true;
    };
    if (!entityIds) {
        db.fetchAll(select.arg(QString(), QLatin1String(entity.table)), take);
    } else {
        DatabaseChunking::forEachChunk(entitiesSpelledOtherwise(db, entity, *entityIds), [&](const QList<qint64>& chunk) {
            Statement some = db.prepare(select.arg(QStringLiteral(" AND %1 IN (%2)").arg(QLatin1String(entity.idColumn),
                                                                                          DatabaseChunking::placeholders(chunk.size())),
                                                   QLatin1String(entity.table)));
            some.bindInt64s(chunk);
            while (some.step())
                take(some);
        });
    }
    const QString update = QStringLiteral("UPDATE %1 SET %2 = ? WHERE id = ?").arg(QLatin1String(entity.table), QLatin1String(entity.column));
    for (auto it = byId.cbegin(); it != byId.cend(); ++it) {
        const QString chosen = MetadataUnicodeNormalization::shownSpelling(it->counts);
        // A spelling of the same key: the name indexes (NOCASE, which folds less) cannot clash.
        if (!chosen.isEmpty() && chosen != it->current)
            db.run(update, chosen, it.key());
    }
}

// Of these entities, those the rule may rename: a track spells it otherwise than its name (bytewise),
// or its name is not as the rule would write it (padded, or not composed). Each probe is two seeks
// of the spelling index, where counting the spellings read every track of the entity (every track of
// the library, for a library of one artist).
QList<qint64> entitiesSpelledOtherwise(Connection& db, const EntitySpelling& entity, const QList<qint64>& entityIds)
{
    const QString spelled = spellingColumn(entity);
    QList<qint64> ids;
    DatabaseChunking::forEachChunk(entityIds, [&](const QList<qint64>& chunk) {
        // Two seeks: the planner does not take the index for an OR of both sides.
        Statement probe = db.prepare(QStringLiteral("SELECT e.id, e.%1,\n"
                                                    "  EXISTS (SELECT 1 FROM tracks WHERE %2 = e.id AND %3 < e.%1)\n"
                                                    "  OR EXISTS (SELECT 1 FROM tracks WHERE %2 = e.id AND %3 > e.%1)\n"
                                                    "FROM %4 AS e WHERE e.id IN (%5)")
                                         .arg(QLatin1String(entity.column), QLatin1String(entity.idColumn), spelled,
                                              QLatin1String(entity.table), DatabaseChunking::placeholders(chunk.size())));
        probe.bindInt64s(chunk);
        while (probe.step()) {
            const QString name = probe.text(1);
            if (probe.columnInt64(2) != 0 || name.startsWith(u' ') || name.endsWith(u' ') || canonicalDisplay(name) != name)
                ids.append(probe.columnInt64(0));
        }
    });
    return ids;
}

// The entities some track spells otherwise than the entity's name (bytewise), or whose name is not
// as the rule writes it (padded, or not composed: every track may spell it decomposed): the only ones
// the rule can rename. Two seeks of the spelling index each, so a library whose tracks agree costs one
// look-up per entity, where walking each entity's tracks read the whole library.
QList<qint64> entitiesSpelledOtherwise(Connection& db, const EntitySpelling& entity)
{
    const QString spelled = spellingColumn(entity);
    QList<qint64> ids;
    db.fetchAll(QStringLiteral("SELECT id, %1 FROM %2 WHERE %1 GLOB '*[^ -~]*' OR %1 GLOB ' *' OR %1 GLOB '* '")
                    .arg(QLatin1String(entity.column), QLatin1String(entity.table)),
                [&](const Statement& row) {
                    if (const QString name = row.text(1); canonicalDisplay(name) != name)
                        ids.append(row.columnInt64(0));
                });
    QSet<qint64> odd(ids.cbegin(), ids.cend());
    db.fetchAll(QStringLiteral("SELECT e.id FROM %1 AS e\n"
                               "WHERE EXISTS (SELECT 1 FROM tracks WHERE %2 = e.id AND %3 < e.%4)\n"
                               "   OR EXISTS (SELECT 1 FROM tracks WHERE %2 = e.id AND %3 > e.%4)")
                    .arg(QLatin1String(entity.table), QLatin1String(entity.idColumn), spelled, QLatin1String(entity.column)),
                [&](const Statement& row) {
                    if (!odd.contains(row.columnInt64(0)))
                        ids.append(row.columnInt64(0));
                });
    return ids;
}

void spellEntitiesAsMostTracks(Connection& db, const std::optional<QList<qint64>>& trackIds)
{
    if (!trackIds) {
        for (const EntitySpelling* entity : {&kArtistSpelling, &kAlbumSpelling}) {
            const QList<qint64> ids = entitiesSpelledOtherwise(db, *entity);
            if (!ids.isEmpty())
                spellEntitiesAsMostTracks(db, *entity, ids);
        }
        return;
    }
    QSet<qint64> artists;
    QSet<qint64> albums;
    DatabaseChunking::forEachChunk(*trackIds, [&](const QList<qint64>& chunk) {
        Statement statement = db.prepare(QStringLiteral("SELECT browse_artist_id, browse_album_id FROM tracks WHERE id IN (")
                                         + DatabaseChunking::placeholders(chunk.size()) + u')');
        statement.bindInt64s(chunk);
        while (statement.step()) {
            if (const auto id = statement.optionalInt64(0))
                artists.insert(*id);
            if (const auto id = statement.optionalInt64(1))
                albums.insert(*id);
        }
    });
    spellEntitiesAsMostTracks(db, kArtistSpelling, QList<qint64>(artists.cbegin(), artists.cend()));
    spellEntitiesAsMostTracks(db, kAlbumSpelling, QList<qint64>(albums.cbegin(), albums.cend()));
}

void consolidateThenDeleteOrphans(Connection& db)
{
    if (!LibraryRepository::browseForeignKeysTablesExist(db))
        return;
    consolidateDuplicateBrowseArtists(db);
    LibraryRepository::consolidateDuplicateBrowseAlbums(db);
    deleteOrphanBrowseAlbums(db);
    deleteEmptiedBrowseArtists(db, std::nullopt);
    spellEntitiesAsMostTracks(db, std::nullopt);
}

// The same for a write that gave keys to rows of these titles alone: a new album can only duplicate
// another of the artists given keys, of one of the titles' keys, and only an album of these titles can have lost its last track.
// Both read as much as the write touched, where the whole pass reads every album and every track.
void consolidateThenDeleteOrphans(Connection& db, const QList<qint64>& artistIds, const QSet<QString>& titles)
{
    if (!LibraryRepository::browseForeignKeysTablesExist(db))
        return;
    LibraryRepository::consolidateDuplicateBrowseAlbums(db, artistIds, &titles);
    QSet<QString> forms;
    for (const QString& title : titles) {
        const QString trimmed = Text::trimmed(title);
        forms << title << trimmed << canonicalDisplay(trimmed);
    }
    const QString formList = QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(QStringList(forms.cbegin(), forms.cend())))
                                                   .toJson(QJsonDocument::Compact));
    const QString emptied = QStringLiteral("title COLLATE NOCASE IN (SELECT value FROM json_each(?))\n"
                                           "  AND NOT EXISTS (SELECT 1 FROM tracks WHERE tracks.browse_album_id = browse_albums.id)");
    // The artist of an album that lost its last track may have lost its last one too: a rescan
    // rewrites its rows without their keys, so no row names it as the artist it had.
    QSet<qint64> artists;
    db.fetchAll(QStringLiteral("SELECT DISTINCT browse_artist_id FROM browse_albums WHERE ") + emptied, formList,
                [&](const Statement& row) { artists.insert(row.columnInt64(0)); });
    if (artists.isEmpty())
        return;
    db.run(QStringLiteral("DELETE FROM browse_albums WHERE ") + emptied, formList);
    settleFormerEntities(db, artists, {});
}

// The entities rows left (removed, or keyed elsewhere now): an album without a track goes, an
// artist goes as deleteEmptiedBrowseArtists lets it, and each that stays is spelled as most of the
// tracks it kept spell it. A rebuild from the same tracks makes neither the empty ones nor the old
// spelling.
void settleFormerEntities(Connection& db, const QSet<qint64>& artists, const QSet<qint64>& albums)
{
    if (!LibraryRepository::browseForeignKeysTablesExist(db))
        return;
    const QList<qint64> albumIds(albums.cbegin(), albums.cend());
    DatabaseChunking::forEachChunk(albumIds, [&](const QList<qint64>& chunk) {
        Statement statement = db.prepare(QStringLiteral("DELETE FROM browse_albums WHERE id IN (") + DatabaseChunking::placeholders(chunk.size())
                                         + QStringLiteral(")\n  AND NOT EXISTS (SELECT 1 FROM tracks WHERE tracks.browse_album_id = browse_albums.id)"));
        statement.bindInt64s(chunk);
        statement.run();
    });
    deleteEmptiedBrowseArtists(db, artists);
    spellEntitiesAsMostTracks(db, kArtistSpelling, QList<qint64>(artists.cbegin(), artists.cend()));
    spellEntitiesAsMostTracks(db, kAlbumSpelling, albumIds);
}

struct AlbumFacetRow {
    qint64 id = 0;
    qint64 browseArtistId = 0;
    QString title;
    qint64 trackCount = 0;
};

struct FacetRow {
    qint64 trackId = 0;
    QString headliner;
    QString album;
    std::optional<qint64> previousArtistId;
    bool hadAlbum = false;
};

} // namespace

bool LibraryRepository::browseForeignKeysTablesExist(Connection& db)
{
    try {
        const auto count = db.fetchOneInt64(QStringLiteral(
            "SELECT COUNT(*) FROM sqlite_master\nWHERE type = 'table' AND name IN ('browse_artists','browse_albums')"));
        return count.value_or(0) == 2;
    } catch (const DatabaseError&) {
        return false;
    }
}

std::optional<qint64> LibraryRepository::existingBrowseArtistId(Connection& db, const QString& name)
{
    // The name index answers names whose case is ASCII alone; NOCASE equal names share a key.
    if (const auto id = db.fetchOneInt64(QStringLiteral("SELECT id FROM browse_artists WHERE name = ? COLLATE NOCASE LIMIT 1"), name))
        return id;
    // Names are stored trimmed, and a trimmed name of single-spaced printable ASCII keys as its
    // lower case: any other name of this key is a plain one NOCASE equal to the key, or an odd one
    // the partial index holds. Each is read by its index; the planner would rather walk the ids.
    const QString key = browseArtistCompareKey(name);
    std::optional<qint64> found = db.fetchOneInt64(
        QStringLiteral("SELECT id FROM browse_artists INDEXED BY browse_artists_odd_name_idx\n"
                       "WHERE (name GLOB '*[^ -~]*' OR name GLOB '*  *') AND kavro_artist_key(name) = ? ORDER BY id LIMIT 1"),
        key);
    if (!MetadataUnicodeNormalization::compareKeyIsAsciiLowerCase(name) && MetadataUnicodeNormalization::compareKeyIsAsciiLowerCase(key)) {
        const auto plain = db.fetchOneInt64(QStringLiteral("SELECT id FROM browse_artists WHERE name = ? COLLATE NOCASE LIMIT 1"), key);
        if (plain && (!found || *plain < *found))
            found = plain;
    }
    return found;
}

qint64 LibraryRepository::upsertBrowseArtistId(Connection& db, const QString& displayName)
{
    if (const auto id = existingBrowseArtistId(db, displayName))
        return *id;
    db.run(QStringLiteral("INSERT INTO browse_artists (name) VALUES (?)"), displayName);
    return requireInsertedRowId(db);
}

std::optional<qint64> LibraryRepository::existingBrowseAlbumId(Connection& db, qint64 browseArtistId, const QString& compareKey)
{
    std::optional<qint64> found;
    db.fetchAll(QStringLiteral("SELECT id, title FROM browse_albums WHERE browse_artist_id = ?"), browseArtistId,
                [&](const Statement& row) {
                    if (browseAlbumCompareKey(row.text(1)) != compareKey)
                        return true;
                    found = row.columnInt64(0);
                    return false;
                });
    return found;
}

qint64 LibraryRepository::upsertBrowseAlbumId(Connection& db, qint64 browseArtistId, const QString& title)
{
    const QString normalized = canonicalDisplay(title);
    const QString lookup = QStringLiteral("SELECT id FROM browse_albums\nWHERE browse_artist_id = ? AND title = ? COLLATE NOCASE LIMIT 1");
    if (const auto id = db.fetchOneInt64(lookup, browseArtistId, normalized))
        return *id;
    if (const auto id = db.fetchOneInt64(lookup, browseArtistId, title))
        return *id;
    if (const auto id = existingBrowseAlbumId(db, browseArtistId, browseAlbumCompareKey(normalized)))
        return *id;
    db.run(QStringLiteral("INSERT INTO browse_albums (browse_artist_id, title) VALUES (?, ?)"), browseArtistId, normalized);
    return requireInsertedRowId(db);
}

void LibraryRepository::consolidateDuplicateBrowseAlbums(Connection& db, const std::optional<QList<qint64>>& artistIds,
                                                         const QSet<QString>* titles)
{
    QList<AlbumFacetRow> rows;
    const QString select = QStringLiteral("SELECT bal.id, bal.browse_artist_id, bal.title FROM browse_albums AS bal");
    const auto take = [&](Statement& row) {
        while (row.step())
            rows.append({row.columnInt64(0), row.columnInt64(1), row.text(2), 0});
    };
    // Of titles given, the albums of their keys alone: a plain title NOCASE equal to a key, or an odd
    // one (read off the artist's albums by the name index), keyed below. Every album of an artist of
    // thousands of albums, each with its tracks counted, cost as much as the artist was large.
    QSet<QString> keys;
    QString titleFilter;
    QString listedKeys;
    if (titles) {
        for (const QString& title : *titles)
            keys.insert(browseAlbumCompareKey(title));
        listedKeys = QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(QStringList(keys.cbegin(), keys.cend())))
                                           .toJson(QJsonDocument::Compact));
        titleFilter = QStringLiteral(" AND (bal.title IN (SELECT value FROM json_each(?)) OR bal.title GLOB '*[^ -~]*'"
                                     " OR bal.title GLOB '*  *' OR bal.title GLOB ' *' OR bal.title GLOB '* ')");
    }
    if (!artistIds) {
        Statement all = db.prepare(select + (titles ? QStringLiteral("\nWHERE 1") + titleFilter : QString()));
        if (titles)
            all.bind(1, listedKeys);
        take(all);
    } else {
        // The albums of these artists alone, in order of id as the whole read gives them.
        DatabaseChunking::forEachChunk(*artistIds, [&](const QList<qint64>& chunk) {
            Statement some = db.prepare(select + QStringLiteral("\nWHERE bal.browse_artist_id IN (")
                                        + DatabaseChunking::placeholders(chunk.size()) + u')' + titleFilter);
            some.bindInt64s(chunk);
            if (titles)
                some.bind(int(chunk.size()) + 1, listedKeys);
            take(some);
        });
        std::sort(rows.begin(), rows.end(), [](const AlbumFacetRow& a, const AlbumFacetRow& b) { return a.id < b.id; });
    }

    // Groups in order of first appearance, rows in query order.
    QHash<QString, qsizetype> groupIndexByKey;
    QList<QList<AlbumFacetRow>> groups;
    for (const AlbumFacetRow& row : std::as_const(rows)) {
        const QString albumKey = browseAlbumCompareKey(row.title);
        if (titles && !keys.contains(albumKey))
            continue;
        const QString key = QString::number(row.browseArtistId) + u'|' + albumKey;
        const auto it = groupIndexByKey.constFind(key);
        if (it == groupIndexByKey.cend()) {
            groupIndexByKey.insert(key, groups.size());
            groups.append({row});
        } else {
            groups[*it].append(row);
        }
    }

    // Tracks are counted only where albums are merged.
    CachedStatement count = db.cached(QStringLiteral("SELECT COUNT(*) FROM tracks WHERE browse_album_id = ?"));
    for (QList<AlbumFacetRow>& group : groups) {
        if (group.size() < 2)
            continue;
        for (AlbumFacetRow& row : group) {
            count->bind(1, row.id);
            row.trackCount = count->step() ? count->columnInt64(0) : 0;
            count->reset();
        }
    }

    for (const QList<AlbumFacetRow>& group : std::as_const(groups)) {
        if (group.size() < 2)
            continue;
        const AlbumFacetRow* survivor = &group.front();
        for (const AlbumFacetRow& row : group) {
            if (row.trackCount > survivor->trackCount || (row.trackCount == survivor->trackCount && row.id < survivor->id))
                survivor = &row;
        }
        for (const AlbumFacetRow& row : group) {
            if (row.id == survivor->id)
                continue;
            db.run(QStringLiteral("UPDATE tracks SET browse_album_id = ? WHERE browse_album_id = ?"), survivor->id, row.id);
            db.run(QStringLiteral("DELETE FROM browse_albums WHERE id = ?"), row.id);
        }
        // Renamed only once the others are gone: the NFC title may equal a merged row's title,
        // which the (artist, title) unique index would refuse while that row still exists.
        const QString normalized = canonicalDisplay(survivor->title);
        if (normalized != survivor->title)
            db.run(QStringLiteral("UPDATE browse_albums SET title = ? WHERE id = ?"), normalized, survivor->id);
    }
}

void LibraryRepository::materializeBrowseForeignKeys(Connection& db, const QList<qint64>& trackIds, const QSet<QString>* titles,
                                                     const FormerBrowseEntities& former)
{
    if (!materializationAllowed(db))
        return;
    if (trackIds.isEmpty()) {
        // Every row of the titles went: their albums may be left without tracks.
        if (titles) {
            consolidateThenDeleteOrphans(db, {}, *titles);
            settleFormerEntities(db, former.artists, former.albums);
        }
        return;
    }

    // A row without a title keeps its keys whatever its headliner: its facet, whose fall-back reads
    // every row of the title, is not worked out (untitled rows all share the one title '').
    const QString facetSql = QStringLiteral("SELECT id, CASE WHEN LENGTH(TRIM(COALESCE(album, ''))) > 0 THEN (")
        + LibraryBrowseAlbumGrouping::sqliteBrowseGroupingArtistExpr()
        + QStringLiteral(") END AS facet, album, browse_artist_id, browse_album_id FROM tracks WHERE id IN (");

    // Within one pass each headliner and each (artist, title) is looked up or created once.
    QHash<QString, qint64> artistIds;
    QHash<QString, qint64> albumIds;
    QSet<qint64> left = former.artists; // the artists the rows had, some perhaps emptied by this pass
    QSet<qint64> leftAlbums = former.albums;
    DatabaseChunking::forEachChunk(trackIds, [&](const QList<qint64>& chunk) {
        // Read the whole chunk before writing, so the updates never run under an open cursor.
        QList<FacetRow> facetRows;
        Statement select = db.prepare(facetSql + DatabaseChunking::placeholders(chunk.size()) + u')');
        select.bindInt64s(chunk);
        while (select.step()) {
            facetRows.append({select.columnInt64(0), Text::trimmed(select.optionalText(1).value_or(QString())),
                              Text::trimmed(select.optionalText(2).value_or(QString())), select.optionalInt64(3),
                              !select.isNull(4)});
            if (const std::optional<qint64> album = select.optionalInt64(4))
                leftAlbums.insert(*album);
        }

        for (const FacetRow& row : std::as_const(facetRows)) {
            if (row.previousArtistId)
                left.insert(*row.previousArtistId);
            // Without a title the track keeps the keys it had. A titled one left without a headliner
            // (the song that named its album went) has none, as a rescan leaves it.
            if (row.album.isEmpty())
                continue;
            if (row.headliner.isEmpty()) {
                if (row.previousArtistId || row.hadAlbum)
                    db.run(QStringLiteral("UPDATE tracks SET browse_artist_id = NULL, browse_album_id = NULL WHERE id = ?"), row.trackId);
                continue;
            }
            const QString artistKey = browseArtistCompareKey(row.headliner);
            qint64 artistId = artistIds.value(artistKey, 0);
            if (artistId == 0) {
                artistId = upsertBrowseArtistId(db, row.headliner);
                artistIds.insert(artistKey, artistId);
            }
            const QString albumKey = QString::number(artistId) + u'|' + browseAlbumCompareKey(row.album);
            qint64 albumId = albumIds.value(albumKey, 0);
            if (albumId == 0) {
                albumId = upsertBrowseAlbumId(db, artistId, row.album);
                albumIds.insert(albumKey, albumId);
            }
            db.run(QStringLiteral("UPDATE tracks SET browse_artist_id = ?1, browse_album_id = ?2\n"
                                  "WHERE id = ?3 AND (browse_artist_id IS NOT ?1 OR browse_album_id IS NOT ?2)"),
                   artistId, albumId, row.trackId);
        }
    });

    if (titles) {
        consolidateThenDeleteOrphans(db, artistIds.values(), *titles);
        spellEntitiesAsMostTracks(db, trackIds);
        settleFormerEntities(db, left, leftAlbums);
    } else {
        consolidateThenDeleteOrphans(db);
    }
}

void LibraryRepository::materializeBrowseForeignKeysBulkSQL(Connection& db)
{
    if (!materializationAllowed(db))
        return;
    materializeBrowseKeysInBulk(db, QString(), {});
    consolidateThenDeleteOrphans(db);
}

void LibraryRepository::materializeBrowseForeignKeysBulkSQLAfterKeysAhead(Connection& db)
{
    if (!materializationAllowed(db))
        return;
    // A row whose keys already name its untrimmed headliner and album adds nothing to the bulk pass:
    // both entities exist (the names are unique, case aside), so its inserts are skipped, and the
    // lookups give the keys it has. One scan finds the others (a missing key or entity is not a match:
    // NULL counts as false); the pass runs over them alone.
    QList<qint64> stale;
    db.fetchAll(QStringLiteral("SELECT tracks.id FROM tracks\n"
                               "LEFT JOIN browse_artists AS kept_artist ON kept_artist.id = tracks.browse_artist_id\n"
                               "LEFT JOIN browse_albums AS kept_album ON kept_album.id = tracks.browse_album_id\n"
                               "WHERE (")
                    + browseVisibleTracksPredicate(QStringLiteral("tracks"))
                    + QStringLiteral(")\n"
                                     "  AND LENGTH(TRIM(COALESCE(tracks.browse_album_display_artist, ''))) > 0\n"
                                     "  AND NOT COALESCE((\n"
                                     "    tracks.browse_album_display_artist = TRIM(tracks.browse_album_display_artist)\n"
                                     "    AND kept_artist.name = tracks.browse_album_display_artist COLLATE NOCASE\n"
                                     "    AND (\n"
                                     "      LENGTH(TRIM(COALESCE(tracks.album, ''))) = 0\n"
                                     "      OR (tracks.album = TRIM(tracks.album)\n"
                                     "          AND kept_album.browse_artist_id = kept_artist.id\n"
                                     "          AND kept_album.title = tracks.album COLLATE NOCASE)\n"
                                     "    )\n"
                                     "  ), 0)"),
                [&](const Statement& row) { stale.append(row.columnInt64(0)); });
    materializeBrowseForeignKeysBulkSQL(db, stale);
    consolidateThenDeleteOrphans(db);
}

void LibraryRepository::materializeBrowseForeignKeysBulkSQL(Connection& db, const QList<qint64>& trackIds)
{
    if (!materializationAllowed(db))
        return;
    DatabaseChunking::forEachChunk(trackIds, [&](const QList<qint64>& chunk) {
        materializeBrowseKeysInBulk(db, QStringLiteral("tracks.id IN (") + DatabaseChunking::placeholders(chunk.size()) + u')',
                                    chunk);
    });
}

void LibraryRepository::materializeBrowseKeysInBulk(Connection& db, const QString& rowFilter, const QList<qint64>& filterIds)
{
    const QString visible = QStringLiteral("(") + browseVisibleTracksPredicate(QStringLiteral("tracks")) + u')';
    const QString hasHeadliner = QStringLiteral("LENGTH(TRIM(COALESCE(tracks.browse_album_display_artist, ''))) > 0");
    const QString hasAlbum = QStringLiteral("LENGTH(TRIM(COALESCE(tracks.album, ''))) > 0");
    const QString rows = visible + QStringLiteral("\n  AND ") + hasHeadliner
        + (rowFilter.isEmpty() ? QString() : QStringLiteral("\n  AND ") + rowFilter);
    const auto run = [&](const QString& sql) {
        CachedStatement statement = db.cached(sql);
        statement->bindInt64s(filterIds);
        statement->run();
    };

    run(QStringLiteral("INSERT OR IGNORE INTO browse_artists (name)\n"
                       "SELECT DISTINCT TRIM(tracks.browse_album_display_artist)\n"
                       "FROM tracks\n"
                       "WHERE ")
        + rows);
    run(QStringLiteral("INSERT OR IGNORE INTO browse_albums (browse_artist_id, title)\n"
                       "SELECT ba.id, TRIM(tracks.album)\n"
                       "FROM tracks\n"
                       "INNER JOIN browse_artists AS ba\n"
                       "  ON ba.name = TRIM(tracks.browse_album_display_artist) COLLATE NOCASE\n"
                       "WHERE ")
        + rows + QStringLiteral("\n  AND ") + hasAlbum + QStringLiteral("\nGROUP BY ba.id, TRIM(tracks.album) COLLATE NOCASE"));
    // The look-ups take the names as the inserts made them, trimmed: a row stored padded by an
    // earlier build finds the album its plain spelling has.
    // Both keys in one pass, and only rows whose keys change are written: a row whose keys were given
    // ahead of a scan's finish, or by the finish before, is not rewritten with the same values.
    // Neither lookup reads the other key, so the result is that of two passes.
    run(QStringLiteral("UPDATE tracks SET browse_artist_id = keys.artist_id, browse_album_id = keys.album_id\n"
                       "FROM (\n"
                       "  SELECT tracks.id AS id, (\n"
                       "    SELECT ba.id FROM browse_artists AS ba\n"
                       "    WHERE ba.name = TRIM(tracks.browse_album_display_artist) COLLATE NOCASE\n"
                       "    LIMIT 1\n"
                       "  ) AS artist_id, CASE WHEN ")
        + hasAlbum
        + QStringLiteral(" THEN (\n"
                         "    SELECT bal.id FROM browse_albums AS bal\n"
                         "    INNER JOIN browse_artists AS ba ON bal.browse_artist_id = ba.id\n"
                         "    WHERE ba.name = TRIM(tracks.browse_album_display_artist) COLLATE NOCASE\n"
                         "      AND bal.title = TRIM(tracks.album) COLLATE NOCASE\n"
                         "    LIMIT 1\n"
                         "  ) ELSE tracks.browse_album_id END AS album_id\n"
                         "  FROM tracks\n"
                         "  WHERE ")
        + rows
        + QStringLiteral("\n) AS keys\n"
                         "WHERE tracks.id = keys.id\n"
                         "  AND (tracks.browse_artist_id IS NOT keys.artist_id OR tracks.browse_album_id IS NOT keys.album_id)"));
    // A titled row of those asked for that is left without a headliner (the song that named its album
    // went) has no keys, as a rescan leaves it. A whole-library pass starts from rows a scan keyed.
    if (!rowFilter.isEmpty())
        run(QStringLiteral("UPDATE tracks SET browse_artist_id = NULL, browse_album_id = NULL\n"
                           "WHERE ")
            + visible + QStringLiteral("\n  AND NOT ") + hasHeadliner + QStringLiteral("\n  AND ") + hasAlbum
            + QStringLiteral("\n  AND (tracks.browse_artist_id IS NOT NULL OR tracks.browse_album_id IS NOT NULL)\n  AND ")
            + rowFilter);
}

void LibraryRepository::deleteUnusedBrowseArtistsAfter(Connection& db, qint64 artistId)
{
    if (!materializationAllowed(db))
        return;
    // What the whole-library pass would have made is kept: the trimmed headliner of a visible track.
    db.run(QStringLiteral("DELETE FROM browse_artists\n"
                          "WHERE id > ?\n"
                          "  AND NOT EXISTS (SELECT 1 FROM tracks WHERE tracks.browse_artist_id = browse_artists.id)\n"
                          "  AND NOT EXISTS (\n"
                          "    SELECT 1 FROM tracks\n"
                          "    WHERE TRIM(tracks.browse_album_display_artist) = +browse_artists.name COLLATE NOCASE\n"
                          "      AND (")
               + browseVisibleTracksPredicate(QStringLiteral("tracks")) + QStringLiteral(")\n  )"),
           artistId);
}

void LibraryRepository::materializeBrowseForeignKeysAfterAlbumTitleRefresh(Connection& db, const QSet<QString>& albumTitles,
                                                                           const FormerBrowseEntities& former)
{
    if (!materializationAllowed(db) || albumTitles.isEmpty())
        return;
    // Every spelling of the titles' keys, as the headliner refresh before reads them: a padded
    // spelling of a plain title (" Gold", "Gold  ") was refreshed and left with the keys of its
    // former headliner.
    QStringList spellings(spellingsOfAlbumTitles(db, albumTitles).values());
    std::sort(spellings.begin(), spellings.end());
    const QString listed = QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(spellings)).toJson(QJsonDocument::Compact));
    QList<qint64> trackIds;
    const auto take = [&](const Statement& row) { trackIds.append(row.columnInt64(0)); };
    // Many titles at once (a removal of thousands of songs) take the set statements a finish takes:
    // row by row each one looks its artist and album up.
    if (finalizesInBulk(albumTitles)) {
        db.fetchAll(QStringLiteral("SELECT id FROM tracks WHERE album IN (SELECT value FROM json_each(?)) ORDER BY id"), listed, take);
        materializeBrowseForeignKeysBulkSQL(db, trackIds);
        consolidateThenDeleteOrphans(db);
        return;
    }
    // Row by row, only the rows whose keys the look-ups could change: a row whose keys name its
    // headliner and title byte for byte gets those same entities back (names are unique by case,
    // and a printable ASCII name is its own trimmed, composed form), and their spelling can only
    // gain from it. Re-keying every row of a title a million rows share cost seconds per edit.
    // An untitled row keeps its keys whatever it holds; a titled one without a headliner is
    // worked out by the row path.
    // The titles' albums and their artists are read once, and each row is judged against them in
    // memory: two look-ups per row in the statement cost a fifth of an edit under a title a million
    // rows share. Only text counts: a value of another type never matches, as the statement's
    // binary comparison of text with it never did.
    const auto utf8 = [](const Statement& row, int index) -> std::optional<std::string_view> {
        if (sqlite3_column_type(row.handle(), index) != SQLITE_TEXT)
            return std::nullopt;
        return row.optionalUtf8(index);
    };
    // Printable ASCII, with neither edge a space.
    const auto plain = [](std::string_view text) {
        return !text.empty() && text.front() > ' ' && text.back() > ' '
            && std::all_of(text.cbegin(), text.cend(), [](char c) { return c >= ' ' && c <= '~'; });
    };
    struct KeptAlbum {
        qint64 artist;
        std::string artistName;
        std::string title;
    };
    std::unordered_map<qint64, KeptAlbum> keptAlbums;
    db.fetchAll(QStringLiteral("SELECT album.id, album.browse_artist_id, artist.name, album.title FROM browse_albums AS album\n"
                               "JOIN browse_artists AS artist ON artist.id = album.browse_artist_id\n"
                               "WHERE album.title IN (SELECT value FROM json_each(?))"),
                listed, [&](const Statement& row) {
                    const std::optional<std::string_view> name = utf8(row, 2);
                    const std::optional<std::string_view> title = utf8(row, 3);
                    if (name && title)
                        keptAlbums.emplace(row.columnInt64(0), KeptAlbum{row.columnInt64(1), std::string(*name), std::string(*title)});
                });
    db.fetchAll(QStringLiteral("SELECT t.id, t.album, t.browse_album_display_artist, t.browse_artist_id, t.browse_album_id\n"
                               "FROM tracks AS t\n"
                               "WHERE t.album IN (SELECT value FROM json_each(?))\n"
                               "  AND LENGTH(TRIM(t.album)) > 0"),
                listed, [&](const Statement& row) {
                    const std::optional<std::string_view> album = utf8(row, 1);
                    const std::optional<std::string_view> headliner = utf8(row, 2);
                    const std::optional<qint64> artistId = row.optionalInt64(3);
                    const std::optional<qint64> albumId = row.optionalInt64(4);
                    bool kept = album && headliner && artistId && albumId && plain(*headliner) && plain(*album);
                    if (kept) {
                        const auto entity = keptAlbums.find(*albumId);
                        kept = entity != keptAlbums.end() && entity->second.artist == *artistId
                            && entity->second.artistName == *headliner && entity->second.title == *album;
                    }
                    if (!kept)
                        trackIds.append(row.columnInt64(0));
                });
    std::sort(trackIds.begin(), trackIds.end());
    // A row rewritten with its keys cleared no longer names the artist and album it left, and those
    // may be left with fewer tracks or another spelling: the titles' albums and their artists are
    // settled, as keying every row of the titles settled them. Only as many as headliners share them.
    FormerBrowseEntities settled = former;
    QSet<QString> forms;
    for (const QString& spelling : std::as_const(spellings)) {
        const QString trimmed = Text::trimmed(spelling);
        forms << spelling << trimmed << canonicalDisplay(trimmed) << spelling.trimmed();
    }
    db.fetchAll(QStringLiteral("SELECT id, browse_artist_id FROM browse_albums WHERE title COLLATE NOCASE IN (SELECT value FROM json_each(?))"),
                QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(QStringList(forms.cbegin(), forms.cend())))
                                      .toJson(QJsonDocument::Compact)),
                [&](const Statement& row) {
                    settled.albums.insert(row.columnInt64(0));
                    settled.artists.insert(row.columnInt64(1));
                });
    materializeBrowseForeignKeys(db, trackIds, &albumTitles, settled);
}

void LibraryRepository::materializeBrowseForeignKeysAfterDisplayArtistRefresh()
{
    m_db->dbWriter->write([](Connection& db) { materializeBrowseForeignKeysBulkSQL(db); });
    invalidateBrowseForeignKeyCoverageCache();
}

void LibraryRepository::reconcileBrowseAlbumFacetRows()
{
    m_db->dbWriter->write([](Connection& db) { consolidateThenDeleteOrphans(db); });
}

std::optional<qint64> LibraryRepository::browseArtistId(const QString& facetDisplayName) const
{
    return m_db->dbWriter->read([&](Connection& db) -> std::optional<qint64> {
        if (!browseForeignKeysTablesExist(db))
            return std::nullopt;
        return existingBrowseArtistId(db, facetDisplayName);
    });
}

std::optional<QString> LibraryRepository::browseArtistDisplayName(qint64 id) const
{
    return m_db->dbWriter->read([&](Connection& db) -> std::optional<QString> {
        if (!browseForeignKeysTablesExist(db))
            return std::nullopt;
        std::optional<QString> name;
        db.fetchAll(QStringLiteral("SELECT name FROM browse_artists WHERE id = ? LIMIT 1"), id,
                    [&](const Statement& row) { name = row.optionalText(0); });
        return name;
    });
}

} // namespace kavro
