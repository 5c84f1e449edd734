// Album-folder consensus, repository side: gathers the indexed tracks under a folder, lets the
// consensus engine decide which of them deviate from their folder, and applies its corrections as
// one audited patch batch followed by a browse facet refresh of the album titles involved. A
// reconciliation or a detection holds one release folder's tracks at a time (only the fields the
// engine reads), whatever the size of the tree.
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Repository/LibraryRepositoryTypes.h"
#include "LibraryCore/Repository/RepositoryRows.h"

#include <algorithm>
#include <functional>
#include <QHash>
#include <QMap>
#include <vector>

#include "LibraryCore/Database/Statement.h"
#include "LibraryCore/Model/CanonicalTrackTags.h"
#include "LibraryCore/Model/RecordRow.h"
#include "LibraryCore/Model/TrackRecord.h"

namespace kavro {

namespace {

// The audit source of consensus batches.
const QString kConsensusAuditSource = QStringLiteral("album_folder_consensus");

// A suggestion as a patch item: only title, artist and album, as the engine gave them.
MetadataPatchItem patchItem(const AlbumFolderMetadataConsensus::SuggestedPatch& suggestion)
{
    MetadataPatchItem item;
    item.trackId = suggestion.trackId;
    item.patch.title = suggestion.title;
    item.patch.artist = suggestion.artist;
    item.patch.album = suggestion.album;
    return item;
}

// What the engine suggests for the folders gathered so far, kept by release folder so that the
// items come out in the same order however the folders were met.
struct ConsensusSuggestions {
    QMap<QString, QList<MetadataPatchItem>> itemsByFolder;
    QSet<QString> titles;

    // The tracks of one release folder (all of its direct files that were gathered).
    void addFolder(const QString& releaseFolder, const QList<Track>& tracks)
    {
        const QList<AlbumFolderMetadataConsensus::SuggestedPatch> suggestions =
            AlbumFolderMetadataConsensus::suggestedPatches(AlbumFolderMetadataConsensus::folderGroups(tracks));
        if (suggestions.isEmpty())
            return;
        QHash<qint64, QString> firstAlbumById;
        for (const Track& track : tracks) {
            if (!firstAlbumById.contains(track.id))
                firstAlbumById.insert(track.id, track.album);
        }
        QList<MetadataPatchItem>& items = itemsByFolder[releaseFolder];
        for (const auto& suggestion : suggestions) {
            items.append(patchItem(suggestion));
            const auto old = firstAlbumById.constFind(suggestion.trackId);
            if (old != firstAlbumById.cend())
                titles.insert(*old);
            if (suggestion.album)
                titles.insert(*suggestion.album);
        }
    }
};

using RepositoryRows::releaseFolderOf;

bool isWithinFolder(const QString& path, const QString& folder)
{
    if (path == folder)
        return true;
    if (folder.endsWith(u'/'))
        return path.startsWith(folder);
    return path.startsWith(folder) && path.at(folder.size()) == u'/';
}

// The columns the consensus engine reads, as a Track: id, path, title, artist, album, genre and,
// of the tags, only the album artist and the compilation flag. A whole row (every tag, the import
// profile) costs several times as much, and a check holds a folder's worth at a time.
Track consensusTrackOfRow(const Statement& row)
{
    using namespace RecordRow;
    TrackRecord record;
    record.id = optionalInt64(row, "id");
    record.path = text(row, "path");
    record.title = text(row, "title");
    record.artist = text(row, "artist");
    record.album = text(row, "album");
    record.genre = optionalText(row, "genre");
    record.canonicalTags = optionalText(row, "canonical_tags");
    Track track = record.toHotShapeTrack();
    const CanonicalTrackTags resolved = CanonicalTrackTags::resolving(record);
    CanonicalTrackTags kept;
    kept.albumArtist = resolved.albumArtist;
    kept.isCompilation = resolved.isCompilation;
    track.canonicalTags = std::move(kept);
    return track;
}

// Reads the tracks below "prefix/" in path order and hands them to onFolder one release folder
// at a time. In byte order everything below a folder is one contiguous run, so a folder is
// complete once the scan leaves it: only the folders on the current path are held at once,
// never the whole tree. (The track at the prefix itself has no sibling gathered and so nothing
// to agree with.)
void forEachReleaseFolder(Connection& db, const QString& pathPrefix, std::optional<qint64> libraryFolderId,
                          const std::function<void(const QString&, const QList<Track>&)>& onFolder)
{
    if (pathPrefix.isEmpty())
        return;
    const bool isRoot = pathPrefix == u"/";
    QString sql = QStringLiteral("SELECT id, path, title, artist, album, genre, canonical_tags FROM tracks\nWHERE path >= ? AND path < ?");
    if (libraryFolderId)
        sql += QStringLiteral("\n  AND library_folder_id = ?");
    sql += QStringLiteral("\nORDER BY path");
    CachedStatement statement = db.cached(sql);
    statement->bind(1, isRoot ? pathPrefix : pathPrefix + u'/');
    statement->bind(2, isRoot ? QStringLiteral("0") : pathPrefix + u'0');
    if (libraryFolderId)
        statement->bind(3, *libraryFolderId);

    struct OpenFolder {
        QString path;
        QList<Track> tracks;
    };
    std::vector<OpenFolder> open; // each one inside the one before
    const auto closeInnermost = [&] {
        onFolder(open.back().path, open.back().tracks);
        open.pop_back();
    };
    while (statement->step()) {
        Track track = consensusTrackOfRow(*statement);
        const QString folder = releaseFolderOf(track.path);
        while (!open.empty() && !isWithinFolder(folder, open.back().path))
            closeInnermost();
        if (open.empty() || open.back().path != folder)
            open.push_back({folder, {}});
        open.back().tracks.append(std::move(track));
    }
    while (!open.empty())
        closeInnermost();
}

ConsensusSuggestions gatherSuggestions(Connection& db, const QString& pathPrefix, std::optional<qint64> libraryFolderId)
{
    ConsensusSuggestions found;
    forEachReleaseFolder(db, pathPrefix, libraryFolderId,
                         [&](const QString& folder, const QList<Track>& tracks) { found.addFolder(folder, tracks); });
    return found;
}

int reconcileUnderPathPrefix(LibraryRepository& repository, LibraryDatabase& database, const QString& pathPrefix,
                             std::optional<qint64> libraryFolderId)
{
    const ConsensusSuggestions found =
        database.dbWriter->read([&](Connection& db) { return gatherSuggestions(db, pathPrefix, libraryFolderId); });
    QList<MetadataPatchItem> items;
    for (const QList<MetadataPatchItem>& folderItems : found.itemsByFolder)
        items.append(folderItems);
    if (items.isEmpty())
        return 0;

    // Every consensus change is audited so that it can be listed and reverted; no file is written.
    repository.applyMetadataPatches(items, MetadataPatchApplyAuditContext::newBatch(kConsensusAuditSource));
    if (!found.titles.isEmpty())
        repository.finalizeBrowseAlbumFacets(found.titles);
    return static_cast<int>(items.size());
}

void mergeIssues(QHash<QString, AlbumFolderMetadataConsensus::Issue>& byId,
                 const QList<AlbumFolderMetadataConsensus::Issue>& issues)
{
    for (const auto& issue : issues)
        byId.insert(issue.id, issue);
}

// Where two path prefixes overlap, the narrower one; nothing when neither holds the other.
std::optional<QString> narrowerPrefix(const QString& a, const QString& b)
{
    if (isWithinFolder(a, b))
        return a;
    if (isWithinFolder(b, a))
        return b;
    return std::nullopt;
}

// The issues of the release folders of the given library folders (only those under `within` when
// set), one folder's tracks at a time. One library folder's come in the engine's order (by issue
// id); several are merged by id, a later folder winning, and sorted by release folder path.
QList<AlbumFolderMetadataConsensus::Issue> detectUnderFolders(LibraryDatabase& database, const QList<LibraryFolderRoot>& folders,
                                                              const std::optional<QString>& within, bool merged)
{
    QHash<QString, AlbumFolderMetadataConsensus::Issue> byId;
    QList<AlbumFolderMetadataConsensus::Issue> single;
    for (const LibraryFolderRoot& folder : folders) {
        const std::optional<QString> under = within ? narrowerPrefix(*within, folder.pathPrefix) : folder.pathPrefix;
        if (!under)
            continue;
        database.dbWriter->read([&](Connection& db) {
            forEachReleaseFolder(db, *under, folder.id, [&](const QString&, const QList<Track>& tracks) {
                const QList<AlbumFolderMetadataConsensus::Issue> issues = AlbumFolderMetadataConsensus::detectIssues(tracks);
                if (merged)
                    mergeIssues(byId, issues);
                else
                    single.append(issues);
            });
        });
    }
    if (!merged) {
        std::sort(single.begin(), single.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
        return single;
    }
    return AlbumFolderMetadataConsensus::sortedByReleaseFolder(byId.values());
}

} // namespace

QList<Track> LibraryRepository::fetchTracksUnderPathPrefix(const QString& pathPrefix, std::optional<qint64> libraryFolderId) const
{
    // Byte-wise and case-sensitive, like every path on Linux: the prefix itself, or anything in
    // [prefix + "/", prefix + "0"), which is exactly the paths that begin with prefix + "/".
    // Characters that are special to LIKE ("%", "_") therefore match only themselves.
    // An empty prefix (a bare file name's parent) matches only itself, not every absolute path.
    const bool isRoot = pathPrefix == u"/";
    const QString lower = isRoot ? pathPrefix : pathPrefix.isEmpty() ? QString() : pathPrefix + u'/';
    const QString upper = isRoot ? QStringLiteral("0") : pathPrefix.isEmpty() ? QString() : pathPrefix + u'0';
    QString sql = QStringLiteral("SELECT * FROM tracks\nWHERE (path = ? OR (path >= ? AND path < ?))");
    if (libraryFolderId)
        sql += QStringLiteral("\n  AND library_folder_id = ?");

    return m_db->dbWriter->read([&](Connection& db) {
        CachedStatement statement = db.cached(sql);
        statement->bind(1, pathPrefix);
        statement->bind(2, lower);
        statement->bind(3, upper);
        if (libraryFolderId)
            statement->bind(4, *libraryFolderId);
        QList<Track> tracks;
        while (statement->step())
            tracks.append(trackFromTracksRow(*statement));
        return tracks;
    });
}

int LibraryRepository::reconcileAlbumFolderMetadataConsensus(const QString& underPathPrefix, std::optional<qint64> libraryFolderId)
{
    return reconcileUnderPathPrefix(*this, *m_db, normalizeLibraryPathPrefixString(underPathPrefix), libraryFolderId);
}

int LibraryRepository::reconcileAlbumFolderMetadataConsensus(qint64 libraryFolderId)
{
    for (const LibraryFolderRoot& folder : allLibraryFolders()) {
        if (folder.id == libraryFolderId)
            return reconcileAlbumFolderMetadataConsensus(folder.pathPrefix, folder.id);
    }
    return 0;
}

int LibraryRepository::reconcileAllAlbumFolderMetadataConsensus()
{
    int total = 0;
    for (const LibraryFolderRoot& folder : allLibraryFolders())
        total += reconcileAlbumFolderMetadataConsensus(folder.pathPrefix, folder.id);
    return total;
}

QList<AlbumFolderMetadataConsensus::Issue> LibraryRepository::detectAlbumFolderMetadataConsensusIssues(
    std::optional<qint64> libraryFolderId) const
{
    const QList<LibraryFolderRoot> folders = allLibraryFolders();
    if (!libraryFolderId)
        return detectUnderFolders(*m_db, folders, std::nullopt, true);
    for (const LibraryFolderRoot& folder : folders) {
        if (folder.id == *libraryFolderId)
            return detectUnderFolders(*m_db, {folder}, std::nullopt, false);
    }
    return {};
}

QList<AlbumFolderMetadataConsensus::Issue> LibraryRepository::detectAlbumFolderMetadataConsensusIssuesUnder(
    const QString& pathPrefix) const
{
    return detectUnderFolders(*m_db, allLibraryFolders(), normalizeLibraryPathPrefixString(pathPrefix), true);
}

QList<AlbumFolderMetadataConsensus::Issue> LibraryRepository::detectAlbumFolderMetadataConsensusIssues(
    const QList<Track>& forAlbumTracks) const
{
    if (forAlbumTracks.isEmpty())
        return {};
    QStringList parents;
    for (const Track& track : forAlbumTracks) {
        const qsizetype slash = track.path.lastIndexOf(u'/');
        const QString parent = slash < 0 ? QString() : slash == 0 ? QStringLiteral("/") : track.path.left(slash);
        if (!parents.contains(parent))
            parents.append(parent);
    }
    QHash<QString, AlbumFolderMetadataConsensus::Issue> byId;
    for (const QString& parent : std::as_const(parents))
        mergeIssues(byId, AlbumFolderMetadataConsensus::detectIssues(fetchTracksUnderPathPrefix(parent, std::nullopt)));
    return AlbumFolderMetadataConsensus::issuesAffectingAlbumTracks(forAlbumTracks, byId.values());
}

} // namespace kavro
