// The query layer over the library database: every SQL read and write of tracks and of the browse
// tables goes through it. One repository is created per open library and shared by the main thread,
// the indexer, the analysis service and background tasks; its operations run synchronously on the
// caller's thread through the pool's read or write entry. Its only mutable state is the browse
// foreign-key coverage cache (guarded by its own mutex, never held across SQL).
//
// The class is split over several sources by concern: LibraryRepository.cpp (the object and its
// cache), LibraryRepositorySql.cpp (shared SQL fragments and row decoders),
// LibraryRepositoryBrowseHeadliners.cpp (stored browse headliner refresh).
//
// SQL fragments take an optional table alias; an alias is program text and must be a plain
// identifier (letters, digits, "_"), otherwise kavro::Error is thrown. An empty alias means none.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>
#include <QByteArray>
#include <QDateTime>
#include <QStringList>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>

#include "LibraryCore/Analysis/TrackAnalysisTypes.h"
#include "LibraryCore/Model/TrackAnalysisSnapshot.h"
#include "LibraryCore/Database/DatabaseValue.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Model/FilesystemReorganization.h"
#include "LibraryCore/Model/LibraryRemovalProvenancePlan.h"
#include "LibraryCore/Model/LibraryTrackProvenance.h"
#include "LibraryCore/Model/PermanentDeletionRoot.h"
#include "LibraryCore/Model/PlayEventSource.h"
#include "LibraryCore/Model/SongsSortKey.h"
#include "LibraryCore/Repository/LibraryHealthReport.h"
#include "LibraryCore/Repository/SmartPlaylistCountCache.h"
#include "LibraryCore/Repository/SongsOrderCache.h"
#include "LibraryCore/Repository/UpsertTracksBatchResult.h"

namespace kavro {

// Declared only: includers that use one of these include its own header.
struct AlbumSummary;
struct ArtistSummary;
struct ArtworkKey;
struct Playlist;
struct PlaylistEntry;
struct PlaylistRecord;
struct SmartPlaylistCompileContext;
struct SmartPlaylistRules;
struct BrowseSearchQueryParts;
struct BrowseSurfaceQueryMatch;
struct BrowseTagSummary;
struct SearchResults;
struct LibrarySearchIndex;
class SearchIndexCache;
class Connection;
class EmbeddedMetadataSnapshotStore;
struct EmbeddedFileFingerprint;
struct IndexingFailure;
struct IndexingReadFailure;
struct LibraryFolderRoot;
struct LibraryPage;
struct TrackListTotals;
struct MetadataFinding;
enum class MetadataFieldSuggestionKind;
struct MetadataPatchApplyAuditContext;
struct MetadataPatchAuditBatchSummary;
struct MetadataPatchAuditRecord;
struct MetadataPatchAuditTrackChange;
struct MetadataPatchItem;
struct MetadataPatchRevertResult;
struct PendingFileTagWrite;
struct Track;
struct TrackImportEncodingProfile;
struct TrackImportLineageLink;
struct TrackRecord;
struct UpsertTracksBatchResult;
namespace AlbumFolderMetadataConsensus {
struct Issue;
}

class LibraryRepository {
public:
    // Which tracks a browse list draws from: a boolean SQL condition and the values bound to its
    // placeholders, in order.
    struct LibrarySourcePredicate {
        QString sql;
        QList<DatabaseValue> arguments;

        friend bool operator==(const LibrarySourcePredicate&, const LibrarySourcePredicate&) = default;
    };

    // Runs no SQL.
    explicit LibraryRepository(std::shared_ptr<LibraryDatabase> db);
    ~LibraryRepository();
    LibraryRepository(const LibraryRepository&) = delete;
    LibraryRepository& operator=(const LibraryRepository&) = delete;

    const LibraryDatabase& database() const noexcept { return *m_db; }

    // The library's one embedded-tag snapshot store, over the same pool; made with the repository.
    EmbeddedMetadataSnapshotStore& embeddedMetadataSnapshots() const noexcept { return *m_snapshotStore; }

    // The health report of this repository's database, read through its pool (path of the flavour's
    // library.sqlite). Throws StorageError when the folder cannot be resolved, DatabaseError on a failed query.
    LibraryHealthReport libraryHealthReport() const;

    // --- Browse foreign-key coverage cache ---

    // Forgets the cached coverage; the next browse query recomputes it. A computation that started
    // before this call never stores its (possibly stale) answer.
    void invalidateBrowseForeignKeyCoverageCache();

    // Whether every visible track carries both browse foreign keys (joined query form) or not
    // (grouped fallback form). Computed on db, the connection of the running read, when not cached.
    // A failed computation throws and leaves the cache absent.
    bool browseForeignKeysCoverVisibleTracks(Connection& db);

    // The cached answer without computing; absent when not computed since the last invalidation.
    std::optional<bool> cachedBrowseForeignKeyCoverage() const;

    // Test seam: called after a coverage computation and before its result is stored.
    void setBrowseForeignKeyCoverageBeforeStoreHookForTesting(std::function<void()> hook);

    // Counts the visible tracks and those missing a browse foreign key; true when there are no
    // visible tracks or none misses one.
    static bool computeBrowseForeignKeysCoverVisibleTracks(Connection& db);

    // --- Shared SQL fragments (pure; no database) ---

    // Visible tracks: their folder is visible, or they are device-library tracks. Binds nothing.
    static QString browseVisibleTracksPredicate(const std::optional<QString>& tableAlias = std::nullopt);
    // Device-library tracks by path. Binds nothing.
    static QString deviceLibraryTrackPathPredicate(const std::optional<QString>& tableAlias = std::nullopt);
    // False exactly for an imported copy whose origin track exists and is visible. Binds nothing.
    static QString importLineageDedupPredicate(const std::optional<QString>& tableAlias = std::nullopt);
    // No folder: visible tracks with import-lineage de-duplication. A folder: the visible tracks of
    // that folder (bound as the one argument).
    static LibrarySourcePredicate librarySourcePredicate(std::optional<qint64> libraryFolderId,
                                                         const std::optional<QString>& tableAlias = std::nullopt);
    // The text after "ORDER BY " of the Songs list queries; always ends with an id tie-break.
    static QString songsOrderClause(SongsSortKey sort, bool ascending);

    // --- Row decoding ---

    // One grouped album row (browse_headliner, browse_album, genre_concat, c, play_sum, max_tid,
    // album_year, rep_compiled_by, rep_album_artist) into its summary. A row lacking a required
    // column, or holding NULL in one, throws DatabaseError.
    static AlbumSummary albumSummaryFromGroupedRow(const Statement& row);
    // Absent when the row has no such column, the value is NULL or blank; else the trimmed text.
    static std::optional<QString> optionalTrimmedStringColumn(const Statement& row, std::string_view column);
    // Splits at ",", trims and drops empty pieces (keeps order and repeats), joins with ", ";
    // absent when nothing is left.
    static std::optional<QString> normalizedDistinctGenreConcatLine(QStringView line);
    // Re-index of a known path: a fresh read without canonical tags keeps the stored ones.
    static void mergePreserveCanonicalEnvelopeWhenIndexerBlank(const TrackRecord& existing, TrackRecord& row);

    // --- Stored browse headliner refresh (inside the caller's write transaction on db) ---

    static void refreshBrowseAlbumDisplayArtistsForAlbumTitles(Connection& db, const QSet<QString>& albumTitles);
    static void backfillEmptyBrowseAlbumDisplayArtistsFast(Connection& db);
    static void refreshAllBrowseAlbumDisplayArtists(Connection& db);
    // Store each track's release (tracks.browse_album_release, LibraryBrowseAlbumGrouping::browseAlbumReleases)
    // for the albums of these titles, or of every title; hidden tracks take "". Run after the headliners.
    static void refreshBrowseAlbumReleases(Connection& db, const QSet<QString>& albumTitles);
    static void refreshAllBrowseAlbumReleases(Connection& db);
    static QSet<QString> albumTitlesWithVariousArtistsEmbedded(Connection& db, bool visibleOnly);
    static void refreshVASeriesBrowseHeadlinersForAlbumTitle(Connection& db, const QString& albumTitle);
    static void refreshVASeriesBrowseHeadliners(Connection& db, bool visibleOnly);
    static void refreshRemainingBareVariousArtistsBrowseFacets(Connection& db);
    static void refreshBrowseAlbumReleasesListed(Connection& db, const std::optional<QString>& listedTitlesJson);
    // The titles and every spelling the library holds of their album keys ("Café Noir", "CAFÉ NOIR",
    // "Cafe Noir", " Café Noir"), as the headliner refresh reads them: a plain one NOCASE equal to a
    // title or a key through the album index, an odd one off its partial index.
    static QSet<QString> spellingsOfAlbumTitles(Connection& db, const QSet<QString>& albumTitles);

    // --- Browse entities ---
    // browse_artists / browse_albums and the tracks.browse_artist_id / browse_album_id keys that
    // point visible tracks at them (LibraryRepositoryBrowseEntities.cpp). Static operations run on
    // db inside the caller's transaction and open none; every materialising operation does nothing
    // unless both entity tables and library_folders exist.

    // True when both entity tables exist; a database error counts as false.
    static bool browseForeignKeysTablesExist(Connection& db);
    // The artist whose name has the same artist compare key as the given one (case folded beyond
    // ASCII), the oldest of them; none when no artist has it.
    static std::optional<qint64> existingBrowseArtistId(Connection& db, const QString& name);
    // Finds the artist by its compare key or inserts it.
    static qint64 upsertBrowseArtistId(Connection& db, const QString& displayName);
    // The first album of the artist whose title has the given album compare key.
    static std::optional<qint64> existingBrowseAlbumId(Connection& db, qint64 browseArtistId, const QString& compareKey);
    // Finds the artist's album by NFC title, raw title or compare key, else inserts the NFC title.
    static qint64 upsertBrowseAlbumId(Connection& db, qint64 browseArtistId, const QString& title);
    // Merges albums of one artist whose titles share a compare key onto the one with most tracks
    // (smallest id on a tie); of the given artists alone when there are some, and of the keys of the
    // given titles alone when there are some.
    static void consolidateDuplicateBrowseAlbums(Connection& db, const std::optional<QList<qint64>>& artistIds = std::nullopt,
                                                 const QSet<QString>* titles = nullptr);
    // Per-track path: points the given tracks at their entities (created as needed), then
    // consolidates and deletes albums left without tracks: among the albums of these tracks'
    // artists and of the titles given, or all when none are. An empty list does nothing.
    // The artists and albums removed rows were keyed to: each may have lost its last track, or the
    // spelling most of its tracks carried.
    struct FormerBrowseEntities {
        QSet<qint64> artists;
        QSet<qint64> albums;
    };
    static void materializeBrowseForeignKeys(Connection& db, const QList<qint64>& trackIds, const QSet<QString>* titles = nullptr,
                                             const FormerBrowseEntities& former = {});
    // Bulk path over every visible track's stored headliner, then consolidation and orphan delete.
    static void materializeBrowseForeignKeysBulkSQL(Connection& db);
    // The bulk path's keys for the given tracks alone, without consolidation or orphan delete: what
    // the whole-library pass would give these rows, given ahead of it.
    static void materializeBrowseForeignKeysBulkSQL(Connection& db, const QList<qint64>& trackIds);
    // The bulk path once most rows have their keys (given ahead): the same result, over the rows
    // whose keys do not already name their headliner and album.
    static void materializeBrowseForeignKeysBulkSQLAfterKeysAhead(Connection& db);
    // Deletes the artists with an id above the given one that no track points at and that the bulk
    // path would not make (no visible track has that trimmed headliner): the ones made ahead for
    // tracks whose headliner the finish changed.
    static void deleteUnusedBrowseArtistsAfter(Connection& db, qint64 artistId);
    // The keys of the tracks whose album has the compare key of one of the titles: row by
    // row, or in bulk statements for as many titles as a finish takes in bulk.
    static void materializeBrowseForeignKeysAfterAlbumTitleRefresh(Connection& db, const QSet<QString>& albumTitles,
                                                                    const FormerBrowseEntities& former = {});

    // Own write: the bulk path; the coverage cache is invalidated after the commit.
    void materializeBrowseForeignKeysAfterDisplayArtistRefresh();
    // Own write: consolidation, then the orphan delete.
    void reconcileBrowseAlbumFacetRows();
    // Own read: the artist id for a name bound as passed (not trimmed); absent without entity tables.
    std::optional<qint64> browseArtistId(const QString& facetDisplayName) const;
    // Own read: the artist's stored name; absent without entity tables.
    std::optional<QString> browseArtistDisplayName(qint64 id) const;
    // --- end Browse entities ---

    // --- Import lineage ---
    // Managed copies and the tracks they were imported from (LibraryRepositoryLineage.cpp). A copy's
    // row holds origin_track_id and the profile JSON; an origin has at most one copy.

    // One write. Per link: both paths must have rows (else skipped silently), then the copy's row gets
    // the origin id and the profile. Each link runs in its own savepoint: a link the database refuses
    // (an origin already linked to another copy) or that names one row as both ends is left out, listed
    // in rejectedLinks, and the others are kept. Other database errors roll the whole list back and
    // are thrown. Returns the number of links recorded; an empty list opens no transaction.
    int applyImportLineage(const QList<TrackImportLineageLink>& links,
                           QList<TrackImportLineageLink>* rejectedLinks = nullptr);
    // Own read: the id of the row with exactly this path.
    std::optional<qint64> trackId(const QString& path) const;
    // Own read: the track with canonical tags and, when it has a copy, its copy id (a failure of
    // that second lookup only leaves the copy id out).
    std::optional<Track> track(qint64 id) const;
    // Own reads: the copy of an origin, and the origin of a copy (none once the origin row is gone).
    std::optional<Track> linkedKavroCopyTrack(qint64 originId) const;
    std::optional<Track> originTrack(qint64 copyId) const;
    // Origin id -> copy id for the origins that have a copy; ids go 400 to a statement.
    QHash<qint64, qint64> linkedKavroCopyTrackIds(const QList<qint64>& originTrackIds) const;
    static QHash<qint64, qint64> linkedKavroCopyTrackIds(Connection& db, const QList<qint64>& originTrackIds);
    // The tracks, same order, with linkedKavroCopyTrackId set on those that have a copy.
    QList<Track> enrichTracksWithImportLineage(const QList<Track>& tracks) const;
    static QList<Track> enrichTracksWithImportLineage(Connection& db, const QList<Track>& tracks);
    // Visible and not hidden behind a visible origin. Binds nothing.
    static QString browseCanonicalTracksPredicate(const std::optional<QString>& tableAlias = std::nullopt);
    // The stored profile text: compact JSON, "reencoded" then "encoder" (left out when absent).
    static QString encodeImportEncodingProfile(const TrackImportEncodingProfile& profile);
    // None for absent or undecodable text; never throws or logs.
    static std::optional<TrackImportEncodingProfile> decodeImportEncodingProfile(const std::optional<QString>& json);
    // --- end Import lineage ---

    // --- Indexing failures ---
    // The unreadable files of each folder's last indexing run (LibraryRepositoryIndexingFailures.cpp).

    // One write: deletes the folder's records, then inserts one per failure, in order, all with one
    // occurred_at taken before the write. Any failure leaves the previous records in place.
    void replaceIndexingFailures(qint64 folderId, const QList<IndexingReadFailure>& failures);
    // Own read: the folder's records by path (ASCII case-insensitive), then id.
    QList<IndexingFailure> indexingFailures(qint64 folderId) const;
    // Own read: folder id -> record count; folders without records are absent.
    QHash<qint64, int> indexingFailureCountsByFolder() const;
    // One write: deletes every record; does nothing when the table does not exist.
    void deleteAllIndexingFailures();
    // Whether the indexing_failures table exists; false when the query fails.
    static bool indexingFailuresTableExists(Connection& db) noexcept;
    // --- end Indexing failures ---

    // --- Library folders ---
    // The folder registry: library_folders rows, the tracks tied to them by path prefix, and the
    // folders' saved access tokens (LibraryRepositoryFolders.cpp). Prefixes are compared byte-wise
    // and case-sensitively: "/m/Music" covers "/m/Music" and "/m/Music/a.mp3", never "/m/Music2/..."
    // nor "/m/music/...". An unknown folder id is not an error: the operation changes nothing.

    // A folder token resolved: the folder's path, and whether the token should be made anew.
    struct ResolvedFolderBookmark {
        QString url;
        bool isStale = false;
        friend bool operator==(const ResolvedFolderBookmark&, const ResolvedFolderBookmark&) = default;
    };

    // The stored form of a folder path: symbolic links resolved (as far as the path exists), made
    // absolute and clean, no trailing "/" (except "/" itself).
    static QString normalizeLibraryPathPrefix(const QString& folderURL);
    // The text form applied to every prefix an operation receives: "~" expanded, "." and ".." and
    // repeated "/" removed, trailing "/" dropped; no symbolic-link resolution.
    static QString normalizeLibraryPathPrefixString(const QString& prefix);

    // Own reads.
    QList<LibraryFolderRoot> allLibraryFolders() const; // by sort_order, then id
    int libraryFolderCount() const;
    // Tracks with no folder or a dangling folder id; 0 (without looking) when no folder is registered.
    int unassignedIndexedTrackCount() const;
    std::optional<QByteArray> bookmarkData(qint64 libraryFolderId) const;
    // Exact (byte-wise) match of the normalised prefix; the first row when several match.
    std::optional<qint64> libraryFolderId(const QString& matchingPathPrefix) const;
    // Whether the folder is being removed (hidden, its songs going): it takes no new songs.
    bool isLibraryFolderBeingRemoved(qint64 id) const;
    // Up to `limit` of the songs stored under the folder, spread evenly over them in path order (all
    // of them when there are no more), each path below the folder's own (without it and its "/"),
    // and how many the folder stores.
    struct FolderSongSample {
        QStringList paths;
        qint64 total = 0;
    };
    FolderSongSample trackPathsSpreadOverLibraryFolder(qint64 id, int limit) const;

    // One write each. Insert appends at the end of the sort order, visible, without looking for an
    // existing row with the same prefix; returns the new id.
    qint64 insertLibraryFolder(const QString& pathPrefix, const QByteArray& bookmarkData, const QString& label);
    // Also refreshes the browse facets of the folder's album titles.
    void setLibraryFolderVisible(qint64 id, bool isVisible);
    // Removes the folder's tracks (not their files) and the folder; its failure records follow. The
    // folder leaves the lists and its tracks the pages in the first write; the tracks then go in
    // writes of a bounded size, each reported to `progress` (removed, total) on the calling thread.
    using FolderRemovalProgress = std::function<void(qint64 removed, qint64 total)>;
    void deleteLibraryFolder(qint64 id, const FolderRemovalProgress& progress = {});
    // Finishes the removals a run cut short; the number of folders.
    int finishLibraryFolderRemovals();
    // Writes each listed folder's position (from 0) as its sort order, in one transaction. Throws.
    void reorderLibraryFolders(const QList<qint64>& orderedIds);
    // Keeps sort order and visibility; tracks are not reassigned.
    void replaceLibraryFolderBookmark(qint64 id, const QByteArray& bookmarkData, const QString& pathPrefix, const QString& label);
    // A folder whose row named a place below where it is (one made again from its tracks' paths):
    // the row takes the wider prefix, token and label, and its tracks, which already lie under it,
    // keep their paths. Throws when another folder has that prefix.
    void widenLibraryFolder(qint64 id, const QString& widerPathPrefix, const QByteArray& bookmarkData, const QString& label);
    // A folder that moved: its row takes the new prefix, token and label, and the paths of its tracks
    // (and of its artwork sources and read failures) move from the old prefix to the new one, so
    // every track keeps its id, plays and rating. One transaction; a track already registered at a
    // new path makes it fail whole. Returns the old prefix.
    QString relocateLibraryFolder(qint64 id, const QString& newPathPrefix, const QByteArray& bookmarkData,
                                  const QString& label);
    // Moves every track under the prefix to the folder (also those of a nested registered folder).
    void assignTracksPathPrefix(const QString& pathPrefix, qint64 libraryFolderId, bool refreshBrowseAlbumFacets);

    // Every folder's token resolved, in sort order; the first that fails makes the call fail.
    QStringList resolvedLibraryFolderURLs() const;
    // The folder with the longest prefix that is the path or a parent of it ("/" contains every
    // path), visible or not, resolved; none when no folder contains the path. Case-sensitive.
    std::optional<QString> resolvedSecurityScopedRoot(const QString& containingTrackPath) const;
    // Registers the legacy single folder when no folder is registered yet (count, insert and optional
    // assignment are three separate transactions). Token errors are thrown.
    void migrateFromLegacySingleFolderBookmarkIfNeeded(const std::optional<QByteArray>& legacyBookmarkData, bool assignTracks);
    // Registers the legacy single folder whatever else is registered (the caller decided it is due):
    // its token kept, labelled by its last path component. Returns the new folder's id. Token errors
    // are thrown.
    qint64 registerLegacySingleFolderBookmark(const QByteArray& legacyBookmarkData, bool assignTracks);

    // Tokens (no database); FolderAccessTokenError is thrown. Staleness is ignored by the first.
    static QString resolveFolderBookmark(const QByteArray& bookmarkData);
    static ResolvedFolderBookmark resolveFolderBookmarkDetail(const QByteArray& bookmarkData);
    static QByteArray freshSecurityScopedBookmarkData(const QString& folderURL);
    // --- end Library folders ---

    // --- Track upsert ---
    // The write side of the tracks table and its plain counts (LibraryRepositoryTracks.cpp).

    // One write for the whole batch (a failing record rolls everything back). Rows are matched by
    // exact path; a known path keeps its id, play count, rating, last-played date, canonical tags
    // when the new read has none, folder when the record has none, and import lineage when the
    // record carries none. A record identical to its row (browse columns aside) is not written, so
    // the row keeps its browse keys. Every saved track gets its analysis row. With
    // refreshBrowseFacets the touched albums are re-faceted in the same write. The coverage cache
    // is invalidated after a commit that wrote any row. Ids in the records are ignored.
    // With keepRowsOfUnchangedFiles, a record whose file is unchanged since its row was saved (same
    // size and modification time) keeps the row's tag values, which may carry corrections made in
    // the library; only its folder follows the record. A row whose file still owes a fix's tag
    // write (metadata_file_write_journal) keeps its values always: the file is behind the row.
    // Touched albums are those of the rows written, and of rows still lacking their browse keys.
    UpsertTracksBatchResult upsertTracksBatch(const QList<TrackRecord>& records, bool refreshBrowseFacets,
                                              bool keepRowsOfUnchangedFiles = false);
    // The same with each record's file fingerprint as the caller took it when it read the file (one
    // per record, in order): the write stats no file. With groupingArtistsGiven, a record's
    // browseAlbumDisplayArtist, when set, is the grouping artist of its own canonical tags, artist
    // and album (IndexedTrackRecord's), kept while the row written has those three.
    UpsertTracksBatchResult upsertTracksBatch(const QList<TrackRecord>& records, const QList<EmbeddedFileFingerprint>& files,
                                              bool refreshBrowseFacets, bool keepRowsOfUnchangedFiles,
                                              bool groupingArtistsGiven = false);
    // The highest browse artist and album ids handed out at some point (0: none yet).
    struct BrowseEntityIds {
        qint64 lastArtistId = 0;
        qint64 lastAlbumId = 0;
    };
    // One write: per-title refresh below 32 titles, whole-library bulk refresh from 32; the
    // coverage cache is invalidated after the commit. An empty set does nothing. After keys given
    // ahead (materializeBrowseKeysAhead, the ids it returned first), the bulk refresh also deletes
    // the artists made ahead that it would not have made itself.
    void finalizeBrowseAlbumFacets(const QSet<QString>& albumTitles, std::optional<BrowseEntityIds> keysAhead = std::nullopt);
    // True when the finish of these titles takes the whole-library bulk refresh.
    static bool finalizesInBulk(const QSet<QString>& albumTitles);
    // One write: the bulk refresh's browse keys for stored tracks of a run whose finish will be the
    // bulk refresh, so that the finish rewrites only what changed since. Returns the ids handed out
    // before the write. The coverage cache is invalidated after the commit.
    BrowseEntityIds materializeBrowseKeysAhead(const QList<qint64>& trackIds);
    // upsertTracksBatch(records, files, false, true) and, in the same write, when the run's album
    // titles so far (runTitles) with the batch's own take the bulk finish, the keys ahead of the
    // rows stored before without them (keylessBefore) and of the batch's: one commit, where the
    // two calls make two. keysAheadBefore is materializeBrowseKeysAhead's answer when that was done.
    struct BatchWithKeysAhead {
        UpsertTracksBatchResult written;
        std::optional<BrowseEntityIds> keysAheadBefore;
    };
    BatchWithKeysAhead upsertTracksBatchWithKeysAhead(const QList<TrackRecord>& records,
                                                      const QList<EmbeddedFileFingerprint>& files,
                                                      const QSet<QString>& runTitles, const QList<qint64>& keylessBefore,
                                                      bool groupingArtistsGiven = false);
    // Many new rows at once (a first scan). While it lives the tracks' secondary indexes
    // (TrackBulkLoadIndexes) are gone, so an insert writes the row and its path key alone, where
    // each index took a random page of its own, and more of them as they outgrew the cache;
    // finish() builds them again, one sorted pass and one write each. Queries meanwhile give the
    // same answers, more slowly. Left unfinished (an error, a cancelled run) its destructor builds
    // them, ignoring a failure; a process killed meanwhile leaves them to the next open. Lives on
    // one thread; the repository must outlive it.
    class TrackBulkLoad {
    public:
        // Whether about newRows new rows, in a table of storedRows, pay for building the indexes
        // again: at least two batches, and at least a quarter of what is stored.
        static bool pays(qint64 newRows, qint64 storedRows) noexcept;
        // One write: drops the indexes.
        explicit TrackBulkLoad(LibraryRepository& repository);
        ~TrackBulkLoad();
        TrackBulkLoad(const TrackBulkLoad&) = delete;
        TrackBulkLoad& operator=(const TrackBulkLoad&) = delete;
        // Builds every index the file lacks; throws the database's error (the rest are left to the
        // destructor, or to the next open).
        void finish();

    private:
        LibraryRepository& m_repository;
        bool m_finished = false;
    };
    // Own read: the rows stored under the folder (every row without one), and in the whole table.
    std::pair<qint64, qint64> storedRowsForBulkLoad(std::optional<qint64> libraryFolderId) const;
    // Songs of the folder found under another path than their row's (a folder inside it renamed, a
    // file moved within it): a row whose file the listing lacks and a listed file without a row, of
    // one name, size and modification time and each the only one so, are one song. The row takes
    // the new path, as Locate Folder… moves a folder's rows, so the scan keeps its plays and edits.
    // One write; returns how many rows followed their file.
    int followFilesMovedWithinFolder(const QString& pathPrefix, const QStringList& listedFiles);
    // One write for a run that ends without its finish: the tracks lose the keys given ahead, and
    // the artists and albums made since before (the first ahead write's answer) that no track points
    // at go, so the library is as the run would have left it without keys given ahead. The
    // coverage cache is invalidated after the commit.
    void withdrawBrowseKeysAhead(const QList<qint64>& trackIds, BrowseEntityIds before);
    // The same inside the caller's write on db, without touching the coverage cache.
    static void finalizeBrowseAlbumFacets(Connection& db, const QSet<QString>& albumTitles);
    // One write: recomputes every stored display artist (keys and coverage cache untouched).
    void refreshBrowseAlbumDisplayArtistCacheForAllTracks();
    // One write: every track, indexing failure and browse artist goes; the import lineage among the
    // tracks is kept by path (copy, source, encoding profile) for restoreKeptImportLineage.
    void deleteAllTracksFromLibraryIndex();
    // One write: each kept pair whose copy and source both have rows again ties the copy to its
    // source; the pairs of copies now tied are dropped. Returns how many copies were tied.
    int restoreKeptImportLineage();
    // One write: drops tracks no configured folder covers; nothing when no folder is configured.
    void deleteTracksOrphanedFromConfiguredFolders();
    // Own read: the ids the delete above would drop.
    QSet<qint64> orphanTrackIdsNotInAnyConfiguredFolder() const;
    // One write; no range check, an unknown id changes nothing.
    void updateTrackRating(qint64 id, std::optional<int> rating);
    // One write that changes nothing: throws the database's error when the library cannot take a
    // write now (a read-only file...), before work that cannot be undone.
    void ensureWritable();
    // Own reads: listed tracks (what the Songs list shows); the source tracks of a folder (or the
    // listed ones); every row whatever its visibility.
    qint64 trackCount() const;
    qint64 trackCount(std::optional<qint64> libraryFolderId) const;
    qint64 tracksTableRowCount() const;
    // --- end Track upsert ---

    // --- Track lists ---
    // The track list queries of the read interface (LibraryRepositoryTrackLists.cpp). Each runs in
    // one read; nothing found is an empty list, never an error.

    // A row of tracks (SELECT *) as a Track: hot columns, canonical tags resolved over the
    // projection (broken tags text is ignored). Throws DatabaseError on an undecodable column.
    static Track trackFromTracksRow(const Statement& row);
    // Songs page over the listed tracks, with lineage; total and rows from one snapshot.
    LibraryPage tracksPage(qint64 offset, qint64 limit, SongsSortKey sort, bool ascending) const;
    // The same over one folder's visible tracks (lineage only without a folder).
    LibraryPage tracksPage(std::optional<qint64> libraryFolderId, qint64 offset, qint64 limit, SongsSortKey sort,
                           bool ascending) const;
    // The first limit source tracks in Songs order, no count.
    QList<Track> tracks(std::optional<qint64> libraryFolderId, qint64 limit, SongsSortKey sort, bool ascending) const;
    // Listed tracks whose browse headliner is the name (ASCII case-insensitive), album order.
    QList<Track> tracksForArtist(const QString& headliner);
    // Listed tracks whose artist column is the trimmed name; a blank name reads nothing.
    QList<Track> tracksForHotPerformer(const QString& artist) const;
    // Listed tracks of one browse artist, joined form whatever the coverage.
    QList<Track> tracksForBrowseArtistId(qint64 browseArtistId) const;
    // Own read: every indexed path of a browse album (hidden folders and copies too), by path
    // ignoring ASCII case.
    QStringList allIndexedTrackPathsForBrowseAlbum(const ArtworkKey& album);
    // No database: audio files beside the track (its folder, then the one above), in the file
    // browser's name order, at most maxPaths; the track itself, hidden files and folders that cannot
    // be listed are left out.
    static QStringList nearbyAudioPathsForCoverHarvest(const QString& trackPath, int maxPaths);
    // Own read: visible tracks whose file lies directly in the folder, in the file browser's name
    // order; a blank argument or "/" reads nothing.
    QList<Track> tracksInParentDirectory(const QString& folder) const;
    // Tracks of one browse album (headliner and title ASCII case-insensitive, and its release) in disc, track and
    // title order; the source tracks of the folder, or the listed ones with lineage.
    QList<Track> tracksForAlbumArtist(const ArtworkKey& album, std::optional<qint64> libraryFolderId = std::nullopt);
    // The tracks of each browse album (with its release) that one of the ids belongs to, album after
    // album in the order the ids first name them; unknown ids name none.
    QList<Track> tracksOfBrowseAlbumsOf(const QList<qint64>& trackIds);
    // In the caller's order, repeats kept, unknown ids skipped; no visibility filter.
    QList<Track> tracksMatchingOrderedIds(const QList<qint64>& ids) const;
    // The rows of the ids, 400 ids a statement, ascending chunks; an empty set reads nothing.
    QList<TrackRecord> fetchTrackRecords(const QSet<qint64>& ids) const;
    static QList<TrackRecord> fetchTrackRecords(Connection& db, const QSet<qint64>& ids);
    // Listed tracks by title, then path.
    QList<Track> allTracksSortedByTitle() const;
    // Own read: the track with its copy link; no row throws LibraryRepositoryError::trackNotFound.
    Track fetchTrack(qint64 id) const;
    // By id, ids without a row left out; no visibility filter, no copy links. An empty set reads nothing.
    QHash<qint64, Track> fetchTracks(const QSet<qint64>& ids) const;
    // The tracks of the last limit ids (the most recently favourited), in list order; missing ids
    // skipped, a repeated id repeated.
    QList<Track> favouriteTracks(const QList<qint64>& orderedIds, qint64 limit) const;
    // Own read: rated visible tracks, best first, then by title and id; at most limit.
    QList<Track> topRatedTracks(qint64 limit) const;
    // The row a diagnostic seeds: the columns it sets; everything else stays empty.
    struct BareTrackSeed {
        QString path;
        QString title;
        QString artist;
        QString album;
        double durationSeconds = 0;
        std::optional<int> trackNumber;
        std::optional<int> discNumber;
        int playCount = 0;
        std::optional<int> rating;
        std::optional<int> year;
        std::optional<QString> genre;
        std::optional<QString> composer;
        std::optional<qint64> libraryFolderId;
    };
    // One write: inserts the row (an existing path fails and writes nothing) and refreshes its
    // album's stored headliner; no browse keys. Returns the new id.
    qint64 seedBareTrackForDiagnostics(const BareTrackSeed& seed);
    // --- end Track lists ---

    // --- Album and artist browse ---
    // The Albums and Artists grids and the artist page (LibraryRepositoryBrowse.cpp). Each operation
    // runs in one read and takes its SQL form from the coverage cache: joined over the browse
    // entities while their keys cover every visible track, grouped over the headliner expression
    // otherwise (both give the same buckets once the keys are complete). Queries by browse artist id
    // always join. Names are bound and compared ASCII case-insensitively unless said otherwise.

    enum class BrowseQueryForm { joined, grouped };

    // Album buckets of the listed tracks, or of one folder's visible tracks: one per headliner and
    // title as their browse keys group them, and per release, in either form, named by the spelling
    // most of its tracks carry; ordered by headliner then title (case-insensitive).
    QList<AlbumSummary> albums();
    QList<AlbumSummary> albums(std::optional<qint64> libraryFolderId);
    // Headliners of the same tracks without the bare Various Artists facets, one per name key, by name.
    QList<ArtistSummary> artists();
    QList<ArtistSummary> artists(std::optional<qint64> libraryFolderId);
    // The same lists in a chosen form, whatever the coverage (to compare the forms).
    QList<AlbumSummary> albums(std::optional<qint64> libraryFolderId, BrowseQueryForm form) const;
    QList<ArtistSummary> artists(std::optional<qint64> libraryFolderId, BrowseQueryForm form) const;

    // The list of albums() and the count of trackCount(), read again and again while a scan adds
    // tracks: each read takes in only the rows added since the read before, unless a commit since
    // then changed, removed or hid a row it had taken in; then it reads all rows again. Reads run
    // one at a time.
    class FollowedAlbums {
    public:
        struct Lists {
            QList<AlbumSummary> albums;
            qint64 trackCount = 0;
        };
        ~FollowedAlbums();
        FollowedAlbums(const FollowedAlbums&) = delete;
        FollowedAlbums& operator=(const FollowedAlbums&) = delete;
        Lists read();
        int wholeReadsForTesting() const;

    private:
        friend class LibraryRepository;
        struct State;
        FollowedAlbums(LibraryRepository& repository, std::shared_ptr<State> state);
        LibraryRepository& m_repository;
        std::shared_ptr<State> m_state;
    };
    // Refers to this repository, which must outlive it.
    std::shared_ptr<FollowedAlbums> followAlbums();

    // A headliner's albums over the visible tracks (no lineage de-duplication), without the excluded
    // title's one release (another release of that title stays), by title, at most limit.
    QList<AlbumSummary> albumsForArtist(const QString& headliner, const std::optional<QString>& excludingAlbum, int limit,
                                        const QString& excludingRelease = {});
    QList<AlbumSummary> albumsForBrowseArtistId(qint64 browseArtistId, const std::optional<QString>& excludingAlbum,
                                                int limit) const;
    // Albums whose compiled-by tag is the trimmed name; a blank name reads nothing.
    QList<AlbumSummary> albumsWhereCompiledBy(const QString& compilerMatches, int limit);
    // Albums on which the name is a track artist under another headliner (the name is not trimmed).
    QList<AlbumSummary> albumsWhereHotPerformerNotBrowseHeadliner(const QString& hotPerformerMatches, int limit);
    // Album buckets of a headliner over the visible tracks; 0 when none.
    int browseAlbumBucketCountForArtist(const QString& headliner);
    int browseAlbumBucketCountForBrowseArtistId(qint64 browseArtistId) const;
    // Whether any visible track has this headliner.
    bool browseFacetHasIndexedTracks(const QString& headliner);
    // The album after (artist, album) in the full album list, compared exactly; none for the last
    // album or one not listed (no wrap-around).
    std::optional<AlbumSummary> nextAlbum(const ArtworkKey& after);
    // Per album of the visible tracks, its first paths (headliner, title, path order; at most the
    // artwork warm's ArtworkCache::artworkWarmMaxPathsPerAlbum); albums sorted by artist then title,
    // numbers inside names by value.
    QList<std::pair<ArtworkKey, QStringList>> sortedAlbumArtworkPathsPerAlbum();
    // The same albums in the same order with their first path; albums without a path are left out.
    QList<std::pair<ArtworkKey, QString>> representativeTrackPathsPerAlbum();
    // One browse album's artwork candidates: visible tracks, an imported copy left out while its
    // origin is visible, headliner and title ASCII case-insensitive, paths case-insensitively sorted.
    QStringList sortedPathsForAlbumArtwork(const ArtworkKey& album);
    // The browse album (headliner, title) of each id, hidden tracks too; unknown ids are absent, as
    // is (joined form) a track without a browse artist. 400 ids a statement; none reads nothing.
    QHash<qint64, ArtworkKey> artworkBrowseAlbumIdentityByTrackId(const QList<qint64>& trackIds);
    // --- end Album and artist browse ---

    // --- Genre and composer browse ---
    // Tag tiles (distinct genre or composer texts), the tracks and albums behind a tile, and the
    // bucket of tracks without a genre (LibraryRepositoryTagBrowse.cpp). Tag texts are compared
    // exactly as stored; the tile names "Unknown" and "Untagged" are the no-genre bucket.

    // A tile name turned into an SQL condition on the genre column: "= ?" for one indexed
    // spelling, an IN list for several (empty, matching nothing, for none).
    struct GenreSQLFilter {
        QString clause;
        QStringList arguments;

        friend bool operator==(const GenreSQLFilter&, const GenreSQLFilter&) = default;
    };
    static GenreSQLFilter genreSQLFilter(const QString& browseName, const std::optional<QString>& tableAlias = std::nullopt);

    // Inside the caller's read: one summary per distinct non-blank value of the column ("genre" or
    // "composer") among the source tracks, ordered ignoring ASCII case.
    static QList<BrowseTagSummary> browseTags(Connection& db, QStringView column, std::optional<qint64> libraryFolderId);
    // Inside the caller's read: the source tracks without a genre, named so that the bucket never
    // takes the name of a real genre of the same scope; none when every track has one.
    static std::optional<BrowseTagSummary> noGenreBrowseTagSummary(Connection& db, std::optional<qint64> libraryFolderId);

    // Genre tiles with the user's preferred spellings merged, the no-genre tile last. Two reads.
    QList<BrowseTagSummary> genres() const;
    QList<BrowseTagSummary> genres(std::optional<qint64> libraryFolderId) const;
    QList<BrowseTagSummary> genresIncludingNoGenreBucket(std::optional<qint64> libraryFolderId) const;
    // Composer texts of the listed tracks as they are (no merging, no missing-composer tile).
    QList<BrowseTagSummary> composers() const;
    // Album buckets of a genre tile over the visible tracks, by headliner then title.
    QList<AlbumSummary> albumsForGenre(const QString& browseName);
    // Visible tracks of a tile, a composer, or any of the texts of a column, in artist, album,
    // disc, track and title order.
    QList<Track> tracksForGenre(const QString& browseName) const;
    QList<Track> tracksForComposer(const QString& composer) const;
    QList<Track> tracksForTagColumn(QStringView column, const QStringList& matchingAnyOf) const;
    QList<Track> tracksWithMissingGenre() const;
    // --- end Genre and composer browse ---

    // --- Shuffle ---
    // Random draws for the shuffle commands (LibraryRepositoryShuffle.cpp): SQLite orders the
    // matching rows at random and cuts them to the limit. Excluded ids are never returned (one bound
    // value each). Tracks come without import lineage.

    // Visible tracks of a genre tile; a negative limit means no limit.
    QList<Track> randomTracksForGenre(const QString& browseName, qint64 limit, const QSet<qint64>& excludingIds) const;
    // The listed tracks, or the visible tracks of one folder; a negative limit means no limit.
    QList<Track> randomBrowseTracks(qint64 limit, const QSet<qint64>& excludingIds, std::optional<qint64> libraryFolderId) const;
    // Tracks of browse albums (headliner and title) or browse artists. Up to 120 of them: one
    // statement. More: 120 a statement, each excluding what earlier ones returned, stopping once
    // the limit is reached; the gathered tracks are shuffled and cut to the limit. Empty input or a
    // limit below 1 reads nothing.
    QList<Track> randomTracksForAlbums(const QList<AlbumSummary>& albums, std::optional<qint64> libraryFolderId,
                                       qint64 limit, const QSet<qint64>& excludingIds);
    QList<Track> randomTracksForArtists(const QList<ArtistSummary>& artists, qint64 limit, const QSet<qint64>& excludingIds);
    // One chunk of the above inside the caller's read.
    QList<Track> randomTracksForAlbumScopeChunk(Connection& db, const QList<AlbumSummary>& albums,
                                                std::optional<qint64> libraryFolderId, qint64 limit,
                                                const QSet<qint64>& excludingIds);
    QList<Track> randomTracksForArtistScopeChunk(Connection& db, const QList<ArtistSummary>& artists, qint64 limit,
                                                 const QSet<qint64>& excludingIds);
    static constexpr int kShuffleScopeChunkSize = 120;
    // --- end Shuffle ---

    // --- Metadata patches ---
    // The one road by which metadata fixes reach the tracks table (LibraryRepositoryMetadataPatches.cpp).

    // One write transaction for the whole list. Materially empty items are dropped first (nothing
    // left: no transaction). Each remaining item, in order, rewrites its track's row: canonical tags
    // resolved, the narrow patch (genre and composer trimmed) then the canonical patch applied, the
    // hot columns recomputed from the tags. An item for a missing track is skipped. With an audit
    // context every written row leaves one metadata_patch_audit row (prior row and applied patch as
    // JSON, one applied_at for the batch). Stored display artists are refreshed in the same write.
    // The first error rolls everything back and is thrown.
    // fileWrites are the tag writes the batch owes the files (the context's batch id is then
    // required): each item of an existing track whose file takes tag writes leaves one
    // metadata_file_write_journal row in the same transaction, so a run killed before its files
    // are written leaves a record of what is still owed.
    void applyMetadataPatches(const QList<MetadataPatchItem>& items,
                              const std::optional<MetadataPatchApplyAuditContext>& auditContext,
                              const QList<MetadataPatchItem>& fileWrites = {});
    // --- File tag write journal (LibraryRepositoryFileWriteJournal.cpp) ---
    // Own read: every owed write, oldest batch first, tracks in id order within a batch. Row by row:
    // a row whose time does not read is owed with no time; one without a track id is left out.
    QList<PendingFileTagWrite> pendingFileTagWrites() const;
    // The library folder a tag write into the file at path may go through: the folder whose prefix
    // holds the path and whose folder holds the real file, links resolved (a file that is gone is
    // judged by its path). None for a file outside every library folder.
    std::optional<QString> tagWritableRoot(const QString& path) const;
    // One write: the file of the track took the batch's tags. The journal row goes, and the saved
    // file fingerprint follows the file when it still named the file as it was just before the
    // write (priorFingerprint), so a rescan takes our own write for no change.
    void fileTagWriteDone(const QString& batchId, qint64 trackId, const std::optional<QString>& priorFingerprint);

    // The analysis the low-risk fixes run over their tracks: every kind, no side data.
    using LowRiskAnalysis = std::function<QList<MetadataFinding>(const QList<Track>& tracks)>;
    // Analyses the tracks (each with its stored canonical tags: tracks loaded without them get them
    // read again, 400 to a statement), merges the auto-fixable low-risk findings into one item per
    // track and applies them as one audited batch (source "post_index_low_risk", no file write).
    // Returns the number of items handed to the apply (items of tracks deleted meanwhile are
    // skipped there but counted); 0 writes and logs nothing. Throws the apply's error. The tracks
    // are taken by value: a whole library handed over as a temporary is completed in place rather
    // than copied (a track is over a kilobyte, so a copy of 100,000 would cost 125 MB).
    int applyLowRiskAutoFixes(QList<Track> tracks);
    // Tracks loaded without their canonical tags (a large audit load) get their stored ones, read
    // 400 to a statement; tracks that carry them are left alone.
    void completeWithStoredCanonicalTags(QList<Track>& tracks) const;
    // The same with another analysis in place of the library's analyzer.
    int applyLowRiskAutoFixes(QList<Track> tracks, const LowRiskAnalysis& analysis);
    // --- end Metadata patches ---

    // --- Metadata audit ---
    // The read side of metadata_patch_audit, the scopes an analysis loads and the tag editor's
    // value suggestions (LibraryRepositoryMetadataAudit.cpp), and the revert of one batch in the
    // library index (LibraryRepositoryMetadataRevert.cpp). Each read is one read on the pool.

    // Album storage keys of every artwork_cache row.
    QSet<QString> artworkCachedAlbumKeys() const;
    // A scope: no set is the whole library (orphans and tracks of vanished folders included); a set
    // is those folders' tracks, with the tracks of no folder when includeOrphans. An empty set
    // without orphans runs no statement. Ids are bound, one placeholder each.
    qint64 metadataAuditTrackCount(const std::optional<QSet<qint64>>& libraryFolderIds, bool includeOrphans) const;
    // The scope's tracks by artist, album, disc, track number and path (NULLs first). Below
    // 12,000 rows each track carries its resolved canonical tags; from 12,000 on they are mapped
    // from their columns alone (logged once), as a scan of a large scope wants.
    QList<Track> tracksForMetadataAudit(const std::optional<QSet<qint64>>& libraryFolderIds, bool includeOrphans) const;
    QList<Track> allTracksForMetadataAudit() const;

    // Newest first by each batch's earliest time, at most limit (a negative limit: all); revert
    // rows are never a batch of their own, they mark the batch they undo as restored.
    QList<MetadataPatchAuditBatchSummary> fetchMetadataPatchAuditBatches(qint64 limit) const;
    // A batch's rows without revert rows, by track id.
    QList<MetadataPatchAuditRecord> fetchMetadataPatchAuditRows(const QString& batchId) const;
    // The newest rows of the whole table, revert rows included.
    QList<MetadataPatchAuditRecord> fetchRecentMetadataPatchAudit(qint64 limit) const;
    // A batch's per-field changes from its audit rows alone, by path.
    QList<MetadataPatchAuditTrackChange> metadataPatchAuditTrackChanges(const QString& batchId) const;
    // Per track of the list, the facets whose value the user typed and the track still holds, as
    // the audit log records them (MetadataTypedValues): what no suggestion may change back.
    QHash<qint64, QSet<QString>> typedMetadataFacets(const QList<Track>& tracks) const;
    // The findings without changes of those values (MetadataTypedValues::sparingTypedValues).
    QList<MetadataFinding> sparingTypedMetadataValues(QList<MetadataFinding> findings, const QList<Track>& tracks) const;

    // Distinct trimmed values of the kind's column among visible tracks that begin with the trimmed
    // prefix (ASCII case-insensitive; "%", "_" and "\" match themselves), case-insensitively
    // ordered, at most limit. A blank prefix reads nothing.
    QStringList metadataFieldSuggestions(MetadataFieldSuggestionKind kind, const QString& prefix, qint64 limit) const;

    // One write: every row of the batch writes back the nine columns the apply recomputes (title,
    // artist, album, track and disc number, year, genre, composer, canonical tags) from its
    // snapshot, unless a later audit row of another batch names the track or the track is gone;
    // plays, ratings, paths and folders keep their current values. Each restored track leaves a
    // revert row ("revert:" + the batch id). Audio files are never touched. Throws
    // MetadataPatchRevertError (already restored, no such batch, nothing restorable), the database
    // error or a snapshot's coding error; any failure writes nothing.
    MetadataPatchRevertResult revertMetadataPatchBatch(const QString& batchId);
    // --- end Metadata audit ---

    // --- Album-folder consensus ---
    // Tracks of one release folder that disagree on artist or album spelling are brought in line
    // with the folder (LibraryRepositoryConsensus.cpp). Only the index changes, never the files.

    // Own read: rows whose path is the prefix or lies below "prefix/" (LIKE with the prefix escaped;
    // ASCII case-insensitive), optionally of one folder; canonical tags resolved on every track.
    QList<Track> fetchTracksUnderPathPrefix(const QString& pathPrefix, std::optional<qint64> libraryFolderId) const;
    // Gathers under the normalised prefix one release folder at a time (in path order, so only the
    // folders on the current path are in memory), applies the engine's suggestions as one audited
    // patch batch (source "album_folder_consensus"), then refreshes the browse facets of the album
    // titles involved in a second write. Returns the number of items applied; 0 writes nothing.
    int reconcileAlbumFolderMetadataConsensus(const QString& underPathPrefix, std::optional<qint64> libraryFolderId);
    // The same for one registered folder; an unknown id returns 0.
    int reconcileAlbumFolderMetadataConsensus(qint64 libraryFolderId);
    // Every folder in registry order; the first error is thrown, earlier folders keep their changes.
    int reconcileAllAlbumFolderMetadataConsensus();
    // Reads only, one release folder at a time. With a folder id: that folder's issues (none for an
    // unknown id). Without: every folder's, one per issue id (later folder wins), by release folder path.
    QList<AlbumFolderMetadataConsensus::Issue> detectAlbumFolderMetadataConsensusIssues(
        std::optional<qint64> libraryFolderId) const;
    // The same as the whole-library form, limited to the release folders under the normalised
    // prefix: what a run over that folder may have changed.
    QList<AlbumFolderMetadataConsensus::Issue> detectAlbumFolderMetadataConsensusIssuesUnder(const QString& pathPrefix) const;
    // The issues touching an album's tracks, from the folders holding them; an empty list reads nothing.
    QList<AlbumFolderMetadataConsensus::Issue> detectAlbumFolderMetadataConsensusIssues(
        const QList<Track>& forAlbumTracks) const;
    // --- end Album-folder consensus ---

    // --- Play history ---
    // Qualified plays and the listening statistics of Home (LibraryRepositoryPlayHistory.cpp). The
    // statistics count visible tracks only; the album and artist ones take their SQL form from the
    // coverage cache and leave out groups that were never played.

    // One write: a play_events row (qualified, created now) and the track's play count raised by one
    // with last_played_at set to the start (not the end). An id without a track row fails on the
    // foreign key and writes nothing.
    void recordQualifiedPlay(qint64 trackId, const QDateTime& startedAt, const QDateTime& endedAt, PlayEventSource source);
    // The same with start and end now and the source unknown.
    void incrementPlayCount(qint64 trackId);
    // Own read: played visible tracks, latest first (equal times: higher id first), at most limit.
    QList<Track> recentlyPlayedTracks(qint64 limit) const;
    // Own read: whether any visible track has a play.
    bool libraryHasListenActivity() const;
    // Own reads: albums and artists by summed plays, ties by artist then album title (ASCII
    // case-insensitive), at most limit.
    QList<AlbumSummary> mostPlayedAlbums(qint64 limit);
    QList<ArtistSummary> mostPlayedArtists(qint64 limit);
    // --- end Play history ---

    // --- Library search ---
    // What the user typed as one condition over the tracks table: the full-text index, LIKE
    // patterns over title, artist, album, genre and composer, a compact-key equality per column, and
    // release years (LibraryRepositorySearch.cpp). The literal predicate spells every clause out over
    // the row (the smart-playlist rule, and the oracle of the indexed one); the indexed predicate
    // selects the same rows from the full-text index and an in-memory index of the folded columns,
    // and is what the searches run. User text is always bound; only years are written into the SQL.

    struct SearchPredicate {
        QString sql;
        QStringList arguments;
        friend bool operator==(const SearchPredicate&, const SearchPredicate&) = default;
    };

    // LOWER(COALESCE(column, '')) with eleven separators removed (space, dashes, "_", ".", ",", "'",
    // ":", "/", "\").
    static QString sqliteCompactFoldExpr(const QString& column);
    // One text against the five columns; SQL and arguments go together.
    static QString trackTextSurfaceMatchSQL(const QString& tableAlias, const QString& text);
    static QStringList trackTextSurfaceMatchArguments(const QString& text);
    static constexpr qsizetype kMaximumFullTextTerms = 16;
    // Letters-and-digits terms, longer ones as prefix terms, each once and at most
    // kMaximumFullTextTerms; empty when no term is left.
    static QString ftsPattern(QStringView text);
    // None for parts without text or years.
    static std::optional<SearchPredicate> librarySearchMatchPredicate(const BrowseSearchQueryParts& parts,
                                                                      const QString& tableAlias);
    // The ids of every track the literal predicate selects, answered from the in-memory search index
    // and the full-text index; ascending.
    QList<qint64> librarySearchMatchIds(const BrowseSearchQueryParts& parts);
    static QString librarySearchRankText(const BrowseSearchQueryParts& parts, const QString& fallback);
    // Refills an emptied full-text index from tracks. Looks in a read; takes the writer
    // only when an index has to be rebuilt.
    void rebuildSearchIndexIfEmpty();
    // Starts building the in-memory search index in the background, so the first search after the
    // library opens finds it ready.
    void prewarmSearchIndex();
    // Waits until a background rebuild of the search index has finished; how many whole builds ran.
    void waitForSearchIndexWarmForTesting();
    int searchIndexBuildsForTesting() const;
    BrowseSurfaceQueryMatch browseSurfaceQueryMatch(const QString& query);
    // A Songs page of the visible tracks matching the query; a blank query is tracksPage.
    LibraryPage searchTracksPage(const QString& query, qint64 offset, qint64 limit, SongsSortKey sort, bool ascending);
    // The count and length of the list searchTracksPage pages, in one read and without ordering it:
    // a blank query sums beside the listed tracks' count, a query over its matches.
    TrackListTotals trackTotals(const QString& query);
    // The same for the list tracksPage pages for a source: all listed tracks, or one folder's.
    TrackListTotals trackTotals(std::optional<qint64> libraryFolderId) const;
    // The ids of the list tracksPage pages for a source, and of the one searchTracksPage pages for a
    // query (a blank one: every listed track), in that order, without reading whole rows.
    QList<qint64> trackIds(std::optional<qint64> libraryFolderId, SongsSortKey sort, bool ascending) const;
    QList<qint64> searchTrackIds(const QString& query, SongsSortKey sort, bool ascending);
    // Matching listed tracks by title; a blank query lists every track.
    QList<Track> searchFTS(const QString& query);
    LibraryPage searchFTSPage(const QString& query, qint64 offset, qint64 limit);
    // The condition of a smart-playlist search rule; its values are appended to arguments. A blank
    // query throws SmartPlaylistRulesError (invalidValue, "empty search") and appends nothing.
    static QString appendSmartPlaylistSearchMatch(const QString& query, const QString& tableAlias,
                                                  QList<DatabaseValue>& arguments);

    // The Search screen's grouped answer: best result, top 5 tracks, artists and albums.
    SearchResults searchGrouped(const QString& query);
    // Title equal, title prefix, title contains, artist, album, the rest (0 to 5); eight arguments
    // from the rank text, in trackSearchRelevanceArguments order.
    static QString trackSearchRelevanceOrderSQL(const std::optional<QString>& tableAlias);
    static QStringList trackSearchRelevanceArguments(const QString& rankText);
    // The track's own artist against the rank text.
    static SearchPredicate hotArtistMatchSQLAndArgs(const QString& rankText);
    static QList<ArtistSummary> performerArtistSummaries(const BrowseSearchQueryParts& parts, Connection& db, int limit);
    static QList<ArtistSummary> mergePerformerSearchArtists(const QList<ArtistSummary>& browseArtists,
                                                            const BrowseSearchQueryParts& parts, Connection& db,
                                                            int performerLimit);
    static QList<AlbumSummary> appearanceAlbums(const BrowseSearchQueryParts& parts, Connection& db, int limit);
    static QList<AlbumSummary> mergeAppearanceAlbums(const QList<AlbumSummary>& existing,
                                                     const BrowseSearchQueryParts& parts, Connection& db, int limit);
    // --- end Library search ---

    // --- Removal ---
    // What a removal touches (LibraryRepositoryRemoval.cpp): the provenance of its files, the folders
    // inside which files may be deleted, and the deletion of rows. Deleting a row never touches its
    // file; the stored headliners and browse keys of the affected album titles are refreshed in the
    // same write, so no browse list shows a bucket whose tracks are gone.

    // Own read: the folders that belong to the managed library (labelled "Kavro Library", or at or
    // inside the managed music folder, symlink-resolved paths compared case-sensitively).
    QSet<qint64> kavroLibraryCorpusFolderIds() const;
    // The plan of the records (none read for an empty list).
    LibraryRemovalProvenancePlan libraryRemovalProvenancePlan(const QList<TrackPathAndFolder>& tracks) const;
    // Own read: the given path with the row's folder id (none without a row or folder).
    TrackPathAndFolder trackPathAndFolder(qint64 trackId, const QString& path) const;
    // The same for many tracks in one read (400 ids a statement), in the tracks' order.
    QList<TrackPathAndFolder> trackPathsAndFolders(const QList<Track>& tracks) const;
    // Own read: every registered folder (by sort order, then id; hidden ones too) and the managed music
    // folder once, as symlink-resolved prefixes.
    QList<PermanentDeletionRoot> permanentDeletionRoots() const;

    // One write each. deleteTrack gives the deleted row's path (none without a row).
    std::optional<QString> deleteTrack(qint64 id);
    // The album's rows by headliner and title (ASCII case-insensitive), hidden folders included.
    QStringList deleteTracksForAlbumArtist(const ArtworkKey& album);
    // Duplicates count once; 400 ids a statement inside the one transaction; the touched titles are
    // refreshed together. An empty list opens no transaction.
    void deleteTracks(const QList<qint64>& ids);
    // By the track's own artist column (not the headliner); every headliner is refreshed after.
    QStringList deleteTracksForArtist(const QString& artist);
    // Own reads: the paths of an album (as deleteTracksForAlbumArtist matches) or a headliner.
    QStringList trackPathsForAlbumArtist(const ArtworkKey& album) const;
    QStringList trackPathsForArtist(const QString& headliner) const;

    // The dry-run reorganisation: one proposal per existing id, in order, from one fixed layout (the
    // profile is not read); applying proposals does nothing.
    QList<FilesystemTrackMoveProposal> planFilesystemReorganization(const QList<qint64>& trackIds,
                                                                    const FilesystemNamingProfile& profile,
                                                                    bool sanitizeFilenames, bool forbidCrossVolumeMoves) const;
    void applyFilesystemReorganization(const QList<FilesystemTrackMoveProposal>& proposals) const;
    // --- end Removal ---

    // --- Playlists ---
    // Ordinary and smart playlists: the playlists and playlist_tracks rows
    // (PlaylistStore/LibraryRepositoryPlaylists.cpp) and the smart playlists' stored rules, live
    // evaluation and snapshots (PlaylistStore/LibraryRepositorySmartPlaylists.cpp). Entry positions
    // count from 0 without gaps after every append and removal made here; a new playlist's sort
    // order is the highest plus one. Renames, deletes, reorders and removals of missing ids change
    // nothing and throw nothing; a missing playlist where one must exist throws
    // LibraryRepositoryError::playlistNotFound. Writes are one transaction each. Favourites are the
    // caller's: every evaluation of is-favourite rules reads the set passed in.

    using PlaylistCountsById = QHash<qint64, qint64>;
    using PlaylistCoverAlbumsById = QHash<qint64, QList<AlbumSummary>>;

    // Own read: every playlist by sort order, then name (ASCII case-insensitive); rows that convert
    // to nothing are skipped, and so are rows whose values do not decode (their names, empty when
    // unreadable too, are added to unreadable).
    QList<Playlist> playlists(QStringList* unreadable = nullptr) const;
    // Own read: no row throws playlistNotFound.
    Playlist playlist(qint64 id) const;
    // No id gives none; kind "smart" is smart, anything else manual; rules that do not decode are
    // left out without an error.
    static std::optional<Playlist> playlist(const PlaylistRecord& record);
    // One write: a manual playlist with the name as passed (no trim, no uniqueness). Returns its id.
    qint64 createPlaylist(const QString& name);
    // The same write, returning the stored playlist without a read after it.
    Playlist createPlaylistRecord(const QString& name);
    void renamePlaylist(qint64 id, const QString& name);
    // Entries go with it (cascade).
    void deletePlaylist(qint64 id);
    // Sort orders 0, 1, 2, ... in list order; unlisted playlists keep theirs. Empty: no transaction.
    void reorderPlaylists(const QList<qint64>& orderedIds);
    // One write: appends at the highest position plus one; the same track may be appended again. A
    // missing playlist or track fails on the foreign key, a live smart playlist with
    // playlistTakesNoTracks (its rules choose its tracks).
    void addTrackToPlaylist(qint64 playlistId, qint64 trackId);
    // The same for several tracks, in order, in one write. An empty list writes nothing.
    void addTracksToPlaylist(qint64 playlistId, const QList<qint64>& trackIds);
    // One write: deletes the entry and renumbers the rest of its playlist 0, 1, 2, ...
    void removePlaylistEntry(qint64 entryId);
    // Own read: the playlist an entry belongs to.
    std::optional<qint64> playlistIdForEntry(qint64 entryId) const;
    // The entries in order. A live smart playlist is evaluated (entry id = track id, positions
    // 0..n-1); others read their rows, with tracks of hidden folders, rows of missing tracks left out.
    QList<PlaylistEntry> entriesInPlaylist(qint64 playlistId, const QSet<qint64>& favouriteTrackIds);
    // The same, first handing the first headSize rows and the count of the stored rows to onHead (on the
    // calling thread, read on their own) before the whole list is read, so a page can show its first
    // screen while a long list is still read. Only a playlist of stored rows longer than headSize has one.
    using PlaylistEntriesHead = std::function<void(const QList<PlaylistEntry>& head, qint64 total)>;
    QList<PlaylistEntry> entriesInPlaylist(qint64 playlistId, const QSet<qint64>& favouriteTrackIds, int headSize,
                                           const PlaylistEntriesHead& onHead);
    // The tracks of entriesInPlaylist with no favourites.
    QList<Track> tracksInPlaylist(qint64 playlistId);
    // Entry counts of every playlist: a live smart playlist counts its matches (at most its
    // effective limit), others their rows. A live playlist whose rules fail to compile or count is
    // left out of the map; the others are still counted.
    PlaylistCountsById playlistTrackCounts(const QSet<qint64>& favouriteTrackIds);
    // The same for the given ids; an empty set reads nothing, ids without a playlist are absent.
    PlaylistCountsById playlistTrackCounts(const QSet<qint64>& forPlaylistIds, const QSet<qint64>& favouriteTrackIds);
    // Own read: per playlist with entries, its first albums (artist and album of the tracks, in
    // order of first entry), at most maxAlbumsPerPlaylist each. Live smart playlists get none.
    PlaylistCoverAlbumsById playlistCoverAlbums(int maxAlbumsPerPlaylist) const;

    // Smart playlists. Rules are compiled before anything is stored, so a rule set that cannot be
    // evaluated is refused with its SmartPlaylistRulesError and nothing is written.
    qint64 createSmartPlaylist(const QString& name, const SmartPlaylistRules& rules, bool isLive,
                               const QSet<qint64>& favouriteTrackIds);
    // Replaces rules and live flag and drops the entries; a snapshot is written again from the
    // library. A missing or manual playlist throws playlistNotFound.
    void updateSmartPlaylistRules(qint64 playlistId, const SmartPlaylistRules& rules, bool isLive,
                                  const QSet<qint64>& favouriteTrackIds);
    // Rewrites a snapshot smart playlist's entries; anything else throws playlistNotFound, stored
    // rules that no longer read throw playlistRulesUnreadable.
    void refreshSmartPlaylistSnapshot(qint64 playlistId, const QSet<qint64>& favouriteTrackIds);
    // A smart playlist's tracks: live evaluated, snapshot read from its entries. Not smart:
    // playlistNotFound; rules that do not read: playlistRulesUnreadable.
    QList<Track> tracksMatchingSmartPlaylist(qint64 playlistId, const QSet<qint64>& favouriteTrackIds);
    // One playlist's entry count, as playlistTrackCounts counts it (errors thrown).
    qint64 smartPlaylistTrackCount(qint64 playlistId, const QSet<qint64>& favouriteTrackIds);
    // How many tracks the rules match, their limit aside; an empty rule list counts 0 unread.
    qint64 matchCount(const SmartPlaylistRules& rules, const QSet<qint64>& favouriteTrackIds);
    // Random matching tracks; an empty rule list or a limit below 1 reads nothing.
    QList<Track> randomTracks(const SmartPlaylistRules& rules, const QSet<qint64>& favouriteTrackIds, qint64 limit,
                              const QSet<qint64>& excludingIds);
    // The first matching tracks in the rules' order, limit (capped at 5000) in place of theirs; an
    // empty rule list reads nothing.
    QList<Track> previewTracks(const SmartPlaylistRules& rules, const QSet<qint64>& favouriteTrackIds, qint64 limit);
    // The count and length of the tracks a live playlist of these rules holds (its own limit, capped
    // at 5000); an empty rule list reads nothing.
    TrackListTotals smartPlaylistTotals(const SmartPlaylistRules& rules, const QSet<qint64>& favouriteTrackIds);
    // Inside the caller's write on db: the matching tracks as entries at positions 0..n-1. Never
    // deletes.
    static void materializeSmartPlaylistSnapshot(qint64 playlistId, const SmartPlaylistRules& rules,
                                                 const SmartPlaylistCompileContext& context, Connection& db);
    // --- end Playlists ---

    // --- Track analysis ---
    // Own read: the browse-visible tracks (import copies of visible tracks left out) without a
    // complete track_analysis row, pending and failed ones included.
    qint64 trackAnalysisIncompleteCount() const;
    // Own read: the visible tracks whose row has this status.
    qint64 trackAnalysisCount(TrackAnalysisStatus status) const;
    // Every failed row, whatever its track's visibility, back to pending; returns the rows changed.
    qint64 requeueFailedTrackAnalysis();
    // One write: the visible tracks (of one folder when given) without a complete row are ensured
    // and made pending; complete rows stay, even stale ones. Returns how many were made pending.
    qint64 requeueIncompleteTrackAnalysis(std::optional<qint64> libraryFolderId);
    // One write: every visible track in scope is ensured and reset to pending with no facets.
    // Returns how many tracks that was.
    qint64 requeueAllTrackAnalysis(std::optional<qint64> libraryFolderId);
    // Own read: up to limit pending jobs of visible tracks, in ascending track id.
    QList<TrackAnalysisJob> fetchPendingTrackAnalysisJobs(int limit) const;
    // The same above a track id (a drain's cursor, so that no drain fetches a job twice).
    QList<TrackAnalysisJob> fetchPendingTrackAnalysisJobs(int limit, std::optional<qint64> afterTrackId) const;
    // One write each: the result stored complete (inserted when the track has no row), or the
    // failure stored with its reason, keeping a failed row's earlier facets. The file's fingerprint
    // is read before the writer is held.
    void saveCompletedTrackAnalysis(qint64 trackId, const QString& path, const TrackAnalysisFeatures& features);
    void markTrackAnalysisFailed(qint64 trackId, const QString& path, const QString& reason);
    // Own read: the rows of these tracks, whatever their visibility; tracks without one are absent.
    QHash<qint64, TrackAnalysisSnapshot> fetchTrackAnalysisSnapshots(const QList<qint64>& trackIds) const;

    // --- MusicBrainz lookup cursor and finding cache ---
    // Which tracks an Analyze already looked up under these rules and this scope (a cursor row and a
    // cache row of exactly these fingerprints), and what it found. Callers treat every failure as
    // "look it up again". Rows go with their track and whenever its stored tags change (a trigger).
    QSet<qint64> musicBrainzLookedUpTrackIds(const QString& rulesFingerprint, const QString& scopeFingerprint) const;
    // Rows that do not decode are skipped.
    QList<MetadataFinding> cachedMusicBrainzFindings(const QString& rulesFingerprint, const QString& scopeFingerprint) const;
    void cacheMusicBrainzFindings(const QHash<qint64, QList<MetadataFinding>>& findingsByTrackId,
                                  const QString& rulesFingerprint, const QString& scopeFingerprint, const QDateTime& at);
    void recordMusicBrainzLookups(const QList<qint64>& trackIds, const QHash<qint64, QString>& recordingMBIDsByTrackId,
                                  const QString& rulesFingerprint, const QString& scopeFingerprint, const QDateTime& at);
    // In chunks of 400 ids, in one transaction.
    void invalidateMusicBrainzLookups(const QList<qint64>& trackIds);
    // Both given: the rows of other fingerprints go; otherwise all rows.
    void clearMusicBrainzLookupCursor(const std::optional<QString>& keepingRulesFingerprint,
                                      const std::optional<QString>& keepingScopeFingerprint);
    void resetMusicBrainzLookupCursor();
    // --- end MusicBrainz ---

private:
    // Run inside a batch upsert's write after its rows are stored, with the batch's touched titles
    // and keyless ids.
    using InTheBatchWrite = std::function<void(Connection&, const QSet<QString>&, const QList<qint64>&)>;
    UpsertTracksBatchResult upsertTracksBatch(const QList<TrackRecord>& records, const QList<EmbeddedFileFingerprint>& files,
                                              bool refreshBrowseFacets, bool keepRowsOfUnchangedFiles,
                                              bool groupingArtistsGiven, const InTheBatchWrite& alsoInTheWrite);
    static BrowseEntityIds materializeBrowseKeysAhead(Connection& db, const QList<qint64>& trackIds);

    static std::optional<QString> sanitizeReorganizationPathComponent(const QString& text, bool enabled);
    // The bulk path's three statements over the visible headlined tracks that also match rowFilter
    // (bound to filterIds; all of them when empty).
    static void materializeBrowseKeysInBulk(Connection& db, const QString& rowFilter, const QList<qint64>& filterIds);
    // The coverage cache. Invalidation bumps generation; a computation stores its answer only when
    // the generation is still the one it read before computing.
    struct BrowseFkCoverageCache {
        mutable std::mutex lock;
        std::optional<bool> value;           // guarded by lock
        std::uint64_t generation = 0;        // guarded by lock
        std::function<void()> beforeStore;   // guarded by lock; tests only
    };

    // Rows changed by one commit past which the Songs orderings are computed again rather than checked.
    static constexpr qsizetype kSongsOrderKeptChangeLimit = 32;
    // Of the orderings, those the changed rows still fit, with rows that left the list taken out: a
    // row stays in an ordering when it still belongs to its source and sorts between its neighbours.
    static std::vector<std::pair<SongsOrderCache::Key, SongsOrderCache::Ids>> songsOrderingsKept(
        Connection& db, const std::vector<std::pair<SongsOrderCache::Key, SongsOrderCache::Ids>>& orderings,
        const QSet<qint64>& changed);
    // The Songs ordering of one source, from the cache or computed on db (inside the caller's read).
    SongsOrderCache::Ids songsOrderedIds(Connection& db, std::optional<qint64> libraryFolderId, SongsSortKey sort,
                                         bool ascending) const;

    const std::shared_ptr<LibraryDatabase> m_db;
    BrowseFkCoverageCache m_browseFkCoverageCache;
    // Shared with the commit observer, which may outlive a call but not the pool.
    const std::shared_ptr<SongsOrderCache> m_songsOrderCache;
    DatabasePool::ObserverToken m_songsOrderObserver = 0;
    // The live smart playlists' counts, kept while only playlist rows change.
    const std::shared_ptr<SmartPlaylistCountCache> m_smartPlaylistCountCache;
    DatabasePool::ObserverToken m_smartPlaylistCountObserver = 0;
    const std::unique_ptr<EmbeddedMetadataSnapshotStore> m_snapshotStore;
    std::shared_ptr<const LibrarySearchIndex> searchIndex(Connection& db);
    std::vector<qsizetype> searchMatchedRows(Connection& db, const LibrarySearchIndex& index, const BrowseSearchQueryParts& parts);
    // The in-memory search index, patched or dropped by the commits that change what it holds.
    const std::shared_ptr<SearchIndexCache> m_searchIndexCache;
    DatabasePool::ObserverToken m_searchIndexObserver = 0;
};

} // namespace kavro
