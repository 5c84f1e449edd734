// The library folder registry over the real schema: prefix normalisation and containment, folder
// rows, visibility with the browse refresh, deletion, tokens and the legacy migration.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <unistd.h>

#include "LibraryCore/Browse/AlbumSummary.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Model/TrackRecord.h"
#include "LibraryCore/Support/FolderAccessToken.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Repository/LibraryRepositoryTypes.h"
#include "tests/LibraryCore/LibraryDatabaseTestSupport.h"

using namespace kavro;

namespace {

// Gives each test a fresh in-memory database, reached both through the repository under test and
// through plain SQL. The SQL helpers set up and inspect rows without relying on the repository
// methods being tested.
class FolderRegistry : public ::testing::Test {
protected:
    // The parameter is moved into db, so repo has to be built from the member. That works because
    // db is declared before repo, and members are initialised in the order of their declaration.
    explicit FolderRegistry(std::shared_ptr<LibraryDatabase> database = LibraryDatabase::openInMemoryForDiagnostics())
        : db(std::move(database))
        , repo(db)
    {
    }

    // Inserts the row directly, so no folder is worked out from the path and no browse keys are
    // filled in. A test that leaves out folderId gets a track with a NULL folder, even where the
    // path lies under a registered one.
    qint64 addTrack(const QString& path, std::optional<qint64> folderId = std::nullopt, const QString& album = QStringLiteral("Album"),
                    const QString& artist = QStringLiteral("Artist"))
    {
        return db->dbWriter->write([&](Connection& c) {
            c.run(QStringLiteral("INSERT INTO tracks (path, title, artist, album, duration_seconds, library_folder_id) "
                                 "VALUES (?, 'T', ?, ?, 1, ?)"),
                  path, artist, album, folderId);
            // The id has to be read inside the same write, on the same connection, before another
            // insert can replace it.
            return c.lastInsertRowId();
        });
    }

    // The default token is a placeholder that is stored but cannot be resolved. Tests that resolve
    // a folder insert one with a real token instead.
    qint64 folder(const QString& prefix, const QByteArray& token = QByteArray("t"))
    {
        return repo.insertLibraryFolder(prefix, token, QStringLiteral("L"));
    }

    // A NULL folder column comes back as nullopt, which the tests read as "in no folder".
    std::optional<qint64> folderOf(const QString& path)
    {
        return db->dbWriter->read([&](Connection& c) {
            return c.fetchOneInt64(QStringLiteral("SELECT library_folder_id FROM tracks WHERE path = ?"), path);
        });
    }

    // A query without a row gives -1, a value COUNT never returns, so a broken query cannot pass
    // for an expected 0.
    qint64 count(const QString& sql)
    {
        return db->dbWriter->read([&](Connection& c) { return c.fetchOneInt64(sql).value_or(-1); });
    }

    // Puts the repository's own condition after WHERE, so the tests count by the rule the
    // repository itself publishes. The condition has to work on the tracks table without an alias.
    qint64 visibleTrackCount()
    {
        return count(QStringLiteral("SELECT COUNT(*) FROM tracks WHERE ") + LibraryRepository::browseVisibleTracksPredicate());
    }

    std::shared_ptr<LibraryDatabase> db;
    LibraryRepository repo;
};

// Makes a token again from the folder as it stands now, as text that can be compared with the
// stored column.
QString tokenFor(const QString& path)
{
    return QString::fromUtf8(FolderAccessToken::create(path).encoded());
}

} // namespace

TEST(FolderPrefixNormalisation, StringAndUrlForms)
{
    // Pure text cases. Trimming the trailing slashes must stop at the root, so "//" gives "/" and
    // not an empty string, while an empty input stays empty. In "/a/./b/../c" the dot is dropped
    // and "b/.." cancels out, which leaves "/a/c".
    const struct {
        QString input;
        QString expected;
    } cases[] = {
        {"/Users/a/Music///", "/Users/a/Music"},
        {"/Users/a/Music/", "/Users/a/Music"},
        {"/", "/"},
        {"//", "/"},
        {"/a/./b/../c", "/a/c"},
        {"/home/u/music", "/home/u/music"}, // case kept
        {"~/Music", QDir::homePath() + "/Music"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LibraryRepository::normalizeLibraryPathPrefixString(c.input), c.expected) << c.input.toStdString();

    // The other form resolves links on disk, so it needs real folders. The expected paths start
    // from the canonical root because the temporary folder may itself be reached through a link.
    QTemporaryDir dir;
    const QString canonicalRoot = QDir(dir.path()).canonicalPath();
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/Real/Music"));
    ASSERT_EQ(::symlink(QFile::encodeName(dir.path() + "/Real").constData(), QFile::encodeName(dir.path() + "/Link").constData()), 0);
    EXPECT_EQ(LibraryRepository::normalizeLibraryPathPrefix(dir.path() + "/Link/Music/"), canonicalRoot + "/Real/Music");
    // A missing tail is kept as written below the resolved part.
    EXPECT_EQ(LibraryRepository::normalizeLibraryPathPrefix(dir.path() + "/Link/Gone/"), canonicalRoot + "/Real/Gone");
}

TEST_F(FolderRegistry, AssignsTracksByCaseSensitivePrefixRange)
{
    // The near misses lie on both sides of the slash in byte order: a space (0x20) and a dot
    // (0x2E) sort before "/" (0x2F), and "2" (0x32) sorts after it. A range bounded by the bare
    // name would take in "Music 2" or "Music.old". The folder's own path counts as inside.
    const struct {
        QString path;
        bool inside;
    } cases[] = {
        {"/home/u/Music", true},
        {"/home/u/Music/x.mp3", true},
        {"/home/u/Music/sub/deep/y.flac", true},
        {"/home/u/Music2/x.mp3", false},
        {"/home/u/Music 2/x.mp3", false},
        {"/home/u/Music.old/x.mp3", false},
        {"/home/u/music/x.mp3", false},
        {"/home/u/MUSIC/x.mp3", false},
        {"/home/u/Musi/x.mp3", false},
        {"/home/u/x.mp3", false},
    };
    for (const auto& c : cases)
        addTrack(c.path);
    // The folder is registered after the tracks, so the ids found below come from the assignment
    // call. That call gets the prefix with a trailing slash, although the row was stored from one
    // without.
    const qint64 id = folder(QStringLiteral("/home/u/Music"));
    repo.assignTracksPathPrefix(QStringLiteral("/home/u/Music/"), id, false);
    for (const auto& c : cases)
        EXPECT_EQ(folderOf(c.path), c.inside ? std::optional<qint64>(id) : std::nullopt) << c.path.toStdString();
}

TEST_F(FolderRegistry, AFolderRegisteredInsideAnotherKeepsItsTracks)
{
    addTrack(QStringLiteral("/m/Live/a.mp3"));
    addTrack(QStringLiteral("/m/Live2/d.mp3"));
    addTrack(QStringLiteral("/m/b.mp3"));
    addTrack(QStringLiteral("/other/c.mp3"));
    // All three folders are registered before any assignment, so a wider one can tell that a
    // narrower one has a better claim to a track.
    const qint64 live = folder(QStringLiteral("/m/Live"));
    const qint64 parent = folder(QStringLiteral("/m"));
    const qint64 root = folder(QStringLiteral("/"));
    // The narrow folder goes first and the wide one second. If assigning "/m" simply took every
    // path below it, "/m/Live/a.mp3" would change hands here.
    repo.assignTracksPathPrefix(QStringLiteral("/m/Live"), live, false);
    repo.assignTracksPathPrefix(QStringLiteral("/m"), parent, false);
    EXPECT_EQ(folderOf(QStringLiteral("/m/Live/a.mp3")), live);
    EXPECT_EQ(folderOf(QStringLiteral("/m/Live2/d.mp3")), parent) << "a name that only starts alike is the parent's";
    EXPECT_EQ(folderOf(QStringLiteral("/m/b.mp3")), parent);
    EXPECT_EQ(folderOf(QStringLiteral("/other/c.mp3")), std::nullopt);
    // The root already ends in a slash. A range made by adding another would look for "//" and
    // find nothing, so "/other/c.mp3" would stay unassigned. Tracks with a closer folder must keep
    // it.
    repo.assignTracksPathPrefix(QStringLiteral("/"), root, false);
    EXPECT_EQ(folderOf(QStringLiteral("/other/c.mp3")), root);
    EXPECT_EQ(folderOf(QStringLiteral("/m/Live/a.mp3")), live);
    EXPECT_EQ(folderOf(QStringLiteral("/m/b.mp3")), parent);
}

TEST_F(FolderRegistry, AssignmentLeavesTracksAlreadyInTheFolderUntouched)
{
    const qint64 id = folder(QStringLiteral("/m"));
    addTrack(QStringLiteral("/m/a.mp3"), id);
    addTrack(QStringLiteral("/m/b.mp3"));
    // An UPDATE OF trigger fires when the column is set, even to the value it already holds. The
    // log therefore shows rows that were rewritten needlessly, which comparing ids before and
    // after would miss.
    db->dbWriter->write([](Connection& c) {
        c.execute(QStringLiteral("CREATE TEMP TABLE touched(path TEXT);"
                                 "CREATE TEMP TRIGGER log_touch AFTER UPDATE OF library_folder_id ON tracks "
                                 "BEGIN INSERT INTO touched VALUES (new.path); END;"));
    });
    repo.assignTracksPathPrefix(QStringLiteral("/m"), id, false);
    // TEMP tables belong to the connection that made them, so the log is read through the writing
    // call as well.
    const QStringList touched = db->dbWriter->write([](Connection& c) {
        QStringList paths;
        c.fetchAll(QStringLiteral("SELECT path FROM temp.touched"), [&](const Statement& row) { paths.append(row.text(0)); });
        return paths;
    });
    // a.mp3 had the id beforehand and must not be in the log; b.mp3 had none and is written once.
    EXPECT_EQ(touched, QStringList{"/m/b.mp3"});
}

TEST_F(FolderRegistry, InsertAppendsVisibleRowsEvenForTheSamePrefix)
{
    EXPECT_EQ(repo.libraryFolderCount(), 0);
    // "/m/" and "/m" normalise to the same prefix, yet two rows result. Nothing merges duplicates
    // on insert, and the order numbers run on: 1, then 2.
    const qint64 first = repo.insertLibraryFolder(QStringLiteral("/m/"), QByteArray("a"), QStringLiteral("m"));
    const qint64 second = repo.insertLibraryFolder(QStringLiteral("/m"), QByteArray("b"), QStringLiteral("m"));
    EXPECT_NE(first, second);
    EXPECT_EQ(repo.allLibraryFolders(), (QList<LibraryFolderRoot>{{first, "/m", "m", true, 1}, {second, "/m", "m", true, 2}}));
    // With two rows for one prefix the lookup gives the earlier one. Extra slashes are ignored,
    // but case is not, so "/M" finds nothing.
    EXPECT_EQ(repo.libraryFolderId(QStringLiteral("/m///")), first);
    EXPECT_EQ(repo.libraryFolderId(QStringLiteral("/M")), std::nullopt);
    EXPECT_EQ(repo.bookmarkData(second), QByteArray("b"));
    EXPECT_EQ(repo.bookmarkData(999), std::nullopt);
}

TEST_F(FolderRegistry, ReplaceBookmarkKeepsOrderAndVisibility)
{
    const qint64 a = folder(QStringLiteral("/a"));
    const qint64 b = folder(QStringLiteral("/b"));
    repo.setLibraryFolderVisible(b, false);
    // The row is changed in place: id, order number 2 and the hidden state stay, while token,
    // prefix and label are replaced. Deleting and inserting again would lose all three of the kept
    // values.
    repo.replaceLibraryFolderBookmark(b, QByteArray("new"), QStringLiteral("/b2/"), QStringLiteral("B2"));
    repo.replaceLibraryFolderBookmark(999, QByteArray("x"), QStringLiteral("/x"), QStringLiteral("X")); // no row: nothing
    EXPECT_EQ(repo.allLibraryFolders(), (QList<LibraryFolderRoot>{{a, "/a", "L", true, 1}, {b, "/b2", "B2", false, 2}}));
    EXPECT_EQ(repo.bookmarkData(b), QByteArray("new"));
}

TEST_F(FolderRegistry, HidingHidesTracksExceptDeviceLibraryOnes)
{
    const qint64 id = folder(QStringLiteral("/m"));
    // Three of these tracks share the folder id, so they differ by path alone when the folder is
    // hidden. The last has no folder id.
    addTrack(QStringLiteral("/m/a.mp3"), id);
    addTrack(QStringLiteral("/m/DeviceLibraryMedia/audio/b.m4a"), id);
    addTrack(QStringLiteral("kavro-device-library://track/7"), id);
    addTrack(QStringLiteral("/loose/c.mp3"));
    // Three of the four tracks are visible at first. Hiding takes exactly one away, giving 2, and
    // showing the folder brings it back, giving 3.
    EXPECT_EQ(visibleTrackCount(), 3);
    repo.setLibraryFolderVisible(id, false);
    EXPECT_EQ(visibleTrackCount(), 2);
    EXPECT_FALSE(repo.allLibraryFolders().first().isVisible);
    repo.setLibraryFolderVisible(id, true);
    EXPECT_EQ(visibleTrackCount(), 3);
    repo.setLibraryFolderVisible(999, false); // unknown id: no error
}

// Showing a folder refreshes its album titles per title below 32 titles and in bulk from 32 on;
// either way every visible track ends up with browse keys.
TEST_F(FolderRegistry, ShowingAFolderMaterialisesBrowseKeysPerTitleAndInBulk)
{
    // One count on each side of the switch to bulk work. Each round has its own folder and album
    // names, so the second cannot pass on keys made by the first.
    for (const int titles : {31, 32}) {
        const qint64 id = folder(QStringLiteral("/m%1").arg(titles));
        // One song per album, so the number of titles equals the number of songs and meets the
        // threshold exactly.
        for (int i = 0; i < titles; ++i)
            addTrack(QStringLiteral("/m%1/%2.mp3").arg(titles).arg(i), id, QStringLiteral("Album %1-%2").arg(titles).arg(i));
        // A new folder is visible from the start, and addTrack leaves the browse keys empty.
        // Hiding it first makes the next call a real change from hidden to shown.
        repo.setLibraryFolderVisible(id, false);
        repo.setLibraryFolderVisible(id, true);
        // Counts the folder's rows that lack at least one of the three keys, so a partly filled
        // row fails the test too.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tracks WHERE library_folder_id = %1 AND "
                                       "(browse_artist_id IS NULL OR browse_album_id IS NULL OR browse_album_display_artist IS NULL)")
                            .arg(id)),
                  0)
            << titles;
    }
}

TEST_F(FolderRegistry, DeleteRemovesFolderTracksAndFailuresButNotLooseTracks)
{
    const qint64 id = folder(QStringLiteral("/m"));
    const qint64 other = folder(QStringLiteral("/n"));
    addTrack(QStringLiteral("/m/a.mp3"), id);
    // Lies under "/m" on disk but carries no folder id. Deletion goes by the id and not by the
    // path, so this track has to survive.
    addTrack(QStringLiteral("/m/loose.mp3"));
    addTrack(QStringLiteral("/n/b.mp3"), other);
    db->dbWriter->write([&](Connection& c) {
        c.run(QStringLiteral("INSERT INTO indexing_failures (library_folder_id, path, message, occurred_at) VALUES (?, '/m/x', 'bad', '2026-01-01')"),
              id);
    });
    repo.deleteLibraryFolder(id);
    // An unknown id is accepted quietly, and the other folder stays.
    repo.deleteLibraryFolder(999);
    EXPECT_EQ(repo.allLibraryFolders().size(), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM indexing_failures")), 0);
    EXPECT_EQ(db->dbWriter->read([](Connection& c) {
        QStringList paths;
        c.fetchAll(QStringLiteral("SELECT path FROM tracks ORDER BY path"), [&](const Statement& row) { paths.append(row.text(0)); });
        return paths;
    }),
              (QStringList{"/m/loose.mp3", "/n/b.mp3"}));
}

TEST_F(FolderRegistry, UnassignedCountNeedsFoldersAndCountsNullAndDanglingIds)
{
    addTrack(QStringLiteral("/x/a.mp3"));
    // With no folder registered the answer is 0, although the one track has no folder: nothing
    // counts as unassigned until there is something to assign it to.
    EXPECT_EQ(repo.unassignedIndexedTrackCount(), 0);
    const qint64 id = folder(QStringLiteral("/m"));
    addTrack(QStringLiteral("/m/b.mp3"), id);
    db->dbWriter->writeWithoutTransaction([](Connection& c) {
        c.execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
        c.run(QStringLiteral("INSERT INTO tracks (path, title, artist, album, duration_seconds, library_folder_id) "
                             "VALUES ('/gone/c.mp3', 'T', 'A', 'B', 1, 4242)"));
        c.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
    });
    // The two are "/x/a.mp3" with a NULL id and "/gone/c.mp3" with an id that leads nowhere.
    // "/m/b.mp3" has a live folder and is not counted.
    EXPECT_EQ(repo.unassignedIndexedTrackCount(), 2);
}

TEST_F(FolderRegistry, ContainingRootPicksLongestCaseSensitivePrefix)
{
    QTemporaryDir dir;
    const QString music = dir.path() + "/Music";
    const QString live = music + "/Live";
    ASSERT_TRUE(QDir().mkpath(live));
    // Finding the root resolves the stored tokens, so these rows need real ones, made while the
    // folders exist.
    repo.insertLibraryFolder(music, FolderAccessToken::create(music).encoded(), QStringLiteral("Music"));
    repo.insertLibraryFolder(live, FolderAccessToken::create(live).encoded(), QStringLiteral("Live"));
    // "/Music/Live/x.mp3" lies in both folders and the longer prefix wins.
    // "/Music/./Live/../y.mp3" is cleaned before it is compared, so it belongs to Music although
    // Live appears in its text. A folder contains itself.
    const struct {
        QString path;
        std::optional<QString> root;
    } cases[] = {
        {live + "/x.mp3", live},
        {music + "/x.mp3", music},
        {music + "/./Live/../y.mp3", music},
        {music, music},
        {dir.path() + "/MUSIC/x.mp3", std::nullopt},
        {dir.path() + "/Musicals/x.mp3", std::nullopt},
        {dir.path() + "/Music2/x.mp3", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(repo.resolvedSecurityScopedRoot(c.path), c.root) << c.path.toStdString();

    EXPECT_EQ(repo.resolvedLibraryFolderURLs(), (QStringList{music, live}));
    // With Live gone its token no longer resolves. The lookup throws and does not fall back to
    // Music, which also contains the path, and one dead folder makes the whole list of folders
    // throw.
    ASSERT_TRUE(QDir(live).removeRecursively());
    EXPECT_THROW(repo.resolvedSecurityScopedRoot(live + "/x.mp3"), FolderAccessTokenError);
    EXPECT_THROW(repo.resolvedLibraryFolderURLs(), FolderAccessTokenError);
}

TEST_F(FolderRegistry, RootFolderContainsEveryPath)
{
    // Any absolute path starts with "/", so it has to be found without demanding a second slash
    // after the prefix.
    repo.insertLibraryFolder(QStringLiteral("/"), FolderAccessToken::create(QStringLiteral("/")).encoded(), QStringLiteral("/"));
    EXPECT_EQ(repo.resolvedSecurityScopedRoot(QStringLiteral("/any/where.mp3")), QStringLiteral("/"));
}

TEST_F(FolderRegistry, TokenDetailReportsStaleAndFreshTokensResolve)
{
    QTemporaryDir dir;
    const QString songs = dir.path() + "/Songs";
    ASSERT_TRUE(QDir().mkpath(songs));
    const QByteArray token = LibraryRepository::freshSecurityScopedBookmarkData(songs);
    EXPECT_EQ(LibraryRepository::resolveFolderBookmarkDetail(token), (LibraryRepository::ResolvedFolderBookmark{songs, false}));
    // The old folder is renamed and not deleted, so it goes on existing beside its replacement and
    // the two are certainly different directories. The token still gives the same path, now marked
    // stale.
    ASSERT_TRUE(QDir().rename(songs, dir.path() + "/Songs.bak"));
    ASSERT_TRUE(QDir().mkpath(songs));
    EXPECT_EQ(LibraryRepository::resolveFolderBookmarkDetail(token), (LibraryRepository::ResolvedFolderBookmark{songs, true}));
    EXPECT_EQ(LibraryRepository::resolveFolderBookmark(token), songs); // staleness ignored
    // Staleness is tolerated when only the path is asked for, but bytes that cannot be decoded
    // still throw.
    EXPECT_THROW(LibraryRepository::resolveFolderBookmark(QByteArray("not a token")), FolderAccessTokenError);
}

TEST_F(FolderRegistry, LegacyMigrationRegistersTheSingleFolderOnce)
{
    QTemporaryDir dir;
    // The stored prefix is compared as text below, so the path is made canonical first in case the
    // temporary folder is reached through a link.
    const QString songs = QDir(dir.path()).canonicalPath() + "/Disk/Songs";
    ASSERT_TRUE(QDir().mkpath(songs));
    const QByteArray token = FolderAccessToken::create(songs).encoded();
    addTrack(songs + "/a.mp3");
    // A sibling whose name starts alike, "Songs2", to show that the migration assigns by whole
    // folder names.
    addTrack(songs + "2/b.mp3");

    // Without an old token there is nothing to carry over, and that is no error.
    repo.migrateFromLegacySingleFolderBookmarkIfNeeded(std::nullopt, true);
    EXPECT_EQ(repo.libraryFolderCount(), 0);
    // A token that cannot be read throws before a folder is stored, so a failed migration leaves
    // the registry empty and can be tried again.
    EXPECT_THROW(repo.migrateFromLegacySingleFolderBookmarkIfNeeded(QByteArray("junk"), true), FolderAccessTokenError);
    EXPECT_EQ(repo.libraryFolderCount(), 0);

    // One call registers the folder, labels it with its last path component, keeps the token as it
    // was and assigns the tracks already indexed below it.
    repo.migrateFromLegacySingleFolderBookmarkIfNeeded(token, true);
    const QList<LibraryFolderRoot> folders = repo.allLibraryFolders();
    ASSERT_EQ(folders.size(), 1);
    EXPECT_EQ(folders.first().pathPrefix, songs);
    EXPECT_EQ(folders.first().label, QStringLiteral("Songs"));
    EXPECT_EQ(repo.bookmarkData(folders.first().id), token);
    EXPECT_EQ(folderOf(songs + "/a.mp3"), folders.first().id);
    EXPECT_EQ(folderOf(songs + "2/b.mp3"), std::nullopt);

    repo.migrateFromLegacySingleFolderBookmarkIfNeeded(token, true); // a folder exists: nothing
    EXPECT_EQ(repo.libraryFolderCount(), 1);
}

// The rows as the sqlite3 shell reads them from the file.
TEST(FolderRegistryFile, RowsReadBackWithTheSqliteShell)
{
    QTemporaryDir dir;
    const QString music = dir.path() + "/Music";
    ASSERT_TRUE(QDir().mkpath(music));
    const QString dbPath = dir.path() + "/library.sqlite";
    {
        // The inner scope ends the repository, and with it the database handle passed in here,
        // before another process reads the file.
        LibraryRepository repo(LibraryDatabase::open(dbPath));
        const qint64 id = repo.insertLibraryFolder(music + "/", LibraryRepository::freshSecurityScopedBookmarkData(music), "Music");
        repo.setLibraryFolderVisible(id, false);
    }
    // The token is stored as bytes; the cast makes the shell print it as text.
    const QString out = test::sqliteShell(
        {dbPath, QStringLiteral("SELECT path_prefix, label, sort_order, is_visible, CAST(bookmark_data AS TEXT) FROM library_folders")});
    // No output at all is taken to mean that the shell could not be run, so the test is skipped
    // and does not fail.
    if (out.isEmpty())
        GTEST_SKIP() << "sqlite3 shell not available";
    // The columns come separated by "|": the prefix without its slash, the label, order number 1
    // and 0 for hidden. The last is compared with a token made just now, which holds because an
    // unchanged folder gives the same token again.
    EXPECT_EQ(out.trimmed(), music + "|Music|1|0|" + tokenFor(music));
}

namespace {

// A library on disk, its rows stored as a scan stores them: folder "/a" always, "/b" when asked,
// with 2,500 songs over 209 album titles, one of them shared with "/a" under the same headliner.
struct StoredLibrary {
    // Declared first and so destroyed last: the repository and the database let go of the file
    // before its folder is deleted.
    QTemporaryDir dir;
    std::shared_ptr<LibraryDatabase> database;
    std::unique_ptr<LibraryRepository> repository;
    qint64 a = 0;
    qint64 b = 0;

    explicit StoredLibrary(bool withB)
    {
        database = LibraryDatabase::open(path());
        repository = std::make_unique<LibraryRepository>(database);
        a = repository->insertLibraryFolder(QStringLiteral("/a"), QByteArray("t"), QStringLiteral("A"));
        QList<TrackRecord> rows;
        // Collects a row without storing it. The title is the file name without its extension, for
        // example "bsong17", and that is what the full-text query in browseState looks for.
        const auto song = [&](const QString& file, const QString& artist, const QString& album, qint64 folder) {
            TrackRecord record;
            record.path = file;
            record.title = QFileInfo(file).completeBaseName();
            record.artist = artist;
            record.album = album;
            record.durationSeconds = 200;
            record.libraryFolderId = folder;
            rows.append(record);
        };
        for (int i = 0; i < 3; ++i)
            song(QStringLiteral("/a/shared %1.flac").arg(i), QStringLiteral("Band"), QStringLiteral("Shared"), a);
        song(QStringLiteral("/a/own.flac"), QStringLiteral("Solo"), QStringLiteral("Only A"), a);
        if (withB) {
            b = repository->insertLibraryFolder(QStringLiteral("/b"), QByteArray("t"), QStringLiteral("B"));
            // Songs 0 to 3 join the album that "/a" also has. The others go twelve to an album by
            // i / 12: songs 4 to 11 are in "B Album 0" and songs 2496 to 2499 in "B Album 208".
            for (int i = 0; i < 2500; ++i)
                song(QStringLiteral("/b/bsong%1.flac").arg(i), i < 4 ? QStringLiteral("Band") : QStringLiteral("Artist %1").arg(i / 12),
                     i < 4 ? QStringLiteral("Shared") : QStringLiteral("B Album %1").arg(i / 12), b);
        }
        QSet<QString> titles;
        // Stores 250 rows at a time and gathers the album titles each batch touched. With "/b"
        // there are 2,504 rows, so the eleventh batch holds the last 4; mid cuts it short by
        // itself.
        for (qsizetype first = 0; first < rows.size(); first += 250)
            titles.unite(repository->upsertTracksBatch(rows.mid(first, 250), false, true).touchedAlbumTitles);
        // Runs once after the last batch, because an album whose songs fall into two batches can
        // be settled only when all of them are stored.
        repository->finalizeBrowseAlbumFacets(titles);
        {
            // Rows hanging off the songs: a playlist entry, a play, an analysis.
            const qint64 list = repository->createPlaylist(QStringLiteral("Mix"));
            // The id doubles as the position, which keeps the positions distinct. One song of "/a"
            // gets an entry and a play too, so the tests can see that a removal leaves other
            // folders' rows alone.
            database->dbWriter->write([&](Connection& db) {
                db.run(QStringLiteral("INSERT INTO playlist_tracks (playlist_id, track_id, position)\n"
                                      "SELECT ?, id, id FROM tracks WHERE path LIKE '/b/%' OR path = '/a/own.flac'"),
                       list);
                db.run(QStringLiteral("INSERT INTO play_events (track_id, started_at, ended_at, created_at)\n"
                                      "SELECT id, '2026-01-01', '2026-01-01', '2026-01-01' FROM tracks WHERE path LIKE '/b/%' OR path = '/a/own.flac'"));
                db.run(QStringLiteral("INSERT OR IGNORE INTO track_analysis (track_id) SELECT id FROM tracks WHERE path LIKE '/b/%'"));
            });
        }
    }

    QString path() const { return dir.filePath(QStringLiteral("library.sqlite")); }

    // What an independent reader sees of the browse state and the songs, one line each.
    QString browseState() const
    {
        // Rows are given by name and path and not by id, so two libraries with different ids can
        // compare equal, and the sorted queries keep the order stable. The last two statements
        // check the full-text index against its content and look for dangling references;
        // foreign_key_check prints a line for each one it finds.
        return test::sqliteShell({path(), QStringLiteral(
            "SELECT 'artist', name FROM browse_artists ORDER BY name;"
            "SELECT 'album', ba.name, bal.title FROM browse_albums bal JOIN browse_artists ba ON ba.id = bal.browse_artist_id ORDER BY 2, 3;"
            "SELECT 'track', t.path, t.browse_album_display_artist, ba.name, bal.title FROM tracks t"
            " LEFT JOIN browse_artists ba ON ba.id = t.browse_artist_id LEFT JOIN browse_albums bal ON bal.id = t.browse_album_id ORDER BY t.path;"
            "SELECT 'folder', path_prefix, is_visible FROM library_folders;"
            "SELECT 'marked', count(*) FROM library_folder_removals;"
            "SELECT 'entries', count(*) FROM playlist_tracks; SELECT 'plays', count(*) FROM play_events;"
            "SELECT 'analyses', count(*) FROM track_analysis;"
            "SELECT 'found', count(*) FROM tracks_fts WHERE tracks_fts MATCH 'bsong*' OR tracks_fts MATCH 'shared';"
            "INSERT INTO tracks_fts(tracks_fts) VALUES('integrity-check'); PRAGMA foreign_key_check;")});
    }

    // The same albums as the repository lists them, in its own order, so a comparison covers the
    // order as well.
    QStringList albumNames() const
    {
        QStringList names;
        for (const AlbumSummary& album : repository->albums())
            names.append(album.artist + u'/' + album.album);
        return names;
    }
};

} // namespace

// A folder's removal goes a bounded number of songs a write, each committed on its own; from the
// first write on the folder is not listed and none of its songs shows. The end is the library that
// never had the folder, to an independent reader.
TEST(FolderRemoval, GoesInBoundedWritesAndEndsAsTheLibraryWithoutTheFolder)
{
    StoredLibrary removed(true);
    const StoredLibrary never(false);
    // Guards the comparison at the end: if both libraries looked alike already, their being equal
    // after the removal would prove nothing.
    ASSERT_NE(removed.browseState(), never.browseState());
    QList<std::pair<qint64, qint64>> reports;
    QStringList seenMeanwhile;
    // The callback looks at the library in the middle of the removal. At 1,000 songs done a
    // separate process counts the rows, and it can see only what has been committed.
    removed.repository->deleteLibraryFolder(removed.b, [&](qint64 done, qint64 total) {
        reports.append({done, total});
        if (done == 1000) {
            seenMeanwhile = QStringList{test::sqliteShell({removed.path(), QStringLiteral("SELECT count(*) FROM tracks WHERE path LIKE '/b/%';")}).trimmed()};
            for (const LibraryFolderRoot& folder : removed.repository->allLibraryFolders())
                seenMeanwhile.append(folder.pathPrefix);
            seenMeanwhile.append(removed.albumNames().join(u','));
        }
    });
    // The first report comes at 0, before any song is gone. Then follow two steps of 1,000 and the
    // remaining 500.
    EXPECT_EQ(reports, (QList<std::pair<qint64, qint64>>{{0, 2500}, {1000, 2500}, {2000, 2500}, {2500, 2500}}));
    // 1,500 songs of "/b" are still stored at that moment, yet neither the folder list nor the
    // albums show them. "Shared" stays because "/a" has songs in it too.
    EXPECT_EQ(seenMeanwhile, (QStringList{QStringLiteral("1500"), QStringLiteral("/a"), QStringLiteral("Band/Shared,Solo/Only A")}));
    const QString state = removed.browseState();
    EXPECT_EQ(state.toStdString(), never.browseState().toStdString());
    // Fixed numbers, in case both libraries were wrong in the same way: the one playlist entry is
    // "/a/own.flac", and the three songs found are the "shared" ones of "/a".
    EXPECT_TRUE(state.contains(QStringLiteral("entries|1\n")) && state.contains(QStringLiteral("found|3\n"))) << state.toStdString();
    EXPECT_EQ(removed.albumNames(), never.albumNames());
    EXPECT_EQ(removed.repository->libraryFolderCount(), 1);
}

// Cut short after its first writes, the removal leaves the folder hidden and unlisted; the next
// start finishes it to the same end.
TEST(FolderRemoval, ACutShortRemovalShowsNothingOfTheFolderAndTheNextStartFinishesIt)
{
    // Starts from 2,500 songs in "/b", of which the SQL below deletes 1,000. Foreign key
    // enforcement is set per connection, so the shell turns it on itself for its deletes to follow
    // the schema's rules on dependent rows.
    StoredLibrary removed(true);
    const StoredLibrary never(false);
    // What the first write and one of rows leave behind.
    ASSERT_EQ(test::sqliteShell({removed.path(), QStringLiteral(
                  "PRAGMA foreign_keys = ON; INSERT INTO library_folder_removals VALUES (%1); UPDATE library_folders SET is_visible = 0 WHERE id = %1;"
                  "DELETE FROM tracks WHERE id IN (SELECT id FROM tracks WHERE library_folder_id = %1 LIMIT 1000);").arg(removed.b)}),
              QString());
    // A new repository over the same database, with no memory of the removal: what it knows of the
    // unfinished work has to come from the tables.
    LibraryRepository reopened(removed.database);
    QStringList listed;
    for (const LibraryFolderRoot& folder : reopened.allLibraryFolders())
        listed.append(folder.pathPrefix);
    EXPECT_EQ(listed, QStringList{QStringLiteral("/a")});
    // The folder's row is still in the table, but a folder marked for removal is left out of the
    // count as well as the list.
    EXPECT_EQ(reopened.libraryFolderCount(), 1);
    EXPECT_EQ(removed.albumNames(), never.albumNames());
    // Returns how many folders it finished. A second call finds no mark left and returns 0, so
    // calling it at each start does no harm.
    EXPECT_EQ(reopened.finishLibraryFolderRemovals(), 1);
    // The state includes the number of marks, so a mark left behind would show here as well as a
    // leftover song.
    EXPECT_EQ(removed.browseState().toStdString(), never.browseState().toStdString());
    EXPECT_EQ(reopened.finishLibraryFolderRemovals(), 0);
}
