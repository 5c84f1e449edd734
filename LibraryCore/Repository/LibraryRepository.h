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
#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>

#include "LibraryCore/Browse/AlbumSummary.h"
#include "LibraryCore/Database/Connection.h"
#include "LibraryCore/Database/DatabaseValue.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Model/SongsSortKey.h"
#include "LibraryCore/Model/TrackRecord.h"

namespace kavro {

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
    LibraryRepository(const LibraryRepository&) = delete;
    LibraryRepository& operator=(const LibraryRepository&) = delete;

    const LibraryDatabase& database() const noexcept { return *m_db; }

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
    static QSet<QString> albumTitlesWithVariousArtistsEmbedded(Connection& db, bool visibleOnly);
    static void refreshVASeriesBrowseHeadlinersForAlbumTitle(Connection& db, const QString& albumTitle);
    static void refreshVASeriesBrowseHeadliners(Connection& db, bool visibleOnly);
    static void refreshRemainingBareVariousArtistsBrowseFacets(Connection& db);

    // --- Browse entities ---
    // browse_artists / browse_albums and the tracks.browse_artist_id / browse_album_id keys that
    // point visible tracks at them (LibraryRepositoryBrowseEntities.cpp). Static operations run on
    // db inside the caller's transaction and open none; every materialising operation does nothing
    // unless both entity tables and library_folders exist.

    // True when both entity tables exist; a database error counts as false.
    static bool browseForeignKeysTablesExist(Connection& db);
    // Finds the artist by name (ASCII case-insensitive, text bound as passed) or inserts it.
    static qint64 upsertBrowseArtistId(Connection& db, const QString& displayName);
    // The first album of the artist whose title has the given album compare key.
    static std::optional<qint64> existingBrowseAlbumId(Connection& db, qint64 browseArtistId, const QString& compareKey);
    // Finds the artist's album by NFC title, raw title or compare key, else inserts the NFC title.
    static qint64 upsertBrowseAlbumId(Connection& db, qint64 browseArtistId, const QString& title);
    // Merges albums of one artist whose titles share a compare key onto the one with most tracks
    // (smallest id on a tie).
    static void consolidateDuplicateBrowseAlbums(Connection& db);
    // Per-track path: points the given tracks at their entities (created as needed), then
    // consolidates and deletes albums left without tracks. An empty list does nothing.
    static void materializeBrowseForeignKeys(Connection& db, const QList<qint64>& trackIds);
    // Bulk path over every visible track's stored headliner, then consolidation and orphan delete.
    static void materializeBrowseForeignKeysBulkSQL(Connection& db);
    // The per-track path for the tracks whose album equals one of the titles (ASCII case-insensitive).
    static void materializeBrowseForeignKeysAfterAlbumTitleRefresh(Connection& db, const QSet<QString>& albumTitles);

    // Own write: the bulk path; the coverage cache is invalidated after the commit.
    void materializeBrowseForeignKeysAfterDisplayArtistRefresh();
    // Own write: consolidation, then the orphan delete.
    void reconcileBrowseAlbumFacetRows();
    // Own read: the artist id for a name bound as passed (not trimmed); absent without entity tables.
    std::optional<qint64> browseArtistId(const QString& facetDisplayName) const;
    // Own read: the artist's stored name; absent without entity tables.
    std::optional<QString> browseArtistDisplayName(qint64 id) const;
    // --- end Browse entities ---

private:
    // The coverage cache. Invalidation bumps generation; a computation stores its answer only when
    // the generation is still the one it read before computing.
    struct BrowseFkCoverageCache {
        mutable std::mutex lock;
        std::optional<bool> value;           // guarded by lock
        std::uint64_t generation = 0;        // guarded by lock
        std::function<void()> beforeStore;   // guarded by lock; tests only
    };

    const std::shared_ptr<LibraryDatabase> m_db;
    BrowseFkCoverageCache m_browseFkCoverageCache;
};

} // namespace kavro
