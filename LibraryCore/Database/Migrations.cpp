/*
 * Holds the ordered table that takes a library database from empty to the current schema, and
 * turns it into a loaded Migrator. Each table row pairs the identifier recorded in the database
 * with the function that changes the schema. The full set is built as the longest possible prefix,
 * so complete and partial migrators share one registration path. Nothing here touches a database:
 * the step bodies run later, when the Migrator is given a connection.
 */
#include "LibraryCore/Database/Migrations.h"

#include <algorithm>
#include <iterator>

#include "LibraryCore/Database/MigrationSteps.h"

namespace kavro::Migrations {

namespace {

// One row of the table. Both members are plain pointers, to a string literal and to a function, so
// the whole array can be constexpr and needs no construction at startup.
struct Entry {
    // A null-terminated UTF-16 literal; the conversions below pass no length and read up to the
    // terminator.
    const char16_t* identifier;
    // The same function may serve several rows, because a step is recognised by its identifier
    // alone. The rows v18 to v22 all point at resetCompletedTrackAnalyses, so a database recorded
    // up to v17 runs it five times, each run recorded under its own identifier.
    void (*body)(Connection&);
};

// Running order; identifiers are stored in databases and must never change.
constexpr Entry kMigrations[] = {
    {u"v1", &MigrationSteps::v1},
    {u"v2_artwork_cache", &MigrationSteps::v2ArtworkCache},
    {u"v3_composer", &MigrationSteps::v3Composer},
    {u"v4_play_count", &MigrationSteps::v4PlayCount},
    {u"v5_track_rating", &MigrationSteps::v5TrackRating},
    {u"v6_library_folders", &MigrationSteps::v6LibraryFolders},
    {u"v7_embedded_metadata_snapshots", &MigrationSteps::v7EmbeddedMetadataSnapshots},
    {u"v8_canonical_track_tags", &MigrationSteps::v8CanonicalTrackTags},
    {u"v9_metadata_patch_audit", &MigrationSteps::v9MetadataPatchAudit},
    {u"v10_browse_album_display_artist_cache", &MigrationSteps::v10BrowseAlbumDisplayArtistCache},
    {u"v11_materialized_browse_entities", &MigrationSteps::v11MaterializedBrowseEntities},
    {u"v12_indexing_failures", &MigrationSteps::v12IndexingFailures},
    {u"v13_playlist_ordered_entries", &MigrationSteps::v13PlaylistOrderedEntries},
    {u"v14_repair_tracks_library_folder_id", &MigrationSteps::v14RepairTracksLibraryFolderId},
    {u"v15_play_events_smart_playlists", &MigrationSteps::v15PlayEventsSmartPlaylists},
    {u"v16_track_analysis", &MigrationSteps::v16TrackAnalysis},
    {u"v17_track_analysis_v2", &MigrationSteps::v17TrackAnalysisV2},
    {u"v18_track_analysis_v3", &MigrationSteps::resetCompletedTrackAnalyses},
    {u"v19_track_analysis_v4", &MigrationSteps::resetCompletedTrackAnalyses},
    {u"v20_track_analysis_v5_genre_mood", &MigrationSteps::resetCompletedTrackAnalyses},
    {u"v21_track_analysis_v6_mood_tempo", &MigrationSteps::resetCompletedTrackAnalyses},
    {u"v22_track_analysis_v7_electronic_families", &MigrationSteps::resetCompletedTrackAnalyses},
    {u"v23_track_import_lineage", &MigrationSteps::v23TrackImportLineage},
    {u"v24_va_series_browse_headliners", &MigrationSteps::v24VASeriesBrowseHeadliners},
    {u"v25_music_index_change_log", &MigrationSteps::v25MusicIndexChangeLog},
    {u"v26_device_library_assignments", &MigrationSteps::v26DeviceLibraryAssignments},
    {u"v27_device_library_storage_report", &MigrationSteps::v27DeviceLibraryStorageReport},
    {u"v28_device_library_last_sync", &MigrationSteps::v28DeviceLibraryLastSync},
    {u"v29_device_library_audio_encoding", &MigrationSteps::v29DeviceLibraryAudioEncoding},
    {u"v30_musicbrainz_lookup_cursor", &MigrationSteps::v30MusicBrainzLookupCursor},
    {u"v31_musicbrainz_finding_cache", &MigrationSteps::v31MusicBrainzFindingCache},
    {u"v32_device_library_audio_encoder_options", &MigrationSteps::v32DeviceLibraryAudioEncoderOptions},
    {u"v33_home_listening_indexes", &MigrationSteps::v33HomeListeningIndexes},
    {u"v34_artist_page_indexes", &MigrationSteps::v34ArtistPageIndexes},
    {u"v35_metadata_patch_audit_history_indexes", &MigrationSteps::v35MetadataPatchAuditHistoryIndexes},
    {u"v36_musicbrainz_lookup_invalidation", &MigrationSteps::v36MusicBrainzLookupInvalidation},
    {u"v37_kept_import_lineage", &MigrationSteps::v37KeptImportLineage},
    {u"v38_metadata_file_write_journal", &MigrationSteps::v38MetadataFileWriteJournal},
    {u"v39_smart_playlist_sort_indexes", &MigrationSteps::v39SmartPlaylistSortIndexes},
    {u"v40_smart_playlist_tempo_index", &MigrationSteps::v40SmartPlaylistTempoIndex},
    {u"v41_track_analysis_slow_tempos", &MigrationSteps::v41SlowTempoAnalyses},
    {u"v42_browse_album_releases", &MigrationSteps::v42BrowseAlbumReleases},
    {u"v43_device_album_releases", &MigrationSteps::v43DeviceAlbumReleases},
    {u"v44_hub_album_releases", &MigrationSteps::v44HubAlbumReleases},
    {u"v45_folded_browse_names", &MigrationSteps::v45FoldedBrowseNames},
    {u"v46_blank_folded_browse_names", &MigrationSteps::v46BlankFoldedBrowseNames},
    {u"v47_track_analysis_syncopated_tempos", &MigrationSteps::v47SyncopatedTempoAnalyses},
    {u"v48_oddly_spelled_name_indexes", &MigrationSteps::v48OddlySpelledNameIndexes},
    {u"v49_case_folded_name_keys", &MigrationSteps::v49CaseFoldedNameKeys},
    {u"v50_search_index_removes_every_latin_mark", &MigrationSteps::v50SearchIndexRemovesEveryLatinMark},
    {u"v51_composer_and_genre_indexes", &MigrationSteps::v51ComposerAndGenreIndexes},
    {u"v52_library_folder_removals", &MigrationSteps::v52LibraryFolderRemovals},
    {u"v53_name_keys_as_capitals_write_them", &MigrationSteps::v53NameKeysAsCapitalsWriteThem},
    {u"v54_browse_spelling_indexes", &MigrationSteps::v54BrowseSpellingIndexes},
    {u"v55_browse_key_indexes_fold_into_spelling_indexes", &MigrationSteps::v55BrowseKeyIndexesFoldIntoSpellingIndexes},
    {u"v56_name_keys_without_invisible_edges_or_emoji_presentation", &MigrationSteps::v56NameKeysWithoutInvisibleEdgesOrEmojiPresentation},
    {u"v57_album_artists_and_tied_spellings_decided_again", &MigrationSteps::v57AlbumArtistsAndTiedSpellingsDecidedAgain},
    {u"v58_browse_album_title_index", &MigrationSteps::v58BrowseAlbumTitleIndex},
    {u"v59_artists_albums_out_of_compilations_of_their_title", &MigrationSteps::v59ArtistsAlbumsOutOfCompilationsOfTheirTitle},
    {u"v60_bands_named_like_various_artists_out_of_compilations", &MigrationSteps::v60BandsNamedLikeVariousArtistsOutOfCompilations},
    {u"v61_bands_named_after_the_words_out_of_compilations", &MigrationSteps::v61BandsNamedAfterTheWordsOutOfCompilations},
    {u"v62_bands_named_the_words_and_a_mark_out_of_compilations", &MigrationSteps::v62BandsNamedTheWordsAndAMarkOutOfCompilations},
    {u"v63_various_artists_spellings_one_tile_joins_decided_alike", &MigrationSteps::v63VariousArtistsSpellingsOneTileJoinsDecidedAlike},
    {u"v64_songs_of_folders_once_taken_as_various_artists_read_again", &MigrationSteps::v64SongsOfFoldersOnceTakenAsVariousArtistsReadAgain},
    {u"v65_songs_of_folders_once_read_otherwise_owed_a_reading", &MigrationSteps::v65SongsOfFoldersOnceReadOtherwiseOwedAReading},
};
// Stops the build when a row is added or lost without this number being changed too. It checks the
// count only: two swapped rows or an edited identifier would still compile. A new step belongs at
// the end, since a database that has already recorded the later rows would otherwise run it after
// them, while a fresh one runs it before.
static_assert(std::size(kMigrations) == 65);

} // namespace

// Asks for a prefix as long as the table, so a new row is picked up without any change here.
Migrator make()
{
    return makePrefix(static_cast<qsizetype>(std::size(kMigrations)));
}

// Registers rows from the front of the table, so the result never has a gap: makePrefix(17) ends
// with v17_track_analysis_v2 and leaves out the first of the shared resets. The returned Migrator
// treats a database that has recorded a later identifier as newer and refuses to migrate it.
Migrator makePrefix(qsizetype count)
{
    // Keeps the index inside the array for any argument: -1 becomes 0 and gives a Migrator with no
    // migrations, while 100 becomes 65 and gives the full list.
    const qsizetype limit = std::clamp<qsizetype>(count, 0, static_cast<qsizetype>(std::size(kMigrations)));
    Migrator migrator;
    for (qsizetype i = 0; i < limit; ++i) {
        const Entry& entry = kMigrations[i];
        // Registration order becomes running order. An identifier used by two rows would throw
        // here, when the Migrator is built, before any database is changed. Deferred lets a body
        // leave references broken between its own statements, as long as they all hold when it
        // ends.
        migrator.registerMigration(QString::fromUtf16(entry.identifier), entry.body, Migrator::ForeignKeyChecks::Deferred);
    }
    return migrator;
}

// Reads the table directly, without building a Migrator, so the list matches what make()
// registers, in the same order.
QStringList identifiers()
{
    QStringList result;
    for (const Entry& entry : kMigrations)
        result.append(QString::fromUtf16(entry.identifier));
    return result;
}

} // namespace kavro::Migrations
