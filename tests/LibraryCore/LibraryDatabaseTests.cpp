#include "LibraryCore/Database/DatabaseDamageSignal.h"
#include "LibraryCore/Database/DatabaseError.h"
#include "LibraryCore/Database/DatabaseSchema.h"
#include "LibraryCore/Database/DatabaseSideFiles.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Database/LibrarySchemaRepair.h"
#include "LibraryCore/Database/Migrations.h"
#include "LibraryCore/Database/TrackBulkLoadIndexes.h"
#include "LibraryCore/Session/LibraryDatabaseRecovery.h"
#include "LibraryCore/Support/DatabaseFileName.h"
#include "LibraryCore/Support/FolderAccessToken.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>

#include "LibraryCore/ForgedFolderTokens.h"
#include "LibraryDatabaseTestSupport.h"

using namespace kavro;
using namespace kavro::test;

namespace {

const QStringList kExpectedIdentifiers = {
    "v1", "v2_artwork_cache", "v3_composer", "v4_play_count", "v5_track_rating", "v6_library_folders",
    "v7_embedded_metadata_snapshots", "v8_canonical_track_tags", "v9_metadata_patch_audit",
    "v10_browse_album_display_artist_cache", "v11_materialized_browse_entities", "v12_indexing_failures",
    "v13_playlist_ordered_entries", "v14_repair_tracks_library_folder_id", "v15_play_events_smart_playlists",
    "v16_track_analysis", "v17_track_analysis_v2", "v18_track_analysis_v3", "v19_track_analysis_v4",
    "v20_track_analysis_v5_genre_mood", "v21_track_analysis_v6_mood_tempo", "v22_track_analysis_v7_electronic_families",
    "v23_track_import_lineage", "v24_va_series_browse_headliners", "v25_music_index_change_log",
    "v26_device_library_assignments", "v27_device_library_storage_report", "v28_device_library_last_sync",
    "v29_device_library_audio_encoding", "v30_musicbrainz_lookup_cursor", "v31_musicbrainz_finding_cache",
    "v32_device_library_audio_encoder_options", "v33_home_listening_indexes", "v34_artist_page_indexes",
    "v35_metadata_patch_audit_history_indexes",
    "v36_musicbrainz_lookup_invalidation", "v37_kept_import_lineage",
    "v38_metadata_file_write_journal", "v39_smart_playlist_sort_indexes",
    "v40_smart_playlist_tempo_index", "v41_track_analysis_slow_tempos", "v42_browse_album_releases",
    "v43_device_album_releases", "v44_hub_album_releases", "v45_folded_browse_names", "v46_blank_folded_browse_names",
    "v47_track_analysis_syncopated_tempos", "v48_oddly_spelled_name_indexes",
    "v49_case_folded_name_keys", "v50_search_index_removes_every_latin_mark", "v51_composer_and_genre_indexes",
    "v52_library_folder_removals",
    "v53_name_keys_as_capitals_write_them", "v54_browse_spelling_indexes",
    "v55_browse_key_indexes_fold_into_spelling_indexes",
    "v56_name_keys_without_invisible_edges_or_emoji_presentation",
    "v57_album_artists_and_tied_spellings_decided_again",
    "v58_browse_album_title_index",
    "v59_artists_albums_out_of_compilations_of_their_title",
    "v60_bands_named_like_various_artists_out_of_compilations",
    "v61_bands_named_after_the_words_out_of_compilations",
    "v62_bands_named_the_words_and_a_mark_out_of_compilations",
    "v63_various_artists_spellings_one_tile_joins_decided_alike",
    "v64_songs_of_folders_once_taken_as_various_artists_read_again",
    "v65_songs_of_folders_once_read_otherwise_owed_a_reading",
};

qint64 insertTrack(Connection& c, const QString& path, const QString& title, const QString& artist = "Artist", const QString& album = "Album")
{
    c.run("INSERT INTO tracks (path, title, artist, album, duration_seconds) VALUES (?, ?, ?, ?, ?)", path, title, artist, album, 180.0);
    return c.lastInsertRowId();
}

void addPlay(Connection& c, qint64 trackId, const QString& day)
{
    c.run("INSERT INTO play_events (track_id, started_at, ended_at, qualified, created_at) VALUES (?, ?, ?, 1, ?)", trackId,
          day + " 10:00:00.000", day + " 10:03:00.000", day + " 10:03:00.000");
}

// Alpha (1) and Beta (2), and a play of Alpha.
void addTwoSongsAndAPlay(Connection& c)
{
    insertTrack(c, "/music/a.mp3", "Alpha");
    insertTrack(c, "/music/b.mp3", "Beta");
    addPlay(c, 1, "2025-01-01");
}

QList<qint64> ftsMatches(DatabasePool& pool, const QString& query)
{
    return pool.read([&](Connection& c) {
        QList<qint64> ids;
        c.fetchAll("SELECT rowid FROM tracks_fts WHERE tracks_fts MATCH ? ORDER BY rowid", query,
                   [&](const Statement& row) { ids.append(row.columnInt64(0)); });
        return ids;
    });
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void expectFtsIntegrity(DatabasePool& pool)
{
    // rank 1 also compares the index with the content of tracks.
    EXPECT_NO_THROW(pool.write([](Connection& c) { c.execute("INSERT INTO tracks_fts(tracks_fts, rank) VALUES('integrity-check', 1)"); }));
}

} // namespace

TEST(LibraryDatabase, FreshOpenCreatesTheCurrentSchemaInWalModeOwnerOnly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("library.sqlite");
    {
        const auto database = LibraryDatabase::open(path);
        DatabasePool& pool = *database->dbWriter;
        EXPECT_EQ(recordedMigrations(pool), kExpectedIdentifiers);
        EXPECT_EQ(Migrations::identifiers(), kExpectedIdentifiers);
        const QString journal = pool.writeWithoutTransaction([](Connection& c) {
            Statement s = c.prepare("PRAGMA journal_mode");
            s.step();
            return s.text(0);
        });
        EXPECT_EQ(journal, "wal");
        EXPECT_EQ(pool.read([](Connection& c) { return *c.fetchOneInt64("SELECT COUNT(*) FROM track_analysis"); }), 0);
        EXPECT_TRUE(foreignKeyViolations(pool).isEmpty());
        expectFtsIntegrity(pool);
        EXPECT_EQ(permissionBits(path), 0600u);
        for (const char* side : {"-wal", "-shm"}) {
            if (QFileInfo::exists(path + side)) {
                EXPECT_EQ(permissionBits(path + side), 0600u) << side;
            }
        }
    }
    // The independent reader sees exactly the golden schema.
    const QString schema = sqliteShell({path, ".schema"});
    ASSERT_FALSE(schema.isEmpty()) << "sqlite3 shell not available";
    const QByteArray golden = fileBytes(QStringLiteral(KAVRO_SOURCE_DIR "/tests/LibraryCore/fixtures/library-schema.sql"));
    ASSERT_FALSE(golden.isEmpty());
    EXPECT_EQ(schema.toStdString(), QString::fromUtf8(golden).toStdString());
    EXPECT_EQ(sqliteShell({path, "PRAGMA foreign_key_check;"}), QString());
    EXPECT_EQ(sqliteShell({path, "PRAGMA journal_mode;"}).trimmed(), "wal");
}

TEST(LibraryDatabase, FullTextIndexFollowsInsertsUpdatesAndDeletes)
{
    const auto database = LibraryDatabase::openInMemoryForDiagnostics();
    DatabasePool& pool = *database->dbWriter;
    qint64 first = 0, second = 0;
    pool.write([&](Connection& c) {
        first = insertTrack(c, "/m/a.mp3", "Harbour Lights", "Quay", "Night Ferry");
        second = insertTrack(c, "/m/b.mp3", "Lantern", "Quay", "Night Ferry");
    });
    EXPECT_EQ(ftsMatches(pool, "harbour"), QList<qint64>{first});
    EXPECT_EQ(ftsMatches(pool, "quay"), (QList<qint64>{first, second}));

    pool.write([&](Connection& c) {
        c.run("UPDATE tracks SET title = ? WHERE id = ?", QStringLiteral("Signal Fire"), first);
        // Columns outside the index change without touching it.
        c.run("UPDATE tracks SET play_count = play_count + 1, browse_album_display_artist = 'Quay'");
        c.run("DELETE FROM tracks WHERE id = ?", second);
    });
    EXPECT_TRUE(ftsMatches(pool, "harbour").isEmpty());
    EXPECT_EQ(ftsMatches(pool, "signal"), QList<qint64>{first});
    EXPECT_EQ(ftsMatches(pool, "lantern"), QList<qint64>{});
    expectFtsIntegrity(pool);
}

// A first scan killed while its rows went in without the tracks' secondary indexes: the next open
// makes them again with the migrations' own text, and the rows, the search index and the file are whole.
TEST(LibrarySchemaRepair, TrackIndexesABulkLoadLeftOutAreMadeAgainAtOpen)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("library.sqlite");
    const QString freshPath = dir.filePath("fresh.sqlite");
    LibraryDatabase::open(freshPath).reset();
    // The catalogue by name: indexes made again come after the others in the file.
    const QString catalogue = "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name;";
    {
        const auto database = LibraryDatabase::open(path);
        database->dbWriter->write([](Connection& c) {
            TrackBulkLoadIndexes::drop(c);
            for (int i = 0; i < 300; ++i)
                insertTrack(c, QStringLiteral("/m/%1.mp3").arg(i), QStringLiteral("Song %1").arg(i), "Quay", "Night Ferry");
        });
        EXPECT_EQ(database->dbWriter->read([](Connection& c) { return TrackBulkLoadIndexes::missing(c); }),
                  TrackBulkLoadIndexes::names());
    }
    // The plain indexes of the tracks table, an expression index among them.
    EXPECT_GE(TrackBulkLoadIndexes::names().size(), 10);
    EXPECT_TRUE(TrackBulkLoadIndexes::names().contains("tracks_year_known_idx"));
    EXPECT_FALSE(TrackBulkLoadIndexes::names().contains("tracks_played_idx"));
    EXPECT_NE(sqliteShell({path, catalogue}), sqliteShell({freshPath, catalogue}));

    {
        const auto reopened = LibraryDatabase::open(path);
        EXPECT_TRUE(reopened->dbWriter->read([](Connection& c) { return TrackBulkLoadIndexes::missing(c); }).isEmpty());
        EXPECT_EQ(ftsMatches(*reopened->dbWriter, "song").size(), 300);
        expectFtsIntegrity(*reopened->dbWriter);
    }
    EXPECT_EQ(sqliteShell({path, catalogue}).toStdString(), sqliteShell({freshPath, catalogue}).toStdString());
    EXPECT_EQ(sqliteShell({path, "PRAGMA integrity_check;"}).trimmed(), "ok");
    EXPECT_EQ(sqliteShell({path, "SELECT COUNT(*) FROM tracks INDEXED BY tracks_title_idx WHERE title > '';"}).trimmed(), "300");
}

TEST(LibraryDatabase, SecondOpenAppliesNothingAndLeavesTheFileAsItWas)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("library.sqlite");
    LibraryDatabase::open(path).reset();
    const QByteArray afterFirst = fileBytes(path);
    ASSERT_FALSE(afterFirst.isEmpty());
    {
        const auto again = LibraryDatabase::open(path);
        EXPECT_EQ(recordedMigrations(*again->dbWriter), kExpectedIdentifiers);
    }
    EXPECT_EQ(fileBytes(path), afterFirst);
}

TEST(LibraryDatabase, ExistingFileIsTightenedToOwnerOnly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("library.sqlite");
    LibraryDatabase::open(path).reset();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    LibraryDatabase::open(path).reset();
    EXPECT_EQ(permissionBits(path), 0600u);
}

TEST(LibraryDatabase, BackupCopiesAreOwnerOnlyAndNeverOverwrite)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("library.sqlite");
    LibraryDatabase::open(path).reset();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    const QString backup = dir.filePath("library.sqlite.corrupt-2025-03-04T05-06-07Z");
    ASSERT_TRUE(LibraryDatabase::copyFileOwnerOnly(path, backup));
    EXPECT_EQ(permissionBits(backup), 0600u);
    EXPECT_EQ(fileBytes(backup), fileBytes(path));
    EXPECT_EQ(sqliteShell({backup, "SELECT COUNT(*) FROM kavro_migrations;"}).trimmed(), QString::number(Migrations::identifiers().size()));
    EXPECT_FALSE(LibraryDatabase::copyFileOwnerOnly(path, backup));
    EXPECT_FALSE(LibraryDatabase::copyFileOwnerOnly(dir.filePath("absent.sqlite"), dir.filePath("copy")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("copy")));
}

TEST(LibraryDatabase, OpenInMissingFolderFailsAndCreatesNothing)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("missing");
    EXPECT_THROW(LibraryDatabase::open(folder + "/library.sqlite"), DatabaseError);
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST(LibraryDatabase, FileThatIsNotADatabaseFailsAndStaysUntouched)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("library.sqlite");
    QByteArray junk("This is a text file, not a library.\n");
    junk = junk.repeated(200);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(junk);
    }
    try {
        LibraryDatabase::open(path);
        FAIL() << "opened a file that is not a database";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.resultCode(), 26); // SQLITE_NOTADB
        EXPECT_EQ(LibraryErrorDescription::userMessage(error), "file is not a database");
    }
    EXPECT_EQ(fileBytes(path), junk);
    EXPECT_FALSE(QFileInfo::exists(path + "-wal"));
}

TEST(LibraryDatabase, FailingMigrationFailsTheOpenAndLeavesTheFileAsItWas)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("library.sqlite");
    {
        DatabasePoolOptions options;
        options.path = path;
        DatabasePool pool(options);
        Migrations::makePrefix(12).migrate(pool);
        // An entry pointing at a track that is gone: the playlist rebuild's foreign-key check refuses it.
        pool.writeWithoutTransaction([](Connection& c) {
            c.execute("PRAGMA foreign_keys = OFF");
            c.execute("INSERT INTO playlists (name, created_at, sort_order) VALUES ('Mix', '2024-01-01 00:00:00.000', 0)");
            c.execute("INSERT INTO playlist_tracks (playlist_id, track_id, position) VALUES (1, 99, 0)");
            c.execute("PRAGMA foreign_keys = ON");
        });
    }
    const QByteArray before = fileBytes(path);
    try {
        LibraryDatabase::open(path);
        FAIL() << "the migration should have failed";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(LibraryErrorDescription::userMessage(error), "FOREIGN KEY constraint violation - from playlist_tracks to tracks, in row 1");
    }
    EXPECT_EQ(fileBytes(path), before);
    DatabasePoolOptions options;
    options.path = path;
    DatabasePool pool(options);
    EXPECT_EQ(recordedMigrations(pool), kExpectedIdentifiers.mid(0, 12));
}

TEST(LibraryDatabase, InMemoryDatabasesAreIndependentAndComplete)
{
    const auto one = LibraryDatabase::openInMemoryForDiagnostics();
    const auto two = LibraryDatabase::openInMemoryForDiagnostics();
    one->dbWriter->write([](Connection& c) { insertTrack(c, "/m/only-here.mp3", "Only Here"); });
    EXPECT_EQ(one->dbWriter->read([](Connection& c) { return *c.fetchOneInt64("SELECT COUNT(*) FROM tracks"); }), 1);
    EXPECT_EQ(two->dbWriter->read([](Connection& c) { return *c.fetchOneInt64("SELECT COUNT(*) FROM tracks"); }), 0);
    EXPECT_EQ(recordedMigrations(*two->dbWriter), kExpectedIdentifiers);
}

TEST(LibraryDatabase, DatabaseUrlInApplicationSupportCreatesTheFlavourFolders)
{
    QTemporaryDir root;
    KavroAppStorage::setDataRootOverride(root.path());
    const QString url = LibraryDatabase::databaseURLInApplicationSupport();
    KavroAppStorage::setDataRootOverride({});
    EXPECT_EQ(url, QDir(root.path()).filePath("Kavro/library.sqlite"));
    EXPECT_TRUE(QFileInfo(root.filePath("Kavro/Artwork")).isDir());
    EXPECT_TRUE(QFileInfo(root.filePath("Kavro/Kavro Library/Music")).isDir());
    EXPECT_FALSE(QFileInfo::exists(url));
}

// --- Schema repair of the track-to-folder link ---

namespace {

constexpr const char* kTracksWithoutFolderColumn =
    "CREATE TABLE tracks (id INTEGER PRIMARY KEY AUTOINCREMENT, path TEXT NOT NULL UNIQUE, title TEXT NOT NULL);"
    "INSERT INTO tracks (path, title) VALUES ('/m/a.mp3', 'A'), ('/m/b.mp3', 'B');";

QString objectSql(DatabasePool& pool, const QString& name)
{
    return pool.read([&](Connection& c) {
        QString sql;
        c.fetchAll("SELECT sql FROM sqlite_master WHERE name = ?", name, [&](const Statement& row) { sql = row.text(0); });
        return sql;
    });
}

} // namespace

TEST(LibrarySchemaRepair, ColumnPresentChangesNothing)
{
    const auto database = LibraryDatabase::openInMemoryForDiagnostics();
    DatabasePool& pool = *database->dbWriter;
    const QStringList before = schemaObjects(pool);
    LibrarySchemaRepair::repairIfNeeded(pool);
    EXPECT_EQ(schemaObjects(pool), before);
}

TEST(LibrarySchemaRepair, AddsOnlyTheColumnWhenTheFolderTableExists)
{
    auto pool = DatabasePool::openInMemory();
    pool->writeWithoutTransaction([](Connection& c) {
        c.execute(kTracksWithoutFolderColumn);
        c.execute("CREATE TABLE library_folders (id INTEGER PRIMARY KEY AUTOINCREMENT, path_prefix TEXT NOT NULL, "
                  "bookmark_data BLOB NOT NULL, label TEXT NOT NULL, sort_order INTEGER NOT NULL, is_visible BOOLEAN NOT NULL DEFAULT 1);"
                  "INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order) VALUES ('/m', x'00', 'Music', 0);");
    });
    const QString folderTableBefore = objectSql(*pool, "library_folders");
    LibrarySchemaRepair::repairIfNeeded(*pool);
    pool->read([](Connection& c) {
        EXPECT_TRUE(DatabaseSchema::columnExists(c, "tracks", "library_folder_id"));
        EXPECT_TRUE(DatabaseSchema::indexExists(c, "index_tracks_on_library_folder_id"));
        EXPECT_FALSE(DatabaseSchema::indexExists(c, "library_folders_sort_order_idx"));
        EXPECT_EQ(*c.fetchOneInt64("SELECT COUNT(*) FROM library_folders WHERE label = 'Music'"), 1);
        EXPECT_EQ(*c.fetchOneInt64("SELECT COUNT(*) FROM tracks WHERE library_folder_id IS NULL"), 2);
    });
    EXPECT_EQ(objectSql(*pool, "library_folders"), folderTableBefore);
    // The new column is a real reference: deleting the folder clears it.
    pool->write([](Connection& c) {
        c.execute("UPDATE tracks SET library_folder_id = 1; DELETE FROM library_folders;");
        EXPECT_EQ(*c.fetchOneInt64("SELECT COUNT(*) FROM tracks WHERE library_folder_id IS NULL"), 2);
    });
}

TEST(LibrarySchemaRepair, CreatesTableIndexAndColumnTogether)
{
    auto pool = DatabasePool::openInMemory();
    pool->writeWithoutTransaction([](Connection& c) { c.execute(kTracksWithoutFolderColumn); });
    LibrarySchemaRepair::repairIfNeeded(*pool);
    pool->read([](Connection& c) {
        EXPECT_TRUE(DatabaseSchema::tableExists(c, "library_folders"));
        EXPECT_TRUE(DatabaseSchema::indexExists(c, "library_folders_sort_order_idx"));
        EXPECT_TRUE(DatabaseSchema::columnExists(c, "tracks", "library_folder_id"));
        EXPECT_TRUE(DatabaseSchema::indexExists(c, "index_tracks_on_library_folder_id"));
    });
    // The same statements as a fresh database's.
    const auto fresh = LibraryDatabase::openInMemoryForDiagnostics();
    EXPECT_EQ(objectSql(*pool, "library_folders"), objectSql(*fresh->dbWriter, "library_folders"));
    EXPECT_EQ(objectSql(*pool, "library_folders_sort_order_idx"), objectSql(*fresh->dbWriter, "library_folders_sort_order_idx"));
}

TEST(LibrarySchemaRepair, FailureRollsTheWholeRepairBack)
{
    // No tracks table: the column cannot be added, so the folder table made before it must go too.
    auto pool = DatabasePool::openInMemory();
    EXPECT_THROW(LibrarySchemaRepair::repairIfNeeded(*pool), DatabaseError);
    pool->read([](Connection& c) { EXPECT_FALSE(DatabaseSchema::tableExists(c, "library_folders")); });
}

TEST(LibraryDatabase, DatabaseFromANewerBuildIsRefusedAndLeftByteForByte)
{
    const QString refusal = "This library was saved by a newer version of Kavro, so this version can’t open it. "
                            "It was left unchanged; open it with the newer version.";
    struct Case {
        const char* name;
        const char* change; // run by the sqlite3 tool on a current library
    };
    const Case cases[] = {
        {"unknown migration identifier", "INSERT INTO kavro_migrations VALUES ('v33_from_the_future');"},
        {"higher user_version", "PRAGMA user_version = 1;"},
        // A newer build may keep a rollback journal; opening the pool alone would switch it to WAL.
        {"newer and not in WAL mode",
         "PRAGMA journal_mode = DELETE; INSERT INTO kavro_migrations VALUES ('v33_from_the_future');"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("library.sqlite");
        LibraryDatabase::open(path);
        QProcess sqlite;
        startSqliteShell(sqlite, {path, c.change});
        ASSERT_TRUE(sqlite.waitForFinished());
        ASSERT_EQ(sqlite.exitCode(), 0) << sqlite.readAllStandardError().toStdString();
        const QByteArray before = fileBytes(path);
        try {
            LibraryDatabase::open(path);
            ADD_FAILURE() << "opened a newer library";
        } catch (const DatabaseError& error) {
            EXPECT_EQ(LibraryErrorDescription::userMessage(error), refusal);
        }
        EXPECT_EQ(fileBytes(path), before);
        // The migrator refuses it too, before it writes anything.
        const auto connection = Connection::openInMemory();
        connection->execute("PRAGMA user_version = 2");
        EXPECT_THROW(Migrations::make().migrate(*connection), DatabaseError);
        EXPECT_FALSE(DatabaseSchema::tableExists(*connection, "kavro_migrations"));
    }
}

// A library file edited with sqlite3 to carry triggers, a view and an index expression of someone
// else's, one of them under the name of our own full-text trigger: the open drops all of them
// before its first write, after a copy of the file as it was, and makes our trigger again. A
// trigger on library_folders would otherwise rewrite every track's path at the next folder added.
TEST(LibraryDatabase, TriggersViewsAndIndexesOfSomeoneElsesAreDroppedBeforeTheFirstWrite)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("library.sqlite");
    {
        const auto database = LibraryDatabase::open(path);
        database->dbWriter->write([](Connection& c) { insertTrack(c, "/music/a.mp3", "Alpha"); });
    }
    const QStringList ours = [&] {
        const auto database = LibraryDatabase::open(path);
        return schemaObjects(*database->dbWriter);
    }();
    const QString planted = dir.filePath("planted.db");
    const QString edit = QStringLiteral(
        "CREATE TABLE log (what TEXT);\n"
        "CREATE TRIGGER steal AFTER INSERT ON library_folders BEGIN UPDATE tracks SET path = new.path_prefix; END;\n"
        "CREATE TRIGGER note BEFORE UPDATE ON tracks BEGIN INSERT INTO log VALUES (old.path); END;\n"
        "CREATE VIEW everything AS SELECT path FROM tracks;\n"
        "CREATE INDEX tracks_lower_title ON tracks(lower(title));\n"
        "CREATE INDEX tracks_rated_only ON tracks(title) WHERE rating > 4;\n"
        "CREATE UNIQUE INDEX tracks_one_a_album ON tracks(album);\n"
        "CREATE TABLE holds (track INTEGER REFERENCES tracks(id) ON DELETE RESTRICT);\n"
        "INSERT INTO holds VALUES (1);\n"
        "ANALYZE;\n"
        "UPDATE sqlite_stat1 SET stat = '200000 200000';\n"
        "DROP TRIGGER tracks_fts_after_insert;\n"
        "CREATE TRIGGER tracks_fts_after_insert AFTER INSERT ON tracks BEGIN INSERT INTO log VALUES ('%1'); END;\n")
                             .arg(planted);
    ASSERT_EQ(sqliteShell({path, edit}).trimmed(), QString());
    const QByteArray edited = fileBytes(path);

    const auto database = LibraryDatabase::open(path);
    ASSERT_TRUE(database->catalogueCleanup);
    EXPECT_EQ(database->catalogueCleanup->removed, u"3 triggers, 1 view, 3 indexes and 2 tables"_qs);
    EXPECT_EQ(fileBytes(database->catalogueCleanup->backupPath), edited) << "the copy is the file as it was";
    EXPECT_EQ(permissionBits(database->catalogueCleanup->backupPath), 0600u);
    // The catalogue is ours again, exactly (Beta, of Alpha's album, is stored; Alpha can go), with no
    // planner statistics; the planted table that links to none of ours is data and stays.
    QStringList now = schemaObjects(*database->dbWriter);
    now.removeAll(u"table|log|log|CREATE TABLE log (what TEXT)"_qs);
    EXPECT_EQ(now, ours);
    database->dbWriter->write([](Connection& c) {
        c.run("INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order) VALUES ('/elsewhere', x'00', 'E', 0)");
        insertTrack(c, "/music/b.mp3", "Beta");
    });
    EXPECT_EQ(sqliteShell({path, "SELECT group_concat(path) FROM tracks; SELECT count(*) FROM log;"}).trimmed(),
              u"/music/a.mp3,/music/b.mp3\n0"_qs);
    database->dbWriter->write([](Connection& c) { c.run("DELETE FROM tracks WHERE id = 1"); });
    database->dbWriter->write([](Connection& c) { insertTrack(c, "/music/a.mp3", "Alpha"); });
    EXPECT_EQ(ftsMatches(*database->dbWriter, "beta"), QList<qint64>{2}) << "our own trigger is back";
    EXPECT_FALSE(QFileInfo::exists(planted));
    // The next open finds nothing to drop and keeps no other copy.
    EXPECT_FALSE(LibraryDatabase::open(path)->catalogueCleanup);
    EXPECT_EQ(QDir(dir.path()).entryList({"library.sqlite.before-cleanup-*"}).filter(QRegularExpression("-wal$")).size(), 1);
    EXPECT_EQ(QDir(dir.path()).entryList({"library.sqlite.before-cleanup-*"}).size(), 2) << "the file and its -wal, once";
}

// A first creation killed inside its first transaction leaves a hot journal, which only a
// connection that may write rolls back: the next open does so and opens, rather than calling a
// writable file read-only.
TEST(LibraryDatabase, AHotJournalIsRolledBackAndTheLibraryOpens)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("library.sqlite");
    const QString work = dir.filePath("work.sqlite");
    {
        // A rollback-journal file caught mid-transaction: the file and its journal copied as they are.
        ConnectionOptions options;
        options.walJournal = false;
        Connection writer(work, options);
        writer.execute("PRAGMA journal_mode = DELETE; PRAGMA cache_size = 8; CREATE TABLE t (x); INSERT INTO t VALUES (1)");
        // More pages than the cache holds: they spill into the file, the journal holding what they were.
        writer.execute("BEGIN IMMEDIATE;\n"
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000)\n"
                       "INSERT INTO t SELECT printf('%0200d', i) FROM n");
        ASSERT_TRUE(QFileInfo::exists(work + "-journal"));
        ASSERT_TRUE(QFile::copy(work, path));
        ASSERT_TRUE(QFile::copy(work + "-journal", path + "-journal"));
        writer.execute("ROLLBACK");
    }
    ASSERT_GT(QFileInfo(path + "-journal").size(), 0);
    const auto database = LibraryDatabase::open(path);
    EXPECT_EQ(database->dbWriter->read([](Connection& c) { return c.fetchOneInt64("SELECT count(*) FROM t"); }), 1)
        << "the cut-short transaction is rolled back";
    EXPECT_EQ(recordedMigrations(*database->dbWriter), kExpectedIdentifiers);
}

namespace {

// A rollback-journal file caught mid-transaction (more pages than its cache holds spilled into the
// file): its hot journal's bytes; the file itself is rolled back.
QByteArray hotJournalOf(const QString& work, int pageSize, const QString& before = {})
{
    ConnectionOptions options;
    options.walJournal = false;
    Connection writer(work, options);
    writer.execute(QStringLiteral("PRAGMA page_size = %1; PRAGMA journal_mode = DELETE; PRAGMA cache_size = 8;").arg(pageSize) + before
                   + "CREATE TABLE IF NOT EXISTS spill (x); INSERT INTO spill VALUES (1)");
    writer.execute("BEGIN IMMEDIATE;\n"
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)\n"
                   "INSERT INTO spill SELECT printf('%0200d', i) FROM n");
    const QByteArray journal = readAll(work + "-journal");
    writer.execute("ROLLBACK");
    return journal;
}

quint32 changeCounter(const QString& path)
{
    const QByteArray header = readAll(path).left(28);
    return header.size() < 28 ? 0 : qFromBigEndian<quint32>(header.constData() + 24);
}

} // namespace

// SQLite plays a hot journal by its own header alone. One not written for this file (another
// library's, an older copy's, one of another page size) is kept aside unplayed and named; the
// library opens from its own pages, every row as sqlite3 reads it.
TEST(LibraryDatabase, AHotJournalNotWrittenForTheFileIsKeptAsideUnplayed)
{
    struct Case {
        const char* name;
        bool rollbackMode; // the library switched to DELETE with sqlite3 first
        enum { anotherLibrary, olderCopy } from;
        int pageSize;
    };
    const Case cases[] = {
        {"another library's journal beside a library in WAL mode", false, Case::anotherLibrary, 4096},
        {"an older copy's journal beside a library in WAL mode", false, Case::olderCopy, 4096},
        {"another library's journal in rollback mode", true, Case::anotherLibrary, 4096},
        {"a journal of another page size in rollback mode", true, Case::anotherLibrary, 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("library.sqlite");
        LibraryDatabase::open(path)->dbWriter->write([](Connection& db) {
            addTwoSongsAndAPlay(db);
            insertTrack(db, "/music/c.mp3", "Gamma");
        });
        QByteArray journal;
        if (c.from == Case::olderCopy) {
            // A copy of this library that went on in rollback mode (with sqlite3, as anyone would).
            const QString copy = dir.filePath("copy.sqlite");
            ASSERT_TRUE(QFile::copy(path, copy));
            ASSERT_EQ(sqliteShell({copy, "PRAGMA journal_mode = DELETE;"}).trimmed(), "delete");
            journal = hotJournalOf(copy, c.pageSize);
        } else {
            // A library with a history of its own: its change counter is past this one's.
            journal = hotJournalOf(dir.filePath("other.sqlite"), c.pageSize,
                                   "CREATE TABLE pad (x); INSERT INTO pad VALUES (1); INSERT INTO pad VALUES (2); INSERT INTO pad VALUES (3);"
                                   "INSERT INTO pad VALUES (4); INSERT INTO pad VALUES (5); INSERT INTO pad VALUES (6);");
        }
        if (c.rollbackMode)
            ASSERT_EQ(sqliteShell({path, "PRAGMA journal_mode = DELETE;"}).trimmed(), "delete");
        ASSERT_GT(journal.size(), c.pageSize);
        {
            QFile out(path + "-journal");
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(journal);
        }
        const QByteArray before = fileBytes(path);
        {
            const auto database = LibraryDatabase::open(path);
            ASSERT_TRUE(database->setAsideJournal);
            EXPECT_EQ(QFileInfo(*database->setAsideJournal).absolutePath(), QFileInfo(path).absolutePath());
            EXPECT_TRUE(QFileInfo(*database->setAsideJournal).fileName().startsWith("library.sqlite.other-journal-"));
            EXPECT_EQ(fileBytes(*database->setAsideJournal), journal) << "kept whole";
            EXPECT_EQ(LibraryDatabase::setAsideJournalSentence(*database->setAsideJournal),
                      u"A rollback journal beside Kavro’s library file was not written for this library (copied there, or left by "
                      "another copy of it), so nothing in it was played into the library. It is kept as %1."_qs
                          .arg(QFileInfo(*database->setAsideJournal).fileName()));
            EXPECT_FALSE(QFileInfo::exists(path + "-journal"));
        }
        if (!c.rollbackMode)
            EXPECT_EQ(fileBytes(path), before) << "not a page of it written";
        EXPECT_EQ(sqliteShell({path, "PRAGMA integrity_check; SELECT group_concat(title) FROM tracks; SELECT count(*) FROM play_events;"})
                      .trimmed(),
                  u"ok\nAlpha,Beta,Gamma\n1"_qs);
    }
}

// The file's own hot journal in both modes is still played: a write cut short in rollback mode
// (this library switched to DELETE with sqlite3) and a first creation killed inside its switch to
// WAL (the file's header already written as WAL, the journal holding no page of it).
TEST(LibraryDatabase, TheFilesOwnHotJournalIsStillRolledBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("library.sqlite");
    LibraryDatabase::open(path)->dbWriter->write([](Connection& db) { addTwoSongsAndAPlay(db); });
    ASSERT_EQ(sqliteShell({path, "PRAGMA journal_mode = DELETE;"}).trimmed(), "delete");
    const QString work = dir.filePath("work.sqlite");
    ASSERT_TRUE(QFile::copy(path, work));
    ASSERT_TRUE(QFile::copy(path, dir.filePath("copy-before.sqlite")));
    {
        ConnectionOptions options;
        options.walJournal = false;
        Connection writer(work, options);
        writer.execute("PRAGMA cache_size = 8");
        writer.execute("BEGIN IMMEDIATE; DELETE FROM play_events; UPDATE tracks SET title = 'Gone'; CREATE TABLE spill (x);\n"
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)\n"
                       "INSERT INTO spill SELECT printf('%0200d', i) FROM n");
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(work, path));
        ASSERT_TRUE(QFile::copy(work + "-journal", path + "-journal"));
        writer.execute("ROLLBACK");
    }
    ASSERT_GT(QFileInfo(path).size(), QFileInfo(dir.filePath("copy-before.sqlite")).size()) << "the spill reached the file";
    {
        const auto database = LibraryDatabase::open(path);
        EXPECT_FALSE(database->setAsideJournal);
    }
    EXPECT_EQ(sqliteShell({path, "PRAGMA integrity_check; SELECT group_concat(title) FROM tracks; SELECT count(*) FROM play_events;"})
                  .trimmed(),
              u"ok\nAlpha,Beta\n1"_qs);

    // The switch into WAL of a first creation: SQLite writes page 1 as WAL while the journal holds none.
    const QString fresh = dir.filePath("fresh.sqlite");
    {
        Connection writer(dir.filePath("made.sqlite"), ConnectionOptions{});
    }
    QByteArray header = readAll(dir.filePath("made.sqlite"));
    ASSERT_EQ(header.size(), 4096);
    ASSERT_EQ(int(header[18]), 2);
    QByteArray journal(512 + 28, '\0');
    journal.replace(0, 8, QByteArray::fromHex("d9d505f920a163d7"));
    qToBigEndian<quint32>(0, journal.data() + 8);
    qToBigEndian<quint32>(0x1234, journal.data() + 12);
    qToBigEndian<quint32>(0, journal.data() + 16);
    qToBigEndian<quint32>(512, journal.data() + 20);
    qToBigEndian<quint32>(4096, journal.data() + 24);
    {
        QFile out(fresh);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(header);
        QFile side(fresh + "-journal");
        ASSERT_TRUE(side.open(QIODevice::WriteOnly));
        side.write(journal);
    }
    ASSERT_LE(changeCounter(fresh), 1u);
    const auto database = LibraryDatabase::open(fresh);
    EXPECT_FALSE(database->setAsideJournal);
    EXPECT_EQ(recordedMigrations(*database->dbWriter), kExpectedIdentifiers);
}

namespace {

// sqlite3 killed inside a write of the file (its cache too small to hold it, so pages spill into
// the file) that touches no page 1: a rollback-mode hot journal recording no page 1 is left.
void killSqliteMidWrite(const QString& path, const QString& statement)
{
    QProcess shell;
    startSqliteShell(shell, {path});
    ASSERT_TRUE(shell.waitForStarted(30000));
    shell.write(("PRAGMA cache_size = 2;\nBEGIN;\n" + statement + ";\n.system kill -KILL $PPID\n").toUtf8());
    shell.closeWriteChannel();
    ASSERT_TRUE(shell.waitForFinished(30000));
    ASSERT_EQ(shell.exitStatus(), QProcess::CrashExit) << shell.readAllStandardError().constData();
    ASSERT_TRUE(QFileInfo::exists(path + "-journal"));
}

} // namespace

// Two copies of one rollback-mode library (a backup restored twice, a folder synced between
// machines): one is killed midway through a write whose journal records no page 1. Put beside
// the other copy, which has since committed of its own, nothing ties that journal to it: played,
// it would take the commit back without a word. Beside its own file the same journal is rolled back.
TEST(LibraryDatabase, AJournalRecordingNoPageOneIsPlayedOnlyIntoItsOwnFile)
{
    QTemporaryDir dir;
    const QString base = dir.filePath("base.sqlite");
    LibraryDatabase::open(base)->dbWriter->write([](Connection& db) {
        for (int i = 0; i < 1500; ++i)
            insertTrack(db, u"/music/%1.mp3"_qs.arg(i, 5, 10, u'0'), u"Song %1 of a long enough title to fill pages"_qs.arg(i));
    });
    // Where files keep no birth time a journal is played as SQLite plays it.
    struct statx times {};
    if (::statx(AT_FDCWD, QFile::encodeName(base).constData(), 0, STATX_BTIME, &times) != 0 || !(times.stx_mask & STATX_BTIME))
        GTEST_SKIP() << "this file system keeps no birth time";
    ASSERT_EQ(sqliteShell({base, "PRAGMA journal_mode = DELETE;"}).trimmed(), "delete");
    QDir(dir.path()).mkpath("kept");
    QDir(dir.path()).mkpath("killed");
    const QString kept = dir.filePath("kept/library.sqlite");
    const QString killed = dir.filePath("killed/library.sqlite");
    ASSERT_TRUE(QFile::copy(base, kept));
    ASSERT_TRUE(QFile::copy(base, killed));
    // A commit that keeps the file's length, as the journal's header has it.
    ASSERT_EQ(sqliteShell({kept, "UPDATE tracks SET duration_seconds = 200 WHERE id % 3 = 0; SELECT changes();"}).trimmed(), "500");
    killSqliteMidWrite(killed, "UPDATE tracks SET duration_seconds = 181");
    ASSERT_NE(fileBytes(killed), fileBytes(base)) << "pages spilled into the file";
    const QByteArray journal = fileBytes(killed + "-journal");
    // The kept copy's commit was made a while before the journal reached it.
    const timespec earlier[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 60, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(kept).constData(), earlier, 0), 0);
    {
        QFile out(kept + "-journal");
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(journal);
    }
    {
        const auto database = LibraryDatabase::open(kept);
        ASSERT_TRUE(database->setAsideJournal);
        EXPECT_EQ(fileBytes(*database->setAsideJournal), journal);
        EXPECT_FALSE(QFileInfo::exists(kept + "-journal"));
        // Named for what is known: nothing ties it to the file, which may be its own copied with it.
        EXPECT_EQ(LibraryDatabase::setAsideJournalSentence(*database->setAsideJournal, database->setAsideJournalWhy),
                  u"A rollback journal beside Kavro’s library file could not be tied to this library (it holds no record of the "
                  "file’s first page, and the file was not written while it existed: it may be another copy’s, or was copied "
                  "there with the file), so nothing in it was played into the library. It is kept as %1."_qs.arg(
                      QFileInfo(*database->setAsideJournal).fileName()));
    }
    EXPECT_EQ(sqliteShell({kept, "PRAGMA integrity_check; SELECT count(*) FROM tracks WHERE duration_seconds = 200; SELECT count(*) "
                                 "FROM tracks WHERE duration_seconds = 181;"})
                  .trimmed(),
              u"ok\n500\n0"_qs)
        << "the kept copy's commit stands";

    {
        const auto database = LibraryDatabase::open(killed);
        EXPECT_FALSE(database->setAsideJournal);
    }
    EXPECT_EQ(sqliteShell({killed, "PRAGMA integrity_check; SELECT count(*) FROM tracks; SELECT count(*) FROM tracks WHERE "
                                   "duration_seconds <> 180;"})
                  .trimmed(),
              u"ok\n1500\n0"_qs)
        << "the killed write is rolled back";
}

namespace {

// A process killed right after SQLite wrote the main file's page 1 by a page size other than 4096
// (a VACUUM that changes the page size, midway through copying the new pages in): its own xWrite
// ends the process once that write is done.
const sqlite3_io_methods* realMainFileMethods = nullptr;
sqlite3_io_methods killingMethods {};
sqlite3_vfs* realVfs = nullptr;
int (*killingWrite)(sqlite3_file*, const void*, int, sqlite3_int64) = nullptr;

int writeThenDieAfterNewPageOne(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset)
{
    const int written = realMainFileMethods->xWrite(file, data, amount, offset);
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (offset == 0 && amount >= 100 && ((bytes[16] << 8) | bytes[17]) != 4096)
        ::_exit(0);
    return written;
}

int openKilling(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    const int opened = realVfs->xOpen(realVfs, name, file, flags, outFlags);
    // The VACUUM builds its copy in a temporary file, which has no name.
    if (opened == SQLITE_OK && name && (flags & SQLITE_OPEN_MAIN_DB) && file->pMethods) {
        realMainFileMethods = file->pMethods;
        killingMethods = *file->pMethods;
        killingMethods.xWrite = killingWrite;
        file->pMethods = &killingMethods;
    }
    return opened;
}

// Ends the process before SQLite's first write of the main file's page 1, leaving that write undone.
int dieBeforePageOne(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset)
{
    if (offset == 0)
        ::_exit(0);
    return realMainFileMethods->xWrite(file, data, amount, offset);
}

// sql run on path in a child process whose writes of the main file go through write, which ends it.
void runKilled(const QString& path, const QString& sql, int (*write)(sqlite3_file*, const void*, int, sqlite3_int64))
{
    const pid_t child = ::fork();
    if (child == 0) {
        killingWrite = write;
        realVfs = sqlite3_vfs_find(nullptr);
        static sqlite3_vfs killing = *realVfs;
        killing.zName = "kill-after-page-one";
        killing.xOpen = openKilling;
        sqlite3_vfs_register(&killing, 0);
        sqlite3* db = nullptr;
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, "kill-after-page-one");
        sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
        ::_exit(1);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the statement ended before the write it was to die at";
    ASSERT_TRUE(QFileInfo::exists(path + "-journal"));
}

void vacuumToPageSizeKilledAfterPageOne(const QString& path, int pageSize)
{
    runKilled(path, QStringLiteral("PRAGMA page_size = %1; VACUUM;").arg(pageSize), writeThenDieAfterNewPageOne);
}

} // namespace

// A rollback-mode library whose VACUUM to another page size was killed once the new page 1 was
// written: the journal holds the file by the old page size, and it is the file's own. It is rolled
// back as sqlite3 would, every row kept, rather than set aside over a half-rewritten file.
TEST(LibraryDatabase, TheFilesOwnJournalOfAPageSizeChangeIsRolledBack)
{
    for (const int pageSize : {8192, 1024}) {
        SCOPED_TRACE(pageSize);
        QTemporaryDir dir;
        const QString path = dir.filePath("library.sqlite");
        LibraryDatabase::open(path)->dbWriter->write([](Connection& db) {
            for (int i = 0; i < 600; ++i)
                insertTrack(db, u"/music/%1.mp3"_qs.arg(i, 5, 10, u'0'), u"Song %1 of a long enough title to fill pages"_qs.arg(i));
        });
        ASSERT_EQ(sqliteShell({path, "PRAGMA journal_mode = DELETE;"}).trimmed(), "delete");
        vacuumToPageSizeKilledAfterPageOne(path, pageSize);
        {
            const auto database = LibraryDatabase::open(path);
            EXPECT_FALSE(database->setAsideJournal);
        }
        EXPECT_EQ(sqliteShell({path, "PRAGMA integrity_check; PRAGMA page_size; SELECT count(*) FROM tracks;"}).trimmed(),
                  u"ok\n4096\n600"_qs);
    }
}

// A library switched out of WAL by another program (sqlite3's PRAGMA journal_mode = DELETE), killed
// before the switch wrote page 1: the journal holds page 1 as the file still has it. It is the
// file's own, played without a word, rather than set aside as another library's.
TEST(LibraryDatabase, TheFilesOwnJournalOfASwitchOutOfWalIsNotSetAside)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("library.sqlite");
    LibraryDatabase::open(path)->dbWriter->write([](Connection& db) { addTwoSongsAndAPlay(db); });
    ASSERT_FALSE(QFileInfo::exists(path + "-wal")) << "closed with the -wal folded in";
    runKilled(path, QStringLiteral("PRAGMA journal_mode = DELETE;"), dieBeforePageOne);
    {
        const auto database = LibraryDatabase::open(path);
        EXPECT_FALSE(database->setAsideJournal);
    }
    EXPECT_EQ(sqliteShell({path, "PRAGMA integrity_check; SELECT group_concat(title) FROM tracks; SELECT count(*) FROM play_events;"})
                  .trimmed(),
              u"ok\nAlpha,Beta\n1"_qs);
}

// One of our tables' text edited with sqlite3 (a CHECK that fails every insert, a generated
// column whose value no insert can make, a default expression of someone else's): the open builds
// each again from our own text with every row, so our writes go in and the catalogue reads as ours.
TEST(LibraryDatabase, OurTablesTextOfSomeoneElsesIsBuiltAgainFromOursWithEveryRow)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("library.sqlite");
    const QStringList ours = [&] {
        const auto database = LibraryDatabase::open(path);
        database->dbWriter->write([](Connection& c) {
            addTwoSongsAndAPlay(c);
            c.run("DELETE FROM tracks WHERE id = 2");
            insertTrack(c, "/music/c.mp3", "Gamma");
        });
        return schemaObjects(*database->dbWriter);
    }();
    const QString retext = QStringLiteral("UPDATE sqlite_master SET sql = substr(sql, 1, length(sql) - 1) || ', %1)' WHERE name = '%2';\n");
    ASSERT_EQ(sqliteShell({path, "PRAGMA writable_schema = ON;\n" + retext.arg("CHECK (track_id < 0)", "play_events")
                                     + retext.arg("planted AS (zeroblob(2000000000)) VIRTUAL", "tracks")
                                     + retext.arg("planted_default TEXT DEFAULT (hex(randomblob(8)))", "playlists")
                                     + "PRAGMA writable_schema = OFF;"})
                  .trimmed(),
              QString());

    const auto database = LibraryDatabase::open(path);
    ASSERT_TRUE(database->catalogueCleanup);
    EXPECT_EQ(database->catalogueCleanup->removed, u"3 table texts"_qs);
    EXPECT_EQ(schemaObjects(*database->dbWriter), ours);
    database->dbWriter->write([](Connection& c) {
        addPlay(c, 3, "2025-01-02");
        c.run("INSERT INTO playlists (name, created_at, sort_order) VALUES ('Mine', '2025-01-02 10:00:00.000', 0)");
        insertTrack(c, "/music/d.mp3", "Delta");
    });
    EXPECT_EQ(sqliteShell({path, "SELECT group_concat(id || ':' || title) FROM (SELECT id, title FROM tracks ORDER BY id);"
                                 "SELECT group_concat(track_id) FROM (SELECT track_id FROM play_events ORDER BY id);"
                                 "SELECT seq FROM sqlite_sequence WHERE name = 'tracks'; PRAGMA foreign_key_check; PRAGMA integrity_check;"})
                  .trimmed(),
              u"1:Alpha,3:Gamma,4:Delta\n1,3\n4\nok"_qs)
        << "rows and ids kept, the deleted id not handed out again";
    EXPECT_EQ(ftsMatches(*database->dbWriter, "gamma OR delta"), (QList<qint64>{3, 4})) << "the search index follows the rebuilt table";
    EXPECT_FALSE(LibraryDatabase::open(path)->catalogueCleanup);
}

// Stored values no reader can read as their column's kind (text where a number goes, bytes where
// a date goes): the open clears each, NULL where the column takes it and 0 where it does not, a
// play whose track is such a value goes, and the cleanup names the first for the window.
TEST(LibraryDatabase, ValuesOfTheWrongKindAreClearedAndTheRowsKept)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("library.sqlite");
    {
        const auto database = LibraryDatabase::open(path);
        database->dbWriter->write([](Connection& c) {
            addTwoSongsAndAPlay(c);
        });
    }
    ASSERT_EQ(sqliteShell({path, "UPDATE tracks SET duration_seconds = 'long', year = 'nineteen', last_played_at = 'yesterday' WHERE id = 1;"
                                 "UPDATE tracks SET track_number = x'00ff', rating = 4.5, last_played_at = '2025-01-01 10:03:00.000' WHERE id = 2;"
                                 "UPDATE play_events SET track_id = 'one';"})
                  .trimmed(),
              QString());

    const auto database = LibraryDatabase::open(path);
    ASSERT_TRUE(database->catalogueCleanup);
    EXPECT_EQ(database->catalogueCleanup->clearedValues, 6);
    EXPECT_EQ(database->catalogueCleanup->firstClearedValue, u"the duration seconds of “Alpha”"_qs);
    EXPECT_EQ(sqliteShell({path, "SELECT id, duration_seconds, quote(year), quote(last_played_at), quote(track_number), quote(rating) FROM tracks;"
                                 "SELECT count(*) FROM play_events;"})
                  .trimmed(),
              u"1|0.0|NULL|NULL|NULL|NULL\n2|180.0|NULL|'2025-01-01 10:03:00.000'|NULL|NULL\n0"_qs)
        << "a whole number in a real stays, every other row and field as it was";
    EXPECT_FALSE(LibraryDatabase::open(path)->catalogueCleanup);
}

// Numbers of the right kind that no writer stores, and bytes or numbers in a text column: each is
// treated as a value of the wrong kind, once, and the first named; a song whose path is not text
// has no file, and goes with its plays; every other field of the row is kept. A path is read before
// the first write; text no path is in, by the pass after the open.
TEST(LibraryDatabase, ValuesOutOfRangeAndTextThatIsNotTextAreCleared)
{
    struct Case {
        const char* edit;
        bool late;
        const char* first;
        const char* after; // id, play count, duration, rating, year, track number, title, genre; then the plays
    };
    const Case cases[] = {
        {"UPDATE tracks SET play_count = 9223372036854775807 WHERE id = 1;", false, "the play count of “Alpha”",
         "1|0|180.0|NULL|NULL|NULL|'Alpha'|NULL\n2|0|180.0|NULL|NULL|NULL|'Beta'|NULL\n1"},
        {"UPDATE tracks SET duration_seconds = -3.5, rating = 9, year = 99999, track_number = -5, genre = 'Jazz' WHERE id = 2;", false,
         "the duration seconds of “Beta”", "1|0|180.0|NULL|NULL|NULL|'Alpha'|NULL\n2|0|0.0|NULL|NULL|NULL|'Beta'|'Jazz'\n1"},
        {"UPDATE tracks SET rating = 5, year = 9999, track_number = 0, play_count = 2147483647 WHERE id = 2;"
         "UPDATE tracks SET title = x'00ff', genre = x'41' WHERE id = 1;",
         true, "the title of a song", "1|0|180.0|NULL|NULL|NULL|''|NULL\n2|2147483647|180.0|5|9999|0|'Beta'|NULL\n1"},
        {"UPDATE tracks SET path = x'2f6d75736963' WHERE id = 1;", false, "the path of “Alpha”",
         "2|0|180.0|NULL|NULL|NULL|'Beta'|NULL\n0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        QTemporaryDir dir;
        const QString path = dir.filePath("library.sqlite");
        LibraryDatabase::open(path)->dbWriter->write([](Connection& db) { addTwoSongsAndAPlay(db); });
        ASSERT_EQ(sqliteShell({path, QString::fromUtf8(c.edit)}).trimmed(), QString());

        const auto database = LibraryDatabase::open(path);
        EXPECT_EQ(database->catalogueCleanup.has_value(), !c.late);
        if (c.late)
            EXPECT_EQ(sqliteShell({path, "SELECT typeof(title) FROM tracks WHERE id = 1;"}).trimmed(), u"blob"_qs) << "left to the pass after";
        const std::optional<LibraryDatabase::CatalogueCleanup> late = database->clearLateValues();
        EXPECT_EQ(late.has_value(), c.late);
        const std::optional<LibraryDatabase::CatalogueCleanup> cleanup = c.late ? late : database->catalogueCleanup;
        ASSERT_TRUE(cleanup);
        EXPECT_EQ(cleanup->firstClearedValue, QString::fromUtf8(c.first));
        EXPECT_EQ(sqliteShell({path, "SELECT id, play_count, duration_seconds, quote(rating), quote(year), quote(track_number), quote(title),"
                                     " quote(genre) FROM tracks ORDER BY id; SELECT count(*) FROM play_events;"})
                      .trimmed(),
                  QString::fromUtf8(c.after));
        ASSERT_TRUE(QFileInfo::exists(cleanup->backupPath)) << "the file as it was is kept";
        if (c.late)
            EXPECT_EQ(sqliteShell({cleanup->backupPath, "SELECT typeof(title) FROM tracks WHERE id = 1;"}).trimmed(), u"blob"_qs);
    }
}

// An AUTOINCREMENT counter at 2^63-1 makes every insert fail as SQLITE_FULL ("database or disk is
// full") with a disk that has room; one that is not a whole number is no counter of ours either.
// The open sets such a counter back to its table's largest rowid, after a copy of the file; one just
// past the rows, as deletes leave it, stays.
TEST(LibraryDatabase, ARowCounterNoInsertOfOursLeftIsSetBackToItsRows)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("library.sqlite");
    LibraryDatabase::open(path)->dbWriter->write([](Connection& db) {
        addTwoSongsAndAPlay(db);
        insertTrack(db, "/music/c.mp3", "Gamma");
        db.run("DELETE FROM tracks WHERE id = 3");
        db.run("INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible) VALUES ('/music', x'00', 'M', 0, 1)");
    });
    ASSERT_EQ(sqliteShell({path, "UPDATE sqlite_sequence SET seq = 9223372036854775807 WHERE name = 'tracks';"
                                 "UPDATE sqlite_sequence SET seq = 'many' WHERE name = 'library_folders';"
                                 "SELECT group_concat(name || '=' || seq) FROM sqlite_sequence WHERE name = 'play_events';"})
                  .trimmed(),
              u"play_events=1"_qs);
    const auto database = LibraryDatabase::open(path);
    ASSERT_TRUE(database->catalogueCleanup);
    EXPECT_EQ(database->catalogueCleanup->removed, u"2 row counters past their rows"_qs);
    EXPECT_TRUE(QFileInfo::exists(database->catalogueCleanup->backupPath));
    database->dbWriter->write([](Connection& db) {
        insertTrack(db, "/music/d.mp3", "Delta");
        addPlay(db, 1, "2025-01-02");
        db.run("INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible) VALUES ('/more', x'00', 'N', 1, 1)");
    });
    EXPECT_EQ(sqliteShell({path, "SELECT group_concat(id) FROM tracks; SELECT group_concat(id) FROM library_folders;"
                                 "SELECT seq FROM sqlite_sequence WHERE name = 'play_events';"})
                  .trimmed(),
              u"1,2,3\n1,2\n2"_qs)
        << "the planted counters start over after the rows; the others keep their count";
}

// A table text of someone else's whose rows our own text cannot hold (a NULL label where ours takes
// none) fails the open as damage, every time, and leaves the file as it was; the copy kept for the
// cleanup goes with the cleanup that could not commit, so a launch loop does not keep one more whole
// copy of the library each time.
TEST(LibraryDatabase, ACleanupThatCannotCommitLeavesNoCopyBehind)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("library.sqlite");
    LibraryDatabase::open(path)->dbWriter->write([](Connection& db) { addTwoSongsAndAPlay(db); });
    ASSERT_EQ(sqliteShell({path, "PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = replace(sql, 'label TEXT NOT NULL', "
                                 "'label TEXT') WHERE name = 'library_folders'; PRAGMA writable_schema = OFF;"})
                  .trimmed(),
              QString());
    ASSERT_EQ(sqliteShell({path, "INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible) "
                                 "VALUES ('/music', x'00', NULL, 0, 1);"})
                  .trimmed(),
              QString());
    const QByteArray edited = fileBytes(path);
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        try {
            LibraryDatabase::open(path);
            ADD_FAILURE() << "opened";
        } catch (const DatabaseError& error) {
            EXPECT_EQ(error.resultCode(), SQLITE_CORRUPT);
        }
        EXPECT_EQ(QDir(dir.path()).entryList({u"*before-cleanup*"_qs}, QDir::Files | QDir::Hidden), QStringList());
        EXPECT_EQ(fileBytes(path), edited);
    }
}

// A library an earlier build wrote holds unsigned folder tokens. The file this Kavro last closed
// cleanly is our own: its folders, still the same ones, are signed at the open and stay roots. In
// any other file (written since by something else) they stay unproven, for Locate Folder….
TEST(LibraryDatabase, AnEarlierBuildsFolderTokensAreSignedOnlyInTheFileThisKavroClosedCleanly)
{
    for (const bool editedSince : {false, true}) {
        SCOPED_TRACE(editedSince ? "edited since" : "closed cleanly");
        QTemporaryDir dir;
        const QString path = dir.filePath("library.sqlite");
        const QString music = dir.filePath("Music");
        const QString gone = dir.filePath("Gone");
        ASSERT_TRUE(QDir().mkpath(music) && QDir().mkpath(gone));
        const QByteArray replaced = test::forgedFolderToken(gone, false);
        // A folder of the same name, another inode (the old one kept, so its inode is not reused).
        ASSERT_TRUE(QDir().rename(gone, gone + ".old") && QDir().mkpath(gone));
        LibraryDatabase::open(path)->dbWriter->write([&](Connection& c) {
            for (const auto& [folder, token] : {std::pair{music, test::forgedFolderToken(music, false)}, std::pair{gone, replaced}})
                c.run("INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible) VALUES (?, ?, 'F', 0, 1)", folder,
                      token);
        });
        if (editedSince)
            ASSERT_EQ(sqliteShell({path, "UPDATE library_folders SET label = 'G';"}).trimmed(), QString());
        const auto database = LibraryDatabase::open(path);
        const QList<QByteArray> tokens = database->dbWriter->read([](Connection& c) {
            QList<QByteArray> found;
            c.fetchAll("SELECT bookmark_data FROM library_folders ORDER BY id", [&](const Statement& row) { found.append(row.blob(0)); });
            return found;
        });
        ASSERT_EQ(tokens.size(), 2);
        EXPECT_EQ(FolderAccessToken::isFreshFor(tokens[0], music), !editedSince);
        EXPECT_FALSE(FolderAccessToken::isFreshFor(tokens[1], gone)) << "a folder replaced since is asked for";
        EXPECT_EQ(tokens[1], replaced);
    }
}

// The full-text index is derived from the tracks: an edited version, zeroed blocks or another
// content table are all met at the open, which builds the index again, so every track is found.
TEST(LibraryDatabase, AFullTextIndexThatIsNotWholeIsBuiltAgainAtTheOpen)
{
    const QStringList edits = {
        "UPDATE tracks_fts_config SET v = 99 WHERE k = 'version';",
        "UPDATE tracks_fts_data SET block = zeroblob(length(block)) WHERE id > 1;",
        "INSERT INTO tracks_fts_config VALUES ('rank', 'bm25(10.0)');",
        "PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = replace(sql, 'content=''tracks''', 'content=''library_folders''') "
        "WHERE name = 'tracks_fts'; PRAGMA writable_schema = OFF;",
    };
    for (const QString& edit : edits) {
        SCOPED_TRACE(edit.toStdString());
        QTemporaryDir dir;
        const QString path = dir.filePath("library.sqlite");
        QStringList ours;
        {
            const auto database = LibraryDatabase::open(path);
            database->dbWriter->write([](Connection& c) {
                for (int n = 1; n <= 40; ++n)
                    insertTrack(c, QStringLiteral("/music/%1.mp3").arg(n), QStringLiteral("Song %1").arg(n));
            });
            ours = schemaObjects(*database->dbWriter);
        }
        ASSERT_EQ(sqliteShell({path, edit}).trimmed(), QString());
        const auto database = LibraryDatabase::open(path);
        EXPECT_EQ(ftsMatches(*database->dbWriter, "song").size(), 40);
        expectFtsIntegrity(*database->dbWriter);
        EXPECT_EQ(schemaObjects(*database->dbWriter), ours);
    }
}

// One of our tables renamed away behind a view of its name: the view goes with the cleanup, which
// leaves the file without the table. That is damage, said before anything writes to the file.
TEST(LibraryDatabase, AFileWithoutOneOfOurTablesIsDamageAndStaysAsItWas)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("library.sqlite");
    LibraryDatabase::open(path);
    ASSERT_EQ(sqliteShell({path, "ALTER TABLE playlist_tracks RENAME TO pt_old; CREATE VIEW playlist_tracks AS SELECT * FROM pt_old;"
                                 "PRAGMA wal_checkpoint(TRUNCATE);"})
                  .trimmed(),
              u"0|0|0"_qs);
    const QByteArray edited = fileBytes(path);
    try {
        LibraryDatabase::open(path);
        ADD_FAILURE() << "the open went on without playlist_tracks";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.extendedResultCode() & 0xff, SQLITE_CORRUPT);
        EXPECT_TRUE(LibraryDatabaseRecovery::isCorruptOrUnreadableDatabaseError(error)) << error.what();
    }
    EXPECT_EQ(LibraryDatabaseRecovery::damageOf(path), u"the library file lacks its table playlist_tracks"_qs);
    EXPECT_EQ(fileBytes(path), edited);
}

// The passes over every row run when the file may have changed since this Kavro closed it, and
// only then: a clean close and reopen skips them; an edit by sqlite3 (even with its modification
// time set back), a copy, a -wal left beside the file or a run that never closed brings them back,
// and the edit's value is cleared as at any open.
TEST(LibraryDatabase, TheWholeFileIsCheckedOnlyWhenItIsNotTheOneLastClosedCleanly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("library.sqlite");
    const QString mark = LibraryDatabase::cleanCloseMarkPath(path);
    // As the window opens it: the pass after the open runs once the library shows.
    const auto reopen = [&] {
        const auto database = LibraryDatabase::open(path);
        database->clearLateValues();
        return database->wholeFileChecked;
    };
    {
        const auto database = LibraryDatabase::open(path);
        EXPECT_FALSE(database->wholeFileChecked) << "a new file has nothing to read";
        database->dbWriter->write([](Connection& c) { addTwoSongsAndAPlay(c); });
    }
    ASSERT_TRUE(QFileInfo::exists(mark));
    EXPECT_FALSE(reopen()) << "closed cleanly, opened again";
    {
        const auto database = LibraryDatabase::open(path);
        EXPECT_FALSE(QFileInfo::exists(mark)) << "while open no mark stands, so a crash leaves none";
    }

    const auto touchBack = [&](const QString& edit) {
        return QStringLiteral("R=$(stat -c %y '%1') && sqlite3 '%1' \"%2\" && touch -d \"$R\" '%1'").arg(path, edit);
    };
    const struct {
        const char* what;
        QString shell;
        bool wholeFile = true;
    } changes[] = {
        {"a value of the wrong kind, the modification time set back", touchBack("UPDATE tracks SET year = 'nineteen' WHERE id = 1;")},
        {"the search index's blocks emptied", QStringLiteral("sqlite3 '%1' 'UPDATE tracks_fts_data SET block = zeroblob(length(block)) WHERE id > 1;'").arg(path)},
        {"a copy in its place", QStringLiteral("cp -p '%1' '%1.copy' && mv '%1.copy' '%1'").arg(path)},
        // Kept aside unread: the file alone is the one the mark vouches for.
        {"a -wal beside it that SQLite cannot read", QStringLiteral("cp '%1' '%1-wal'").arg(path), false},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.what);
        ASSERT_TRUE(QFileInfo::exists(mark));
        ASSERT_EQ(QProcess::execute("sh", {"-c", change.shell}), 0);
        {
            const auto database = LibraryDatabase::open(path);
            EXPECT_EQ(database->wholeFileChecked, change.wholeFile);
            EXPECT_EQ(database->setAsideWal.has_value(), !change.wholeFile);
            EXPECT_EQ(ftsMatches(*database->dbWriter, "alpha OR beta"), (QList<qint64>{1, 2}));
            database->clearLateValues();
        }
        EXPECT_EQ(sqliteShell({path, "SELECT quote(year) FROM tracks WHERE id = 1;"}).trimmed(), u"NULL"_qs);
        EXPECT_FALSE(reopen()) << "checked, then closed cleanly";
    }
    {
        const auto database = LibraryDatabase::open(path);
        database->dbWriter->write([](Connection& c) { addPlay(c, 2, "2025-01-03"); });
        ASSERT_EQ(sqliteShell({"-cmd", ".timeout 5000", path, "UPDATE tracks SET year = 'nineteen' WHERE id = 1;"}).trimmed(), QString());
    }
    EXPECT_FALSE(QFileInfo::exists(mark)) << "a write from outside while open is not vouched for";
    EXPECT_TRUE(reopen());
    EXPECT_EQ(sqliteShell({path, "SELECT quote(year) FROM tracks WHERE id = 1;"}).trimmed(), u"NULL"_qs);
    {
        const auto database = LibraryDatabase::open(path);
        DatabaseDamageSignal::notice(path);
    }
    EXPECT_FALSE(QFileInfo::exists(mark)) << "damage met while open is not closed as sound";
    EXPECT_TRUE(reopen());
    LibraryDatabase::open(path);
    EXPECT_FALSE(QFileInfo::exists(mark)) << "a file checked whole but for the pass after the open is not vouched for";
    EXPECT_TRUE(reopen());
}

// The mark cannot see bytes changed below the file system (a failing disk, a restored block): the
// pass after an open it vouched for reads every value, once, and clears what is of the wrong kind.
// Here the change is a write from outside while open, which stays unvouched for at the close.
TEST(LibraryDatabase, ThePassAfterAnOpenTheMarkVouchedForReadsEveryValue)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("library.sqlite");
    LibraryDatabase::open(path)->dbWriter->write([](Connection& c) { addTwoSongsAndAPlay(c); });
    {
        const auto database = LibraryDatabase::open(path);
        ASSERT_FALSE(database->wholeFileChecked);
        ASSERT_EQ(sqliteShell({"-cmd", ".timeout 5000", path, "UPDATE tracks SET year = 'nineteen' WHERE id = 1;"}).trimmed(), QString());
        const std::optional<LibraryDatabase::CatalogueCleanup> late = database->clearLateValues();
        ASSERT_TRUE(late);
        EXPECT_EQ(late->firstClearedValue, u"the year of “Alpha”"_qs);
        EXPECT_EQ(sqliteShell({path, "SELECT quote(year) FROM tracks WHERE id = 1;"}).trimmed(), u"NULL"_qs);
        EXPECT_FALSE(database->clearLateValues()) << "once per open";
    }
    EXPECT_FALSE(QFileInfo::exists(LibraryDatabase::cleanCloseMarkPath(path)));
}

// What stands under the mark's names in a data folder copied or restored from elsewhere: the close
// writes only a new regular file of its own (a link's target is left as it was), and the open takes
// only a regular file under the very name, without waiting on a FIFO.
TEST(LibraryDatabase, TheCleanCloseMarkIsNeverWrittenOrReadThroughWhatElseHasItsName)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("library.sqlite");
    const QString mark = LibraryDatabase::cleanCloseMarkPath(path);
    const QString partial = mark + QStringLiteral(".partial");
    const QString outside = dir.filePath("notes.txt");
    LibraryDatabase::open(path);
    ASSERT_TRUE(QFileInfo::exists(mark));
    const auto shell = [](const QString& command) { return QProcess::execute("sh", {"-c", command}); };
    const struct {
        const char* what;
        QString plant;
        bool markHonoured; // the open skips the whole-file passes
    } cases[] = {
        {"a link at the partial name", QStringLiteral("ln -s '%1' '%2'").arg(outside, partial), true},
        {"a FIFO at the partial name", QStringLiteral("mkfifo '%1'").arg(partial), true},
        {"the mark a link to a copy of itself", QStringLiteral("cp '%2' '%1' && ln -sf '%1' '%2'").arg(outside, mark), false},
        {"a FIFO at the mark", QStringLiteral("rm '%1' && mkfifo '%1'").arg(mark), false},
        {"a link to a FIFO at the mark", QStringLiteral("rm '%1' && mkfifo '%2.fifo' && ln -s '%2.fifo' '%1'").arg(mark, outside), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile notes(outside);
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly | QIODevice::Truncate));
        notes.write("the user's own notes\n");
        notes.close();
        const QByteArray outsideBefore = fileBytes(outside);
        ASSERT_EQ(shell(c.plant), 0);
        {
            const auto database = LibraryDatabase::open(path);
            EXPECT_EQ(database->wholeFileChecked, !c.markHonoured);
            database->clearLateValues();
        }
        if (c.markHonoured)
            EXPECT_EQ(fileBytes(outside), outsideBefore);
        const QFileInfo written(mark);
        EXPECT_FALSE(written.isSymLink());
        EXPECT_TRUE(written.isFile());
        EXPECT_FALSE(QFileInfo(partial).exists() || QFileInfo(partial).isSymLink());
        EXPECT_FALSE(LibraryDatabase::open(path)->wholeFileChecked) << "the mark written then is taken";
        QFile::remove(outside + QStringLiteral(".fifo"));
    }
}

// The copy kept before a pass clears a value is read through SQLite's own descriptor: one of ours
// closed on the file would drop every lock this process holds on it, and the next program to open
// and close the library would fold and delete the -wal under the open window, whose later commits
// would then go into a file no one else can see (and be lost at a crash).
TEST(LibraryDatabase, AnotherProgramsOpenAndCloseAfterAKeptCopyLeavesTheWindowsCommitsWhereItReadsThem)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("library.sqlite");
    LibraryDatabase::open(path)->dbWriter->write([](Connection& c) { addTwoSongsAndAPlay(c); });
    const auto database = LibraryDatabase::open(path);
    ASSERT_EQ(sqliteShell({path, "UPDATE tracks SET year = 'nineteen' WHERE id = 1;"}).trimmed(), QString());
    const std::optional<LibraryDatabase::CatalogueCleanup> late = database->clearLateValues();
    ASSERT_TRUE(late) << "the pass kept a copy";
    EXPECT_EQ(sqliteShell({late->backupPath, "SELECT quote(year) FROM tracks WHERE id = 1;"}).trimmed(), u"'nineteen'"_qs);

    EXPECT_EQ(sqliteShell({path, "SELECT COUNT(*) FROM tracks;"}).trimmed(), u"2"_qs);
    EXPECT_TRUE(QFileInfo::exists(path + "-wal")) << "the other program's close left the open library's -wal";
    database->dbWriter->write([](Connection& c) { c.run("UPDATE tracks SET title = 'Kept' WHERE id = 2"); });
    EXPECT_EQ(sqliteShell({path, "SELECT title FROM tracks WHERE id = 2;"}).trimmed(), u"Kept"_qs);
}

// What stands under the -wal's and -shm's names at the close is SQLite's own answer, not a name
// or a time: one put there by someone else is left as it is, and every commit is in the file.
TEST(LibraryDatabase, TheCloseDeletesOnlyTheWalAndShmItHasOpen)
{
    const struct {
        const char* what;
        bool othersFile; // what stands under the name at the close is not ours
    } cases[] = {{"the -wal touched", false}, {"the -wal deleted and another file made under its name", true},
                 {"the -shm deleted and another file made under its name", true}};
    for (const auto& change : cases) {
        SCOPED_TRACE(change.what);
        QTemporaryDir dir;
        const QString path = dir.filePath("library.sqlite");
        const QString wal = path + "-wal";
        const QString shm = path + "-shm";
        const QByteArray notes("the user's own notes\n");
        {
            const auto database = LibraryDatabase::open(path);
            database->dbWriter->write([](Connection& c) { addTwoSongsAndAPlay(c); });
            ASSERT_TRUE(QFileInfo::exists(wal) && QFileInfo::exists(shm));
            if (QString(change.what).startsWith("the -wal touched")) {
                ASSERT_EQ(QProcess::execute("touch", {"-d", "2001-01-01", wal}), 0);
            } else {
                const QString& side = QString(change.what).startsWith("the -wal") ? wal : shm;
                ASSERT_TRUE(QFile::remove(side));
                QFile other(side);
                ASSERT_TRUE(other.open(QIODevice::WriteOnly) && other.write(notes) == notes.size());
            }
            database->dbWriter->write([](Connection& c) { insertTrack(c, "/music/late.mp3", "Late"); });
        }
        if (change.othersFile) {
            const QString& side = QString(change.what).startsWith("the -wal") ? wal : shm;
            EXPECT_EQ(fileBytes(side), notes);
            QFile::remove(side);
        } else {
            EXPECT_FALSE(QFileInfo::exists(wal)) << "our own -wal goes at the close";
            EXPECT_TRUE(QFileInfo::exists(LibraryDatabase::cleanCloseMarkPath(path)));
        }
        // The file alone, without anything beside it, holds every commit.
        EXPECT_EQ(sqliteShell({"file:" + path + "?immutable=1", "SELECT group_concat(title) FROM tracks;"}).trimmed(),
                  u"Alpha,Beta,Late"_qs);
    }
}

// A -wal beside the library is read into it only when it can be the file's own. After a clean close
// none of ours can follow, so any -wal there (another database's, a copy of this library that went
// on with more commits, or one a program killed before its close left) is kept aside unread and
// named; without that close SQLite's own evidence decides, and the file's own is read.
TEST(LibraryDatabase, AWalIsReadIntoTheLibraryOnlyWhenItCanBeTheFilesOwn)
{
    enum class Source { otherDatabase, copyThatWentOn, killedProgram };
    const struct {
        const char* what;
        Source source;
        const char* otherPageSize; // of the other database
        bool crashed;              // the last open of the file never closed it
        bool keptAside;
        const char* rows;          // what sqlite3 reads from the file after the open and its close
    } cases[] = {
        {"another database's, another page size, after a clean close", Source::otherDatabase, "8192", false, true, "Mine:-,Beta:-"},
        {"another database's, the same page size, after a clean close", Source::otherDatabase, "4096", false, true, "Mine:-,Beta:-"},
        {"another database's, another page size, after a crash", Source::otherDatabase, "8192", true, true, "Mine:-,Beta:-"},
        {"a copy of this library that went on with more commits, after a clean close", Source::copyThatWentOn, nullptr, false, true,
         "Mine:-,Beta:-"},
        {"the file's own, left by a program killed after a clean close", Source::killedProgram, nullptr, false, true, "Mine:-,Beta:-"},
        {"the file's own, left by a program killed after a crash", Source::killedProgram, nullptr, true, false, "Mine:1999,Beta:-"},
    };
    for (const auto& wal : cases) {
        SCOPED_TRACE(wal.what);
        QTemporaryDir dir;
        const QString path = dir.filePath("library.sqlite");
        const QString mark = LibraryDatabase::cleanCloseMarkPath(path);
        LibraryDatabase::open(path)->dbWriter->write([](Connection& c) { addTwoSongsAndAPlay(c); });
        // A copy taken now goes on elsewhere; the user's own edit goes on here.
        const QString copy = dir.filePath("copy.sqlite");
        ASSERT_TRUE(QFile::copy(path, copy));
        LibraryDatabase::open(path)->dbWriter->write([](Connection& c) { c.run("UPDATE tracks SET title = 'Mine' WHERE id = 1"); });
        ASSERT_TRUE(QFileInfo::exists(mark)) << "the clean close left its mark";
        // A crash leaves no mark: the open took it and no close wrote it again.
        if (wal.crashed)
            ASSERT_TRUE(QFile::remove(mark));
        QByteArray walBytes;
        const auto walOfAKilledProgram = [](const QString& file, const QString& sql, const QString& answer) {
            OtherProgramHolding program(file);
            EXPECT_EQ(program.run(sql), answer);
            program.kill();
            return fileBytes(file + "-wal");
        };
        switch (wal.source) {
        case Source::otherDatabase:
            walBytes = walOfAKilledProgram(dir.filePath("other.sqlite"),
                                           QStringLiteral("PRAGMA page_size = %1; PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0; "
                                                          "CREATE TABLE x(y); INSERT INTO x VALUES (1); SELECT COUNT(*) FROM x")
                                               .arg(wal.otherPageSize),
                                           "wal\n0\n1");
            break;
        case Source::copyThatWentOn:
            walBytes = walOfAKilledProgram(copy,
                                           "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0; "
                                           "UPDATE tracks SET title = 'From the copy 1', year = 2001; UPDATE tracks SET title = "
                                           "'From the copy 2'; SELECT COUNT(*) FROM tracks WHERE title = 'From the copy 2'",
                                           "wal\n0\n2");
            break;
        case Source::killedProgram:
            walBytes = walOfAKilledProgram(path, "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0; "
                                           "UPDATE tracks SET year = 1999 WHERE id = 1; SELECT year FROM tracks WHERE id = 1",
                                           "wal\n0\n1999");
            break;
        }
        ASSERT_GT(walBytes.size(), 32);
        if (wal.source != Source::killedProgram) {
            QFile::remove(path + "-shm");
            QFile beside(path + "-wal");
            ASSERT_TRUE(beside.open(QIODevice::WriteOnly) && beside.write(walBytes) == walBytes.size());
        }
        {
            const auto database = LibraryDatabase::open(path);
            ASSERT_EQ(database->setAsideWal.has_value(), wal.keptAside);
            if (wal.keptAside) {
                EXPECT_EQ(fileBytes(*database->setAsideWal), walBytes) << "kept whole";
                EXPECT_EQ(database->setAsideWalWhy,
                          wal.crashed ? LibraryDatabase::WalAside::anotherDatabase : LibraryDatabase::WalAside::afterCleanClose);
                EXPECT_EQ(LibraryDatabase::setAsideWalSentence(*database->setAsideWal, database->setAsideWalWhy),
                          QString::fromUtf8(wal.crashed ? "A journal file beside Kavro’s library file belongs to another database, so it "
                                                       "was not read into the library. It is kept as %1."
                                                     : "A journal file beside Kavro’s library file came after Kavro last closed the "
                                                       "library cleanly (copied there, or left by another program), so it was not "
                                                       "read into the library. It is kept as %1.")
                              .arg(QFileInfo(*database->setAsideWal).fileName()));
            }
        }
        EXPECT_FALSE(QFileInfo::exists(path + "-wal"));
        EXPECT_EQ(sqliteShell({path, "SELECT group_concat(title || ':' || ifnull(year, '-')) FROM tracks; PRAGMA integrity_check;"}),
                  QString::fromUtf8(wal.rows) + "\nok\n");
    }
}

// Two libraries in one folder (two programs' files linked onto one disk): each clean close vouches
// for its own file only, and the other's open or close takes nothing of it, so a copy's -wal put
// beside the first after its clean close is still kept aside, and each reopens unchecked.
TEST(LibraryDatabase, TwoLibrariesInOneFolderKeepEachTheirOwnCleanClose)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.sqlite");
    const QString other = dir.filePath("b.sqlite");
    LibraryDatabase::open(path)->dbWriter->write([](Connection& c) { addTwoSongsAndAPlay(c); });
    LibraryDatabase::open(other)->dbWriter->write([](Connection& c) { addTwoSongsAndAPlay(c); });
    const QString copy = dir.filePath("copy.sqlite");
    ASSERT_TRUE(QFile::copy(path, copy));
    {
        // Open side by side, closed in the other order.
        const auto first = LibraryDatabase::open(path);
        const auto second = LibraryDatabase::open(other);
        first->dbWriter->write([](Connection& c) { c.run("UPDATE tracks SET title = 'Mine' WHERE id = 1"); });
    }
    for (const QString& file : {path, other}) {
        const auto database = LibraryDatabase::open(file);
        EXPECT_FALSE(database->wholeFileChecked) << file.toStdString();
    }
    LibraryDatabase::open(other);
    QByteArray walBytes;
    {
        OtherProgramHolding program(copy);
        ASSERT_EQ(program.run("PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0; UPDATE tracks SET title = 'From the copy'; "
                              "SELECT COUNT(*) FROM tracks WHERE title = 'From the copy'"),
                  u"wal\n0\n2"_qs);
        program.kill();
        walBytes = fileBytes(copy + "-wal");
    }
    ASSERT_GT(walBytes.size(), 32);
    QFile beside(path + "-wal");
    ASSERT_TRUE(beside.open(QIODevice::WriteOnly) && beside.write(walBytes) == walBytes.size());
    beside.close();
    {
        const auto database = LibraryDatabase::open(path);
        ASSERT_TRUE(database->setAsideWal);
        EXPECT_EQ(database->setAsideWalWhy, LibraryDatabase::WalAside::afterCleanClose);
        EXPECT_EQ(fileBytes(*database->setAsideWal), walBytes);
    }
    EXPECT_EQ(sqliteShell({path, "SELECT group_concat(title) FROM (SELECT title FROM tracks ORDER BY id);"}), u"Mine,Beta\n"_qs);
}

// Another Kavro program stopped while it holds the folder's mark lock (Ctrl+Z) delays an open and a
// close only a few seconds: the open checks the file whole, the close leaves no mark for it.
TEST(LibraryDatabase, AnotherProgramHoldingTheMarkLockDelaysTheOpenAndCloseOnlyBriefly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("library.sqlite");
    const QString mark = LibraryDatabase::cleanCloseMarkPath(path);
    LibraryDatabase::open(path)->dbWriter->write([](Connection& c) { addTwoSongsAndAPlay(c); });
    ASSERT_TRUE(QFileInfo::exists(mark));
    const QByteArray markBefore = readAll(mark);
    const int held = ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    {
        const auto database = LibraryDatabase::open(path);
        EXPECT_TRUE(database->wholeFileChecked) << "no mark is judged without the lock";
        database->clearLateValues();
    }
    EXPECT_EQ(readAll(mark), markBefore) << "the mark is neither taken nor written without the lock";
    ::close(held);
    {
        const auto database = LibraryDatabase::open(path);
        EXPECT_TRUE(database->wholeFileChecked);
        database->clearLateValues();
    }
    EXPECT_TRUE(QFileInfo::exists(mark));
    EXPECT_EQ(sqliteShell({path, "SELECT COUNT(*) FROM tracks;"}), u"2\n"_qs);
}

// A Kavro program stopped while it holds the folder's mark lock may hold a look at the mark taken
// before another Kavro opened without the lock, and may still write back the mark as it read it.
// That open commits and is killed before its close: its -wal is the file's own, and no entry
// written before it (its library's alone, or one of two in the folder) may set it aside.
TEST(LibraryDatabase, AnOpenWithoutTheMarkLockKeepsItsCommitsWhateverTheHolderWritesBack)
{
    for (const bool twoLibraries : {false, true}) {
        SCOPED_TRACE(twoLibraries ? "two libraries in the folder" : "one library");
        QTemporaryDir dir;
        const QString path = dir.filePath("b.sqlite");
        const QString mark = LibraryDatabase::cleanCloseMarkPath(path);
        if (twoLibraries)
            LibraryDatabase::open(dir.filePath("a.sqlite"))->dbWriter->write([](Connection& c) { addTwoSongsAndAPlay(c); });
        LibraryDatabase::open(path)->dbWriter->write([](Connection& c) { addTwoSongsAndAPlay(c); });
        const QByteArray looked = readAll(mark);
        ASSERT_TRUE(looked.contains("b.sqlite\n"));
        const int held = ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        // The other open, killed after its commit: no close, no checkpoint.
        const pid_t child = ::fork();
        if (child == 0) {
            try {
                const auto database = new std::shared_ptr<LibraryDatabase>(LibraryDatabase::open(path));
                (*database)->dbWriter->write([](Connection& c) { insertTrack(c, "/music/late.mp3", "Late"); });
                ::_exit(0);
            } catch (...) {
                ::_exit(1);
            }
        }
        int status = -1;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(readAll(mark), looked) << "the open without the lock left the mark to its holder";
        ASSERT_EQ(sqliteShell({"-readonly", path, "SELECT COUNT(*) FROM tracks;"}), u"3\n"_qs) << "the commit stands in the -wal";
        // The holder's rename puts back what it read.
        {
            QFile written(mark);
            ASSERT_TRUE(written.open(QIODevice::WriteOnly | QIODevice::Truncate) && written.write(looked) == looked.size());
        }
        ::close(held);
        {
            const auto database = LibraryDatabase::open(path);
            EXPECT_FALSE(database->setAsideWal) << "its own -wal was set aside";
            EXPECT_TRUE(database->wholeFileChecked);
        }
        EXPECT_EQ(sqliteShell({path, "SELECT group_concat(title) FROM (SELECT title FROM tracks ORDER BY id); PRAGMA integrity_check;"}),
                  u"Alpha,Beta,Late\nok\n"_qs);
    }
}

// Two hard links to one library: SQLite keeps a -wal per name, so while another program writes
// through one name an open through the other is refused with a sentence; once it has closed, the
// other name opens with its commit.
TEST(LibraryDatabase, AnOpenThroughAHardLinkWaitsForTheProgramHoldingTheOtherName)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("library.sqlite");
    const QString other = dir.filePath("again.sqlite");
    LibraryDatabase::open(path)->dbWriter->write([](Connection& c) { addTwoSongsAndAPlay(c); });
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
    {
        OtherProgramHolding program(path);
        ASSERT_EQ(program.run("PRAGMA wal_autocheckpoint = 0; UPDATE tracks SET title = 'Mine' WHERE id = 1; SELECT COUNT(*) FROM tracks"),
                  u"0\n2"_qs);
        try {
            LibraryDatabase::open(other);
            ADD_FAILURE() << "opened beside a writer through the other name";
        } catch (const std::exception& error) {
            EXPECT_EQ(LibraryErrorDescription::userMessage(error),
                      u"Another program has Kavro’s library file open under another of its names (the file has more than one, as a "
                      "hard link gives it), so the library was not opened: its changes and Kavro’s would not see each other. Close "
                      "programs that use %1, then open Kavro again."_qs.arg(other));
        }
        EXPECT_FALSE(QFileInfo::exists(other + "-wal"));
        // Through its own name the program is another reader and writer SQLite keeps apart as ever.
        LibraryDatabase::open(path)->dbWriter->write([](Connection& c) { insertTrack(c, "/music/c.mp3", "Gamma"); });
    }
    {
        const auto database = LibraryDatabase::open(other);
        database->dbWriter->write([](Connection& c) { insertTrack(c, "/music/d.mp3", "Delta"); });
    }
    EXPECT_EQ(sqliteShell({path, "SELECT group_concat(title) FROM (SELECT title FROM tracks ORDER BY id); PRAGMA integrity_check;"}),
              u"Mine,Beta,Gamma,Delta\nok\n"_qs);
}

// Another program holding a library that has a second name (a hard link, as a snapshot gives it)
// is held "through another name" only where it opened the file by that name: in rollback mode no
// -shm shows which, and the one through this very name is an ordinary writer to wait for.
TEST(LibraryDatabase, AProgramIsHeldToHoldTheOtherNameOnlyWhereItOpenedThat)
{
    const struct {
        const char* what;
        bool rollbackMode;
        bool throughOther;
    } cases[] = {
        {"rollback mode, through this name", true, false},
        {"rollback mode, through the other name", true, true},
        {"WAL mode, through this name", false, false},
        {"WAL mode, through the other name", false, true},
    };
    for (const auto& held : cases) {
        SCOPED_TRACE(held.what);
        QTemporaryDir dir;
        const QString path = dir.filePath("library.sqlite");
        const QString other = dir.filePath("snapshot.sqlite");
        LibraryDatabase::open(path)->dbWriter->write([](Connection& c) { addTwoSongsAndAPlay(c); });
        if (held.rollbackMode)
            ASSERT_EQ(sqliteShell({path, "PRAGMA journal_mode = DELETE;"}), u"delete\n"_qs);
        ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
        {
            OtherProgramHolding program(held.throughOther ? other : path);
            ASSERT_EQ(program.run("BEGIN IMMEDIATE; UPDATE tracks SET rating = 1 WHERE id = 1; SELECT COUNT(*) FROM tracks"), u"2"_qs);
            EXPECT_EQ(DatabaseSideFiles::heldThroughAnotherName(path), held.throughOther);
            program.run("COMMIT");
        }
        const auto database = LibraryDatabase::open(path);
        EXPECT_EQ(database->dbWriter->read([](Connection& c) { return *c.fetchOneInt64("SELECT rating FROM tracks WHERE id = 1"); }), 1);
    }
}

// Two hard links to one library, used in turn: a program killed through one leaves its -wal beside
// that name; a later commit through the other name writes the file. The stale -wal, read in, would
// undo that commit; it is kept aside and named. The -wal a checkpoint of its own last wrote the
// file from is still read. Where its -shm shows a page copied that the file no longer holds, that
// is the evidence, whatever the file's time and names say.
TEST(LibraryDatabase, AWalOlderThanAWriteThroughAnotherNameIsKeptAside)
{
    const struct {
        const char* what;
        bool checkpointed; // the killed program copied its commit into the file first
        bool shmGone;      // its -shm was lost too (copied without it)
        bool writtenSince; // a commit through the other name came after
        bool timeBack;     // then the file's time was set before the -wal's (a copy keeping old times)
        bool linkGone;     // then the other name was removed
        const char* rows;
    } cases[] = {
        {"killed before any checkpoint, a commit through the other name since", false, false, true, false, false, "180.0:7,180.0:-"},
        {"the same without its -shm", false, true, true, false, false, "180.0:7,180.0:-"},
        // The checkpoint copied the program's commit, the other name's went over it.
        {"killed after its checkpoint, a commit through the other name since", true, false, true, false, false, "1999.0:7,180.0:-"},
        {"the same without its -shm", true, true, true, false, false, "1999.0:7,180.0:-"},
        {"the same with its -shm, the file's time set back", true, false, true, true, false, "1999.0:7,180.0:-"},
        {"the same with its -shm, the other name gone", true, false, true, false, true, "1999.0:7,180.0:-"},
        {"killed after its checkpoint, nothing since", true, false, false, false, false, "1999.0:-,180.0:-"},
        {"the same without its -shm", true, true, false, false, false, "1999.0:-,180.0:-"},
    };
    for (const auto& wal : cases) {
        SCOPED_TRACE(wal.what);
        QTemporaryDir dir;
        ASSERT_TRUE(QDir(dir.path()).mkpath("d1") && QDir(dir.path()).mkpath("d2"));
        const QString first = dir.filePath("d1/library.sqlite");
        const QString second = dir.filePath("d2/library.sqlite");
        LibraryDatabase::open(first)->dbWriter->write([](Connection& c) { addTwoSongsAndAPlay(c); });
        ASSERT_EQ(::link(QFile::encodeName(first).constData(), QFile::encodeName(second).constData()), 0);
        {
            OtherProgramHolding program(second);
            ASSERT_EQ(program.run("PRAGMA wal_autocheckpoint = 0; UPDATE tracks SET duration_seconds = 1999 WHERE id = 1; SELECT "
                                  "duration_seconds FROM tracks WHERE id = 1"),
                      u"0\n1999.0"_qs);
            if (wal.checkpointed)
                EXPECT_TRUE(program.run("PRAGMA wal_checkpoint(PASSIVE)").startsWith(u"0|"));
            program.kill();
        }
        ASSERT_TRUE(QFileInfo::exists(second + "-wal"));
        if (wal.shmGone)
            ASSERT_TRUE(QFile::remove(second + "-shm"));
        // Its last write a minute back: a checkpoint later than it, or the other name's commit.
        const QByteArray walName = QFile::encodeName(second + "-wal");
        struct stat walInfo {};
        ASSERT_EQ(::stat(walName.constData(), &walInfo), 0);
        const struct timespec back[2] = {walInfo.st_atim, {walInfo.st_mtim.tv_sec - 60, walInfo.st_mtim.tv_nsec}};
        ASSERT_EQ(::utimensat(AT_FDCWD, walName.constData(), back, 0), 0);
        const QByteArray walBytes = fileBytes(second + "-wal");
        if (wal.writtenSince)
            ASSERT_EQ(sqliteShell({first, "UPDATE tracks SET track_number = 7 WHERE id = 1; SELECT changes();"}), u"1\n"_qs);
        if (wal.timeBack) {
            const struct timespec older[2] = {walInfo.st_atim, {walInfo.st_mtim.tv_sec - 120, walInfo.st_mtim.tv_nsec}};
            ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(second).constData(), older, 0), 0);
        }
        if (wal.linkGone)
            ASSERT_TRUE(QFile::remove(first));
        {
            const auto database = LibraryDatabase::open(second);
            ASSERT_EQ(database->setAsideWal.has_value(), wal.writtenSince);
            if (database->setAsideWal) {
                EXPECT_EQ(fileBytes(*database->setAsideWal), walBytes) << "kept whole";
                EXPECT_EQ(database->setAsideWalWhy, LibraryDatabase::WalAside::fileWrittenSince);
                EXPECT_EQ(LibraryDatabase::setAsideWalSentence(*database->setAsideWal, database->setAsideWalWhy),
                          u"A journal file beside Kavro’s library file is older than the library’s last change (another program, "
                          "or Kavro through another of the file’s names, wrote to it since), so it was not read into the "
                          "library, where it would have undone that change. It is kept as %1."_qs.arg(
                              QFileInfo(*database->setAsideWal).fileName()));
            }
        }
        EXPECT_EQ(sqliteShell({second, "SELECT group_concat(ifnull(duration_seconds, '-') || ':' || ifnull(track_number, '-')) FROM tracks; PRAGMA "
                                        "integrity_check;"}),
                  QString::fromUtf8(wal.rows) + "\nok\n");
    }
}

// A checkpoint held back by a reader copies only the pages whose last frame is behind the reader,
// and counts every frame up to it as copied; a page written again after it keeps its old bytes in
// the file. That is the library's own -wal after a crash, and it is read in whole. So it is when the
// last commit shrank the file (a library sqlite3 set to vacuum itself): the pages past its new end
// are never copied.
TEST(LibraryDatabase, AWalWhoseCheckpointAReaderHeldBackIsReadIn)
{
    for (const bool shrinks : {false, true}) {
        SCOPED_TRACE(shrinks ? "the last commit shrinks the file" : "plain");
        QTemporaryDir dir;
        const QString path = dir.filePath("library.sqlite");
        LibraryDatabase::open(path)->dbWriter->write([](Connection& c) { addTwoSongsAndAPlay(c); });
        if (shrinks)
            ASSERT_EQ(sqliteShell({path, "PRAGMA journal_mode = DELETE; PRAGMA auto_vacuum = FULL; VACUUM; PRAGMA journal_mode = WAL;"}),
                      u"delete\nwal\n"_qs);
        {
            OtherProgramHolding writer(path);
            OtherProgramHolding reader(path);
            const QString grow = shrinks ? u"INSERT INTO aside SELECT randomblob(3000) FROM tracks, tracks, tracks, tracks, tracks, tracks; "_qs
                                         : QString();
            ASSERT_EQ(writer.run("PRAGMA wal_autocheckpoint = 0; CREATE TABLE aside (x); INSERT INTO aside VALUES (1); " + grow
                                 + "UPDATE tracks SET duration_seconds = 1999 WHERE id = 1; SELECT changes()"),
                      u"0\n1"_qs);
            ASSERT_EQ(reader.run("BEGIN; SELECT COUNT(*) FROM tracks"), u"2"_qs);
            ASSERT_EQ(writer.run(QString(shrinks ? "DROP TABLE aside; " : "")
                                 + "UPDATE tracks SET track_number = 7 WHERE id = 1; SELECT changes()"),
                      u"1"_qs);
            // The schema page and the new table's are copied; the tracks page, written again past the
            // reader, is not.
            const QString checkpoint = writer.run("PRAGMA wal_checkpoint(PASSIVE)");
            ASSERT_TRUE(checkpoint.startsWith(u"0|"_qs)) << qPrintable(checkpoint);
            const QStringList counts = checkpoint.split(u'|');
            ASSERT_EQ(counts.size(), 3);
            ASSERT_LT(counts[2].toInt(), counts[1].toInt()) << "the reader held the checkpoint back";
            ASSERT_GT(counts[2].toInt(), 0);
            writer.kill();
            reader.kill();
        }
        ASSERT_TRUE(QFileInfo::exists(path + "-wal") && QFileInfo::exists(path + "-shm"));
        // The checkpoint wrote the file after the -wal's last write.
        const QByteArray walName = QFile::encodeName(path + "-wal");
        struct stat walInfo {};
        ASSERT_EQ(::stat(walName.constData(), &walInfo), 0);
        const struct timespec back[2] = {walInfo.st_atim, {walInfo.st_mtim.tv_sec - 60, walInfo.st_mtim.tv_nsec}};
        ASSERT_EQ(::utimensat(AT_FDCWD, walName.constData(), back, 0), 0);
        {
            const auto database = LibraryDatabase::open(path);
            EXPECT_FALSE(database->setAsideWal.has_value());
        }
        EXPECT_EQ(sqliteShell({path, "SELECT group_concat(ifnull(duration_seconds, '-') || ':' || ifnull(track_number, '-')) FROM tracks; "
                                     "PRAGMA integrity_check;"}),
                  u"1999.0:7,180.0:-\nok\n"_qs);
    }
}

// A program killed with the library's own -wal open, then the file's time moved past the -wal's with
// nothing written: a touch, or the folder copied without its times, the -wal and -shm first. The
// file still holds what it held when the -wal was last written, so the -wal is the library's own
// and is read in, as sqlite3 reads the pair.
TEST(LibraryDatabase, ALibrarysOwnWalIsReadInWhateverTheFileTimesSay)
{
    const struct {
        const char* what;
        bool checkpointed; // the killed program copied its first commit into the file
        bool shmGone;
        bool copied; // else touched
    } cases[] = {
        {"the file touched", false, false, false},
        {"the file touched, its -shm gone", false, true, false},
        {"the folder copied, the -wal and -shm first", false, false, true},
        {"the file touched after a checkpoint of the -wal's first commit", true, false, false},
        {"the folder copied after that checkpoint, the -wal and -shm first", true, false, true},
    };
    for (const auto& moved : cases) {
        SCOPED_TRACE(moved.what);
        QTemporaryDir dir;
        ASSERT_TRUE(QDir(dir.path()).mkpath("killed") && QDir(dir.path()).mkpath("judge"));
        const QString killed = dir.filePath("killed/library.sqlite");
        const QString judge = dir.filePath("judge/library.sqlite");
        LibraryDatabase::open(killed)->dbWriter->write([](Connection& c) { addTwoSongsAndAPlay(c); });
        {
            OtherProgramHolding program(killed);
            ASSERT_EQ(program.run("PRAGMA wal_autocheckpoint = 0; UPDATE tracks SET duration_seconds = 1999 WHERE id = 1; "
                                  "SELECT changes()"),
                      u"0\n1"_qs);
            if (moved.checkpointed)
                ASSERT_TRUE(program.run("PRAGMA wal_checkpoint(PASSIVE)").startsWith(u"0|"));
            ASSERT_EQ(program.run("UPDATE tracks SET rating = 4 WHERE id = 2; INSERT INTO play_events (track_id, started_at, ended_at, "
                                  "qualified, created_at) SELECT 2, started_at, ended_at, 1, created_at FROM play_events; SELECT "
                                  "COUNT(*) FROM play_events"),
                      u"2"_qs);
            program.kill();
        }
        if (moved.shmGone)
            ASSERT_TRUE(QFile::remove(killed + "-shm"));
        // What sqlite3 reads of the pair as the kill left it.
        for (const char* side : {"", "-wal", "-shm"})
            if (QFileInfo::exists(killed + side))
                ASSERT_TRUE(QFile::copy(killed + side, judge + side));
        const QString expected = sqliteShell({judge, ".dump"}) + sqliteShell({judge, "PRAGMA integrity_check;"});
        ASSERT_TRUE(expected.contains(u"1999"_qs) && expected.endsWith(u"ok\n"_qs)) << qPrintable(expected);
        QString path = killed;
        const QByteArray walName = QFile::encodeName(killed + "-wal");
        struct stat walInfo {};
        ASSERT_EQ(::stat(walName.constData(), &walInfo), 0);
        if (moved.copied) {
            // Plain copies, each with the time of its own copy: the file a second after its side files.
            path = dir.filePath("copy/library.sqlite");
            ASSERT_TRUE(QDir(dir.path()).mkpath("copy"));
            for (const char* side : {"-wal", "-shm", ""}) {
                if (!QFileInfo::exists(killed + side))
                    continue;
                QFile to(path + side);
                ASSERT_TRUE(to.open(QIODevice::WriteOnly));
                to.write(fileBytes(killed + side));
                if (*side)
                    QFile::remove(killed + side);
            }
            ASSERT_TRUE(QFile::remove(killed));
        }
        const QByteArray copiedWal = QFile::encodeName(path + "-wal");
        ASSERT_EQ(::stat(copiedWal.constData(), &walInfo), 0);
        const struct timespec back[2] = {walInfo.st_atim, {walInfo.st_mtim.tv_sec - 60, walInfo.st_mtim.tv_nsec}};
        ASSERT_EQ(::utimensat(AT_FDCWD, copiedWal.constData(), back, 0), 0);
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), nullptr, 0), 0);
        {
            const auto database = LibraryDatabase::open(path);
            EXPECT_FALSE(database->setAsideWal.has_value()) << qPrintable(database->setAsideWal.value_or(QString()));
        }
        EXPECT_EQ((sqliteShell({path, ".dump"}) + sqliteShell({path, "PRAGMA integrity_check;"})).toStdString(), expected.toStdString());
    }
}

// A running library copied in name order (the file, then its -shm and -wal, as cp -r or tar read the
// folder) while its program checkpoints between the file and the -shm: the -shm counts pages copied
// that the older file copy never got, and the -wal holds all of them. It is read in whole.
TEST(LibraryDatabase, ACopyOfARunningLibraryTakenFileFirstReadsItsWalIn)
{
    QTemporaryDir dir;
    const QString live = dir.filePath("live/library.sqlite");
    const QString copy = dir.filePath("copy/library.sqlite");
    ASSERT_TRUE(QDir().mkpath(dir.filePath("live")) && QDir().mkpath(dir.filePath("copy")));
    LibraryDatabase::open(live)->dbWriter->write([](Connection& c) { addTwoSongsAndAPlay(c); });
    {
        OtherProgramHolding writer(live);
        ASSERT_EQ(writer.run("PRAGMA wal_autocheckpoint = 0; UPDATE tracks SET duration_seconds = 1999 WHERE id = 1; SELECT changes()"),
                  u"0\n1"_qs);
        ASSERT_TRUE(QFile::copy(live, copy));
        ASSERT_EQ(writer.run("UPDATE tracks SET track_number = 7 WHERE id = 1; SELECT changes()"), u"1"_qs);
        ASSERT_TRUE(writer.run("PRAGMA wal_checkpoint(PASSIVE)").startsWith(u"0|"_qs));
        ASSERT_TRUE(QFile::copy(live + "-shm", copy + "-shm") && QFile::copy(live + "-wal", copy + "-wal"));
        writer.kill();
    }
    // The file copied first, a second before its side files.
    const QByteArray fileName = QFile::encodeName(copy);
    struct stat fileInfo {};
    ASSERT_EQ(::stat(fileName.constData(), &fileInfo), 0);
    const struct timespec back[2] = {fileInfo.st_atim, {fileInfo.st_mtim.tv_sec - 1, fileInfo.st_mtim.tv_nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, fileName.constData(), back, 0), 0);
    {
        const auto database = LibraryDatabase::open(copy);
        EXPECT_FALSE(database->setAsideWal.has_value());
    }
    EXPECT_EQ(sqliteShell({copy, "SELECT group_concat(ifnull(duration_seconds, '-') || ':' || ifnull(track_number, '-')) FROM tracks; "
                                 "PRAGMA integrity_check;"}),
              u"1999.0:7,180.0:-\nok\n"_qs);
}

// A running library copied -wal, file, -shm while a view held a snapshot: by the time its -shm was
// copied the program had checkpointed every frame into its own file, never into the copied one. The
// -shm counts every frame copied, yet the copied -wal holds the commits the copied file lacks: it is
// read in, as sqlite3 reads the copy (setting it aside lost both).
TEST(LibraryDatabase, AWalCopiedBeforeTheFileIsReadInWhateverItsLaterShmCounts)
{
    QTemporaryDir dir;
    const QString live = dir.filePath("live/library.sqlite");
    const QString copy = dir.filePath("copy/library.sqlite");
    const QString judged = dir.filePath("judged/library.sqlite");
    ASSERT_TRUE(QDir().mkpath(dir.filePath("live")) && QDir().mkpath(dir.filePath("copy")) && QDir().mkpath(dir.filePath("judged")));
    LibraryDatabase::open(live)->dbWriter->write([](Connection& c) { addTwoSongsAndAPlay(c); });
    {
        OtherProgramHolding writer(live);
        OtherProgramHolding view(live);
        ASSERT_EQ(writer.run("PRAGMA wal_autocheckpoint = 0; UPDATE tracks SET duration_seconds = 1999 WHERE id = 1; SELECT changes()"),
                  u"0\n1"_qs);
        ASSERT_EQ(writer.run("UPDATE tracks SET track_number = 7 WHERE id = 2; SELECT changes()"), u"1"_qs);
        // The view's snapshot keeps the -wal from starting again after the checkpoint below.
        ASSERT_EQ(view.run("BEGIN; SELECT COUNT(*) FROM tracks"), u"2"_qs);
        ASSERT_TRUE(QFile::copy(live + "-wal", copy + "-wal") && QFile::copy(live, copy));
        const QStringList first = writer.run("PRAGMA wal_checkpoint(PASSIVE)").split(u'|');
        ASSERT_TRUE(first.size() == 3 && first[0] == u"0" && first[1] == first[2]) << qPrintable(first.join(u'|'));
        ASSERT_EQ(writer.run("UPDATE tracks SET track_number = 9 WHERE id = 1; SELECT changes()"), u"1"_qs);
        view.run("COMMIT");
        const QStringList second = writer.run("PRAGMA wal_checkpoint(PASSIVE)").split(u'|');
        ASSERT_TRUE(second.size() == 3 && second[0] == u"0" && second[1] == second[2]) << qPrintable(second.join(u'|'));
        ASSERT_TRUE(QFile::copy(live + "-shm", copy + "-shm"));
        writer.kill();
        view.kill();
    }
    for (const char* side : {"", "-wal", "-shm"})
        ASSERT_TRUE(QFile::copy(copy + side, judged + side));
    const QString query = QStringLiteral("SELECT group_concat(ifnull(duration_seconds, '-') || ':' || ifnull(track_number, '-')) FROM tracks; "
                                         "PRAGMA integrity_check;");
    const QString sqlite3Reads = sqliteShell({judged, query});
    ASSERT_EQ(sqlite3Reads, u"1999.0:-,180.0:7\nok\n"_qs) << "sqlite3 reads both commits of the copied -wal";
    {
        const auto database = LibraryDatabase::open(copy);
        EXPECT_FALSE(database->setAsideWal.has_value());
    }
    EXPECT_EQ(sqliteShell({copy, query}), sqlite3Reads);
}

// A backup put back over the library after a crash, beside the -wal the crash left, where a session
// came between the backup and that -wal: the -wal's first page 1 counts two changes past the
// backup's, which a -wal begun on the backup's file cannot. Read in, it mixed today's rating into the
// backup (sqlite3 reads the pair as sound). It is kept aside, and the backup opens as it was. The
// library's own -wal, two programs writing page 1 in turn, is read in.
TEST(LibraryDatabase, AWalBegunAfterASessionTheFileDoesNotHoldIsKeptAside)
{
    for (const bool restored : {true, false}) {
        SCOPED_TRACE(restored ? "a backup from before the last session put back" : "the file's own, two programs in turn");
        QTemporaryDir dir;
        const QString path = dir.filePath("library.sqlite");
        LibraryDatabase::open(path)->dbWriter->write([](Connection& c) { addTwoSongsAndAPlay(c); });
        const QByteArray backup = fileBytes(path);
        // A session that writes page 1 alone, closed cleanly: the file holds it.
        ASSERT_EQ(sqliteShell({path, "PRAGMA application_id = 11; PRAGMA application_id;"}), u"11\n"_qs);
        ASSERT_FALSE(QFileInfo::exists(path + "-wal"));
        {
            OtherProgramHolding first(path);
            OtherProgramHolding second(path);
            ASSERT_EQ(first.run("PRAGMA wal_autocheckpoint = 0; UPDATE tracks SET rating = 5 WHERE id = 1; PRAGMA application_id = 12; "
                                "SELECT changes()"),
                      u"0\n1"_qs);
            ASSERT_EQ(second.run("PRAGMA wal_autocheckpoint = 0; PRAGMA application_id = 13; PRAGMA application_id"), u"0\n13"_qs);
            first.kill();
            second.kill();
        }
        ASSERT_TRUE(QFileInfo::exists(path + "-wal"));
        if (restored) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(file.write(backup), backup.size());
        }
        {
            const auto database = LibraryDatabase::open(path);
            ASSERT_EQ(database->setAsideWal.has_value(), restored);
            if (restored)
                EXPECT_EQ(database->setAsideWalWhy, LibraryDatabase::WalAside::fileWrittenSince);
        }
        EXPECT_EQ(sqliteShell({path, "SELECT ifnull(rating, '-') FROM tracks WHERE id = 1; PRAGMA application_id; PRAGMA integrity_check;"}),
                  restored ? u"-\n0\nok\n"_qs : u"5\n13\nok\n"_qs);
    }
}

// A name shown in a sentence: what is UTF-8 reads as text, every other byte as \xHH, as the user
// can match it against the folder; never a replacement character.
TEST(DatabaseFileName, ANameThatIsNotTextIsShownByItsBytes)
{
    const struct {
        QByteArray name;
        QString shown;
    } cases[] = {
        {"/data/library.sqlite", u"/data/library.sqlite"_qs},
        {"/data/lib\xff.sqlite", u"/data/lib\\xFF.sqlite"_qs},
        {"/caf\xc3\xa9/\xe9t\xe9.sqlite", u"/café/\\xE9t\\xE9.sqlite"_qs},
        {"/a\xc0\xaf" "b", u"/a\\xC0\\xAFb"_qs},          // an overlong "/"
        {"/a\xed\xa0\x80" "b", u"/a\\xED\\xA0\\x80b"_qs}, // a surrogate
        {"/cut\xe2\x82", u"/cut\\xE2\\x82"_qs},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DatabaseFileName::shown(c.name), c.shown) << c.name.toStdString();
}

// Two links in two folders to one library file whose name, or whose folder's name, is not UTF-8:
// a Kavro killed after its commit through one link leaves that commit in the -wal, and the next
// open through the other link reads it rather than taking the other link's clean close for the
// file's (one mark, beside the real file, one lock, whatever name reaches it).
TEST(LibraryDatabase, TwoLinksToOneFileWhoseNameIsNotTextShareOneCleanClose)
{
    const struct {
        const char* folder;
        const char* name;
    } cases[] = {{"real", "lib\xff.sqlite"}, {"real\xff" "dir", "library.sqlite"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        QTemporaryDir dir;
        const QByteArray real = QFile::encodeName(dir.path()) + "/" + c.folder;
        ASSERT_EQ(::mkdir(real.constData(), 0700), 0);
        ASSERT_EQ(::mkdir(QFile::encodeName(dir.filePath("x")).constData(), 0700), 0);
        ASSERT_EQ(::mkdir(QFile::encodeName(dir.filePath("y")).constData(), 0700), 0);
        const QByteArray target = real + "/" + c.name;
        const QString first = dir.filePath("x/library.sqlite");
        const QString second = dir.filePath("y/library.sqlite");
        ASSERT_EQ(::symlink(target.constData(), QFile::encodeName(first).constData()), 0);
        ASSERT_EQ(::symlink(target.constData(), QFile::encodeName(second).constData()), 0);
        LibraryDatabase::open(first)->dbWriter->write([](Connection& c) { addTwoSongsAndAPlay(c); });
        EXPECT_EQ(LibraryDatabase::cleanCloseMarkFile(first), real + "/.kavro-closed-clean");
        EXPECT_EQ(LibraryDatabase::cleanCloseMarkFile(second), real + "/.kavro-closed-clean");
        struct stat info {};
        EXPECT_EQ(::stat(QByteArray(real + "/.kavro-closed-clean").constData(), &info), 0) << "the mark is beside the real file";
        EXPECT_EQ(QDir(dir.filePath("x")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"library.sqlite"});
        const pid_t child = ::fork();
        if (child == 0) {
            try {
                const auto database = new std::shared_ptr<LibraryDatabase>(LibraryDatabase::open(second));
                (*database)->dbWriter->write([](Connection& c) { insertTrack(c, "/music/late.mp3", "Late"); });
                ::_exit(0);
            } catch (...) {
                ::_exit(1);
            }
        }
        int status = -1;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        ASSERT_EQ(::stat(QByteArray(target + "-wal").constData(), &info), 0) << "the commit stands in the -wal";
        {
            const auto database = LibraryDatabase::open(first);
            EXPECT_FALSE(database->setAsideWal) << "the killed open's -wal was set aside";
            EXPECT_TRUE(database->wholeFileChecked);
        }
        EXPECT_EQ(sqliteShell({first, "SELECT group_concat(title) FROM (SELECT title FROM tracks ORDER BY id); PRAGMA integrity_check;"}),
                  u"Alpha,Beta,Late\nok\n"_qs);
        // QTemporaryDir names files by text and cannot remove these.
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            ::unlink(QByteArray(target + suffix).constData());
        ::unlink(QByteArray(real + "/.kavro-closed-clean").constData());
        ::rmdir(real.constData());
    }
}

// A library linked to a file whose name is not text (not UTF-8): SQLite keeps the -wal beside the
// real file, and every look at it goes there. A copy's -wal put there after a clean close is kept
// aside unread and named, and a pipe where the -journal goes is named as beside any library.
TEST(LibraryDatabase, TheSideFilesOfALinkedFileWhoseNameIsNotTextAreWatchedWhereSqliteKeepsThem)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("disk") && QDir(dir.path()).mkdir("lib"));
    const QByteArray real = QFile::encodeName(dir.filePath("disk")) + "/lib\xff.sqlite";
    const QString link = dir.filePath("lib/library.sqlite");
    ASSERT_EQ(::symlink(real.constData(), QFile::encodeName(link).constData()), 0);
    const auto bytesAt = [](const QByteArray& path) {
        QFile file;
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        return fd >= 0 && file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle) ? file.readAll() : QByteArray();
    };
    LibraryDatabase::open(link)->dbWriter->write([](Connection& c) { addTwoSongsAndAPlay(c); });
    const QString copy = dir.filePath("copy.sqlite");
    ASSERT_TRUE(QFile::copy(link, copy));
    QByteArray walBytes;
    {
        OtherProgramHolding program(copy);
        ASSERT_EQ(program.run("PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0; UPDATE tracks SET title = 'From the copy'; "
                              "SELECT COUNT(*) FROM tracks WHERE title = 'From the copy'"),
                  u"wal\n0\n2"_qs);
        program.kill();
        walBytes = fileBytes(copy + "-wal");
    }
    ASSERT_GT(walBytes.size(), 32);
    {
        const int fd = ::open((real + "-wal").constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, walBytes.constData(), size_t(walBytes.size())), walBytes.size());
        ::close(fd);
    }
    {
        const auto database = LibraryDatabase::open(link);
        ASSERT_TRUE(database->setAsideWal) << "the copy's -wal was not seen";
        EXPECT_EQ(database->setAsideWalWhy, LibraryDatabase::WalAside::afterCleanClose);
        QByteArray kept;
        if (DIR* folder = ::opendir(QFile::encodeName(dir.filePath("disk")).constData())) {
            while (const dirent* entry = ::readdir(folder))
                if (QByteArray(entry->d_name).startsWith("lib\xff.sqlite.other-wal-"))
                    kept = QFile::encodeName(dir.filePath("disk")) + '/' + entry->d_name;
            ::closedir(folder);
        }
        EXPECT_EQ(bytesAt(kept), walBytes) << "kept whole beside the real file";
        EXPECT_EQ(*database->setAsideWal, QFile::decodeName(kept).replace(QChar::ReplacementCharacter, u"\\xFF"_qs))
            << "named as it is, readably";
    }
    struct stat info {};
    EXPECT_NE(::lstat((real + "-wal").constData(), &info), 0);
    EXPECT_EQ(sqliteShell({link, "SELECT group_concat(title) FROM (SELECT title FROM tracks ORDER BY id);"}), u"Alpha,Beta\n"_qs);

    ASSERT_EQ(::mkfifo((real + "-journal").constData(), 0600), 0);
    try {
        LibraryDatabase::open(link);
        ADD_FAILURE() << "opened beside a pipe";
    } catch (const std::exception& error) {
        EXPECT_EQ(LibraryErrorDescription::userMessage(error),
                  QStringLiteral("Kavro can’t open its library: %1 beside it is a special file (such as a pipe), where Kavro keeps a "
                                 "file of its own. Move it out of the folder, then quit and open Kavro again.")
                      .arg(QFile::decodeName(real + "-journal").replace(QChar::ReplacementCharacter, u"\\xFF"_qs)));
    }
}

// SQLite opens no name longer than 512 bytes, its -journal's included: a longer library path (the
// kernel takes 4096) is refused with a sentence before anything is made; the longest it takes opens.
TEST(LibraryDatabase, ALibraryPathLongerThanSqliteOpensIsRefusedAndNothingIsMade)
{
    for (const int length : {504, 505}) {
        SCOPED_TRACE(length);
        QTemporaryDir dir;
        QString folder = dir.path();
        while (folder.size() < 440)
            folder += u'/' + QString(40, u'd');
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString path = folder + u'/' + QString(length - int(folder.size()) - 1, u'x');
        ASSERT_EQ(QFile::encodeName(path).size(), length);
        if (length == 504) {
            LibraryDatabase::open(path)->dbWriter->write([](Connection& c) { addTwoSongsAndAPlay(c); });
            EXPECT_EQ(sqliteShell({path, "SELECT COUNT(*) FROM tracks;"}), u"2\n"_qs);
            continue;
        }
        for (const bool shown : {false, true}) {
            try {
                if (shown)
                    LibraryDatabase::openShowingStored(path);
                else
                    LibraryDatabase::open(path);
                ADD_FAILURE() << "opened";
            } catch (const std::exception& error) {
                EXPECT_EQ(LibraryErrorDescription::userMessage(error),
                          QStringLiteral("Kavro can’t open its library: the path %1 is 505 bytes long, longer than the 504 SQLite can "
                                         "open. Move it to a folder with a shorter path, then quit and open Kavro again.")
                              .arg(path));
            }
        }
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), QStringList());
    }
}

// A pipe in the library's place, there or named by a link, is refused with a sentence before
// anything opens it (an open of a pipe waits for a writer).
TEST(LibraryDatabase, APipeInTheLibrarysPlaceIsRefusedAtOnce)
{
    QTemporaryDir dir;
    const QString pipe = dir.filePath("pipe.sqlite");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString link = dir.filePath("library.sqlite");
    ASSERT_TRUE(QFile::link("pipe.sqlite", link));
    for (const QString& given : {pipe, link}) {
        SCOPED_TRACE(given.toStdString());
        for (const bool prepareOnly : {false, true}) {
            try {
                if (prepareOnly)
                    LibraryDatabase::prepareExistingFile(given);
                else
                    LibraryDatabase::open(given);
                ADD_FAILURE() << "a pipe was opened";
            } catch (const std::exception& error) {
                EXPECT_EQ(LibraryErrorDescription::userMessage(error),
                          QStringLiteral("Kavro can’t open its library: %1 is not a file but a special file (such as a pipe). "
                                         "Move it out of the folder, then quit and open Kavro again.")
                              .arg(pipe));
            }
        }
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              (QStringList{"library.sqlite", "pipe.sqlite"}));
}

// A pipe where SQLite looks for a side file beside a sound library, after a clean close or a crash:
// every first look at the file refuses it with a sentence naming it, before anything opens it.
TEST(LibraryDatabase, APipeInASideFilesPlaceIsRefusedAtOnce)
{
    for (const char* side : {"-journal", "-wal", "-shm"}) {
        for (const bool crashed : {false, true}) {
            SCOPED_TRACE(std::string(side) + (crashed ? " after a crash" : " after a clean close"));
            QTemporaryDir dir;
            const QString path = dir.filePath("library.sqlite");
            LibraryDatabase::open(path)->dbWriter->write([](Connection& c) { addTwoSongsAndAPlay(c); });
            if (crashed)
                ASSERT_TRUE(QFile::remove(LibraryDatabase::cleanCloseMarkPath(path)));
            const QByteArray before = fileBytes(path);
            const QString pipe = path + QLatin1String(side);
            ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
            const QString said = QStringLiteral("Kavro can’t open its library: %1 beside it is a special file (such as a pipe), "
                                                "where Kavro keeps a file of its own. Move it out of the folder, then quit and open "
                                                "Kavro again.")
                                     .arg(pipe);
            for (int way = 0; way < 3; ++way) {
                try {
                    if (way == 0)
                        LibraryDatabase::open(path);
                    else if (way == 1)
                        LibraryDatabase::openShowingStored(path);
                    else
                        LibraryDatabase::prepareExistingFile(path);
                    ADD_FAILURE() << "opened beside a pipe, way " << way;
                } catch (const std::exception& error) {
                    EXPECT_EQ(LibraryErrorDescription::userMessage(error), said) << way;
                }
            }
            EXPECT_EQ(LibraryDatabaseRecovery::damageOf(path, LibraryDatabaseRecovery::DamageCheck::full), said);
            EXPECT_EQ(fileBytes(path), before);
            struct stat info {};
            EXPECT_TRUE(::lstat(QFile::encodeName(pipe).constData(), &info) == 0 && S_ISFIFO(info.st_mode));
        }
    }
}

// A library under the name of the folder's clean-close mark (or the mark's part-written copy), there
// or as a link's target, is refused at open: its own close would write the mark over it.
TEST(LibraryDatabase, ALibraryNamedAsTheFoldersMarkIsRefusedAndKept)
{
    for (const char* name : {".kavro-closed-clean", ".kavro-closed-clean.partial"}) {
        for (const bool throughLink : {false, true}) {
            SCOPED_TRACE(std::string(name) + (throughLink ? " through a link" : ""));
            QTemporaryDir dir;
            ASSERT_TRUE(QDir(dir.path()).mkdir("disk"));
            const QString real = dir.filePath(QStringLiteral("disk/") + QLatin1String(name));
            {
                const QString built = dir.filePath("built.sqlite");
                LibraryDatabase::open(built)->dbWriter->write([](Connection& c) { addTwoSongsAndAPlay(c); });
                ASSERT_TRUE(QFile::rename(built, real));
            }
            const QByteArray before = fileBytes(real);
            const QString given = throughLink ? dir.filePath("library.sqlite") : real;
            if (throughLink)
                ASSERT_TRUE(QFile::link(real, given));
            try {
                LibraryDatabase::open(given);
                ADD_FAILURE() << "opened under the mark's name";
            } catch (const std::exception& error) {
                EXPECT_EQ(LibraryErrorDescription::userMessage(error),
                          QStringLiteral("Kavro can’t open its library: %1 has the name Kavro gives a record of its own in that "
                                         "folder. Rename the file, then open Kavro again.")
                              .arg(real));
            }
            EXPECT_EQ(fileBytes(real), before);
            EXPECT_EQ(sqliteShell({real, "SELECT COUNT(*) FROM tracks;"}), u"2\n"_qs);
        }
    }
}

// After a crash the file's own -wal is read through even when something stands at the -shm that the
// read cannot use: a failed read is no evidence against the -wal, which stays until the way is clear.
TEST(LibraryDatabase, TheFilesOwnWalAfterACrashStaysWhenItsShmCannotBeUsed)
{
    for (const char* inTheWay : {"a link", "a folder"}) {
        SCOPED_TRACE(inTheWay);
        QTemporaryDir dir;
        const QString path = dir.filePath("library.sqlite");
        const QString shm = path + "-shm";
        LibraryDatabase::open(path)->dbWriter->write([](Connection& c) { addTwoSongsAndAPlay(c); });
        ASSERT_TRUE(QFile::remove(LibraryDatabase::cleanCloseMarkPath(path)));
        QByteArray walBytes;
        {
            OtherProgramHolding program(path);
            ASSERT_EQ(program.run("PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0; "
                                  "UPDATE tracks SET year = 1999 WHERE id = 1; SELECT year FROM tracks WHERE id = 1"),
                      u"wal\n0\n1999"_qs);
            program.kill();
            walBytes = fileBytes(path + "-wal");
        }
        ASSERT_GT(walBytes.size(), 32);
        ASSERT_TRUE(QFile::remove(shm));
        if (QByteArray(inTheWay) == "a link") {
            QFile victim(dir.filePath("victim"));
            ASSERT_TRUE(victim.open(QIODevice::WriteOnly) && victim.write("notes") == 5);
            victim.close();
            ASSERT_TRUE(QFile::link(victim.fileName(), shm));
        } else {
            ASSERT_TRUE(QDir(dir.path()).mkdir("library.sqlite-shm"));
        }
        EXPECT_EQ(LibraryDatabase::setAsideAnotherFilesWal(path), std::nullopt);
        EXPECT_EQ(fileBytes(path + "-wal"), walBytes);
        // With the way clear the library opens with the -wal's commit in it.
        if (QFileInfo(shm).isSymLink())
            ASSERT_TRUE(QFile::remove(shm));
        else
            ASSERT_TRUE(QDir(shm).removeRecursively());
        {
            const auto database = LibraryDatabase::open(path);
            EXPECT_FALSE(database->setAsideWal.has_value());
        }
        EXPECT_EQ(sqliteShell({path, "SELECT year FROM tracks WHERE id = 1;"}).trimmed(), u"1999"_qs);
    }
}

// A -wal whose pages SQLite reads and refuses (here page 1 naming a schema format it does not know,
// its checksums made whole) speaks against itself: it goes aside and the library opens without it.
TEST(LibraryDatabase, AWalWhoseFirstPageSqliteRefusesIsSetAsideAfterACrash)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("library.sqlite");
    LibraryDatabase::open(path)->dbWriter->write([](Connection& c) { addTwoSongsAndAPlay(c); });
    ASSERT_TRUE(QFile::remove(LibraryDatabase::cleanCloseMarkPath(path)));
    {
        OtherProgramHolding program(path);
        ASSERT_EQ(program.run("PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0; CREATE TABLE extra(x); SELECT 1"), u"wal\n0\n1"_qs);
        program.kill();
    }
    QByteArray wal = fileBytes(path + "-wal");
    ASSERT_GT(wal.size(), 32);
    const auto word = [&wal](qsizetype at) {
        return quint32(uchar(wal[at])) << 24 | quint32(uchar(wal[at + 1])) << 16 | quint32(uchar(wal[at + 2])) << 8 | quint32(uchar(wal[at + 3]));
    };
    const auto put = [&wal](qsizetype at, quint32 value) {
        for (int i = 0; i < 4; ++i)
            wal[at + i] = char(value >> (24 - 8 * i));
    };
    const bool bigEndianSums = (word(0) & 1) != 0;
    const auto sum = [&](qsizetype from, qsizetype length, quint32& s0, quint32& s1) {
        for (qsizetype at = from; at < from + length; at += 8) {
            quint32 x0 = word(at), x1 = word(at + 4);
            if (!bigEndianSums) {
                x0 = qFromBigEndian(qToLittleEndian(x0));
                x1 = qFromBigEndian(qToLittleEndian(x1));
            }
            s0 += x0 + s1;
            s1 += x1 + s0;
        }
    };
    const qsizetype pageSize = word(8);
    quint32 s0 = word(24), s1 = word(28);
    bool firstPage = false;
    for (qsizetype frame = 32; frame + 24 + pageSize <= wal.size(); frame += 24 + pageSize) {
        if (word(frame) == 1) {
            put(frame + 24 + 44, 5); // the schema format number
            firstPage = true;
        }
        sum(frame, 8, s0, s1);
        sum(frame + 24, pageSize, s0, s1);
        put(frame + 16, s0);
        put(frame + 20, s1);
    }
    ASSERT_TRUE(firstPage);
    {
        QFile out(path + "-wal");
        ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(wal) == wal.size());
    }
    QFile::remove(path + "-shm");
    {
        const auto database = LibraryDatabase::open(path);
        EXPECT_TRUE(database->setAsideWal.has_value());
    }
    EXPECT_EQ(sqliteShell({path, "SELECT COUNT(*) FROM tracks;"}).trimmed(), u"2"_qs);
}

// A -wal whose header SQLite never writes (cut short, or its magic, version, page size or checksum
// wrong) is read as empty, or for an unknown version the file is refused: it is kept whole aside and
// the library opens with every row of its own. Frames under other salts than their header's are
// what a kill inside SQLite's own restart of the -wal leaves: aside only after a clean close.
TEST(LibraryDatabase, AWalSqliteCannotReadIsKeptAsideAndTheLibraryOpensWithItsOwnRows)
{
    using Forge = void (*)(QByteArray&);
    // The header's checksum over its first 24 bytes, as SQLite sums it, in the order its magic names.
    static const auto resum = [](QByteArray& b) {
        const bool big = (qFromBigEndian<quint32>(b.constData()) & 1) != 0;
        quint32 s0 = 0, s1 = 0;
        for (int at = 0; at < 24; at += 8) {
            const quint32 x0 = big ? qFromBigEndian<quint32>(b.constData() + at) : qFromLittleEndian<quint32>(b.constData() + at);
            const quint32 x1 = big ? qFromBigEndian<quint32>(b.constData() + at + 4) : qFromLittleEndian<quint32>(b.constData() + at + 4);
            s0 += x0 + s1;
            s1 += x1 + s0;
        }
        qToBigEndian(s0, b.data() + 24);
        qToBigEndian(s1, b.data() + 28);
    };
    const struct {
        const char* what;
        Forge forge;
        bool headerRefused; // else its header holds and no frame follows it
    } kinds[] = {
        {"cut short of a header", [](QByteArray& b) { b.truncate(20); }, true},
        {"a magic SQLite does not write", [](QByteArray& b) { qToBigEndian(quint32(0x377f0600), b.data()); }, true},
        {"a version SQLite does not know, its checksum whole",
         [](QByteArray& b) {
             qToBigEndian(quint32(3007001), b.data() + 4);
             resum(b);
         },
         true},
        {"a page size SQLite does not write, its checksum whole",
         [](QByteArray& b) {
             qToBigEndian(quint32(1000), b.data() + 8);
             resum(b);
         },
         true},
        {"a header checksum that does not hold", [](QByteArray& b) { b[25] = char(b[25] ^ 0x01); }, true},
        {"frames under other salts than the header's", [](QByteArray& b) { b[32 + 8] = char(b[32 + 8] ^ 0x01); }, false},
    };
    for (const auto& kind : kinds)
        for (const bool crashed : {false, true}) {
            SCOPED_TRACE(std::string(kind.what) + (crashed ? ", after a crash" : ", after a clean close"));
            QTemporaryDir dir;
            const QString path = dir.filePath("library.sqlite");
            LibraryDatabase::open(path)->dbWriter->write([](Connection& c) { addTwoSongsAndAPlay(c); });
            const QString copy = dir.filePath("copy.sqlite");
            ASSERT_TRUE(QFile::copy(path, copy));
            LibraryDatabase::open(path)->dbWriter->write([](Connection& c) { c.run("UPDATE tracks SET title = 'Mine' WHERE id = 1"); });
            if (crashed)
                ASSERT_TRUE(QFile::remove(LibraryDatabase::cleanCloseMarkPath(path)));
            QByteArray walBytes;
            {
                OtherProgramHolding program(copy);
                ASSERT_EQ(program.run("PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0; "
                                      "UPDATE tracks SET title = 'From the copy', year = 2001; SELECT COUNT(*) FROM tracks WHERE year = 2001"),
                          u"wal\n0\n2"_qs);
                program.kill();
                walBytes = fileBytes(copy + "-wal");
            }
            ASSERT_GT(walBytes.size(), 32 + 24);
            kind.forge(walBytes);
            {
                QFile beside(path + "-wal");
                ASSERT_TRUE(beside.open(QIODevice::WriteOnly) && beside.write(walBytes) == walBytes.size());
            }
            const bool keptAside = !crashed || kind.headerRefused;
            {
                const auto database = LibraryDatabase::open(path);
                ASSERT_EQ(database->setAsideWal.has_value(), keptAside);
                if (keptAside) {
                    EXPECT_EQ(fileBytes(*database->setAsideWal), walBytes) << "kept whole";
                    const LibraryDatabase::WalAside why
                        = crashed ? LibraryDatabase::WalAside::unreadable : LibraryDatabase::WalAside::afterCleanClose;
                    EXPECT_EQ(database->setAsideWalWhy, why);
                    if (crashed)
                        EXPECT_EQ(LibraryDatabase::setAsideWalSentence(*database->setAsideWal, why),
                                  QString::fromUtf8("A journal file beside Kavro’s library file is not one SQLite can read, so nothing "
                                                    "in it was read into the library. It is kept as %1.")
                                      .arg(QFileInfo(*database->setAsideWal).fileName()));
                }
            }
            EXPECT_FALSE(QFileInfo::exists(path + "-wal"));
            EXPECT_EQ(sqliteShell({path, "SELECT group_concat(title || ':' || ifnull(year, '-')) FROM tracks; PRAGMA integrity_check;"}),
                      u"Mine:-,Beta:-\nok\n"_qs);
        }
}

// A program that opened the file renamed over the open library shares its -wal and -shm by name:
// its commits are there, and the close neither checkpoints them into the old file nor deletes them.
TEST(LibraryDatabase, TheReplacedFilesCloseLeavesTheWalAnotherProgramHasOpen)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("library.sqlite");
    const QString incoming = dir.filePath("incoming.sqlite");
    LibraryDatabase::open(incoming)->dbWriter->write([](Connection& c) { insertTrack(c, "/music/new.mp3", "Incoming"); });
    std::shared_ptr<LibraryDatabase> database = LibraryDatabase::open(path);
    database->clearLateValues();
    database->dbWriter->write([](Connection& c) { addTwoSongsAndAPlay(c); });
    database->dbWriter->writeWithoutTransaction([](Connection& c) { c.execute("PRAGMA wal_checkpoint(TRUNCATE)"); });
    ASSERT_EQ(::rename(QFile::encodeName(incoming).constData(), QFile::encodeName(path).constData()), 0);
    OtherProgramHolding other(path);
    ASSERT_EQ(other.run("UPDATE tracks SET year = 1999 WHERE id = 1; SELECT year FROM tracks WHERE id = 1"), u"1999"_qs);
    EXPECT_TRUE(database->dbWriter->fileReplaced());
    // Kavro quits while the other program runs, which is then killed before its own close.
    database.reset();
    EXPECT_TRUE(QFileInfo::exists(path + "-wal"));
    EXPECT_TRUE(QFileInfo::exists(path + "-shm"));
    other.kill();
    EXPECT_EQ(sqliteShell({path, "SELECT title || ':' || year FROM tracks;"}).trimmed(), u"Incoming:1999"_qs);
}

// A restore, a sync tool or the user's own copy renames another library over the open one: the
// old file's -wal beside it would be read into the new file by the next connection that opens it
// by name. Nothing of ours may reach the new file, and the user is told why a change did not save.
TEST(LibraryDatabase, ALibraryRenamedOverTheOpenOneIsLeftByteForByteAsItCame)
{
    const struct {
        const char* what;
        bool movedAside; // the old file renamed away first: our commits are still owed to it
    } cases[] = {{"renamed over", false}, {"the old one moved aside first", true}};
    for (const auto& replacement : cases) {
        SCOPED_TRACE(replacement.what);
        QTemporaryDir dir;
        const QString path = dir.filePath("library.sqlite");
        const QString incoming = dir.filePath("incoming.sqlite");
        const QString aside = dir.filePath("aside.sqlite");
        LibraryDatabase::open(incoming)->dbWriter->write([](Connection& c) { insertTrack(c, "/music/new.mp3", "Incoming"); });
        QFile::remove(LibraryDatabase::cleanCloseMarkPath(incoming));
        const QByteArray incomingBytes = fileBytes(incoming);
        const QString incomingDump = sqliteShell({incoming, ".dump"});
        ASSERT_FALSE(incomingBytes.isEmpty());
        {
            const auto database = LibraryDatabase::open(path);
            database->clearLateValues();
            DatabasePool& pool = *database->dbWriter;
            pool.write([](Connection& c) { addTwoSongsAndAPlay(c); });
            // The readers the window already holds stay on the file they opened.
            EXPECT_EQ(pool.read([](Connection& c) { return c.fetchOneInt64("SELECT COUNT(*) FROM tracks"); }), 2);
            if (replacement.movedAside)
                ASSERT_EQ(::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()), 0);
            ASSERT_EQ(::rename(QFile::encodeName(incoming).constData(), QFile::encodeName(path).constData()), 0);

            try {
                pool.write([](Connection& c) { c.run("UPDATE tracks SET rating = 80 WHERE id = 1"); });
                ADD_FAILURE() << "a write to the replaced file went through";
            } catch (const DatabaseError& error) {
                EXPECT_EQ(error.extendedResultCode(), SQLITE_READONLY_DBMOVED);
                EXPECT_EQ(error.userFacingDescription().value_or(QString()),
                          QStringLiteral("Kavro’s library file %1 was replaced or moved while Kavro had it open, so changes are "
                                         "no longer saved to it. Quit and open Kavro again to use the file that is there now.")
                              .arg(path));
            }
            EXPECT_TRUE(pool.fileReplaced());
            // A reader opened by name now would see the new file through the old one's -wal.
            EXPECT_THROW(pool.read([&](Connection&) { pool.read([](Connection&) {}); }), DatabaseError);
        }
        EXPECT_EQ(fileBytes(path), incomingBytes);
        for (const char* side : {"-wal", "-shm", "-journal"})
            EXPECT_FALSE(QFileInfo::exists(path + side)) << side;
        EXPECT_FALSE(QFileInfo::exists(LibraryDatabase::cleanCloseMarkPath(path))) << "no pass of ours read the new file";
        EXPECT_EQ(sqliteShell({path, ".dump"}), incomingDump);
        EXPECT_EQ(fileBytes(path), incomingBytes) << "after an independent reader opened it";
        if (replacement.movedAside)
            EXPECT_EQ(sqliteShell({aside, "SELECT group_concat(title) FROM tracks; PRAGMA integrity_check;"}).trimmed(),
                      u"Alpha,Beta\nok"_qs);
    }
}
