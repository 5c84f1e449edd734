// The bodies of the library schema migrations, one function per migration, and the statements the
// library-folder link shares with its repair. Internal to Migrations and LibrarySchemaRepair: each
// body runs on the migrating connection inside that migration's write transaction. The schema
// steps are in MigrationStepsSchema.cpp; the steps that rewrite rows with the browse and repository
// rules are defined above the repository, in DataMigrations/MigrationStepsData.cpp.
#pragma once

#include <QString>

#include "LibraryCore/Database/Connection.h"

namespace kavro::MigrationSteps {

// The analysis version the queue is seeded and reset with (the track analysis pipeline's version).
inline constexpr int kTrackAnalysisVersion = 7;

// library_folders as v6 creates it, and the tracks column that points at it; the repair reuses them
// so a repaired database is indistinguishable from a migrated one.
inline constexpr QStringView kCreateLibraryFoldersTable =
    u"CREATE TABLE library_folders (\n"
    u"    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    u"    path_prefix TEXT NOT NULL,\n"
    u"    bookmark_data BLOB NOT NULL,\n"
    u"    label TEXT NOT NULL COLLATE NOCASE,\n"
    u"    sort_order INTEGER NOT NULL,\n"
    u"    is_visible BOOLEAN NOT NULL DEFAULT 1\n"
    u")";
inline constexpr QStringView kCreateLibraryFoldersSortOrderIndex =
    u"CREATE INDEX library_folders_sort_order_idx ON library_folders(sort_order, id)";
inline constexpr QStringView kAddTracksLibraryFolderIdColumn =
    u"ALTER TABLE tracks ADD COLUMN library_folder_id INTEGER REFERENCES library_folders(id) ON DELETE SET NULL";
inline constexpr QStringView kCreateTracksLibraryFolderIdIndex =
    u"CREATE INDEX index_tracks_on_library_folder_id ON tracks(library_folder_id)";

void v1(Connection& db);
void v2ArtworkCache(Connection& db);
void v3Composer(Connection& db);
void v4PlayCount(Connection& db);
void v5TrackRating(Connection& db);
void v6LibraryFolders(Connection& db);
void v7EmbeddedMetadataSnapshots(Connection& db);
void v8CanonicalTrackTags(Connection& db);
void v9MetadataPatchAudit(Connection& db);
void v10BrowseAlbumDisplayArtistCache(Connection& db);
void v11MaterializedBrowseEntities(Connection& db);
void v12IndexingFailures(Connection& db);
void v13PlaylistOrderedEntries(Connection& db);
void v14RepairTracksLibraryFolderId(Connection& db);
void v15PlayEventsSmartPlaylists(Connection& db);
void v16TrackAnalysis(Connection& db);
void v17TrackAnalysisV2(Connection& db);
// v18 to v22: the reset of completed analyses and nothing else.
void resetCompletedTrackAnalyses(Connection& db);
void v23TrackImportLineage(Connection& db);
void v24VASeriesBrowseHeadliners(Connection& db);
void v25MusicIndexChangeLog(Connection& db);
void v26DeviceLibraryAssignments(Connection& db);
void v27DeviceLibraryStorageReport(Connection& db);
void v28DeviceLibraryLastSync(Connection& db);
void v29DeviceLibraryAudioEncoding(Connection& db);
void v30MusicBrainzLookupCursor(Connection& db);
void v31MusicBrainzFindingCache(Connection& db);
void v36MusicBrainzLookupInvalidation(Connection& db);
void v32DeviceLibraryAudioEncoderOptions(Connection& db);
void v33HomeListeningIndexes(Connection& db);
void v34ArtistPageIndexes(Connection& db);
void v35MetadataPatchAuditHistoryIndexes(Connection& db);
void v37KeptImportLineage(Connection& db);
void v38MetadataFileWriteJournal(Connection& db);
void v39SmartPlaylistSortIndexes(Connection& db);
void v40SmartPlaylistTempoIndex(Connection& db);
// The analyses whose tempo the octave rule of this version may move, read again.
void v41SlowTempoAnalyses(Connection& db);
// Two releases that share an artist and a title, told apart per track (tracks.browse_album_release).
void v42BrowseAlbumReleases(Connection& db);
void v43DeviceAlbumReleases(Connection& db);
// A phone's rows keep the release the hub told them (tracks.hub_album_release): their paths hold no
// folder the release rule could tell releases apart by.
void v44HubAlbumReleases(Connection& db);
// The browse artists and albums a library's rows were keyed to by an earlier grouping rule, keyed
// again as names group now (case and Unicode form folded, edges trimmed); the tags stay as written.
void v45FoldedBrowseNames(Connection& db);
// The same again once inner blanks, invisible characters and full-width letters fold too.
void v46BlankFoldedBrowseNames(Connection& db);
// The analyses whose tempo the syncopation rule of this version may move, read again.
void v47SyncopatedTempoAnalyses(Connection& db);
// Partial indexes of the artist names a plain name's NOCASE look-up cannot meet.
void v48OddlySpelledNameIndexes(Connection& db);
// The headliners and browse entities keyed again once names key by their case fold, not their lower
// case; only in a library holding a name the two spell apart.
void v49CaseFoldedNameKeys(Connection& db);
// The full-text index made again with a tokenizer that takes every mark off a Latin letter.
void v50SearchIndexRemovesEveryLatinMark(Connection& db);
// The tag pages' look-ups by composer and by genre.
void v51ComposerAndGenreIndexes(Connection& db);
// The marks of folder removals under way.
void v52LibraryFolderRemovals(Connection& db);
// The headliners and browse entities keyed again once the artist key reads a dotted capital I, an
// accented Greek letter and a half-width katakana as their capitals and usual kana; only in a
// library holding such a name.
void v53NameKeysAsCapitalsWriteThem(Connection& db);
// The indexes that let a write's browse refresh seek its titles' spellings, its entities' spellings
// and the artists a headliner still names, where each read the whole library.
void v54BrowseSpellingIndexes(Connection& db);
// Drops the browse artist and album indexes the spelling indexes begin with.
void v55BrowseKeyIndexesFoldIntoSpellingIndexes(Connection& db);
// The headliners and browse entities keyed again once the name keys trim the invisible marks at a
// name's edges (a joiner, a bidi isolate, an Arabic letter mark) and read an emoji with or without
// its presentation selector as one; only in a library holding such a name.
void v56NameKeysWithoutInvisibleEdgesOrEmojiPresentation(Connection& db);
// The headliners and browse entities of the titles decided otherwise once an album artist who sings
// on the album headlines it whatever the other songs' artists, and a tie between spellings goes to
// one without a tab and in mixed case; only those titles.
void v57AlbumArtistsAndTiedSpellingsDecidedAgain(Connection& db);
// The index that finds a write's titles among the browse albums.
void v58BrowseAlbumTitleIndex(Connection& db);
void v59ArtistsAlbumsOutOfCompilationsOfTheirTitle(Connection& db);
// The titles where a band named like Various Artists ("Va Va Voom", "VA-Dub") without the
// compilation flag holds a series headliner, decided again.
void v60BandsNamedLikeVariousArtistsOutOfCompilations(Connection& db);
// The same for a band named "Various Artists" and a word ("Various Artists Tribute Band").
void v61BandsNamedAfterTheWordsOutOfCompilations(Connection& db);
// The same for "Various Artists" and a mark, a bracket or digits and a word ("Various Artists (Band)",
// "Various Artists's Band", "Various Artists 2 Live").
void v62BandsNamedTheWordsAndAMarkOutOfCompilations(Connection& db);
// The titles where a song's album artist reads as Various Artists through the artist key
// ("VA\u00a0- Live", "Various  Artists" flagged) but no series headliner is stored, and the reverse,
// decided again.
void v63VariousArtistsSpellingsOneTileJoinsDecidedAlike(Connection& db);
// The songs an earlier build read as a compilation from a folder it took as Various Artists
// ("Various Artists (Band)/Greatest Hits/01.flac") read again from their files as a scan reads them
// today, every field edited in the library kept; their titles grouped again.
void v64SongsOfFoldersOnceTakenAsVariousArtistsReadAgain(Connection& db);
// The same for every song such a folder's earlier reading gave another Various Artists folder or
// album folder than today's (a band folder inside a real one); a song whose file is out of reach is
// marked owed a reading (tracks_owed_a_reading), which the next open or scan that reaches it gives.
void v65SongsOfFoldersOnceReadOtherwiseOwedAReading(Connection& db);

} // namespace kavro::MigrationSteps
