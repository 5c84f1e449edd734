// The migrations that only change the schema. Statement text is what sqlite_master keeps, so it is
// written the way `.schema` should read; the golden schema test pins it.
#include "LibraryCore/Database/MigrationSteps.h"

namespace kavro::MigrationSteps {

namespace {

void executeAll(Connection& db, std::initializer_list<QStringView> statements)
{
    for (QStringView statement : statements)
        db.execute(statement.toString());
}

} // namespace

void v1(Connection& db)
{
    executeAll(db, {
        u"CREATE TABLE tracks (\n"
        u"    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
        u"    path TEXT NOT NULL UNIQUE,\n"
        u"    title TEXT NOT NULL COLLATE NOCASE,\n"
        u"    artist TEXT NOT NULL COLLATE NOCASE,\n"
        u"    album TEXT NOT NULL COLLATE NOCASE,\n"
        u"    duration_seconds DOUBLE NOT NULL,\n"
        u"    track_number INTEGER,\n"
        u"    disc_number INTEGER,\n"
        u"    year INTEGER,\n"
        u"    genre TEXT\n"
        u")",
        u"CREATE INDEX index_tracks_on_path ON tracks(path)",
        u"CREATE TABLE playlists (\n"
        u"    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
        u"    name TEXT NOT NULL COLLATE NOCASE,\n"
        u"    created_at DATETIME NOT NULL,\n"
        u"    sort_order INTEGER NOT NULL\n"
        u")",
        u"CREATE TABLE playlist_tracks (\n"
        u"    playlist_id INTEGER NOT NULL REFERENCES playlists(id) ON DELETE CASCADE,\n"
        u"    track_id INTEGER NOT NULL REFERENCES tracks(id) ON DELETE CASCADE,\n"
        u"    position INTEGER NOT NULL,\n"
        u"    UNIQUE(playlist_id, position),\n"
        u"    UNIQUE(playlist_id, track_id)\n"
        u")",
        u"CREATE INDEX index_playlist_tracks_on_playlist_id ON playlist_tracks(playlist_id)",
        u"CREATE INDEX index_playlist_tracks_on_track_id ON playlist_tracks(track_id)",
        u"CREATE VIRTUAL TABLE tracks_fts USING fts5(title, artist, album, content='tracks', content_rowid='id')",
        u"CREATE TRIGGER tracks_fts_after_insert AFTER INSERT ON tracks BEGIN\n"
        u"    INSERT INTO tracks_fts(rowid, title, artist, album) VALUES (new.id, new.title, new.artist, new.album);\n"
        u"END",
        u"CREATE TRIGGER tracks_fts_after_delete AFTER DELETE ON tracks BEGIN\n"
        u"    INSERT INTO tracks_fts(tracks_fts, rowid, title, artist, album) VALUES ('delete', old.id, old.title, old.artist, old.album);\n"
        u"END",
        // Only the indexed columns: bulk updates of browse keys, counters and tags leave the index alone.
        u"CREATE TRIGGER tracks_fts_after_update AFTER UPDATE OF title, artist, album ON tracks BEGIN\n"
        u"    INSERT INTO tracks_fts(tracks_fts, rowid, title, artist, album) VALUES ('delete', old.id, old.title, old.artist, old.album);\n"
        u"    INSERT INTO tracks_fts(rowid, title, artist, album) VALUES (new.id, new.title, new.artist, new.album);\n"
        u"END",
        u"INSERT INTO tracks_fts(tracks_fts) VALUES('rebuild')",
    });
}

void v2ArtworkCache(Connection& db)
{
    executeAll(db, {
        u"CREATE TABLE artwork_cache (\n"
        u"    album_key TEXT PRIMARY KEY,\n"
        u"    artist TEXT NOT NULL,\n"
        u"    album TEXT NOT NULL,\n"
        u"    cache_path TEXT NOT NULL,\n"
        u"    source_track_path TEXT NOT NULL,\n"
        u"    updated_at DATETIME NOT NULL\n"
        u")",
    });
}

void v3Composer(Connection& db)
{
    executeAll(db, {u"ALTER TABLE tracks ADD COLUMN composer TEXT"});
}

void v4PlayCount(Connection& db)
{
    executeAll(db, {u"ALTER TABLE tracks ADD COLUMN play_count INTEGER NOT NULL DEFAULT 0"});
}

void v5TrackRating(Connection& db)
{
    executeAll(db, {u"ALTER TABLE tracks ADD COLUMN rating INTEGER"});
}

void v6LibraryFolders(Connection& db)
{
    executeAll(db, {
        kCreateLibraryFoldersTable,
        kCreateLibraryFoldersSortOrderIndex,
        kAddTracksLibraryFolderIdColumn,
        kCreateTracksLibraryFolderIdIndex,
    });
}

void v7EmbeddedMetadataSnapshots(Connection& db)
{
    executeAll(db, {
        u"CREATE TABLE embedded_metadata_snapshots (\n"
        u"    track_id INTEGER PRIMARY KEY NOT NULL REFERENCES tracks(id) ON DELETE CASCADE,\n"
        u"    captured_at DATETIME NOT NULL,\n"
        u"    file_fingerprint TEXT NOT NULL,\n"
        u"    payload_json TEXT NOT NULL,\n"
        u"    payload_format_version INTEGER NOT NULL DEFAULT 1\n"
        u")",
    });
}

void v8CanonicalTrackTags(Connection& db)
{
    executeAll(db, {u"ALTER TABLE tracks ADD COLUMN canonical_tags TEXT"});
}

void v9MetadataPatchAudit(Connection& db)
{
    executeAll(db, {
        u"CREATE TABLE metadata_patch_audit (\n"
        u"    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
        u"    batch_id TEXT NOT NULL,\n"
        u"    applied_at DATETIME NOT NULL,\n"
        u"    source TEXT NOT NULL,\n"
        u"    track_id INTEGER NOT NULL REFERENCES tracks(id) ON DELETE CASCADE,\n"
        u"    prior_track_json TEXT NOT NULL,\n"
        u"    applied_patch_json TEXT NOT NULL,\n"
        u"    requested_embedded_file_write BOOLEAN NOT NULL DEFAULT 0\n"
        u")",
        u"CREATE INDEX index_metadata_patch_audit_on_batch_id ON metadata_patch_audit(batch_id)",
        u"CREATE INDEX index_metadata_patch_audit_on_applied_at ON metadata_patch_audit(applied_at)",
        u"CREATE INDEX metadata_patch_audit_track_applied_idx ON metadata_patch_audit(track_id, applied_at)",
    });
}

void v12IndexingFailures(Connection& db)
{
    executeAll(db, {
        u"CREATE TABLE indexing_failures (\n"
        u"    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
        u"    library_folder_id INTEGER NOT NULL REFERENCES library_folders(id) ON DELETE CASCADE,\n"
        u"    path TEXT NOT NULL,\n"
        u"    message TEXT NOT NULL,\n"
        u"    occurred_at DATETIME NOT NULL\n"
        u")",
        u"CREATE INDEX index_indexing_failures_on_library_folder_id ON indexing_failures(library_folder_id)",
        u"CREATE INDEX indexing_failures_folder_occurred_idx ON indexing_failures(library_folder_id, occurred_at)",
    });
}

void v15PlayEventsSmartPlaylists(Connection& db)
{
    executeAll(db, {
        u"CREATE TABLE play_events (\n"
        u"    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
        u"    track_id INTEGER NOT NULL REFERENCES tracks(id) ON DELETE CASCADE,\n"
        u"    started_at DATETIME NOT NULL,\n"
        u"    ended_at DATETIME NOT NULL,\n"
        u"    qualified BOOLEAN NOT NULL DEFAULT 1,\n"
        u"    source TEXT NOT NULL DEFAULT 'playback',\n"
        u"    created_at DATETIME NOT NULL\n"
        u")",
        u"CREATE INDEX play_events_track_started_idx ON play_events(track_id, started_at)",
        u"CREATE INDEX play_events_started_idx ON play_events(started_at)",
        u"ALTER TABLE tracks ADD COLUMN last_played_at DATETIME",
        u"CREATE INDEX tracks_last_played_at_idx ON tracks(last_played_at)",
        u"ALTER TABLE playlists ADD COLUMN kind TEXT NOT NULL DEFAULT 'manual'",
        u"ALTER TABLE playlists ADD COLUMN rules_json TEXT",
        u"ALTER TABLE playlists ADD COLUMN is_live BOOLEAN NOT NULL DEFAULT 1",
    });
}

void v23TrackImportLineage(Connection& db)
{
    executeAll(db, {
        u"ALTER TABLE tracks ADD COLUMN origin_track_id INTEGER REFERENCES tracks(id) ON DELETE SET NULL",
        u"ALTER TABLE tracks ADD COLUMN import_encoding_profile_json TEXT",
        u"CREATE UNIQUE INDEX IF NOT EXISTS tracks_origin_track_id_unique\n"
        u"ON tracks(origin_track_id)\n"
        u"WHERE origin_track_id IS NOT NULL",
        u"CREATE INDEX IF NOT EXISTS tracks_origin_track_id_idx\n"
        u"ON tracks(origin_track_id)\n"
        u"WHERE origin_track_id IS NOT NULL",
    });
}

void v25MusicIndexChangeLog(Connection& db)
{
    executeAll(db, {
        u"CREATE TABLE music_index_changes (\n"
        u"    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
        u"    entity_kind TEXT NOT NULL,\n"
        u"    entity_id TEXT NOT NULL,\n"
        u"    revision INTEGER NOT NULL,\n"
        u"    updated_at DATETIME NOT NULL,\n"
        u"    is_tombstone BOOLEAN NOT NULL DEFAULT 0,\n"
        u"    payload_json TEXT NOT NULL\n"
        u")",
        u"CREATE INDEX music_index_changes_entity_idx ON music_index_changes(entity_kind, entity_id, id)",
        u"CREATE TABLE music_index_sync_state (\n"
        u"    key TEXT PRIMARY KEY,\n"
        u"    value TEXT NOT NULL\n"
        u")",
        // The database file is created owner-only (0600) because of shared_secret.
        u"CREATE TABLE music_index_paired_devices (\n"
        u"    device_id TEXT PRIMARY KEY,\n"
        u"    device_name TEXT NOT NULL,\n"
        u"    platform TEXT NOT NULL,\n"
        u"    shared_secret BLOB NOT NULL,\n"
        u"    paired_at DATETIME NOT NULL\n"
        u")",
    });
}

void v26DeviceLibraryAssignments(Connection& db)
{
    executeAll(db, {
        u"CREATE TABLE device_library_settings (\n"
        u"    device_id TEXT PRIMARY KEY REFERENCES music_index_paired_devices(device_id) ON DELETE CASCADE,\n"
        u"    max_bytes INTEGER,\n"
        u"    updated_at DATETIME NOT NULL\n"
        u")",
        u"CREATE TABLE device_library_assignments (\n"
        u"    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
        u"    device_id TEXT NOT NULL REFERENCES music_index_paired_devices(device_id) ON DELETE CASCADE,\n"
        u"    kind TEXT NOT NULL,\n"
        u"    album_key TEXT,\n"
        u"    album_artist TEXT,\n"
        u"    album_title TEXT,\n"
        u"    track_id INTEGER REFERENCES tracks(id) ON DELETE CASCADE,\n"
        u"    playlist_id INTEGER REFERENCES playlists(id) ON DELETE CASCADE,\n"
        u"    playlist_track_ids_json TEXT,\n"
        u"    created_at DATETIME NOT NULL\n"
        u")",
        u"CREATE INDEX device_library_assignments_device_idx ON device_library_assignments(device_id, kind)",
        u"CREATE UNIQUE INDEX device_library_assign_track_uidx\n"
        u"ON device_library_assignments(device_id, track_id)\n"
        u"WHERE kind = 'track' AND track_id IS NOT NULL",
        u"CREATE UNIQUE INDEX device_library_assign_playlist_uidx\n"
        u"ON device_library_assignments(device_id, playlist_id)\n"
        u"WHERE kind = 'playlist' AND playlist_id IS NOT NULL",
        u"CREATE UNIQUE INDEX device_library_assign_album_uidx\n"
        u"ON device_library_assignments(device_id, album_key)\n"
        u"WHERE kind = 'album' AND album_key IS NOT NULL",
    });
}

void v27DeviceLibraryStorageReport(Connection& db)
{
    executeAll(db, {
        u"ALTER TABLE device_library_settings\nADD COLUMN reported_free_bytes INTEGER",
        u"ALTER TABLE device_library_settings\nADD COLUMN used_on_device_bytes INTEGER",
    });
}

void v28DeviceLibraryLastSync(Connection& db)
{
    executeAll(db, {u"ALTER TABLE device_library_settings\nADD COLUMN last_sync_at REAL"});
}

void v29DeviceLibraryAudioEncoding(Connection& db)
{
    executeAll(db, {
        u"ALTER TABLE device_library_settings\nADD COLUMN audio_transcode_enabled INTEGER NOT NULL DEFAULT 0",
        u"ALTER TABLE device_library_settings\nADD COLUMN audio_transcode_profile TEXT NOT NULL DEFAULT 'aac256'",
    });
}

void v30MusicBrainzLookupCursor(Connection& db)
{
    executeAll(db, {
        u"CREATE TABLE musicbrainz_lookup_cursor (\n"
        u"    track_id INTEGER PRIMARY KEY REFERENCES tracks(id) ON DELETE CASCADE,\n"
        u"    recording_mbid TEXT,\n"
        u"    looked_up_at DATETIME NOT NULL,\n"
        u"    rules_fingerprint TEXT NOT NULL,\n"
        u"    scope_fingerprint TEXT NOT NULL\n"
        u")",
        u"CREATE INDEX musicbrainz_lookup_cursor_scope_rules_idx ON musicbrainz_lookup_cursor(scope_fingerprint, rules_fingerprint)",
    });
}

void v31MusicBrainzFindingCache(Connection& db)
{
    executeAll(db, {
        u"CREATE TABLE musicbrainz_finding_cache (\n"
        u"    track_id INTEGER PRIMARY KEY REFERENCES tracks(id) ON DELETE CASCADE,\n"
        u"    findings_json TEXT NOT NULL,\n"
        u"    cached_at DATETIME NOT NULL,\n"
        u"    rules_fingerprint TEXT NOT NULL,\n"
        u"    scope_fingerprint TEXT NOT NULL\n"
        u")",
        u"CREATE INDEX musicbrainz_finding_cache_scope_rules_idx ON musicbrainz_finding_cache(scope_fingerprint, rules_fingerprint)",
    });
}

// Home's listening statistics: the played rows and the rated rows in their own small indexes, so the
// most played and top rated reads touch those rows only (the played index holds every column the
// played-groups step reads, visibility included). Partial: a freshly indexed track (unplayed,
// unrated) is in neither, so bulk inserts do not pay for them.
void v33HomeListeningIndexes(Connection& db)
{
    executeAll(db, {
        u"CREATE INDEX tracks_played_idx ON tracks(browse_artist_id, browse_album_id, play_count, library_folder_id, album, path)"
        u" WHERE play_count > 0",
        u"CREATE INDEX tracks_rated_idx ON tracks(rating DESC, title COLLATE NOCASE, id) WHERE rating IS NOT NULL",
    });
}

// The artist page's "Appears in" and "Compilations" reads, which otherwise scan every track: the
// performer by its case-insensitive name, and the few tracks whose canonical tags can hold a
// compiler at all (the compiled-by member is only ever read from text that quotes its name; the
// query repeats the GLOB, so the planner takes this partial index).
void v34ArtistPageIndexes(Connection& db)
{
    executeAll(db, {
        u"CREATE INDEX tracks_artist_nocase_idx ON tracks(artist COLLATE NOCASE)",
        u"CREATE INDEX tracks_compiled_by_tag_idx ON tracks(id) WHERE canonical_tags GLOB '*\"compiled_by\"*'",
    });
}

// The audit history lists its newest batches without grouping the whole table: a walk over batch
// times, each batch's first and last rows and its row count, and the few revert rows, all answered
// from these indexes (a library with 300,000 audit rows took a second to list otherwise).
void v35MetadataPatchAuditHistoryIndexes(Connection& db)
{
    executeAll(db, {
        u"CREATE INDEX metadata_patch_audit_time_batch_idx ON metadata_patch_audit(applied_at, batch_id)",
        u"CREATE INDEX metadata_patch_audit_batch_summary_idx"
        u" ON metadata_patch_audit(batch_id, source, applied_at, requested_embedded_file_write)",
        u"CREATE INDEX metadata_patch_audit_source_nocase_idx ON metadata_patch_audit(source COLLATE NOCASE)",
    });
}

// A track's MusicBrainz lookup and cached findings describe the tags it had then: whichever writer
// changes those tags (a re-index, an apply, a revert), the rows go, so a stale fill never
// overwrites a newer value. Compared as bytes: the text columns compare without case otherwise.
void v36MusicBrainzLookupInvalidation(Connection& db)
{
    executeAll(db, {
        u"CREATE TRIGGER tracks_musicbrainz_lookup_after_tag_update\n"
        u"AFTER UPDATE OF title, artist, album, duration_seconds, track_number, disc_number, year, genre, composer, canonical_tags ON tracks\n"
        u"WHEN old.title IS NOT new.title COLLATE BINARY OR old.artist IS NOT new.artist COLLATE BINARY\n"
        u"  OR old.album IS NOT new.album COLLATE BINARY OR old.duration_seconds IS NOT new.duration_seconds\n"
        u"  OR old.track_number IS NOT new.track_number OR old.disc_number IS NOT new.disc_number\n"
        u"  OR old.year IS NOT new.year OR old.genre IS NOT new.genre COLLATE BINARY\n"
        u"  OR old.composer IS NOT new.composer COLLATE BINARY OR old.canonical_tags IS NOT new.canonical_tags COLLATE BINARY\n"
        u"BEGIN\n"
        u"    DELETE FROM musicbrainz_lookup_cursor WHERE track_id = old.id;\n"
        u"    DELETE FROM musicbrainz_finding_cache WHERE track_id = old.id;\n"
        u"END",
    });
}

// Clearing the whole index drops every track row, and with them which copy came from which
// track: the pairs are kept here by path until a later scan has both rows again.
void v37KeptImportLineage(Connection& db)
{
    executeAll(db, {
        u"CREATE TABLE import_lineage_kept (\n"
        u"    copy_path TEXT PRIMARY KEY,\n"
        u"    source_path TEXT NOT NULL,\n"
        u"    import_encoding_profile_json TEXT\n"
        u")",
    });
}

// The tag writes a fix still owes its files, one row per track and batch, written in the fix's
// own transaction and removed when the file took the tags: a run killed between the two leaves
// rows the next launch finishes, and a rescan never reads such a file back over its fixed row.
void v38MetadataFileWriteJournal(Connection& db)
{
    executeAll(db, {
        u"CREATE TABLE metadata_file_write_journal (\n"
        u"    batch_id TEXT NOT NULL,\n"
        u"    track_id INTEGER NOT NULL REFERENCES tracks(id) ON DELETE CASCADE,\n"
        u"    queued_at DATETIME NOT NULL,\n"
        u"    patch_json TEXT NOT NULL,\n"
        u"    PRIMARY KEY (batch_id, track_id)\n"
        u")",
        u"CREATE INDEX metadata_file_write_journal_track_idx ON metadata_file_write_journal(track_id)",
    });
}

// A smart playlist sorted by title or year walks its tracks in that order and stops at its limit
// when matches are dense, instead of testing and sorting the whole library. Years: newest first
// walks the plain index backwards (a missing year is last either way), oldest first the second.
void v39SmartPlaylistSortIndexes(Connection& db)
{
    executeAll(db, {
        u"CREATE INDEX tracks_title_idx ON tracks(title)",
        u"CREATE INDEX tracks_year_idx ON tracks(year)",
        u"CREATE INDEX tracks_year_known_idx ON tracks((year IS NULL), year)",
    });
}

// A tempo rule reads its range of complete analyses from this index alone, not each analysis row
// the status index gives: the composer's preview of a tempo rule that matches sparsely follows sooner.
void v40SmartPlaylistTempoIndex(Connection& db)
{
    executeAll(db, {
        u"CREATE INDEX track_analysis_tempo_idx ON track_analysis(status, bpm_analyzed)",
    });
}

// The few names whose key is more than their ASCII case (a letter beyond ASCII, a no-break space,
// a tab, two blanks, a blank edge): a look-up by a name's key reads the NOCASE index for the plain
// spellings and these alone for the rest. The queries repeat these conditions word for word.
void v48OddlySpelledNameIndexes(Connection& db)
{
    executeAll(db, {
        u"CREATE INDEX tracks_odd_artist_idx ON tracks(artist)\n"
        u"WHERE artist GLOB '*[^ -~]*' OR artist GLOB '*  *' OR artist GLOB ' *' OR artist GLOB '* '",
        u"CREATE INDEX browse_artists_odd_name_idx ON browse_artists(name)\n"
        u"WHERE name GLOB '*[^ -~]*' OR name GLOB '*  *'",
    });
}

// The full-text index takes every mark off a Latin letter ("Tiếng Việt" is found by "tieng viet"):
// the default tokenizer kept a letter holding two. Its triggers name it alone and stay.
void v50SearchIndexRemovesEveryLatinMark(Connection& db)
{
    executeAll(db, {
        u"DROP TABLE tracks_fts",
        u"CREATE VIRTUAL TABLE tracks_fts USING fts5(title, artist, album, content='tracks', content_rowid='id',"
        u" tokenize='unicode61 remove_diacritics 2')",
        u"INSERT INTO tracks_fts(tracks_fts) VALUES('rebuild')",
    });
}

// A composer's or a genre's page looks its tracks up by the tag: without these it read every track.
void v51ComposerAndGenreIndexes(Connection& db)
{
    executeAll(db, {
        u"CREATE INDEX tracks_composer_idx ON tracks(composer)",
        u"CREATE INDEX tracks_genre_idx ON tracks(genre)",
    });
}

// The folders whose removal has begun: hidden and unlisted until their last track is gone.
void v52LibraryFolderRemovals(Connection& db)
{
    executeAll(db, {u"CREATE TABLE library_folder_removals (library_folder_id INTEGER PRIMARY KEY)"});
}

// An edit's refresh found the other spellings of its titles by keying every title of the library,
// told whether an artist or an album kept its name by counting every one of its tracks' spellings,
// and whether an artist had gone by reading every headliner: each now seeks. A plain title keys as
// its lower case, so only the odd ones (those the partial index holds) are keyed one by one; an
// entity whose tracks all carry its name exactly has none spelled otherwise to count.
void v54BrowseSpellingIndexes(Connection& db)
{
    executeAll(db, {
        u"CREATE INDEX tracks_odd_album_idx ON tracks(album)\n"
        u"WHERE album GLOB '*[^ -~]*' OR album GLOB '*  *' OR album GLOB ' *' OR album GLOB '* '",
        u"CREATE INDEX tracks_artist_spelling_idx ON tracks(browse_artist_id, browse_album_display_artist)",
        u"CREATE INDEX tracks_album_spelling_idx ON tracks(browse_album_id, album COLLATE BINARY)",
        u"CREATE INDEX tracks_trimmed_headliner_idx ON tracks(TRIM(browse_album_display_artist) COLLATE NOCASE)",
    });
}

// The single-column indexes on a track's browse artist and album are the first columns of the
// spelling indexes before: a look-up by either seeks those as well, and every track written kept
// two more entries up to date for nothing (a first scan's finish, a re-key of the library).
void v55BrowseKeyIndexesFoldIntoSpellingIndexes(Connection& db)
{
    executeAll(db, {
        u"DROP INDEX IF EXISTS tracks_browse_artist_id_idx",
        u"DROP INDEX IF EXISTS tracks_browse_album_id_idx",
    });
}

// Every removal and regrouping write looks for the albums of its titles that lost their last track:
// by title alone, which the (artist, title) index cannot seek, so each read every album of the
// library. A recovered file may have it already.
void v58BrowseAlbumTitleIndex(Connection& db)
{
    executeAll(db, {u"CREATE INDEX IF NOT EXISTS browse_albums_title_idx ON browse_albums(title)"});
}

} // namespace kavro::MigrationSteps
