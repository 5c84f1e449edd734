// The library folder registry: library_folders rows, the assignment of tracks to folders by path
// prefix, and the folders' saved access tokens. Changes that alter which tracks are visible refresh
// the browse facets of the touched album titles inside the same write.
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Analysis/TrackAnalysisQueue.h"
#include "LibraryCore/Repository/BrowseFacetRuleRefresh.h"
#include "LibraryCore/Repository/LibraryRepositoryTypes.h"

#include <algorithm>
#include <QDir>
#include <QFileInfo>

#include "LibraryCore/Database/DatabaseChunking.h"
#include "LibraryCore/Database/DatabaseSchema.h"
#include "LibraryCore/Support/FolderAccessToken.h"
#include "LibraryCore/Support/MediaFolderLocation.h"
#include "LibraryCore/Model/LibraryFolderRecord.h"
#include "LibraryCore/Repository/LibraryRepositoryError.h"

namespace kavro {

namespace {

const QString kFoldersBeingRemoved = QStringLiteral("SELECT library_folder_id FROM library_folder_removals");

// The folders that lists show: not one being removed. A library file read as stored may predate
// the removals' table.
QString listedFoldersCondition(Connection& db)
{
    return DatabaseSchema::tableExists(db, QStringLiteral("library_folder_removals"))
        ? QStringLiteral(" WHERE id NOT IN (") + kFoldersBeingRemoved + u')'
        : QString();
}

// From this many touched album titles on, the refresh runs the whole-library bulk statements.
constexpr qsizetype kBulkBrowseRefreshTitleCount = 32;

// Root, lower and upper bound of the half-open byte range of paths under a prefix. "0" (U+0030)
// follows "/" (U+002F), so R + "/..." sorts inside [R + "/", R + "0") and "R2/..." outside it.
struct PathPrefixBounds {
    QString root;
    QString lower;
    QString upper;
};

PathPrefixBounds pathPrefixBounds(const QString& prefix)
{
    const QString root = LibraryRepository::normalizeLibraryPathPrefixString(prefix);
    if (root == u"/")
        return {root, QStringLiteral("/"), QStringLiteral("0")};
    return {root, root + u'/', root + u'0'};
}

QSet<QString> distinctAlbums(Connection& db, const QString& sql, const auto&... args)
{
    QSet<QString> titles;
    db.fetchAll(sql, args..., [&](const Statement& row) {
        if (!row.isNull(0))
            titles.insert(row.text(0));
    });
    return titles;
}

QSet<QString> albumTitlesForPathPrefix(Connection& db, const PathPrefixBounds& bounds)
{
    return distinctAlbums(db, QStringLiteral("SELECT DISTINCT album FROM tracks\nWHERE path = ? OR (path >= ? AND path < ?)"),
                          bounds.root, bounds.lower, bounds.upper);
}

QSet<QString> albumTitlesForLibraryFolder(Connection& db, qint64 id)
{
    return distinctAlbums(db, QStringLiteral("SELECT DISTINCT album FROM tracks WHERE library_folder_id = ?"), id);
}

// Inside the caller's write, after the change: per title below the bulk threshold, else in bulk.
void refreshBrowseForAlbumTitles(Connection& db, const QSet<QString>& titles)
{
    if (titles.isEmpty())
        return;
    if (titles.size() < kBulkBrowseRefreshTitleCount) {
        LibraryRepository::refreshBrowseAlbumDisplayArtistsForAlbumTitles(db, titles);
        LibraryRepository::materializeBrowseForeignKeysAfterAlbumTitleRefresh(db, titles);
    } else {
        BrowseFacetRuleRefresh::refreshForAlbumTitles(db, titles);
        LibraryRepository::backfillEmptyBrowseAlbumDisplayArtistsFast(db);
        LibraryRepository::refreshAllBrowseAlbumReleases(db);
        LibraryRepository::materializeBrowseForeignKeysBulkSQL(db);
    }
}

QString lastComponentLabel(const QString& prefix)
{
    const QString name = QFileInfo(prefix).fileName();
    return name.isEmpty() ? prefix : name;
}

qint64 insertFolderRow(Connection& db, const QString& pathPrefix, const QByteArray& bookmarkData, const QString& label)
{
    const qint64 sortOrder = db.fetchOneInt64(QStringLiteral("SELECT COALESCE(MAX(sort_order), 0) FROM library_folders")).value_or(0) + 1;
    LibraryFolderRecord record;
    record.pathPrefix = LibraryRepository::normalizeLibraryPathPrefixString(pathPrefix);
    record.bookmarkData = bookmarkData;
    record.label = label;
    record.sortOrder = static_cast<int>(sortOrder);
    record.isVisible = true;
    record.insert(db);
    if (!record.id)
        throw LibraryRepositoryError(LibraryRepositoryError::Kind::libraryFolderPersistFailed);
    return *record.id;
}

void assignTracks(Connection& db, const QString& pathPrefix, qint64 folderId, bool refreshBrowseAlbumFacets)
{
    const PathPrefixBounds bounds = pathPrefixBounds(pathPrefix);
    // Titles are collected before the change the refresh follows.
    const QSet<QString> titles = albumTitlesForPathPrefix(db, bounds);
    // A folder registered inside this one keeps its own tracks ("0" follows "/", as in the bounds).
    db.run(QStringLiteral("UPDATE tracks\nSET library_folder_id = ?\nWHERE (path = ? OR (path >= ? AND path < ?))\n"
                          "  AND (library_folder_id IS NULL OR library_folder_id != ?)\n"
                          "  AND NOT EXISTS (SELECT 1 FROM library_folders AS f\n"
                          "                  WHERE f.id != ? AND f.path_prefix >= ? AND f.path_prefix < ?\n"
                          "                    AND tracks.path >= f.path_prefix || '/' AND tracks.path < f.path_prefix || '0')"),
           folderId, bounds.root, bounds.lower, bounds.upper, folderId, folderId, bounds.lower, bounds.upper);
    if (refreshBrowseAlbumFacets)
        refreshBrowseForAlbumTitles(db, titles);
}

} // namespace

QString LibraryRepository::normalizeLibraryPathPrefixString(const QString& prefix)
{
    QString text = prefix;
    if (text == u"~" || text.startsWith(u"~/"))
        text = QDir::homePath() + text.mid(1);
    if (!text.isEmpty())
        text = QDir::cleanPath(text);
    while (text.size() > 1 && text.endsWith(u'/'))
        text.chop(1);
    return text;
}

QString LibraryRepository::normalizeLibraryPathPrefix(const QString& folderURL)
{
    return normalizeLibraryPathPrefixString(MediaFolderLocation::resolvedComparablePath(folderURL));
}

QList<LibraryFolderRoot> LibraryRepository::allLibraryFolders() const
{
    return m_db->dbWriter->read([](Connection& db) {
        QList<LibraryFolderRoot> folders;
        // A folder being removed is gone already for everything that lists folders.
        db.fetchAll(QStringLiteral("SELECT * FROM library_folders") + listedFoldersCondition(db) + QStringLiteral("\nORDER BY sort_order, id"),
                    [&](const Statement& row) {
            const LibraryFolderRecord record = LibraryFolderRecord::fromRow(row);
            folders.append(LibraryFolderRoot{record.id.value_or(0), record.pathPrefix, record.label, record.isVisible, record.sortOrder});
        });
        return folders;
    });
}

int LibraryRepository::libraryFolderCount() const
{
    return m_db->dbWriter->read([](Connection& db) {
        return static_cast<int>(
            db.fetchOneInt64(QStringLiteral("SELECT COUNT(*) FROM library_folders") + listedFoldersCondition(db)).value_or(0));
    });
}

int LibraryRepository::unassignedIndexedTrackCount() const
{
    return m_db->dbWriter->read([](Connection& db) {
        if (db.fetchOneInt64(QStringLiteral("SELECT COUNT(*) FROM library_folders")).value_or(0) <= 0)
            return 0;
        return static_cast<int>(db.fetchOneInt64(QStringLiteral("SELECT COUNT(*) FROM tracks\n"
                                                                "WHERE library_folder_id IS NULL\n"
                                                                "   OR library_folder_id NOT IN (SELECT id FROM library_folders)"))
                                    .value_or(0));
    });
}

std::optional<QByteArray> LibraryRepository::bookmarkData(qint64 libraryFolderId) const
{
    return m_db->dbWriter->read([&](Connection& db) -> std::optional<QByteArray> {
        std::optional<QByteArray> data;
        db.fetchAll(QStringLiteral("SELECT bookmark_data FROM library_folders WHERE id = ?"), libraryFolderId,
                    [&](const Statement& row) {
                        data = row.optionalBlob(0).value_or(QByteArray());
                        return false;
                    });
        return data;
    });
}

std::optional<qint64> LibraryRepository::libraryFolderId(const QString& matchingPathPrefix) const
{
    const QString prefix = normalizeLibraryPathPrefixString(matchingPathPrefix);
    return m_db->dbWriter->read([&](Connection& db) {
        return db.fetchOneInt64(QStringLiteral("SELECT id FROM library_folders WHERE path_prefix = ? ORDER BY id LIMIT 1"), prefix);
    });
}

LibraryRepository::FolderSongSample LibraryRepository::trackPathsSpreadOverLibraryFolder(qint64 id, int limit) const
{
    return m_db->dbWriter->read([&](Connection& db) {
        FolderSongSample sample;
        const std::optional<LibraryFolderRecord> record = LibraryFolderRecord::fetchOne(db, id);
        if (!record || limit <= 0)
            return sample;
        const PathPrefixBounds bounds = pathPrefixBounds(record->pathPrefix);
        sample.total = db.fetchOneInt64(QStringLiteral("SELECT count(*) FROM tracks WHERE path >= ? AND path < ?"), bounds.lower,
                                        bounds.upper).value_or(0);
        // Row i is taken where i * limit / total steps up: `limit` rows, one in each equal stretch,
        // so songs gone from one end of the folder weigh as much as they are of it.
        const qint64 total = std::max<qint64>(sample.total, 1);
        db.fetchAll(QStringLiteral("SELECT path FROM (SELECT path, row_number() OVER (ORDER BY path) - 1 AS i FROM tracks "
                                   "WHERE path >= ? AND path < ?) WHERE (i * ?) % ? < ? ORDER BY path"),
                    bounds.lower, bounds.upper, qint64(limit), total, qint64(limit),
                    [&](const Statement& row) { sample.paths.append(row.text(0).mid(bounds.lower.size())); });
        return sample;
    });
}

bool LibraryRepository::isLibraryFolderBeingRemoved(qint64 id) const
{
    return m_db->dbWriter->read([&](Connection& db) {
        return DatabaseSchema::tableExists(db, QStringLiteral("library_folder_removals"))
            && db.fetchOneInt64(QStringLiteral("SELECT 1 FROM library_folder_removals WHERE library_folder_id = ?"), id).has_value();
    });
}

qint64 LibraryRepository::insertLibraryFolder(const QString& pathPrefix, const QByteArray& bookmarkData, const QString& label)
{
    return m_db->dbWriter->write([&](Connection& db) { return insertFolderRow(db, pathPrefix, bookmarkData, label); });
}

void LibraryRepository::setLibraryFolderVisible(qint64 id, bool isVisible)
{
    m_db->dbWriter->write([&](Connection& db) {
        const QSet<QString> titles = albumTitlesForLibraryFolder(db, id);
        db.run(QStringLiteral("UPDATE library_folders SET is_visible = ? WHERE id = ?"), isVisible, id);
        refreshBrowseForAlbumTitles(db, titles);
    });
    // Which tracks are visible changed: a remembered coverage answer no longer holds.
    invalidateBrowseForeignKeyCoverageCache();
}

namespace {

// Rows a removal takes per write: each write stays short, so plays, ratings and a scan get turns.
constexpr int kFolderRemovalRowsPerWrite = 1000;

// What the removed rows leave to refresh: their album titles and browse artists.
struct RemovedRows {
    QSet<QString> titles;
    QSet<qint64> artists;
};

// Up to the bound of the folder's rows go. The number gone.
qint64 deleteFolderRows(Connection& db, qint64 id, RemovedRows& removed)
{
    QList<qint64> ids;
    db.fetchAll(QStringLiteral("SELECT id, album, browse_artist_id FROM tracks WHERE library_folder_id = ? LIMIT ?"), id,
                qint64(kFolderRemovalRowsPerWrite), [&](const Statement& row) {
                    ids.append(row.columnInt64(0));
                    if (!row.isNull(1))
                        removed.titles.insert(row.text(1));
                    if (!row.isNull(2))
                        removed.artists.insert(row.columnInt64(2));
                });
    DatabaseChunking::forEachChunk(ids, [&](const QList<qint64>& chunk) {
        CachedStatement remove = db.cached(QStringLiteral("DELETE FROM tracks WHERE id IN (") + DatabaseChunking::placeholders(chunk.size())
                                           + u')');
        remove->bindInt64s(chunk);
        remove->run();
    });
    return ids.size();
}

// The removed rows' artists that nothing names any more, as the refresh after it would drop them
// (no track keyed to them or to one of their albums, no visible track headlined by them). The
// refresh tests the last with a read of every track per artist: a folder that took 200 artists
// with it held the writer 3 s at 100,000 songs. Here all of them share one read.
void deleteEmptiedArtists(Connection& db, const QSet<qint64>& artists)
{
    if (!LibraryRepository::browseForeignKeysTablesExist(db))
        return;
    const QList<qint64> ids(artists.cbegin(), artists.cend());
    DatabaseChunking::forEachChunk(ids, [&](const QList<qint64>& chunk) {
        Statement statement = db.prepare(
            QStringLiteral("DELETE FROM browse_artists\n"
                           "WHERE id IN (")
            + DatabaseChunking::placeholders(chunk.size())
            + QStringLiteral(")\n"
                             "  AND NOT EXISTS (SELECT 1 FROM tracks WHERE tracks.browse_artist_id = browse_artists.id)\n"
                             "  AND NOT EXISTS (SELECT 1 FROM browse_albums AS bal\n"
                             "                  INNER JOIN tracks ON tracks.browse_album_id = bal.id\n"
                             "                  WHERE bal.browse_artist_id = browse_artists.id)\n"
                             // A look-up of the trimmed headliners' index, where the list of
                             // every track's headliner was made first: the whole library read.
                             "  AND NOT EXISTS (\n"
                             "    SELECT 1 FROM tracks\n"
                             "    WHERE TRIM(tracks.browse_album_display_artist) = +browse_artists.name COLLATE NOCASE AND (")
            + LibraryRepository::browseVisibleTracksPredicate(QStringLiteral("tracks")) + QStringLiteral("))"));
        statement.bindInt64s(chunk);
        statement.run();
    });
}

} // namespace

void LibraryRepository::deleteLibraryFolder(qint64 id, const FolderRemovalProgress& progress)
{
    // First the folder leaves every list and its tracks every page, in one short write; its rows
    // then go a bounded number at a time. A run cut short leaves the folder marked, hidden and
    // unlisted, and the next start finishes it (finishLibraryFolderRemovals).
    const qint64 total = m_db->dbWriter->write([&](Connection& db) -> qint64 {
        if (!db.fetchOneInt64(QStringLiteral("SELECT 1 FROM library_folders WHERE id = ?"), id))
            return -1;
        db.run(QStringLiteral("INSERT OR IGNORE INTO library_folder_removals (library_folder_id) VALUES (?)"), id);
        db.run(QStringLiteral("UPDATE library_folders SET is_visible = 0 WHERE id = ?"), id);
        return db.fetchOneInt64(QStringLiteral("SELECT COUNT(*) FROM tracks WHERE library_folder_id = ?"), id).value_or(0);
    });
    if (total < 0)
        return;
    invalidateBrowseForeignKeyCoverageCache();
    RemovedRows rows;
    qint64 removed = 0;
    if (progress)
        progress(0, total);
    for (;;) {
        const qint64 gone = m_db->dbWriter->write([&](Connection& db) { return deleteFolderRows(db, id, rows); });
        removed += gone;
        if (gone < kFolderRemovalRowsPerWrite)
            break;
        if (progress)
            progress(std::min(removed, total), total);
    }
    m_db->dbWriter->write([&](Connection& db) {
        db.run(QStringLiteral("DELETE FROM library_folders WHERE id = ?"), id);
        db.run(QStringLiteral("DELETE FROM library_folder_removals WHERE library_folder_id = ?"), id);
        // The titles that lost rows, as a removal of those songs refreshes them.
        deleteEmptiedArtists(db, rows.artists);
        if (!rows.titles.isEmpty()) {
            refreshBrowseAlbumDisplayArtistsForAlbumTitles(db, rows.titles);
            materializeBrowseForeignKeysAfterAlbumTitleRefresh(db, rows.titles);
        }
    });
    invalidateBrowseForeignKeyCoverageCache();
    if (progress)
        progress(total, total);
}

int LibraryRepository::finishLibraryFolderRemovals()
{
    const QList<qint64> pending = m_db->dbWriter->read([](Connection& db) {
        QList<qint64> ids;
        if (listedFoldersCondition(db).isEmpty())
            return ids;
        db.fetchAll(kFoldersBeingRemoved, [&](const Statement& row) { ids.append(row.columnInt64(0)); });
        return ids;
    });
    for (const qint64 id : pending) {
        RemovedRows rows;
        while (m_db->dbWriter->write([&](Connection& db) { return deleteFolderRows(db, id, rows); }) >= kFolderRemovalRowsPerWrite) {
        }
        // The titles of the rows that went before the cut are not known: the whole library's refresh,
        // after the artists no track is keyed to (any of them may be the cut rows').
        m_db->dbWriter->write([&](Connection& db) {
            db.run(QStringLiteral("DELETE FROM library_folders WHERE id = ?"), id);
            db.run(QStringLiteral("DELETE FROM library_folder_removals WHERE library_folder_id = ?"), id);
            if (browseForeignKeysTablesExist(db))
                db.fetchAll(QStringLiteral("SELECT id FROM browse_artists\n"
                                           "WHERE NOT EXISTS (SELECT 1 FROM tracks WHERE tracks.browse_artist_id = browse_artists.id)"),
                            [&](const Statement& row) { rows.artists.insert(row.columnInt64(0)); });
            deleteEmptiedArtists(db, rows.artists);
            refreshAllBrowseAlbumDisplayArtists(db);
            if (browseForeignKeysTablesExist(db))
                materializeBrowseForeignKeysBulkSQL(db);
        });
        invalidateBrowseForeignKeyCoverageCache();
    }
    return int(pending.size());
}

void LibraryRepository::reorderLibraryFolders(const QList<qint64>& orderedIds)
{
    m_db->dbWriter->write([&](Connection& db) {
        for (qsizetype i = 0; i < orderedIds.size(); ++i)
            db.run(QStringLiteral("UPDATE library_folders SET sort_order = ? WHERE id = ?"), static_cast<qint64>(i), orderedIds.at(i));
    });
}

void LibraryRepository::replaceLibraryFolderBookmark(qint64 id, const QByteArray& bookmarkData, const QString& pathPrefix,
                                                     const QString& label)
{
    m_db->dbWriter->write([&](Connection& db) {
        std::optional<LibraryFolderRecord> record = LibraryFolderRecord::fetchOne(db, id);
        if (!record)
            return;
        record->bookmarkData = bookmarkData;
        record->pathPrefix = normalizeLibraryPathPrefixString(pathPrefix);
        record->label = label;
        record->update(db);
    });
}

void LibraryRepository::widenLibraryFolder(qint64 id, const QString& widerPathPrefix, const QByteArray& bookmarkData, const QString& label)
{
    const QString prefix = normalizeLibraryPathPrefixString(widerPathPrefix);
    m_db->dbWriter->write([&](Connection& db) {
        if (const std::optional<qint64> other = db.fetchOneInt64(QStringLiteral("SELECT id FROM library_folders WHERE path_prefix = ?"), prefix);
            other && *other != id)
            throw Error(QStringLiteral("\u201C%1\u201D is already in the library as another folder.").arg(prefix));
        if (db.run(QStringLiteral("UPDATE library_folders SET path_prefix = ?, bookmark_data = ?, label = ? WHERE id = ?"), prefix,
                   bookmarkData, label, id)
            == 0)
            throw LibraryRepositoryError(LibraryRepositoryError::Kind::libraryFolderPersistFailed);
    });
}

int LibraryRepository::followFilesMovedWithinFolder(const QString& pathPrefix, const QStringList& listedFiles)
{
    const PathPrefixBounds bounds = pathPrefixBounds(pathPrefix);
    // A name in either Unicode spelling is the same name.
    const auto nameOf = [](const QString& path) { return path.mid(path.lastIndexOf(u'/') + 1).normalized(QString::NormalizationForm_C); };
    int followed = 0;
    m_db->dbWriter->write([&](Connection& db) {
        followed = 0;
        if (!db.fetchOneInt64(QStringLiteral("SELECT 1 FROM tracks WHERE path >= ? AND path < ? LIMIT 1"), bounds.lower, bounds.upper))
            return;
        const QSet<QString> listed(listedFiles.cbegin(), listedFiles.cend());
        struct Gone {
            qint64 id;
            QString path;
            QString content;
        };
        QHash<QString, QList<Gone>> goneByName;
        QSet<QString> stored;
        db.fetchAll(QStringLiteral("SELECT t.id, t.path, a.file_fingerprint FROM tracks AS t LEFT JOIN track_analysis AS a ON a.track_id = t.id\n"
                                   "WHERE t.path >= ? AND t.path < ?"),
                    bounds.lower, bounds.upper, [&](const Statement& row) {
                        QString path = row.text(1);
                        if (listed.contains(path)) {
                            stored.insert(path);
                            return;
                        }
                        QString content = TrackAnalysisQueue::contentBeyondPath(row.optionalText(2).value_or(QString()), path);
                        if (!content.isEmpty())
                            goneByName[nameOf(path)].append({row.columnInt64(0), std::move(path), std::move(content)});
                    });
        if (goneByName.isEmpty())
            return;
        // Of each name, the files and rows of one size and time.
        QHash<QString, QStringList> filesByKey;
        for (const QString& file : listedFiles)
            if (!stored.contains(file))
                if (const QString name = nameOf(file); goneByName.contains(name))
                    if (const QString content = TrackAnalysisQueue::contentBeyondPath(TrackAnalysisQueue::fileKey(file), file); !content.isEmpty())
                        filesByKey[name + content].append(file);
        QHash<QString, QList<Gone>> rowsByKey;
        for (const QList<Gone>& rows : std::as_const(goneByName))
            for (const Gone& row : rows)
                rowsByKey[nameOf(row.path) + row.content].append(row);
        QSet<QString> titles;
        for (auto it = filesByKey.cbegin(); it != filesByKey.cend(); ++it) {
            const QList<Gone> rows = rowsByKey.value(it.key());
            if (it.value().size() != 1 || rows.size() != 1 || QFileInfo::exists(rows.first().path))
                continue;
            const Gone& row = rows.first();
            const QString& file = it.value().first();
            db.run(QStringLiteral("UPDATE track_analysis SET file_fingerprint = ? WHERE track_id = ?"), file + row.content, row.id);
            db.run(QStringLiteral("UPDATE tracks SET path = ? WHERE id = ?"), file, row.id);
            db.run(QStringLiteral("UPDATE artwork_cache SET source_track_path = ? WHERE source_track_path = ?"), file, row.path);
            db.fetchAll(QStringLiteral("SELECT album FROM tracks WHERE id = ?"), row.id,
                        [&](const Statement& album) { titles.insert(album.text(0)); });
            ++followed;
        }
        // An album's release is told by its songs' folders.
        if (!titles.isEmpty()) {
            refreshBrowseAlbumDisplayArtistsForAlbumTitles(db, titles);
            materializeBrowseForeignKeysAfterAlbumTitleRefresh(db, titles);
        }
    });
    if (followed > 0)
        invalidateBrowseForeignKeyCoverageCache();
    return followed;
}

QString LibraryRepository::relocateLibraryFolder(qint64 id, const QString& newPathPrefix, const QByteArray& bookmarkData,
                                                const QString& label)
{
    QString oldRoot;
    m_db->dbWriter->write([&](Connection& db) {
        std::optional<LibraryFolderRecord> record = LibraryFolderRecord::fetchOne(db, id);
        if (!record)
            throw LibraryRepositoryError(LibraryRepositoryError::Kind::libraryFolderPersistFailed);
        const PathPrefixBounds from = pathPrefixBounds(record->pathPrefix);
        const QString to = normalizeLibraryPathPrefixString(newPathPrefix);
        oldRoot = from.root;
        if (to != from.root) {
            // What follows the old root and its "/" (from.lower) is kept; SUBSTR and LENGTH count
            // characters alike.
            const QString joined = to == u"/" ? QStringLiteral("/") : to + u'/';
            const auto moved = [&](const QString& path) { return joined + path.mid(from.lower.size()); };
            // Every path under the old root moved on disk, also those of folders registered inside
            // it: all of them move, so no file is listed twice.
            QList<qint64> nestedIds;
            db.fetchAll(QStringLiteral("SELECT id FROM library_folders WHERE id <> ? AND path_prefix >= ? AND path_prefix < ?"), id,
                        from.lower, from.upper, [&](const Statement& row) { nestedIds.append(row.columnInt64(0)); });
            QList<LibraryFolderRecord> nested;
            for (const qint64 nestedId : std::as_const(nestedIds))
                if (std::optional<LibraryFolderRecord> folder = LibraryFolderRecord::fetchOne(db, nestedId))
                    nested.append(*folder);
            for (const LibraryFolderRecord& folder : std::as_const(nested)) {
                const QString target = moved(folder.pathPrefix);
                if (db.fetchOneInt64(QStringLiteral("SELECT id FROM library_folders WHERE path_prefix = ?"), target))
                    throw Error(QStringLiteral("\u201C%1\u201D is already in the library as another folder, so \u201C%2\u201D "
                                               "cannot move to \u201C%3\u201D. Remove that folder from the library first.")
                                    .arg(target, record->label, to));
            }
            std::optional<QString> clash;
            db.fetchAll(QStringLiteral("SELECT t.path FROM tracks AS m JOIN tracks AS t ON t.path = ? || SUBSTR(m.path, LENGTH(?) + 1)\n"
                                       "WHERE m.path >= ? AND m.path < ? AND NOT (t.path >= ? AND t.path < ?) LIMIT 1"),
                        joined, from.lower, from.lower, from.upper, from.lower, from.upper,
                        [&](const Statement& row) { clash = row.text(0); });
            if (clash)
                throw Error(QStringLiteral("\u201C%1\u201D is already in the library, so \u201C%2\u201D cannot move to "
                                           "\u201C%3\u201D. Remove the folder holding it from the library first.")
                                .arg(*clash, record->label, to));
            // The songs are re-bound to the same files at the new place: their library edits stand.
            TrackAnalysisQueue::followFolderMove(db, from.lower, from.upper, joined);
            db.run(QStringLiteral("UPDATE tracks SET path = ? || SUBSTR(path, LENGTH(?) + 1)\n"
                                  "WHERE path >= ? AND path < ?"),
                   joined, from.lower, from.lower, from.upper);
            db.run(QStringLiteral("UPDATE artwork_cache SET source_track_path = ? || SUBSTR(source_track_path, LENGTH(?) + 1)\n"
                                  "WHERE source_track_path >= ? AND source_track_path < ?"),
                   joined, from.lower, from.lower, from.upper);
            db.run(QStringLiteral("UPDATE indexing_failures SET path = ? || SUBSTR(path, LENGTH(?) + 1)\n"
                                  "WHERE path >= ? AND path < ?"),
                   joined, from.lower, from.lower, from.upper);
            for (LibraryFolderRecord folder : std::as_const(nested)) {
                folder.pathPrefix = moved(folder.pathPrefix);
                // A token for the new place; one that cannot be made leaves the folder to be located.
                try {
                    folder.bookmarkData = freshSecurityScopedBookmarkData(folder.pathPrefix);
                } catch (const FolderAccessTokenError&) {
                }
                folder.update(db);
            }
        }
        record->bookmarkData = bookmarkData;
        record->pathPrefix = to;
        record->label = label;
        record->update(db);
    });
    invalidateBrowseForeignKeyCoverageCache();
    return oldRoot;
}

void LibraryRepository::assignTracksPathPrefix(const QString& pathPrefix, qint64 libraryFolderId, bool refreshBrowseAlbumFacets)
{
    m_db->dbWriter->write([&](Connection& db) { assignTracks(db, pathPrefix, libraryFolderId, refreshBrowseAlbumFacets); });
    invalidateBrowseForeignKeyCoverageCache();
}

QStringList LibraryRepository::resolvedLibraryFolderURLs() const
{
    const QList<QByteArray> tokens = m_db->dbWriter->read([](Connection& db) {
        QList<QByteArray> all;
        db.fetchAll(QStringLiteral("SELECT bookmark_data FROM library_folders ORDER BY sort_order, id"),
                    [&](const Statement& row) { all.append(row.optionalBlob(0).value_or(QByteArray())); });
        return all;
    });
    QStringList urls;
    urls.reserve(tokens.size());
    for (const QByteArray& token : tokens)
        urls.append(resolveFolderBookmark(token));
    return urls;
}

std::optional<QString> LibraryRepository::resolvedSecurityScopedRoot(const QString& containingTrackPath) const
{
    const QString path = normalizeLibraryPathPrefixString(containingTrackPath);
    // Longest prefix that equals the path or is followed in it by "/"; byte-exact, since Linux paths
    // differ by letter case. SUBSTR and LENGTH count characters on both sides alike.
    const std::optional<QByteArray> token = m_db->dbWriter->read([&](Connection& db) -> std::optional<QByteArray> {
        std::optional<QByteArray> found;
        db.fetchAll(QStringLiteral("SELECT bookmark_data FROM library_folders\n"
                                   "WHERE path_prefix = '/'\n"
                                   "   OR ? = path_prefix\n"
                                   "   OR SUBSTR(?, 1, LENGTH(path_prefix) + 1) = path_prefix || '/'\n"
                                   "ORDER BY LENGTH(path_prefix) DESC, id\n"
                                   "LIMIT 1"),
                    path, path, [&](const Statement& row) { found = row.optionalBlob(0).value_or(QByteArray()); });
        return found;
    });
    if (!token)
        return std::nullopt;
    return resolveFolderBookmark(*token);
}

void LibraryRepository::migrateFromLegacySingleFolderBookmarkIfNeeded(const std::optional<QByteArray>& legacyBookmarkData,
                                                                      bool assignTracksToFolder)
{
    if (libraryFolderCount() != 0 || !legacyBookmarkData)
        return;
    registerLegacySingleFolderBookmark(*legacyBookmarkData, assignTracksToFolder);
}

qint64 LibraryRepository::registerLegacySingleFolderBookmark(const QByteArray& legacyBookmarkData, bool assignTracksToFolder)
{
    const ResolvedFolderBookmark resolved = resolveFolderBookmarkDetail(legacyBookmarkData);
    const QString prefix = normalizeLibraryPathPrefix(resolved.url);
    // The folder the user chose in an earlier build, still the same one, is signed as chosen here.
    const QByteArray token = resolved.isStale ? legacyBookmarkData : freshSecurityScopedBookmarkData(resolved.url);
    const qint64 id = insertLibraryFolder(prefix, token, lastComponentLabel(prefix));
    if (assignTracksToFolder)
        assignTracksPathPrefix(prefix, id, true);
    return id;
}

QString LibraryRepository::resolveFolderBookmark(const QByteArray& bookmarkData)
{
    return FolderAccessToken::resolve(bookmarkData).path;
}

LibraryRepository::ResolvedFolderBookmark LibraryRepository::resolveFolderBookmarkDetail(const QByteArray& bookmarkData)
{
    const FolderAccessToken::Resolved resolved = FolderAccessToken::resolve(bookmarkData);
    return ResolvedFolderBookmark{resolved.path, resolved.isStale};
}

QByteArray LibraryRepository::freshSecurityScopedBookmarkData(const QString& folderURL)
{
    // Linux has no security scope to start or stop around the creation.
    return FolderAccessToken::create(folderURL).encoded();
}

} // namespace kavro
