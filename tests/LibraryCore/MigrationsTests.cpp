#include "LibraryCore/Database/DatabaseError.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Database/Migrations.h"
#include "LibraryCore/Indexing/LibraryIndexer.h"
#include "LibraryCore/Support/FolderAccessToken.h"
#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Model/TrackRecord.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Sync/DeviceLibraryStore.h"
#include "LibraryCore/Sync/MusicIndexLibraryApplicator.h"
#include "LibraryCore/Sync/MusicIndexTrackPayload.h"

#include "LibraryCore/Indexing/EarlierFolderReadings.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "BrowseSchemaFixture.h"
#include "LibraryDatabaseTestSupport.h"
#include "TagFixtures.h"

using namespace kavro;
using namespace kavro::test;

namespace {

// A file database stopped after the first count migrations.
struct PartlyMigrated {
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<DatabasePool> pool;

    explicit PartlyMigrated(qsizetype count) : path(dir.filePath("library.sqlite"))
    {
        DatabasePoolOptions options;
        options.path = path;
        pool = std::make_unique<DatabasePool>(options);
        Migrations::makePrefix(count).migrate(*pool);
    }
    void execute(const QString& sql)
    {
        pool->write([&](Connection& c) { c.execute(sql); });
    }
    // Closes the old-schema pool and opens the library, which runs the rest.
    std::shared_ptr<LibraryDatabase> openLibrary()
    {
        pool.reset();
        return LibraryDatabase::open(path);
    }
};

QStringList rows(DatabasePool& pool, const QString& sql)
{
    return pool.read([&](Connection& c) {
        QStringList result;
        c.fetchAll(sql, [&](const Statement& row) {
            QStringList cells;
            for (int i = 0; i < row.columnCount(); ++i)
                cells.append(row.isNull(i) ? QStringLiteral("NULL") : row.text(i));
            result.append(cells.join(QLatin1Char('|')));
        });
        return result;
    });
}

qint64 count(DatabasePool& pool, const QString& sql)
{
    return pool.read([&](Connection& c) { return c.fetchOneInt64(sql).value_or(-1); });
}

} // namespace

TEST(Migrations, DatabaseStoppedAfterTwelveKeepsEveryRowAndAllowsRepeatedTracks)
{
    PartlyMigrated old(12);
    EXPECT_EQ(recordedMigrations(*old.pool).size(), 12);
    old.execute("INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible) VALUES "
                "('/music', x'01', 'Music', 0, 1), ('/hidden', x'02', 'Hidden', 1, 0)");
    old.execute(QStringLiteral("INSERT INTO tracks (path, title, artist, album, duration_seconds, library_folder_id, canonical_tags) VALUES "
                               "('/music/1.mp3', 'One', 'Quay', 'Night Ferry', 1, 1, '%1'), "
                               "('/music/2.mp3', 'Two', 'Quay', 'Night Ferry', 2, 1, '%1'), "
                               "('/music/3.mp3', 'Three', 'Quay', 'Night Ferry', 3, 1, NULL), "
                               "('/hidden/4.mp3', 'Four', 'Other', 'Elsewhere', 4, 2, NULL), "
                               "('/music/5.mp3', 'Five', 'Solo', 'Alone', 5, 1, NULL)")
                    .arg(BrowseSchemaFixture::albumArtistTags("Quay")));
    old.execute("DELETE FROM tracks WHERE id = 3");
    old.execute("INSERT INTO playlists (name, created_at, sort_order) VALUES "
                "('Evening', '2024-01-01 10:00:00.000', 0), ('Morning', '2024-01-02 10:00:00.000', 1)");
    old.execute("INSERT INTO playlist_tracks (playlist_id, track_id, position) VALUES "
                "(1, 1, 0), (1, 2, 1), (1, 4, 2), (2, 5, 0), (2, 1, 1)");
    old.execute("DELETE FROM playlist_tracks WHERE rowid = 2");
    old.execute("INSERT INTO indexing_failures (library_folder_id, path, message, occurred_at) VALUES "
                "(1, '/music/bad.mp3', 'unreadable', '2024-01-03 00:00:00.000')");

    const QString entriesSql = "SELECT rowid, playlist_id, track_id, position FROM playlist_tracks ORDER BY rowid";
    const QString tracksSql = "SELECT id, path, title, artist, album, duration_seconds, library_folder_id, canonical_tags FROM tracks ORDER BY id";
    const QString playlistsSql = "SELECT id, name, created_at, sort_order FROM playlists ORDER BY id";
    const QString foldersSql = "SELECT id, path_prefix, hex(bookmark_data), label, sort_order, is_visible FROM library_folders ORDER BY id";
    const QString failuresSql = "SELECT id, library_folder_id, path, message, occurred_at FROM indexing_failures ORDER BY id";
    const QStringList entries = rows(*old.pool, entriesSql);
    const QStringList tracks = rows(*old.pool, tracksSql);
    const QStringList playlists = rows(*old.pool, playlistsSql);
    const QStringList folders = rows(*old.pool, foldersSql);
    const QStringList failures = rows(*old.pool, failuresSql);
    ASSERT_EQ(entries, (QStringList{"1|1|1|0", "3|1|4|2", "4|2|5|0", "5|2|1|1"}));

    const auto library = old.openLibrary();
    DatabasePool& pool = *library->dbWriter;
    EXPECT_EQ(recordedMigrations(pool), Migrations::identifiers());
    EXPECT_EQ(rows(pool, "SELECT id, playlist_id, track_id, position FROM playlist_tracks ORDER BY id"), entries);
    EXPECT_EQ(rows(pool, tracksSql), tracks);
    EXPECT_EQ(rows(pool, playlistsSql), playlists);
    EXPECT_EQ(rows(pool, foldersSql), folders);
    EXPECT_EQ(rows(pool, failuresSql), failures);
    EXPECT_EQ(rows(pool, "SELECT kind, rules_json, is_live FROM playlists ORDER BY id"), (QStringList{"manual|NULL|1", "manual|NULL|1"}));

    // The same schema as a fresh database, sound and with its full-text index intact.
    const auto fresh = LibraryDatabase::openInMemoryForDiagnostics();
    EXPECT_EQ(schemaObjects(pool), schemaObjects(*fresh->dbWriter));
    EXPECT_TRUE(foreignKeyViolations(pool).isEmpty());
    EXPECT_NO_THROW(pool.write([](Connection& c) { c.execute("INSERT INTO tracks_fts(tracks_fts, rank) VALUES('integrity-check', 1)"); }));

    // One pending analysis row per track.
    EXPECT_EQ(rows(pool, "SELECT track_id, status, analysis_version, file_fingerprint FROM track_analysis ORDER BY track_id"),
              (QStringList{"1|pending|7|", "2|pending|7|", "4|pending|7|", "5|pending|7|"}));

    // The same track may now appear twice in one playlist; a position still holds one entry.
    pool.write([](Connection& c) { c.execute("INSERT INTO playlist_tracks (playlist_id, track_id, position) VALUES (1, 1, 3)"); });
    EXPECT_EQ(count(pool, "SELECT COUNT(*) FROM playlist_tracks WHERE playlist_id = 1 AND track_id = 1"), 2);
    EXPECT_THROW(pool.write([](Connection& c) { c.execute("INSERT INTO playlist_tracks (playlist_id, track_id, position) VALUES (1, 2, 3)"); }),
                 DatabaseError);
}

TEST(Migrations, DatabaseStoppedAfterNineGetsDisplayArtistsAndBrowseEntities)
{
    PartlyMigrated old(9);
    old.execute("INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible) VALUES "
                "('/music', x'01', 'Music', 0, 1), ('/hidden', x'02', 'Hidden', 1, 0)");
    old.execute(QStringLiteral("INSERT INTO tracks (path, title, artist, album, duration_seconds, library_folder_id, canonical_tags) VALUES "
                               "('/music/1.mp3', 'One', 'Quay feat. Guest', 'Night Ferry', 1, 1, '%1'), "
                               "('/music/2.mp3', 'Two', 'Quay', 'Night Ferry', 2, 1, '%1'), "
                               "('/hidden/3.mp3', 'Three', 'Other', 'Elsewhere', 3, 2, NULL)")
                    .arg(BrowseSchemaFixture::albumArtistTags("Quay")));
    const auto library = old.openLibrary();
    DatabasePool& pool = *library->dbWriter;
    EXPECT_EQ(rows(pool, "SELECT id, browse_album_display_artist FROM tracks ORDER BY id"), (QStringList{"1|Quay", "2|Quay", "3|Other"}));
    // Only visible tracks point at browse entities.
    EXPECT_EQ(rows(pool, "SELECT t.id, a.name, b.title FROM tracks t LEFT JOIN browse_artists a ON a.id = t.browse_artist_id "
                         "LEFT JOIN browse_albums b ON b.id = t.browse_album_id ORDER BY t.id"),
              (QStringList{"1|Quay|Night Ferry", "2|Quay|Night Ferry", "3|NULL|NULL"}));
    EXPECT_EQ(count(pool, "SELECT COUNT(*) FROM track_analysis WHERE status = 'pending'"), 3);
}

TEST(Migrations, VariousArtistsAlbumsGetSeriesHeadlinersAndEntities)
{
    PartlyMigrated old(23);
    old.execute("INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order) VALUES ('/music', x'01', 'Music', 0)");
    old.execute(QStringLiteral("INSERT INTO tracks (path, title, artist, album, duration_seconds, library_folder_id, canonical_tags, "
                               "browse_album_display_artist) VALUES "
                               "('/music/1.mp3', 'One', 'Band A', 'Summer Hits', 1, 1, '%1', 'Various Artists'), "
                               "('/music/2.mp3', 'Two', 'Band B', 'Summer Hits', 1, 1, '%1', 'Various Artists')")
                    .arg(BrowseSchemaFixture::albumArtistTags("Various Artists")));
    const auto library = old.openLibrary();
    DatabasePool& pool = *library->dbWriter;
    const QStringList headliners = rows(pool, "SELECT DISTINCT browse_album_display_artist FROM tracks");
    ASSERT_EQ(headliners.size(), 1);
    EXPECT_TRUE(headliners.first().startsWith(QString::fromUtf8("V.A \xC2\xB7 "))) << headliners.first().toStdString();
    EXPECT_EQ(rows(pool, "SELECT DISTINCT a.name FROM tracks t JOIN browse_artists a ON a.id = t.browse_artist_id"), headliners);
}

TEST(Migrations, AnalysisResetsOnlyCompletedRowsBelowTheCurrentVersion)
{
    PartlyMigrated old(16);
    old.execute("INSERT INTO tracks (id, path, title, artist, album, duration_seconds) VALUES "
                "(1, '/a', 'A', 'X', 'Y', 1), (2, '/b', 'B', 'X', 'Y', 1), (3, '/c', 'C', 'X', 'Y', 1), (4, '/d', 'D', 'X', 'Y', 1)");
    const QString results = "0.5, 0.25, -9.5, 'Am', '[\"calm\"]', 'calm', '2024-01-01 00:00:00.000'";
    old.execute(QStringLiteral("INSERT INTO track_analysis (track_id, bpm_analyzed, energy, valence, loudness_lufs, musical_key, "
                               "analysis_vibes_json, analysis_mood, analyzed_at, status, analysis_version, failure_reason, file_fingerprint) VALUES "
                               "(1, 120, %1, 'complete', 6, 'old', 'fp1'), "
                               "(2, 121, %1, 'failed', 6, 'decode', 'fp2'), "
                               "(3, 122, %1, 'complete', 7, NULL, 'fp3'), "
                               "(4, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 'pending', 3, NULL, '')")
                    .arg(results));
    const auto library = old.openLibrary();
    EXPECT_EQ(rows(*library->dbWriter, "SELECT track_id, status, analysis_version, bpm_analyzed, bpm_confidence, energy, valence, loudness_lufs, "
                                       "musical_key, analysis_vibes_json, analysis_mood, analyzed_at, failure_reason, file_fingerprint "
                                       "FROM track_analysis ORDER BY track_id"),
              (QStringList{
                  "1|pending|7|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|fp1",
                  "2|failed|6|121.0|NULL|0.5|0.25|-9.5|Am|[\"calm\"]|calm|2024-01-01 00:00:00.000|decode|fp2",
                  "3|complete|7|122.0|NULL|0.5|0.25|-9.5|Am|[\"calm\"]|calm|2024-01-01 00:00:00.000|NULL|fp3",
                  "4|pending|3|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|",
              }));
}

// A one drop's half bar stored at 43 BPM, and a track whose windows split between two octaves into
// no tempo, are read again; a tempo above the range the rule moves, and a failed row, keep theirs.
TEST(Migrations, SlowTemposAndMissingOnesAreReadAgain)
{
    PartlyMigrated old(40);
    old.execute("INSERT INTO tracks (id, path, title, artist, album, duration_seconds) VALUES "
                "(1, '/a', 'A', 'X', 'Y', 1), (2, '/b', 'B', 'X', 'Y', 1), (3, '/c', 'C', 'X', 'Y', 1), (4, '/d', 'D', 'X', 'Y', 1)");
    old.execute("INSERT INTO track_analysis (track_id, bpm_analyzed, bpm_confidence, analysis_mood, status, analysis_version, "
                "failure_reason, file_fingerprint) VALUES "
                "(1, 43.06, 0.47, 'chill', 'complete', 7, NULL, 'fp1'), (2, NULL, 0.1, 'calm', 'complete', 7, NULL, 'fp2'), "
                "(3, 75, 1, 'party', 'complete', 7, NULL, 'fp3'), (4, 40, NULL, NULL, 'failed', 7, 'decode', 'fp4')");
    const auto library = old.openLibrary();
    EXPECT_EQ(rows(*library->dbWriter, "SELECT track_id, status, bpm_analyzed, bpm_confidence, analysis_mood, failure_reason, "
                                       "file_fingerprint FROM track_analysis ORDER BY track_id"),
              (QStringList{
                  "1|pending|NULL|NULL|NULL|NULL|fp1",
                  "2|pending|NULL|NULL|NULL|NULL|fp2",
                  "3|complete|75.0|1.0|party|NULL|fp3",
                  "4|failed|40.0|NULL|NULL|decode|fp4",
              }));
}

// A syncopated groove stored at twice its beat, and one that found no tempo, are read again; a
// tempo just outside the range the rule moves, and a failed row, keep theirs.
TEST(Migrations, SyncopatedDoublesAndMissingTemposAreReadAgain)
{
    PartlyMigrated old(46);
    old.execute("INSERT INTO tracks (id, path, title, artist, album, duration_seconds) VALUES "
                "(1, '/a', 'A', 'X', 'Y', 1), (2, '/b', 'B', 'X', 'Y', 1), (3, '/c', 'C', 'X', 'Y', 1), (4, '/d', 'D', 'X', 'Y', 1), "
                "(5, '/e', 'E', 'X', 'Y', 1)");
    old.execute("INSERT INTO track_analysis (track_id, bpm_analyzed, bpm_confidence, analysis_mood, status, analysis_version, "
                "failure_reason, file_fingerprint) VALUES "
                "(1, 173.4, 0.82, 'party', 'complete', 7, NULL, 'fp1'), (2, NULL, 0.2, 'calm', 'complete', 7, NULL, 'fp2'), "
                "(3, 159.9, 1, 'party', 'complete', 7, NULL, 'fp3'), (4, 186, 1, 'party', 'complete', 7, NULL, 'fp4'), "
                "(5, 172, NULL, NULL, 'failed', 7, 'decode', 'fp5')");
    const auto library = old.openLibrary();
    EXPECT_EQ(rows(*library->dbWriter, "SELECT track_id, status, bpm_analyzed, bpm_confidence, analysis_mood, failure_reason, "
                                       "file_fingerprint FROM track_analysis ORDER BY track_id"),
              (QStringList{
                  "1|pending|NULL|NULL|NULL|NULL|fp1",
                  "2|pending|NULL|NULL|NULL|NULL|fp2",
                  "3|complete|159.9|1.0|party|NULL|fp3",
                  "4|complete|186.0|1.0|party|NULL|fp4",
                  "5|failed|172.0|NULL|NULL|decode|fp5",
              }));
}

TEST(Migrations, EncoderOptionsFollowTheOldProfile)
{
    PartlyMigrated old(31);
    old.execute("INSERT INTO music_index_paired_devices (device_id, device_name, platform, shared_secret, paired_at) VALUES "
                "('a', 'Phone', 'iOS', x'00', '2024-01-01 00:00:00.000'), ('b', 'Tablet', 'iPadOS', x'00', '2024-01-01 00:00:00.000'), "
                "('c', 'Old', 'iOS', x'00', '2024-01-01 00:00:00.000')");
    old.execute("INSERT INTO device_library_settings (device_id, updated_at, audio_transcode_profile) VALUES "
                "('a', '2024-01-01 00:00:00.000', 'aac128'), ('b', '2024-01-01 00:00:00.000', 'aac256'), ('c', '2024-01-01 00:00:00.000', 'alac')");
    const auto library = old.openLibrary();
    EXPECT_EQ(rows(*library->dbWriter, "SELECT device_id, audio_transcode_encoder_json FROM device_library_settings ORDER BY device_id"),
              (QStringList{
                  R"(a|{"format":"aac","channelMode":"source","bitrateKbps":128,"sampleRateHz":0})",
                  R"(b|{"format":"aac","channelMode":"source","bitrateKbps":256,"sampleRateHz":0})",
                  R"(c|{"format":"aac","channelMode":"source","bitrateKbps":256,"sampleRateHz":0})",
              }));
}

TEST(Migrations, DeletesCascadeOrClearReferencesAsDeclared)
{
    const auto library = LibraryDatabase::openInMemoryForDiagnostics();
    DatabasePool& pool = *library->dbWriter;
    const QString at = "'2024-01-01 00:00:00.000'";
    pool.write([&](Connection& c) {
        c.execute(QStringLiteral(
                      "INSERT INTO library_folders (id, path_prefix, bookmark_data, label, sort_order) VALUES (1, '/m', x'00', 'Music', 0);"
                      "INSERT INTO browse_artists (id, name) VALUES (1, 'Quay');"
                      "INSERT INTO browse_albums (id, browse_artist_id, title) VALUES (1, 1, 'Night Ferry');"
                      "INSERT INTO tracks (id, path, title, artist, album, duration_seconds, library_folder_id, browse_artist_id, browse_album_id) "
                      "VALUES (1, '/m/1.mp3', 'One', 'Quay', 'Night Ferry', 1, 1, 1, 1), (2, '/m/2.mp3', 'Two', 'Quay', 'Night Ferry', 1, 1, 1, 1);"
                      "INSERT INTO tracks (id, path, title, artist, album, duration_seconds, origin_track_id) VALUES (3, '/lib/1.m4a', 'One', 'Quay', 'Night Ferry', 1, 1);"
                      "INSERT INTO playlists (id, name, created_at, sort_order) VALUES (1, 'Mix', %1, 0);"
                      "INSERT INTO playlist_tracks (playlist_id, track_id, position) VALUES (1, 1, 0), (1, 2, 1);"
                      "INSERT INTO embedded_metadata_snapshots (track_id, captured_at, file_fingerprint, payload_json) VALUES (1, %1, 'f', '{}');"
                      "INSERT INTO metadata_patch_audit (batch_id, applied_at, source, track_id, prior_track_json, applied_patch_json) VALUES ('b', %1, 's', 1, '{}', '{}');"
                      "INSERT INTO play_events (track_id, started_at, ended_at, created_at) VALUES (1, %1, %1, %1);"
                      "INSERT INTO track_analysis (track_id) VALUES (1);"
                      "INSERT INTO musicbrainz_lookup_cursor (track_id, looked_up_at, rules_fingerprint, scope_fingerprint) VALUES (1, %1, 'r', 's');"
                      "INSERT INTO musicbrainz_finding_cache (track_id, findings_json, cached_at, rules_fingerprint, scope_fingerprint) VALUES (1, '[]', %1, 'r', 's');"
                      "INSERT INTO indexing_failures (library_folder_id, path, message, occurred_at) VALUES (1, '/m/x', 'bad', %1);"
                      "INSERT INTO music_index_paired_devices (device_id, device_name, platform, shared_secret, paired_at) VALUES ('d', 'Phone', 'iOS', x'01', %1);"
                      "INSERT INTO device_library_settings (device_id, updated_at) VALUES ('d', %1);"
                      "INSERT INTO device_library_assignments (device_id, kind, track_id, created_at) VALUES ('d', 'track', 1, %1);"
                      "INSERT INTO device_library_assignments (device_id, kind, playlist_id, created_at) VALUES ('d', 'playlist', 1, %1);")
                      .arg(at));
    });
    // At most one managed copy per origin track.
    EXPECT_THROW(pool.write([](Connection& c) {
        c.execute("INSERT INTO tracks (path, title, artist, album, duration_seconds, origin_track_id) VALUES ('/lib/2.m4a', 'One', 'Q', 'N', 1, 1)");
    }),
                 DatabaseError);

    pool.write([](Connection& c) { c.execute("DELETE FROM tracks WHERE id = 1"); });
    for (const char* table : {"playlist_tracks", "embedded_metadata_snapshots", "metadata_patch_audit", "play_events", "track_analysis",
                              "musicbrainz_lookup_cursor", "musicbrainz_finding_cache", "device_library_assignments"}) {
        EXPECT_EQ(count(pool, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE track_id = 1").arg(table)), 0) << table;
    }
    EXPECT_EQ(count(pool, "SELECT COUNT(*) FROM tracks WHERE id = 3 AND origin_track_id IS NULL"), 1);

    pool.write([](Connection& c) { c.execute("DELETE FROM library_folders"); });
    EXPECT_EQ(count(pool, "SELECT COUNT(*) FROM tracks WHERE library_folder_id IS NOT NULL"), 0);
    EXPECT_EQ(count(pool, "SELECT COUNT(*) FROM indexing_failures"), 0);

    pool.write([](Connection& c) { c.execute("DELETE FROM playlists"); });
    EXPECT_EQ(count(pool, "SELECT COUNT(*) FROM playlist_tracks"), 0);
    EXPECT_EQ(count(pool, "SELECT COUNT(*) FROM device_library_assignments"), 0);

    pool.write([](Connection& c) { c.execute("INSERT INTO device_library_assignments (device_id, kind, track_id, created_at) VALUES ('d', 'track', 2, '2024-01-01 00:00:00.000')"); });
    pool.write([](Connection& c) { c.execute("DELETE FROM music_index_paired_devices"); });
    EXPECT_EQ(count(pool, "SELECT COUNT(*) FROM device_library_settings"), 0);
    EXPECT_EQ(count(pool, "SELECT COUNT(*) FROM device_library_assignments"), 0);

    pool.write([](Connection& c) { c.execute("DELETE FROM browse_artists"); });
    EXPECT_EQ(count(pool, "SELECT COUNT(*) FROM browse_albums"), 0);
    EXPECT_EQ(count(pool, "SELECT COUNT(*) FROM tracks WHERE browse_artist_id IS NOT NULL OR browse_album_id IS NOT NULL"), 0);
    EXPECT_TRUE(foreignKeyViolations(pool).isEmpty());
}

TEST(Migrations, PrefixIsClampedToTheList)
{
    EXPECT_EQ(Migrations::makePrefix(0).migrationIdentifiers(), QStringList());
    EXPECT_EQ(Migrations::makePrefix(12).migrationIdentifiers(), Migrations::identifiers().mid(0, 12));
    EXPECT_EQ(Migrations::makePrefix(99).migrationIdentifiers(), Migrations::identifiers());
    EXPECT_EQ(Migrations::make().migrationIdentifiers(), Migrations::identifiers());
}

// A library from before releases were stored tells its two releases of one title apart on open.
TEST(Migrations, ALibraryFromBeforeReleasesLearnsThemOnOpen)
{
    PartlyMigrated old(41);
    old.execute("INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible) VALUES "
                "('/music', x'01', 'Music', 0, 1)");
    old.execute("INSERT INTO tracks (path, title, artist, album, duration_seconds, year, library_folder_id,"
                " browse_album_display_artist) VALUES "
                "('/music/B/1973 - Velvet/1.mp3', 'One', 'B', 'Velvet', 1, 1973, 1, 'B'), "
                "('/music/B/2004 - Velvet/1.ogg', 'Two', 'B', 'Velvet', 2, 2004, 1, 'B'), "
                "('/music/B/Other/1.mp3', 'Three', 'B', 'Other', 3, 1999, 1, 'B')");
    const std::shared_ptr<LibraryDatabase> library = old.openLibrary();
    EXPECT_EQ(rows(*library->dbWriter, "SELECT id, browse_album_release FROM tracks ORDER BY id"),
              (QStringList{"1|", "2|2004", "3|"}));
}

namespace {

// Writes `rows` into an earlier build's file as that build left it (sqlite3, foreign keys on, one
// folder "/music"), then opens it with today's build: no key is broken and not a byte of what
// `tags` reads changed. Null, with the failure recorded, when the rows or the open went wrong.
std::shared_ptr<LibraryDatabase> openRowsOfAnEarlierBuild(PartlyMigrated& old, int tracks, const QString& rows,
                                                          const QString& tags = "SELECT id, hex(title), hex(artist), hex(album) FROM tracks ORDER BY id;")
{
    old.pool.reset();
    const QString made = sqliteShell({old.path, "PRAGMA foreign_keys = ON;"
                                                "INSERT INTO library_folders (id, path_prefix, bookmark_data, label, sort_order, is_visible)"
                                                " VALUES (1, '/music', x'01', 'Music', 0, 1);"
                                                + rows + "SELECT count(*) FROM tracks;"});
    if (made.trimmed() != QString::number(tracks)) {
        ADD_FAILURE() << made.toStdString();
        return nullptr;
    }
    const QString before = sqliteShell({old.path, tags});
    std::shared_ptr<LibraryDatabase> library = old.openLibrary();
    if (!library) {
        ADD_FAILURE() << "the library did not open";
        return nullptr;
    }
    EXPECT_EQ(foreignKeyViolations(*library->dbWriter), QStringList());
    EXPECT_EQ(sqliteShell({old.path, tags}), before);
    return library;
}

} // namespace

// A library whose rows were keyed by an earlier grouping rule, written by sqlite3 as such a build
// left it: one artist in two capitalisations beyond ASCII, one album title composed, decomposed
// and in another case, and a padded artist and title beside their plain spelling, each on an
// artist and an album of its own. Opened, each name is one artist and one album, as a scan of
// today makes them, and not a byte of any track's tags changed.
TEST(Migrations, RowsKeyedByAnEarlierNameRuleAreKeyedAsNamesGroupNowAndKeepTheirTags)
{
    PartlyMigrated old(44);
    const std::shared_ptr<LibraryDatabase> library = openRowsOfAnEarlierBuild(old, 5,
        "INSERT INTO browse_artists (id, name) VALUES (1, 'BEYONCÉ'), (2, 'beyoncé'), (3, ' Velvet Sun'), (4, 'Velvet Sun');"
        "INSERT INTO browse_albums (id, browse_artist_id, title) VALUES"
        " (1, 1, 'Été indien'), (2, 2, 'été indien'), (3, 1, 'E' || char(769) || 'te' || char(769) || ' indien'),"
        " (4, 3, 'Night '), (5, 4, 'Night');"
        "INSERT INTO tracks (id, path, title, artist, album, duration_seconds, library_folder_id,"
        " browse_album_display_artist, browse_artist_id, browse_album_id) VALUES"
        " (1, '/music/a/1.mp3', 'Un', 'BEYONCÉ', 'Été indien', 1, 1, 'BEYONCÉ', 1, 1),"
        " (2, '/music/a/2.mp3', 'Deux', 'beyoncé', 'été indien', 1, 1, 'beyoncé', 2, 2),"
        " (3, '/music/a/3.mp3', 'Tro' || char(769) || 'is ', 'BEYONCÉ', 'E' || char(769) || 'te' || char(769) || ' indien', 1, 1,"
        "  'BEYONCÉ', 1, 3),"
        " (4, '/music/b/1.mp3', 'One', ' Velvet Sun', 'Night ', 1, 1, ' Velvet Sun', 3, 4),"
        " (5, '/music/b/2.mp3', 'Two', 'Velvet Sun', 'Night', 1, 1, 'Velvet Sun', 4, 5);");
    ASSERT_TRUE(library);
    // Grouped as the fold groups them: by each track's own tags, read apart from the app.
    EXPECT_EQ(sqliteShell({old.path, "SELECT group_concat(id), count(DISTINCT browse_artist_id), count(DISTINCT browse_album_id),"
                                     " count(browse_album_id) FROM tracks GROUP BY id <= 3 ORDER BY min(id);"}),
              "1,2,3|1|1|3\n4,5|1|1|2\n");
    EXPECT_EQ(sqliteShell({old.path, "SELECT (SELECT count(*) FROM browse_artists), (SELECT count(*) FROM browse_albums);"}), "2|2\n");
    // The albums' titles stand composed and trimmed.
    EXPECT_EQ(sqliteShell({old.path, "SELECT count(*) FROM browse_albums WHERE instr(hex(title), 'CC81') > 0 OR title != trim(title);"}),
              "0\n");
}

// A library an earlier build grouped with inner blanks and invisible characters apart, written by
// sqlite3 as it left it: "Daft Punk", "Daft  Punk" and "Daft\u00a0Punk" three artists with an
// album each, "Mirror" and "Mir\u200bror" two. Opened, each is one artist and one album, spelled
// as most of its tracks spell it, and no track's tags changed.
TEST(Migrations, NamesKeptApartByTheirBlanksAreOneNameFromTheFirstOpen)
{
    PartlyMigrated old(45);
    const std::shared_ptr<LibraryDatabase> library = openRowsOfAnEarlierBuild(old, 7,
        "INSERT INTO browse_artists (id, name) VALUES (1, 'Daft  Punk'), (2, 'Daft' || char(160) || 'Punk'), (3, 'Daft Punk'),"
        " (4, 'Mir' || char(8203) || 'ror'), (5, 'Mirror');"
        "INSERT INTO browse_albums (id, browse_artist_id, title) VALUES (1, 1, 'Discovery'), (2, 2, 'Discovery'), (3, 3, 'Discovery'),"
        " (4, 4, 'Glass'), (5, 5, 'Glass');"
        "INSERT INTO tracks (id, path, title, artist, album, duration_seconds, library_folder_id,"
        " browse_album_display_artist, browse_artist_id, browse_album_id) VALUES"
        " (1, '/music/a/1.mp3', 'One', 'Daft  Punk', 'Discovery', 1, 1, 'Daft  Punk', 1, 1),"
        " (2, '/music/a/2.mp3', 'Two', 'Daft' || char(160) || 'Punk', 'Discovery', 1, 1, 'Daft' || char(160) || 'Punk', 2, 2),"
        " (3, '/music/a/3.mp3', 'Three', 'Daft Punk', 'Discovery', 1, 1, 'Daft Punk', 3, 3),"
        " (4, '/music/a/4.mp3', 'Four', 'Daft Punk', 'Discovery', 1, 1, 'Daft Punk', 3, 3),"
        " (5, '/music/b/1.mp3', 'Un', 'Mir' || char(8203) || 'ror', 'Glass', 1, 1, 'Mir' || char(8203) || 'ror', 4, 4),"
        " (6, '/music/b/2.mp3', 'Deux', 'Mir' || char(8203) || 'ror', 'Glass', 1, 1, 'Mir' || char(8203) || 'ror', 4, 4),"
        " (7, '/music/b/3.mp3', 'Trois', 'Mirror', 'Glass', 1, 1, 'Mirror', 5, 5);",
        "SELECT id, hex(title), hex(artist), hex(album), hex(browse_album_display_artist) FROM tracks ORDER BY id;");
    ASSERT_TRUE(library);
    EXPECT_EQ(sqliteShell({old.path, "SELECT group_concat(t.id), count(DISTINCT t.browse_artist_id), count(DISTINCT t.browse_album_id),"
                                     " hex(min(a.name)), min(b.title) FROM tracks AS t JOIN browse_artists AS a ON a.id = t.browse_artist_id"
                                     " JOIN browse_albums AS b ON b.id = t.browse_album_id GROUP BY t.id <= 4 ORDER BY min(t.id);"}),
              QStringLiteral("1,2,3,4|1|1|%1|Discovery\n5,6,7|1|1|%2|Glass\n")
                  .arg(QString::fromLatin1(QByteArray("Daft Punk").toHex().toUpper()),
                       QString::fromLatin1(QStringLiteral("Mir\u200bror").toUtf8().toHex().toUpper())));
    EXPECT_EQ(sqliteShell({old.path, "SELECT (SELECT count(*) FROM browse_artists), (SELECT count(*) FROM browse_albums);"}), "2|2\n");
}

// A library from the version before: its first open indexes the oddly spelled artist names, and a
// plain name finds the songs spelled with a no-break space through that index.
TEST(Migrations, OddlySpelledArtistsAreIndexedFromTheFirstOpen)
{
    PartlyMigrated old(47);
    old.pool.reset();
    const QString made = sqliteShell({old.path,
        "INSERT INTO library_folders (id, path_prefix, bookmark_data, label, sort_order, is_visible)"
        " VALUES (1, '/music', x'01', 'Music', 0, 1);"
        "INSERT INTO tracks (id, path, title, artist, album, duration_seconds, library_folder_id) VALUES"
        " (1, '/music/1.mp3', 'One', 'Nina Simone', 'A', 1, 1),"
        " (2, '/music/2.mp3', 'Two', 'Nina' || char(160) || 'Simone', 'A', 1, 1),"
        " (3, '/music/3.mp3', 'Three', 'Bj' || char(246) || 'rk', 'B', 1, 1),"
        " (4, '/music/4.mp3', 'Four', 'Nina  Simone', 'C', 1, 1),"
        " (5, '/music/5.mp3', 'Five', 'Abba', 'D', 1, 1);"
        "SELECT count(*) FROM tracks;"});
    ASSERT_EQ(made.trimmed(), "5") << made.toStdString();

    const std::shared_ptr<LibraryDatabase> library = old.openLibrary();
    ASSERT_TRUE(library);
    EXPECT_EQ(sqliteShell({old.path, "SELECT group_concat(id) FROM (SELECT id FROM tracks INDEXED BY tracks_odd_artist_idx"
                                     " WHERE artist GLOB '*[^ -~]*' OR artist GLOB '*  *' OR artist GLOB ' *' OR artist GLOB '* '"
                                     " ORDER BY id);"}),
              "2,3,4\n");
    EXPECT_EQ(sqliteShell({old.path, "SELECT count(*) FROM sqlite_master WHERE name = 'browse_artists_odd_name_idx';"}), "1\n");
    LibraryRepository repository(library);
    QList<qint64> ids;
    for (const Track& track : repository.tracksForHotPerformer(QStringLiteral("Nina Simone")))
        ids.append(track.id);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (QList<qint64>{1, 2, 4}));
}

// A library an earlier build keyed by the lower case, written by sqlite3 as it left it: "µ-Ziq"
// (micro sign) and "μ-Ziq" (mu) two artists with an album each, "Die Straße" and "DIE STRASSE" two
// albums of one artist. Opened, each is one artist and one album, spelled as most of its tracks
// spell it, and no track's tags changed.
TEST(Migrations, NamesTheLowerCaseKeptApartAreOneNameFromTheFirstOpen)
{
    PartlyMigrated old(48);
    const std::shared_ptr<LibraryDatabase> library = openRowsOfAnEarlierBuild(old, 6,
        "INSERT INTO browse_artists (id, name) VALUES (1, char(181) || '-Ziq'), (2, char(956) || '-Ziq'), (3, 'Kraftwerk');"
        "INSERT INTO browse_albums (id, browse_artist_id, title) VALUES (1, 1, 'Lunatic Harness'), (2, 2, 'Lunatic Harness'),"
        " (3, 3, 'Die Stra' || char(223) || 'e'), (4, 3, 'DIE STRASSE');"
        "INSERT INTO tracks (id, path, title, artist, album, duration_seconds, library_folder_id,"
        " browse_album_display_artist, browse_artist_id, browse_album_id) VALUES"
        " (1, '/music/m/1.mp3', 'One', char(181) || '-Ziq', 'Lunatic Harness', 1, 1, char(181) || '-Ziq', 1, 1),"
        " (2, '/music/m/2.mp3', 'Two', char(181) || '-Ziq', 'Lunatic Harness', 1, 1, char(181) || '-Ziq', 1, 1),"
        " (3, '/music/m/3.mp3', 'Three', char(956) || '-Ziq', 'Lunatic Harness', 1, 1, char(956) || '-Ziq', 2, 2),"
        " (4, '/music/k/1.mp3', 'Eins', 'Kraftwerk', 'Die Stra' || char(223) || 'e', 1, 1, 'Kraftwerk', 3, 3),"
        " (5, '/music/k/2.mp3', 'Zwei', 'Kraftwerk', 'DIE STRASSE', 1, 1, 'Kraftwerk', 3, 4),"
        " (6, '/music/k/3.mp3', 'Drei', 'Kraftwerk', 'DIE STRASSE', 1, 1, 'Kraftwerk', 3, 4);");
    ASSERT_TRUE(library);
    EXPECT_EQ(sqliteShell({old.path, "SELECT group_concat(t.id), count(DISTINCT t.browse_artist_id), count(DISTINCT t.browse_album_id),"
                                     " hex(min(a.name)), min(b.title) FROM tracks AS t JOIN browse_artists AS a ON a.id = t.browse_artist_id"
                                     " JOIN browse_albums AS b ON b.id = t.browse_album_id GROUP BY t.id <= 3 ORDER BY min(t.id);"}),
              QStringLiteral("1,2,3|1|1|%1|Lunatic Harness\n4,5,6|1|1|4B726166747765726B|DIE STRASSE\n")
                  .arg(QString::fromLatin1(QStringLiteral("\u00b5-Ziq").toUtf8().toHex().toUpper())));
    EXPECT_EQ(sqliteShell({old.path, "SELECT (SELECT count(*) FROM browse_artists), (SELECT count(*) FROM browse_albums);"}), "2|2\n");
    // The headliner a scan gives them: one artist spelled as most of its tracks spell it.
    EXPECT_EQ(sqliteShell({old.path, "SELECT count(DISTINCT hex(browse_album_display_artist)) FROM tracks GROUP BY id <= 3 ORDER BY min(id);"}),
              "1\n1\n");
}

// A library grouped before the artist key read names as their capitals write them: "İlhan" and
// "ilhan", "ΟΔΟΣ" and "Οδός" are one artist each from its first open, their tags untouched.
TEST(Migrations, NamesAsTheirCapitalsWriteThemAreOneArtistFromTheFirstOpen)
{
    PartlyMigrated old(52);
    const std::shared_ptr<LibraryDatabase> library = openRowsOfAnEarlierBuild(old, 5,
        "INSERT INTO browse_artists (id, name) VALUES (1, char(304) || 'lhan'), (2, 'ilhan'), (3, char(927, 948, 972, 962)),"
        " (4, char(927, 916, 927, 931));"
        "INSERT INTO browse_albums (id, browse_artist_id, title) VALUES (1, 1, 'Gece'), (2, 2, 'Gece'), (3, 3, 'Ena'), (4, 4, 'Ena');"
        "INSERT INTO tracks (id, path, title, artist, album, duration_seconds, library_folder_id,"
        " browse_album_display_artist, browse_artist_id, browse_album_id) VALUES"
        " (1, '/music/i/1.mp3', 'Bir', char(304) || 'lhan', 'Gece', 1, 1, char(304) || 'lhan', 1, 1),"
        " (2, '/music/i/2.mp3', 'Iki', char(304) || 'lhan', 'Gece', 1, 1, char(304) || 'lhan', 1, 1),"
        " (3, '/music/i/3.mp3', 'Uc', 'ilhan', 'Gece', 1, 1, 'ilhan', 2, 2),"
        " (4, '/music/o/1.mp3', 'One', char(927, 948, 972, 962), 'Ena', 1, 1, char(927, 948, 972, 962), 3, 3),"
        " (5, '/music/o/2.mp3', 'Two', char(927, 916, 927, 931), 'Ena', 1, 1, char(927, 916, 927, 931), 4, 4);");
    ASSERT_TRUE(library);
    EXPECT_EQ(sqliteShell({old.path, "SELECT group_concat(id), count(DISTINCT browse_artist_id), count(DISTINCT browse_album_id),"
                                     " count(DISTINCT hex(browse_album_display_artist)) FROM tracks GROUP BY id <= 3 ORDER BY min(id);"}),
              "1,2,3|1|1|1\n4,5|1|1|1\n");
    EXPECT_EQ(sqliteShell({old.path, "SELECT (SELECT count(*) FROM browse_artists), (SELECT count(*) FROM browse_albums);"}), "2|2\n");
}

// A library from the version before, written by sqlite3: its first open indexes the odd album titles,
// each entity's spellings and the trimmed headliners, and an edit's refresh then seeks them. One
// title spelled three ways ("Été", "ETE", "ete  ") stays one album through a retag of its odd
// spelling to the plain one, titled as most of its tracks now spell it.
TEST(Migrations, BrowseSpellingsAreIndexedFromTheFirstOpen)
{
    PartlyMigrated old(53);
    const std::shared_ptr<LibraryDatabase> library = openRowsOfAnEarlierBuild(old, 4,
        "INSERT INTO browse_artists (id, name) VALUES (1, 'Nina');"
        "INSERT INTO browse_albums (id, browse_artist_id, title) VALUES (1, 1, '\u00c9t\u00e9');"
        "INSERT INTO tracks (id, path, title, artist, album, duration_seconds, library_folder_id,"
        " browse_album_display_artist, browse_artist_id, browse_album_id) VALUES"
        " (1, '/music/a/1.mp3', 'One', 'Nina', '\u00c9t\u00e9', 1, 1, 'Nina', 1, 1),"
        " (2, '/music/a/2.mp3', 'Two', 'Nina', 'ETE', 1, 1, 'Nina', 1, 1),"
        " (3, '/music/a/3.mp3', 'Three', 'Nina', 'ete  ', 1, 1, 'Nina', 1, 1),"
        " (4, '/music/a/4.mp3', 'Four', 'Nina', 'Plain', 1, 1, 'Nina', NULL, NULL);");
    ASSERT_TRUE(library);
    EXPECT_EQ(sqliteShell({old.path, "SELECT group_concat(id) FROM (SELECT id FROM tracks INDEXED BY tracks_odd_album_idx"
                                     " WHERE album GLOB '*[^ -~]*' OR album GLOB '*  *' OR album GLOB ' *' OR album GLOB '* '"
                                     " ORDER BY id);"}),
              "1,3\n");
    // The look-ups an edit makes seek, read by sqlite3's own planner.
    const QString plans = sqliteShell({old.path,
        "EXPLAIN QUERY PLAN SELECT 1 FROM tracks WHERE browse_artist_id = 1 AND browse_album_display_artist > 'Nina';"
        "EXPLAIN QUERY PLAN SELECT 1 FROM tracks WHERE browse_album_id = 1 AND album COLLATE BINARY > 'ETE';"
        "EXPLAIN QUERY PLAN SELECT 1 FROM browse_artists WHERE NOT EXISTS (SELECT 1 FROM tracks"
        " WHERE TRIM(tracks.browse_album_display_artist) = +browse_artists.name COLLATE NOCASE);"});
    for (const char* index : {"tracks_artist_spelling_idx (browse_artist_id=? AND browse_album_display_artist>?)",
                              "tracks_album_spelling_idx (browse_album_id=? AND album>?)", "tracks_trimmed_headliner_idx (<expr>=?)"})
        EXPECT_TRUE(plans.contains(QLatin1String(index))) << index << "\n" << plans.toStdString();

    LibraryRepository repository(library);
    std::optional<TrackRecord> retagged = library->dbWriter->read([](Connection& db) { return TrackRecord::fetchOne(db, 1); });
    ASSERT_TRUE(retagged);
    retagged->album = QStringLiteral("ETE");
    repository.finalizeBrowseAlbumFacets(repository.upsertTracksBatch({*retagged}, false).touchedAlbumTitles);
    EXPECT_EQ(sqliteShell({old.path, "SELECT group_concat(t.id), count(DISTINCT t.browse_album_id), min(b.title), min(a.name)"
                                     " FROM tracks AS t JOIN browse_albums AS b ON b.id = t.browse_album_id"
                                     " JOIN browse_artists AS a ON a.id = t.browse_artist_id WHERE t.id <= 3;"}),
              "1,2,3|1|ETE|Nina\n");
}

// A library of either version before, written by sqlite3: its first open leaves the browse keys to
// the spelling indexes that begin with them, keeps every row and key as it was, and a removal's and
// a list's look-ups by key still seek (sqlite3's own planner reads them).
TEST(Migrations, BrowseKeysAreSoughtThroughTheSpellingIndexesFromTheFirstOpen)
{
    for (const qsizetype applied : {53, 54}) {
        SCOPED_TRACE(applied);
        PartlyMigrated old(applied);
        const QString keys = "SELECT id, browse_artist_id, browse_album_id, hex(browse_album_display_artist) FROM tracks ORDER BY id;";
        const std::shared_ptr<LibraryDatabase> library = openRowsOfAnEarlierBuild(old, 3,
            "INSERT INTO browse_artists (id, name) VALUES (1, 'Nina'), (2, 'Omar');"
            "INSERT INTO browse_albums (id, browse_artist_id, title) VALUES (1, 1, 'Plain'), (2, 2, 'Dawn');"
            "INSERT INTO tracks (id, path, title, artist, album, duration_seconds, library_folder_id,"
            " browse_album_display_artist, browse_artist_id, browse_album_id) VALUES"
            " (1, '/music/a/1.mp3', 'One', 'Nina', 'Plain', 1, 1, 'Nina', 1, 1),"
            " (2, '/music/a/2.mp3', 'Two', 'Nina', 'Plain', 1, 1, 'Nina', 1, 1),"
            " (3, '/music/b/1.mp3', 'Three', 'Omar', 'Dawn', 1, 1, 'Omar', 2, 2);",
            keys);
        ASSERT_TRUE(library);
        EXPECT_EQ(sqliteShell({old.path, "SELECT group_concat(name) FROM (SELECT name FROM sqlite_master WHERE type = 'index'"
                                         " AND tbl_name = 'tracks' AND name GLOB 'tracks_browse_*' ORDER BY name);"}),
                  "\n");
        EXPECT_EQ(sqliteShell({old.path, "PRAGMA integrity_check;"}), "ok\n");
        const QString plans = sqliteShell({old.path,
            "EXPLAIN QUERY PLAN SELECT id FROM tracks WHERE browse_artist_id = 1;"
            "EXPLAIN QUERY PLAN SELECT id FROM tracks WHERE browse_album_id = 1;"
            "EXPLAIN QUERY PLAN SELECT b.id FROM browse_albums AS b WHERE NOT EXISTS"
            " (SELECT 1 FROM tracks WHERE tracks.browse_album_id = b.id);"});
        for (const char* index : {"tracks_artist_spelling_idx (browse_artist_id=?)", "tracks_album_spelling_idx (browse_album_id=?)"})
            EXPECT_TRUE(plans.contains(QLatin1String(index))) << index << "\n" << plans.toStdString();
        EXPECT_FALSE(plans.contains(QLatin1String("SCAN tracks"))) << plans.toStdString();

        // A removal settles its album and artist through them.
        LibraryRepository repository(library);
        repository.deleteTrack(3);
        EXPECT_EQ(sqliteShell({old.path, "SELECT (SELECT group_concat(name) FROM browse_artists),"
                                         " (SELECT group_concat(title) FROM browse_albums);"}),
                  "Nina|Plain\n");
        EXPECT_EQ(sqliteShell({old.path, keys}), "1|1|1|4E696E61\n2|1|1|4E696E61\n");
    }
}

// A removal looks for the albums of its titles left without a track by title alone: a library of
// the version before seeks them from its first open, where each removal read every album.
TEST(Migrations, EmptiedAlbumsAreSoughtByTitleFromTheFirstOpen)
{
    PartlyMigrated old(57);
    const QString keys = "SELECT id, browse_artist_id, browse_album_id FROM tracks ORDER BY id;";
    const std::shared_ptr<LibraryDatabase> library = openRowsOfAnEarlierBuild(old, 3,
        "INSERT INTO browse_artists (id, name) VALUES (1, 'Nina'), (2, 'Omar');"
        "INSERT INTO browse_albums (id, browse_artist_id, title) VALUES (1, 1, 'Dawn'), (2, 2, 'Dawn');"
        "INSERT INTO tracks (id, path, title, artist, album, duration_seconds, library_folder_id,"
        " browse_album_display_artist, browse_artist_id, browse_album_id) VALUES"
        " (1, '/music/a/1.mp3', 'One', 'Nina', 'Dawn', 1, 1, 'Nina', 1, 1),"
        " (2, '/music/a/2.mp3', 'Two', 'Nina', 'Dawn', 1, 1, 'Nina', 1, 1),"
        " (3, '/music/b/1.mp3', 'Three', 'Omar', 'Dawn', 1, 1, 'Omar', 2, 2);",
        keys);
    ASSERT_TRUE(library);
    EXPECT_EQ(sqliteShell({old.path, "PRAGMA integrity_check;"}), "ok\n");
    const QString plan = sqliteShell({old.path,
        "EXPLAIN QUERY PLAN SELECT DISTINCT browse_artist_id FROM browse_albums WHERE title COLLATE NOCASE IN"
        " (SELECT value FROM json_each('[\"dawn\"]'))"
        " AND NOT EXISTS (SELECT 1 FROM tracks WHERE tracks.browse_album_id = browse_albums.id);"});
    EXPECT_TRUE(plan.contains(QLatin1String("browse_albums_title_idx (title=?)"))) << plan.toStdString();
    EXPECT_FALSE(plan.contains(QLatin1String("SCAN browse_albums"))) << plan.toStdString();

    LibraryRepository repository(library);
    repository.deleteTrack(3);
    EXPECT_EQ(sqliteShell({old.path, "SELECT (SELECT group_concat(name) FROM browse_artists),"
                                     " (SELECT group_concat(browse_artist_id || ':' || title) FROM browse_albums);"}),
              "Nina|1:Dawn\n");
    EXPECT_EQ(sqliteShell({old.path, keys}), "1|1|1\n2|1|1\n");
}

// A library an earlier build filed wholly under a compilation of the title: Alpha's "Greatest Hits"
// (no album artist) and Beta's (album artist Beta) beside a Various Artists one. Its first open
// gives Alpha and Beta their albums back and leaves the compilation its own two songs (sqlite3); a
// compilation whose songs all name no artist of their own is left as it was.
TEST(Migrations, AnArtistsAlbumFiledUnderACompilationOfItsTitleIsItsOwnFromTheFirstOpen)
{
    PartlyMigrated old(58);
    const QString va = "'{\"album_artist\":\"Various Artists\",\"is_compilation\":\"1\"}'";
    const QString beta = "'{\"album_artist\":\"Beta\"}'";
    const QString series = "'V.A ' || char(183) || ' Greatest Hits'";
    const QString mix = "'V.A ' || char(183) || ' Mix'";
    const std::shared_ptr<LibraryDatabase> library = openRowsOfAnEarlierBuild(old, 8,
        "INSERT INTO browse_artists (id, name) VALUES (1, " + series + "), (2, " + mix + ");"
        "INSERT INTO browse_albums (id, browse_artist_id, title) VALUES (1, 1, 'Greatest Hits'), (2, 2, 'Mix');"
        "INSERT INTO tracks (id, path, title, artist, album, duration_seconds, library_folder_id, canonical_tags,"
        " browse_album_display_artist, browse_artist_id, browse_album_id) VALUES"
        " (1, '/music/Alpha/1.flac', 'A1', 'Alpha', 'Greatest Hits', 1, 1, '{}', " + series + ", 1, 1),"
        " (2, '/music/Alpha/2.flac', 'A2', 'Alpha', 'Greatest Hits', 1, 1, '{}', " + series + ", 1, 1),"
        " (3, '/music/Beta/1.flac', 'B1', 'Beta', 'Greatest Hits', 1, 1, " + beta + ", " + series + ", 1, 1),"
        " (4, '/music/Beta/2.flac', 'B2', 'Beta', 'Greatest Hits', 1, 1, " + beta + ", " + series + ", 1, 1),"
        " (5, '/music/Comp/1.flac', 'C1', 'Delta', 'Greatest Hits', 1, 1, " + va + ", " + series + ", 1, 1),"
        " (6, '/music/Comp/2.flac', 'C2', 'Epsilon', 'Greatest Hits', 1, 1, " + va + ", " + series + ", 1, 1),"
        " (7, '/music/Mix/1.flac', 'M1', 'Delta', 'Mix', 1, 1, " + va + ", " + mix + ", 2, 2),"
        " (8, '/music/Mix/2.flac', 'M2', '', 'Mix', 1, 1, '{}', " + mix + ", 2, 2);");
    ASSERT_TRUE(library);
    EXPECT_EQ(sqliteShell({old.path, "SELECT t.id, t.browse_album_display_artist, a.name, b.title FROM tracks AS t"
                                     " JOIN browse_albums AS b ON b.id = t.browse_album_id JOIN browse_artists AS a ON a.id = b.browse_artist_id"
                                     " ORDER BY t.id;"
                                     "SELECT t.browse_album_id FROM tracks AS t WHERE t.id IN (7, 8) GROUP BY 1;"}),
              QString("1|Alpha|Alpha|Greatest Hits\n2|Alpha|Alpha|Greatest Hits\n3|Beta|Beta|Greatest Hits\n4|Beta|Beta|Greatest Hits\n"
                      "5|V.A \u00b7 Greatest Hits|V.A \u00b7 Greatest Hits|Greatest Hits\n"
                      "6|V.A \u00b7 Greatest Hits|V.A \u00b7 Greatest Hits|Greatest Hits\n"
                      "7|V.A \u00b7 Mix|V.A \u00b7 Mix|Mix\n8|V.A \u00b7 Mix|V.A \u00b7 Mix|Mix\n2\n"));
}

// A library an earlier build wrote with bands named like Various Artists filed under the series:
// "Va Va Voom" (artist only) beside a compilation of its title, "VA-Dub" (album artist, no flag) alone.
// Its first open gives each band its album back (sqlite3); a flagged "VA_Mix" stays a compilation.
TEST(Migrations, ABandNamedLikeVariousArtistsHasItsOwnAlbumFromTheFirstOpen)
{
    PartlyMigrated old(59);
    const QString va = "'{\"album_artist\":\"Various Artists\",\"is_compilation\":\"1\"}'";
    const QString dub = "'{\"album_artist\":\"VA-Dub\"}'";
    const QString mixFlag = "'{\"album_artist\":\"VA_Mix\",\"is_compilation\":\"1\"}'";
    const QString hits = "'V.A ' || char(183) || ' Greatest Hits'";
    const QString dubs = "'V.A ' || char(183) || ' Dubs'";
    const QString mix = "'V.A ' || char(183) || ' Mix'";
    const std::shared_ptr<LibraryDatabase> library = openRowsOfAnEarlierBuild(old, 6,
        "INSERT INTO browse_artists (id, name) VALUES (1, " + hits + "), (2, " + dubs + "), (3, " + mix + ");"
        "INSERT INTO browse_albums (id, browse_artist_id, title) VALUES (1, 1, 'Greatest Hits'), (2, 2, 'Dubs'), (3, 3, 'Mix');"
        "INSERT INTO tracks (id, path, title, artist, album, duration_seconds, library_folder_id, canonical_tags,"
        " browse_album_display_artist, browse_artist_id, browse_album_id) VALUES"
        " (1, '/music/VaVaVoom/1.flac', 'V1', 'Va Va Voom', 'Greatest Hits', 1, 1, '{}', " + hits + ", 1, 1),"
        " (2, '/music/VaVaVoom/2.flac', 'V2', 'Va Va Voom', 'Greatest Hits', 1, 1, '{}', " + hits + ", 1, 1),"
        " (3, '/music/Comp/1.flac', 'C1', 'Delta', 'Greatest Hits', 1, 1, " + va + ", " + hits + ", 1, 1),"
        " (4, '/music/VaDub/1.flac', 'D1', 'VA-Dub', 'Dubs', 1, 1, " + dub + ", " + dubs + ", 2, 2),"
        " (5, '/music/Mix/1.flac', 'M1', 'Delta', 'Mix', 1, 1, " + mixFlag + ", " + mix + ", 3, 3),"
        " (6, '/music/Mix/2.flac', 'M2', 'Eta', 'Mix', 1, 1, " + mixFlag + ", " + mix + ", 3, 3);");
    ASSERT_TRUE(library);
    EXPECT_EQ(sqliteShell({old.path, "SELECT t.id, t.browse_album_display_artist, a.name, b.title FROM tracks AS t"
                                     " JOIN browse_albums AS b ON b.id = t.browse_album_id JOIN browse_artists AS a ON a.id = b.browse_artist_id"
                                     " ORDER BY t.id;"}).toStdString(),
              QString("1|Va Va Voom|Va Va Voom|Greatest Hits\n2|Va Va Voom|Va Va Voom|Greatest Hits\n"
                      "3|V.A \u00b7 Greatest Hits|V.A \u00b7 Greatest Hits|Greatest Hits\n"
                      "4|VA-Dub|VA-Dub|Dubs\n"
                      "5|V.A \u00b7 Mix|V.A \u00b7 Mix|Mix\n6|V.A \u00b7 Mix|V.A \u00b7 Mix|Mix\n").toStdString());
}

// A library the build before wrote with a band named "Various Artists" and a word filed under the
// series of its title beside a compilation: its first open gives the band its album back (sqlite3),
// and "Various Artists 2" without the flag stays a compilation.
TEST(Migrations, ABandNamedAfterTheWordsHasItsOwnAlbumFromTheFirstOpen)
{
    PartlyMigrated old(60);
    const QString va = "'{\"album_artist\":\"Various Artists\",\"is_compilation\":\"1\"}'";
    const QString two = "'{\"album_artist\":\"Various Artists 2\"}'";
    const QString hits = "'V.A ' || char(183) || ' Greatest Hits'";
    const QString mix = "'V.A ' || char(183) || ' Mix'";
    const std::shared_ptr<LibraryDatabase> library = openRowsOfAnEarlierBuild(old, 5,
        "INSERT INTO browse_artists (id, name) VALUES (1, " + hits + "), (2, " + mix + ");"
        "INSERT INTO browse_albums (id, browse_artist_id, title) VALUES (1, 1, 'Greatest Hits'), (2, 2, 'Mix');"
        "INSERT INTO tracks (id, path, title, artist, album, duration_seconds, library_folder_id, canonical_tags,"
        " browse_album_display_artist, browse_artist_id, browse_album_id) VALUES"
        " (1, '/music/Tribute/1.flac', 'T1', 'Various Artists Tribute Band', 'Greatest Hits', 1, 1, '{}', " + hits + ", 1, 1),"
        " (2, '/music/Tribute/2.flac', 'T2', 'Various Artists Tribute Band', 'Greatest Hits', 1, 1, '{}', " + hits + ", 1, 1),"
        " (3, '/music/Comp/1.flac', 'C1', 'Delta', 'Greatest Hits', 1, 1, " + va + ", " + hits + ", 1, 1),"
        " (4, '/music/Mix/1.flac', 'M1', 'Delta', 'Mix', 1, 1, " + two + ", " + mix + ", 2, 2),"
        " (5, '/music/Mix/2.flac', 'M2', 'Eta', 'Mix', 1, 1, " + two + ", " + mix + ", 2, 2);");
    ASSERT_TRUE(library);
    EXPECT_EQ(sqliteShell({old.path, "SELECT t.id, t.browse_album_display_artist, a.name, b.title FROM tracks AS t"
                                     " JOIN browse_albums AS b ON b.id = t.browse_album_id JOIN browse_artists AS a ON a.id = b.browse_artist_id"
                                     " ORDER BY t.id;"}).toStdString(),
              QString("1|Various Artists Tribute Band|Various Artists Tribute Band|Greatest Hits\n"
                      "2|Various Artists Tribute Band|Various Artists Tribute Band|Greatest Hits\n"
                      "3|V.A \u00b7 Greatest Hits|V.A \u00b7 Greatest Hits|Greatest Hits\n"
                      "4|V.A \u00b7 Mix|V.A \u00b7 Mix|Mix\n5|V.A \u00b7 Mix|V.A \u00b7 Mix|Mix\n").toStdString());
}

// A library written when "Various Artists" and a mark read as Various Artists alone: the unflagged
// bands' songs leave the compilation's album on the first open, the flagged compilation stays.
TEST(Migrations, ABandNamedTheWordsAndAMarkHasItsOwnAlbumFromTheFirstOpen)
{
    PartlyMigrated old(61);
    const QString va = "'{\"album_artist\":\"Various Artists\",\"is_compilation\":\"1\"}'";
    const QString paren = "'{\"album_artist\":\"Various Artists (Band)\"}'";
    const QString hits = "'V.A ' || char(183) || ' Greatest Hits'";
    const std::shared_ptr<LibraryDatabase> library = openRowsOfAnEarlierBuild(old, 4,
        "INSERT INTO browse_artists (id, name) VALUES (1, " + hits + ");"
        "INSERT INTO browse_albums (id, browse_artist_id, title) VALUES (1, 1, 'Greatest Hits');"
        "INSERT INTO tracks (id, path, title, artist, album, duration_seconds, library_folder_id, canonical_tags,"
        " browse_album_display_artist, browse_artist_id, browse_album_id) VALUES"
        " (1, '/music/Paren/1.flac', 'P1', 'Solo', 'Greatest Hits', 1, 1, " + paren + ", " + hits + ", 1, 1),"
        " (2, '/music/Apos/1.flac', 'A1', 'Various Artists''s Band', 'Greatest Hits', 1, 1, '{}', " + hits + ", 1, 1),"
        " (3, '/music/Dig/1.flac', 'D1', 'Various Artists 2 Live', 'Greatest Hits', 1, 1, '{}', " + hits + ", 1, 1),"
        " (4, '/music/Comp/1.flac', 'C1', 'Delta', 'Greatest Hits', 1, 1, " + va + ", " + hits + ", 1, 1);");
    ASSERT_TRUE(library);
    EXPECT_EQ(sqliteShell({old.path, "SELECT t.id, t.browse_album_display_artist, a.name, b.title FROM tracks AS t"
                                     " JOIN browse_albums AS b ON b.id = t.browse_album_id JOIN browse_artists AS a ON a.id = b.browse_artist_id"
                                     " ORDER BY t.id;"}).toStdString(),
              QString("1|Solo|Solo|Greatest Hits\n"
                      "2|Various Artists's Band|Various Artists's Band|Greatest Hits\n"
                      "3|Various Artists 2 Live|Various Artists 2 Live|Greatest Hits\n"
                      "4|V.A \u00b7 Greatest Hits|V.A \u00b7 Greatest Hits|Greatest Hits\n").toStdString());
}

// A library written when the vocabulary read names trimmed of spaces and lower-cased alone: a
// compilation tagged "Various  Artists" and one tagged "VA" + a no-break space + "- Live" kept albums
// of their own; the first open files them under their series, as "VA  -  Live" was.
TEST(Migrations, VariousArtistsSpelledAsOneTileJoinsThemReadAlikeFromTheFirstOpen)
{
    PartlyMigrated old(62);
    const QString doubled = "'{\"album_artist\":\"Various  Artists\",\"is_compilation\":\"1\"}'";
    const QString nbsp = "'{\"album_artist\":\"VA' || char(160) || '- Live\"}'";
    const std::shared_ptr<LibraryDatabase> library = openRowsOfAnEarlierBuild(old, 4,
        "INSERT INTO browse_artists (id, name) VALUES (1, 'Various  Artists'), (2, 'VA' || char(160) || '- Live');"
        "INSERT INTO browse_albums (id, browse_artist_id, title) VALUES (1, 1, 'Mix'), (2, 2, 'Jam');"
        "INSERT INTO tracks (id, path, title, artist, album, duration_seconds, library_folder_id, canonical_tags,"
        " browse_album_display_artist, browse_artist_id, browse_album_id) VALUES"
        " (1, '/music/Mix/1.flac', 'M1', 'Delta', 'Mix', 1, 1, " + doubled + ", 'Various  Artists', 1, 1),"
        " (2, '/music/Mix/2.flac', 'M2', 'Eta', 'Mix', 1, 1, " + doubled + ", 'Various  Artists', 1, 1),"
        " (3, '/music/Jam/1.flac', 'J1', 'Delta', 'Jam', 1, 1, " + nbsp + ", 'VA' || char(160) || '- Live', 2, 2),"
        " (4, '/music/Jam/2.flac', 'J2', 'Eta', 'Jam', 1, 1, " + nbsp + ", 'VA' || char(160) || '- Live', 2, 2);");
    ASSERT_TRUE(library);
    EXPECT_EQ(sqliteShell({old.path, "SELECT t.id, t.browse_album_display_artist, a.name, b.title FROM tracks AS t"
                                     " JOIN browse_albums AS b ON b.id = t.browse_album_id JOIN browse_artists AS a ON a.id = b.browse_artist_id"
                                     " ORDER BY t.id;"}).toStdString(),
              QString("1|V.A \u00b7 Mix|V.A \u00b7 Mix|Mix\n2|V.A \u00b7 Mix|V.A \u00b7 Mix|Mix\n"
                      "3|V.A \u00b7 Jam|V.A \u00b7 Jam|Jam\n4|V.A \u00b7 Jam|V.A \u00b7 Jam|Jam\n").toStdString());
}

// A library scanned when "Various Artists (Band)" and "Various Artists & Friends" were Various Artists
// folders: the untagged band songs below them hold that build's reading (album artist "Various
// Artists", the flag, "Unknown Artist", the file name as the title), and the band folder inside a real
// Various Artists folder its album "(Band)". Made by a fresh scan of the files, then that reading
// written over it; a title the user then gave one song in the library; the data steps forgotten.
struct EarlierFolderReadingLibrary {
    QTemporaryDir dir;
    QString databasePath = dir.filePath("library.sqlite");
    QString music = dir.filePath("Music");
    QString dump = "SELECT t.id, t.title, t.artist, t.album, t.canonical_tags, t.browse_album_display_artist,"
                   " t.browse_album_release, a.name, b.title FROM tracks AS t JOIN browse_albums AS b ON b.id = t.browse_album_id"
                   " JOIN browse_artists AS a ON a.id = b.browse_artist_id ORDER BY t.path;";
    QString fresh;
    QString expected; // the fresh scan with the user's title
    qint64 folder = 0;

    void make(const QString& fixtures)
    {
        const QStringList files{"Various Artists (Band)/Greatest Hits/01 - Song 1.mp3",
                                "Various Artists (Band)/Greatest Hits/02 - Song 2.mp3",
                                "Various Artists & Friends/Greatest Hits/01 - Song 1.mp3",
                                "Untagged/Various Artists (Band) - Night/01 - Tune 1.mp3",
                                "VA - Series/Various Artists (Band)/01 - Song 1.mp3",
                                "VA - Greatest Hits/01 - Hit.mp3"};
        for (const QString& file : files) {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(music + u'/' + file).path()));
            ASSERT_TRUE(QFile::copy(fixtures + "/untagged.mp3", music + u'/' + file));
        }
        ASSERT_EQ(scan(), 6);
        fresh = sqliteShell({databasePath, dump});
        ASSERT_TRUE(fresh.contains("|Various Artists (Band)||Various Artists (Band)|Greatest Hits\n")) << fresh.toStdString();
        expected = fresh;
        expected.replace(QRegularExpression("\\|Song 2\\|(.*)\"title\":\"Song 2\""), "|My Song|\\1\"title\":\"My Song\"");
        ASSERT_NE(expected, fresh);

        const QString va = "'V.A ' || char(183) || ' ' || album";
        const QString old = sqliteShell({databasePath,
            "UPDATE tracks SET album = '(Band) - Night' WHERE path GLOB '*/Untagged/*';"
            "UPDATE tracks SET album = '(Band)' WHERE path GLOB '*/VA - Series/*';"
            "UPDATE tracks SET artist = 'Unknown Artist', title = replace(replace(path, rtrim(path, replace(path, '/', '')), ''), '.mp3', ''),"
            " browse_album_display_artist = " + va + " WHERE path GLOB '*/Various Artists [(&]*';"
            "UPDATE tracks SET canonical_tags = json_set(canonical_tags, '$.album_artist', 'Various Artists', '$.is_compilation', json('true'),"
            " '$.artist', 'Unknown Artist', '$.artists', json('[\"Unknown Artist\"]'), '$.title', title, '$.album', album)"
            " WHERE path GLOB '*/Various Artists [(&]*';"
            "UPDATE tracks SET canonical_tags = json_set(canonical_tags, '$.compiled_by', 'Friends') WHERE path GLOB '*/Various Artists & *';"
            "UPDATE tracks SET title = 'My Song', canonical_tags = json_set(canonical_tags, '$.title', 'My Song')"
            " WHERE path GLOB '*/02 - Song 2.mp3';"
            "INSERT INTO metadata_patch_audit (batch_id, applied_at, source, track_id, prior_track_json, applied_patch_json)"
            " SELECT 'b1', 0, 'userEdit', id, '{}', '{\"patch\":{\"title\":\"My Song\"},\"trackId\":' || id || '}' FROM tracks"
            " WHERE path GLOB '*/02 - Song 2.mp3';"
            "DELETE FROM kavro_migrations WHERE identifier GLOB 'v6[45]_*';"
            "DROP TABLE tracks_owed_a_reading;"
            "SELECT count(*) FROM tracks WHERE browse_album_display_artist GLOB 'V.A*';"});
        ASSERT_EQ(old, "6\n");
    }
    int scan()
    {
        const std::shared_ptr<LibraryDatabase> library = LibraryDatabase::open(databasePath);
        auto repository = std::make_shared<LibraryRepository>(library);
        if (folder == 0)
            folder = repository->insertLibraryFolder(music, FolderAccessToken::create(music).encoded(), "Music");
        LibraryIndexer indexer(repository);
        QFuture<IndexingResult> run = indexer.indexFolder(music + u'/', folder, {});
        run.waitForFinished();
        return run.result().indexedCount;
    }
    QString onVariousArtistsTiles() const
    {
        return sqliteShell({databasePath, "SELECT group_concat(p, ' + ') FROM (SELECT replace(path, '" + music + "/', '') AS p"
                                          " FROM tracks WHERE browse_album_display_artist GLOB 'V.A*' ORDER BY path);"});
    }
};

// Their files unchanged, the first open reads those songs as a scan does today, the title edited
// in the library stays, and the Various Artists tiles keep only the compilations' songs.
TEST(Migrations, SongsOfAFolderOnceTakenAsVariousArtistsAreReadAgainOnTheFirstOpen)
{
    QString failure;
    const QString fixtures = test::tagFixturesDir(&failure);
    ASSERT_FALSE(fixtures.isEmpty()) << failure.toStdString();
    EarlierFolderReadingLibrary library;
    ASSERT_NO_FATAL_FAILURE(library.make(fixtures));

    ASSERT_TRUE(LibraryDatabase::open(library.databasePath));
    EXPECT_EQ(sqliteShell({library.databasePath, library.dump}).toStdString(), library.expected.toStdString());
    EXPECT_EQ(library.onVariousArtistsTiles(), "VA - Greatest Hits/01 - Hit.mp3 + VA - Series/Various Artists (Band)/01 - Song 1.mp3\n");
    EXPECT_EQ(sqliteShell({library.databasePath, "SELECT count(*) FROM tracks_owed_a_reading;"}), "0\n");
}

// An edit the user undid with Restore library index names no field: the song is read as a scan
// reads it, its earlier build's reading gone. Before, the undo's entry (which repeats the edit's
// fields) kept that reading as if the user had typed it, and the band's song stayed on the
// Various Artists tile.
TEST(Migrations, AnEditUndoneIsNoEditWhenTheSongIsReadAgain)
{
    QString failure;
    const QString fixtures = test::tagFixturesDir(&failure);
    ASSERT_FALSE(fixtures.isEmpty()) << failure.toStdString();
    EarlierFolderReadingLibrary library;
    ASSERT_NO_FATAL_FAILURE(library.make(fixtures));
    // Edited ("Song Uno", album artist "The Band") then restored: the row is the earlier reading again.
    const QString patch = "'{\"canonicalPatch\":{\"album_artist\":\"The Band\"},\"patch\":{\"title\":\"Song Uno\"},\"trackId\":' || id || '}'";
    sqliteShell({library.databasePath,
                 "INSERT INTO metadata_patch_audit (batch_id, applied_at, source, track_id, prior_track_json, applied_patch_json)"
                 " SELECT 'b3', 1, 'context_menu_edit', id, '{}', " + patch + " FROM tracks"
                 " WHERE path GLOB '*/Various Artists (Band)/Greatest Hits/01 - Song 1.mp3';"
                 "INSERT INTO metadata_patch_audit (batch_id, applied_at, source, track_id, prior_track_json, applied_patch_json)"
                 " SELECT 'b4', 2, 'revert:b3', id, '{}', " + patch + " FROM tracks"
                 " WHERE path GLOB '*/Various Artists (Band)/Greatest Hits/01 - Song 1.mp3';"});

    ASSERT_TRUE(LibraryDatabase::open(library.databasePath));
    EXPECT_EQ(sqliteShell({library.databasePath, library.dump}).toStdString(), library.expected.toStdString());
    EXPECT_FALSE(library.onVariousArtistsTiles().contains("Various Artists (Band)/Greatest Hits"));
}

// The folder out of reach at the first open (not located on this computer, a drive not mounted):
// the songs keep the earlier reading, owed a reading, until the folder's next scan (their files
// unchanged) reads them with the edit kept.
TEST(Migrations, SongsOutOfReachAtTheFirstOpenAreReadWhenTheirFolderIsScanned)
{
    QString failure;
    const QString fixtures = test::tagFixturesDir(&failure);
    ASSERT_FALSE(fixtures.isEmpty()) << failure.toStdString();
    EarlierFolderReadingLibrary library;
    ASSERT_NO_FATAL_FAILURE(library.make(fixtures));
    const QString token = sqliteShell({library.databasePath, "SELECT hex(bookmark_data) FROM library_folders;"}).trimmed();
    sqliteShell({library.databasePath, "UPDATE library_folders SET bookmark_data = x'01';"});

    ASSERT_TRUE(LibraryDatabase::open(library.databasePath));
    EXPECT_EQ(sqliteShell({library.databasePath, "SELECT count(*) FROM tracks_owed_a_reading;"}), "5\n");
    EXPECT_EQ(library.onVariousArtistsTiles().count(u'+'), 5);

    sqliteShell({library.databasePath, "UPDATE library_folders SET bookmark_data = x'" + token + "';"});
    ASSERT_EQ(library.scan(), 6);
    EXPECT_EQ(sqliteShell({library.databasePath, library.dump}).toStdString(), library.expected.toStdString());
    EXPECT_EQ(sqliteShell({library.databasePath, "SELECT count(*) FROM tracks_owed_a_reading;"}), "0\n");
}

// A song owed a reading and edited in the library while it waits keeps the edit at the reading
// once its folder is back, and at the folder's next scan, its file unchanged. Before, the reading
// left the key the upgrade had blanked, and the scan took the file for changed and read the edit away.
TEST(Migrations, AnEditMadeWhileASongIsOwedAReadingOutlastsTheFoldersNextScan)
{
    QString failure;
    const QString fixtures = test::tagFixturesDir(&failure);
    ASSERT_FALSE(fixtures.isEmpty()) << failure.toStdString();
    EarlierFolderReadingLibrary library;
    ASSERT_NO_FATAL_FAILURE(library.make(fixtures));
    const QString token = sqliteShell({library.databasePath, "SELECT hex(bookmark_data) FROM library_folders;"}).trimmed();
    sqliteShell({library.databasePath, "UPDATE library_folders SET bookmark_data = x'01';"});
    ASSERT_TRUE(LibraryDatabase::open(library.databasePath));
    ASSERT_EQ(sqliteShell({library.databasePath, "SELECT count(*) FROM tracks_owed_a_reading;"}), "5\n");
    const QString song = "path GLOB '*/Various Artists (Band)/Greatest Hits/01 - Song 1.mp3'";
    sqliteShell({library.databasePath,
                 "UPDATE tracks SET title = 'Song Uno', canonical_tags = json_set(canonical_tags, '$.title', 'Song Uno') WHERE " + song + ";"
                 "INSERT INTO metadata_patch_audit (batch_id, applied_at, source, track_id, prior_track_json, applied_patch_json)"
                 " SELECT 'b2', 1, 'userEdit', id, '{}', '{\"patch\":{\"title\":\"Song Uno\"},\"trackId\":' || id || '}' FROM tracks"
                 " WHERE " + song + ";"});
    sqliteShell({library.databasePath, "UPDATE library_folders SET bookmark_data = x'" + token + "';"});
    {
        const std::shared_ptr<LibraryDatabase> open = LibraryDatabase::open(library.databasePath);
        EXPECT_EQ(open->dbWriter->write([](Connection& db) { return EarlierFolderReadings::readAgainWhereOwed(db); }), 5);
    }
    const QString read = "SELECT title || '|' || artist FROM tracks WHERE " + song + ";";
    EXPECT_EQ(sqliteShell({library.databasePath, read}), "Song Uno|Various Artists (Band)\n");
    ASSERT_EQ(library.scan(), 6);
    EXPECT_EQ(sqliteShell({library.databasePath, read}), "Song Uno|Various Artists (Band)\n");
}

// A song whose file was deleted before the upgrade, its folder within reach: no reading can come,
// so it is owed none, whether the folder was there at the first open or came back to its scan.
// Before, it stayed owed for good, read for again at every open and scan.
TEST(Migrations, ASongWhoseFileIsGoneFromAFolderInReachIsOwedNoReading)
{
    QString failure;
    const QString fixtures = test::tagFixturesDir(&failure);
    ASSERT_FALSE(fixtures.isEmpty()) << failure.toStdString();
    for (const bool awayAtTheUpgrade : {false, true}) {
        SCOPED_TRACE(awayAtTheUpgrade ? "the folder away at the first open" : "the folder there at the first open");
        EarlierFolderReadingLibrary library;
        ASSERT_NO_FATAL_FAILURE(library.make(fixtures));
        ASSERT_TRUE(QFile::remove(library.music + "/Various Artists & Friends/Greatest Hits/01 - Song 1.mp3"));
        const QString token = sqliteShell({library.databasePath, "SELECT hex(bookmark_data) FROM library_folders;"}).trimmed();
        if (awayAtTheUpgrade)
            sqliteShell({library.databasePath, "UPDATE library_folders SET bookmark_data = x'01';"});
        ASSERT_TRUE(LibraryDatabase::open(library.databasePath));
        if (awayAtTheUpgrade) {
            EXPECT_EQ(sqliteShell({library.databasePath, "SELECT count(*) FROM tracks_owed_a_reading;"}), "5\n");
            sqliteShell({library.databasePath, "UPDATE library_folders SET bookmark_data = x'" + token + "';"});
            ASSERT_EQ(library.scan(), 5);
        }
        EXPECT_EQ(sqliteShell({library.databasePath, "SELECT count(*) FROM tracks_owed_a_reading;"}), "0\n");
        EXPECT_FALSE(library.onVariousArtistsTiles().contains("Various Artists (Band)/Greatest Hits")) << "the songs still there are read";
    }
}

// A library from the version before: its first open makes the full-text index again with every mark
// taken off a Latin letter, so a word with two marks on one letter is found bare (sqlite3 reads it).
TEST(Migrations, TheSearchIndexTakesEveryLatinMarkFromTheFirstOpen)
{
    PartlyMigrated old(49);
    old.pool.reset();
    const QString made = sqliteShell({old.path,
        "INSERT INTO library_folders (id, path_prefix, bookmark_data, label, sort_order, is_visible)"
        " VALUES (1, '/music', x'01', 'Music', 0, 1);"
        "INSERT INTO tracks (id, path, title, artist, album, duration_seconds, library_folder_id) VALUES"
        " (1, '/music/1.mp3', 'Tiếng Việt', 'A', 'A', 1, 1),"
        " (2, '/music/2.mp3', 'Tieng Viet', 'A', 'A', 1, 1),"
        " (3, '/music/3.mp3', 'Other', 'A', 'A', 1, 1);"
        "SELECT group_concat(rowid) FROM tracks_fts WHERE tracks_fts MATCH 'viet';"});
    ASSERT_EQ(made.trimmed(), "2") << made.toStdString();

    const std::shared_ptr<LibraryDatabase> library = old.openLibrary();
    ASSERT_TRUE(library);
    EXPECT_EQ(sqliteShell({old.path, "SELECT group_concat(rowid) FROM (SELECT rowid FROM tracks_fts WHERE tracks_fts MATCH 'tieng viet' ORDER BY rowid);"
                                     "INSERT INTO tracks_fts(tracks_fts, rank) VALUES ('integrity-check', 1);"}),
              "1,2\n");
}

// A phone's library from before rows kept the hub's release: its songs of two releases sit under
// one placeholder folder as one album, and stay so until a hub names the releases.
TEST(Migrations, APhonesAlbumOfTwoReleasesSplitsOnceTheHubNamesThem)
{
    PartlyMigrated old(43);
    old.execute("INSERT INTO tracks (path, title, artist, album, duration_seconds, year, browse_album_display_artist) VALUES "
                "('kavro-device-library://track/11', 'One', 'B', 'Velvet', 1, 1973, 'B'), "
                "('kavro-device-library://track/12', 'Two', 'B', 'Velvet', 2, 2004, 'B'), "
                "('kavro-device-library://track/13', 'Three', 'B', 'Velvet', 3, 2004, 'B')");
    const std::shared_ptr<LibraryDatabase> library = old.openLibrary();
    const QString albums = "SELECT album, browse_album_release, count(*), min(year) FROM tracks GROUP BY 1, 2 ORDER BY 1, 2";
    EXPECT_EQ(rows(*library->dbWriter, albums), QStringList{"Velvet||3|1973"});
    EXPECT_EQ(rows(*library->dbWriter, "SELECT count(*) FROM tracks WHERE hub_album_release IS NULL"), QStringList{"3"});

    QList<MusicIndexChange> snapshot;
    for (const auto& [id, title, year] : {std::tuple(11, "One", 1973), std::tuple(12, "Two", 2004), std::tuple(13, "Three", 2004)}) {
        const MusicIndexTrackPayload payload{.macTrackId = id, .title = title, .artist = "B", .album = "Velvet", .durationSeconds = 1,
                                             .year = year, .albumRelease = year == 2004 ? "2004" : ""};
        snapshot.append({0, MusicIndexEntityKind::track, QString::number(id), 1, QDateTime::currentDateTimeUtc(), false,
                         QString::fromUtf8(payload.jsonBytes())});
    }
    MusicIndexLibraryApplicator::applyDeviceLibrarySnapshot(snapshot, library, nullptr);
    EXPECT_EQ(rows(*library->dbWriter, albums), (QStringList{"Velvet||1|1973", "Velvet|2004|2|2004"}));
}

TEST(Migrations, AnAlbumOnADeviceFromBeforeReleasesKeepsEveryReleaseItBrought)
{
    PartlyMigrated old(42);
    old.execute("INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible) VALUES "
                "('/music', x'01', 'Music', 0, 1)");
    old.execute("INSERT INTO tracks (path, title, artist, album, duration_seconds, year, library_folder_id,"
                " browse_album_display_artist, browse_album_release) VALUES "
                "('/music/B/1973 - Velvet/1.mp3', 'One', 'B', 'Velvet', 1, 1973, 1, 'B', ''), "
                "('/music/B/2004 - Velvet/1.ogg', 'Two', 'B', 'Velvet', 2, 2004, 1, 'B', '2004'), "
                "('/music/C/2004 - Velvet/1.ogg', 'Three', 'C', 'Velvet', 3, 2004, 1, 'C', '2004'), "
                "('/music/B/Other/1.mp3', 'Four', 'B', 'Other', 4, 1999, 1, 'B', '')");
    old.execute("INSERT INTO music_index_paired_devices (device_id, device_name, platform, shared_secret, paired_at)"
                " VALUES ('phone', 'Phone', 'iOS', x'', '2024-05-01 12:00:00.000')");
    const QString velvet = ArtworkKey::storageKey(u"B", u"Velvet"), other = ArtworkKey::storageKey(u"B", u"Other");
    old.execute(QStringLiteral("INSERT INTO device_library_assignments (device_id, kind, album_key, album_artist, album_title, created_at)"
                               " VALUES ('phone', 'album', '%1', 'b', 'velvet', '2024-05-02 12:00:00.000'),"
                               " ('phone', 'album', '%2', 'B', 'Other', '2024-05-03 12:00:00.000')")
                    .arg(velvet, other));
    const std::shared_ptr<LibraryDatabase> library = old.openLibrary();
    // The new release is named as its tracks and its tile name it; another artist's release of the title is not taken.
    EXPECT_EQ(rows(*library->dbWriter, "SELECT album_key, album_artist, album_title, album_release, created_at"
                                       " FROM device_library_assignments ORDER BY id"),
              (QStringList{velvet + "|b|velvet||2024-05-02 12:00:00.000", other + "|B|Other||2024-05-03 12:00:00.000",
                           ArtworkKey::storageKey(u"B", u"Velvet", u"2004") + "|B|Velvet|2004|2024-05-02 12:00:00.000"}));
    const QSet<qint64> ids = DeviceLibraryStore(library).resolvedTrackIds(QStringLiteral("phone"));
    EXPECT_EQ(QList<qint64>(ids.cbegin(), ids.cend()).size(), 3);
    EXPECT_TRUE(ids.contains(1) && ids.contains(2) && ids.contains(4));
}

// A library an earlier build keyed holds one artist twice, "❤ Love" and "❤️ Love" (the heart with the
// emoji presentation selector), and "Björk" beside "Björk" with a joiner at its end: its first open
// joins each pair into one artist and one album, keeping every track's own tags (sqlite3 reads them).
TEST(Migrations, NamesSpelledWithInvisibleMarksAreOneArtistFromTheFirstOpen)
{
    PartlyMigrated old(55);
    const std::shared_ptr<LibraryDatabase> library = openRowsOfAnEarlierBuild(old, 4,
        "INSERT INTO browse_artists (id, name) VALUES (1, char(10084) || ' Love'), (2, char(10084, 65039) || ' Love'),"
        " (3, 'Bj' || char(246) || 'rk'), (4, 'Bj' || char(246) || 'rk' || char(8205));"
        "INSERT INTO browse_albums (id, browse_artist_id, title) VALUES (1, 1, 'Heart'), (2, 2, 'Heart'), (3, 3, 'Post'), (4, 4, 'Post');"
        "INSERT INTO tracks (id, path, title, artist, album, duration_seconds, library_folder_id,"
        " browse_album_display_artist, browse_artist_id, browse_album_id) VALUES"
        " (1, '/music/h/1.mp3', 'One', char(10084) || ' Love', 'Heart', 1, 1, char(10084) || ' Love', 1, 1),"
        " (2, '/music/h/2.mp3', 'Two', char(10084, 65039) || ' Love', 'Heart', 1, 1, char(10084, 65039) || ' Love', 2, 2),"
        " (3, '/music/b/1.mp3', 'Three', 'Bj' || char(246) || 'rk', 'Post', 1, 1, 'Bj' || char(246) || 'rk', 3, 3),"
        " (4, '/music/b/2.mp3', 'Four', 'Bj' || char(246) || 'rk' || char(8205), 'Post', 1, 1,"
        "  'Bj' || char(246) || 'rk' || char(8205), 4, 4);");
    ASSERT_TRUE(library);
    EXPECT_EQ(sqliteShell({old.path, "SELECT count(DISTINCT browse_artist_id), count(DISTINCT browse_album_id) FROM tracks GROUP BY album ORDER BY album;"
                                     "SELECT count(*) FROM browse_artists; SELECT count(*) FROM browse_albums;"}),
              "1|1\n1|1\n2\n2\n");
}

// An album an earlier build headlined by a guest, "PJ Harvey" the album artist of both songs and
// the artist of one: its first open gives the album to PJ Harvey, who gets her artist entry
// (sqlite3 reads it); an album whose tag names no one who sings on it keeps the rule's artist. A
// name and an album its songs spell two ways each once show the spelling without the tab and in
// mixed case.
TEST(Migrations, AnAlbumArtistWhoSingsOnTheAlbumHeadlinesItFromTheFirstOpen)
{
    PartlyMigrated old(56);
    const QString tags = "'{\"album_artist\":\"PJ Harvey\"}'";
    const QString yorke = "'{\"album_artist\":\"Thom Yorke\"}'";
    const std::shared_ptr<LibraryDatabase> library = openRowsOfAnEarlierBuild(old, 5,
        "INSERT INTO browse_artists (id, name) VALUES (1, 'Bj' || char(246) || 'rk'), (2, 'Daft' || char(9) || 'Punk');"
        "INSERT INTO browse_albums (id, browse_artist_id, title) VALUES (1, 1, 'Other Guest'), (2, 1, 'Guest Spot'), (3, 2, 'HOMEWORK');"
        "INSERT INTO tracks (id, path, title, artist, album, duration_seconds, library_folder_id,"
        " browse_album_display_artist, browse_artist_id, browse_album_id) VALUES"
        " (4, '/music/d/1.mp3', 'Four', 'Daft' || char(9) || 'Punk', 'HOMEWORK', 1, 1, 'Daft' || char(9) || 'Punk', 2, 3),"
        " (5, '/music/d/2.mp3', 'Five', 'Daft Punk', 'Homework', 1, 1, 'Daft' || char(9) || 'Punk', 2, 3);"
        "INSERT INTO tracks (id, path, title, artist, album, duration_seconds, library_folder_id, canonical_tags,"
        " browse_album_display_artist, browse_artist_id, browse_album_id) VALUES"
        " (1, '/music/o/1.mp3', 'One', 'Bj' || char(246) || 'rk', 'Other Guest', 1, 1, " + tags + ", 'Bj' || char(246) || 'rk', 1, 1),"
        " (2, '/music/o/2.mp3', 'Two', 'PJ Harvey', 'Other Guest', 1, 1, " + tags + ", 'Bj' || char(246) || 'rk', 1, 1),"
        " (3, '/music/g/1.mp3', 'Three', 'Bj' || char(246) || 'rk', 'Guest Spot', 1, 1, " + yorke + ", 'Bj' || char(246) || 'rk', 1, 2);");
    ASSERT_TRUE(library);
    EXPECT_EQ(sqliteShell({old.path, "SELECT t.id, t.browse_album_display_artist, a.name, b.title FROM tracks AS t"
                                     " JOIN browse_artists AS a ON a.id = t.browse_artist_id JOIN browse_albums AS b ON b.id = t.browse_album_id"
                                     " ORDER BY t.id;"}),
              QString("1|PJ Harvey|PJ Harvey|Other Guest\n2|PJ Harvey|PJ Harvey|Other Guest\n3|Bj\u00f6rk|Bj\u00f6rk|Guest Spot\n"
                      "4|Daft Punk|Daft Punk|Homework\n5|Daft Punk|Daft Punk|Homework\n"));
}
