// The repository's side of a removal: where files live, the deletion roots, the row deletion with
// its browse refresh, the path lists, the lookups beside it and the reorganisation dry run.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "LibraryCore/BrowseSchemaFixture.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Model/TrackRecord.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Support/FolderAccessToken.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/MediaFolderLocation.h"
#include "LibraryCore/ForgedFolderTokens.h"
#include "Support/QtPrinting.h"

namespace kavro {
namespace {

// Gives each test its own in-memory database and a temporary data root, with helpers that add rows
// directly. The data root and the standard settings are process-wide, so SetUp redirects them and
// TearDown puts them back.
class RepositoryRemoval : public ::testing::Test {
protected:
    RepositoryRemoval() : database(LibraryDatabase::openInMemoryForDiagnostics()), repository(database) {}

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Resolves links in the temporary path, because the tests compare paths as plain text. A
        // directory that does not exist would give an empty string here, hence the check before
        // it.
        base = QFileInfo(dir.path()).canonicalFilePath();
        KavroAppStorage::setDataRootOverride(base);
        SettingsStore::setStandard(&settings);
        // Asked for last, once the data root and the settings it is worked out from are in place.
        // The folder lies below base.
        managed = MediaFolderLocation::resolvedMusicDirectory(settings, true);
    }
    void TearDown() override
    {
        // The settings object is a member of the fixture and dies with it, so the standard store
        // must let go of the pointer first.
        SettingsStore::setStandard(nullptr);
        KavroAppStorage::setDataRootOverride({});
    }

    DatabasePool& pool() { return *database->dbWriter; }
    // The insert helper's row gets its label in a second statement, since some tests depend on the
    // exact label. Returns the id of the row.
    qint64 folder(const QString& prefix, const QString& label)
    {
        const qint64 id = test::insertLibraryFolder(pool(), prefix, true);
        pool().write([&](Connection& db) { db.run(QStringLiteral("UPDATE library_folders SET label = ? WHERE id = ?"), label, id); });
        return id;
    }
    // The title is the last part of the path, extension included. No file is created, so a test
    // that needs one on disk makes it itself. The insert fills in the record's id, which is
    // returned.
    qint64 track(const QString& path, std::optional<qint64> folderId, const QString& album = QStringLiteral("Album"),
                 const QString& artist = QStringLiteral("Artist"))
    {
        return pool().write([&](Connection& db) {
            TrackRecord record{.path = path, .title = path.section(u'/', -1), .artist = artist, .album = album,
                               .libraryFolderId = folderId};
            record.insert(db);
            return *record.id;
        });
    }
    qint64 count(const QString& sql)
    {
        // No result gives -1, which can't be mistaken for a count.
        return pool().read([&](Connection& db) { return db.fetchOneInt64(sql).value_or(-1); });
    }

    QTemporaryDir dir;
    QString base;
    QString managed;
    InMemorySettingsStore settings;
    // Must stay above the repository, which is constructed from it: members are initialised in the
    // order they are declared.
    std::shared_ptr<LibraryDatabase> database;
    LibraryRepository repository;
};

// A track counts as a managed copy when its path lies inside the managed folder or its folder row
// bears the exact label "Kavro Library". A folder that merely contains the managed one does not
// qualify, nor does the label in lower case.
TEST_F(RepositoryRemoval, ManagedCopiesAreKnownByTheirFolderOrTheirPathAndCaseMatters)
{
    const qint64 kavro = folder(managed, QStringLiteral("Kavro Library"));
    const qint64 user = folder(base + "/Music", QStringLiteral("Music"));
    const qint64 labelled = folder(base + "/Elsewhere", QStringLiteral("Kavro Library"));
    const qint64 lookalike = folder(base + "/Other", QStringLiteral("kavro library"));
    const qint64 around = folder(base, QStringLiteral("Everything")); // holds the managed folder
    EXPECT_EQ(repository.kavroLibraryCorpusFolderIds(), (QSet<qint64>{kavro, labelled}));

    const QList<TrackPathAndFolder> records{
        {managed + "/A/x.m4a", user},          // inside the managed folder whatever its folder
        {base + "/Music/y.flac", user},
        {base + "/Elsewhere/z.mp3", labelled},
        {base + "/Other/w.mp3", lookalike},
        {base + "/loose.mp3", around},
        {managed.toUpper() + "/v.mp3", std::nullopt}, // another folder on Linux
    };
    // Both lists keep the order of the records. The first record goes by its path and the third by
    // its folder, which makes 2 managed and 4 others.
    const LibraryRemovalProvenancePlan plan = repository.libraryRemovalProvenancePlan(records);
    EXPECT_EQ(plan.kavroLibraryPaths, (QStringList{managed + "/A/x.m4a", base + "/Elsewhere/z.mp3"}));
    EXPECT_EQ(plan.deviceLocalPaths,
              (QStringList{base + "/Music/y.flac", base + "/Other/w.mp3", base + "/loose.mp3", managed.toUpper() + "/v.mp3"}));
    EXPECT_EQ(plan.kavroLibraryTrackCount, 2);
    EXPECT_EQ(plan.deviceLocalTrackCount, 4);
    EXPECT_TRUE(plan.isMixed());
    EXPECT_EQ(repository.libraryRemovalProvenancePlan({}), LibraryRemovalProvenancePlan::empty());
    // No track has this id, so the given path comes back with no folder.
    EXPECT_EQ(repository.trackPathAndFolder(999, "/gone.mp3"), (TrackPathAndFolder{"/gone.mp3", std::nullopt}));
}

// Only a folder chosen on this computer is a root: a row written into the file with a bare path,
// another folder's token or a stale one deletes nothing under it.
TEST_F(RepositoryRemoval, DeletionRootsAreTheFoldersChosenHereAndTheManagedFolderOnce)
{
    // The tokens identify a directory by its inode among other things, so the directories must
    // exist before any token is made.
    for (const char* name : {"/A", "/B", "/Documents"})
        ASSERT_TRUE(QDir().mkpath(base + name));
    // B is registered before A so that the expected order, B then A, can't come from sorting by
    // name.
    folder(base + "/B", "B");
    folder(base + "/A", "A");
    // A genuine token, but for /A, while the row it goes into names /Documents.
    const QByteArray elsewhere = FolderAccessToken::create(base + "/A").encoded();
    FolderAccessToken stale = FolderAccessToken::create(base + "/Documents");
    // The path still matches but the inode does not, as if the directory had been replaced by
    // another of the same name.
    stale.inode += 1;
    const QByteArray planted[] = {QByteArray(1, '\0'), elsewhere, stale.encoded(), test::forgedFolderToken(base + "/Documents", false),
                                  test::forgedFolderToken(base + "/Documents", true)};
    // Each token gets a row of its own for /Documents, and none of these rows may appear among the
    // roots below.
    for (const QByteArray& token : planted)
        pool().write([&](Connection& db) {
            db.run(QStringLiteral("INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible) VALUES (?, ?, 'P', 9, 0)"),
                   base + "/Documents", token);
        });
    QList<QString> prefixes;
    QList<bool> kavroLibrary;
    for (const PermanentDeletionRoot& root : repository.permanentDeletionRoots())
        prefixes << root.pathPrefix, kavroLibrary << root.managed;
    // The managed folder comes last although no row names it yet. Once it is registered the list
    // must still have three entries, not four.
    EXPECT_EQ(prefixes, (QList<QString>{base + "/B", base + "/A", managed}));
    EXPECT_EQ(kavroLibrary, (QList<bool>{false, false, true}));
    folder(managed, "Kavro Library");
    const QList<PermanentDeletionRoot> roots = repository.permanentDeletionRoots();
    ASSERT_EQ(roots.size(), 3);
    EXPECT_TRUE(roots.last().managed); // registered as a folder too: still the Kavro Library
}

TEST_F(RepositoryRemoval, DeletingRowsOfManyAlbumsLeavesCopiesStanding)
{
    const qint64 music = folder(base + "/Music", "Music");
    QList<qint64> ids;
    // Spreads 450 tracks over 70 albums, so 30 albums have 7 tracks and 40 have 6.
    for (int i = 0; i < 450; ++i)
        ids << track(QStringLiteral("%1/Music/%2.mp3").arg(base).arg(i), music, QStringLiteral("Album %1").arg(i % 70));
    const qint64 origin = track(base + "/Music/origin.flac", music, "Kept");
    const qint64 copy = track(managed + "/origin.m4a", std::nullopt, "Kept");
    pool().write([&](Connection& db) { db.run(QStringLiteral("UPDATE tracks SET origin_track_id = ? WHERE id = ?"), origin, copy); });
    // The list repeats ten ids and includes one that no track has; neither may upset the deletion.
    // Of the 452 rows 451 go, and the copy stays although the track it came from is deleted.
    repository.deleteTracks(ids + ids.mid(0, 10) + QList<qint64>{origin, 123456});
    EXPECT_EQ(count("SELECT COUNT(*) FROM tracks"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM tracks WHERE origin_track_id IS NULL"), 1); // the copy stands alone
    // An empty list deletes nothing: the copy is still there for the next call, which returns its
    // path. Deleting it a second time gives no path.
    repository.deleteTracks({});

    EXPECT_EQ(repository.deleteTrack(copy), std::optional<QString>(managed + "/origin.m4a"));
    EXPECT_EQ(repository.deleteTrack(copy), std::nullopt);
}

TEST_F(RepositoryRemoval, AlbumAndArtistPathsAndDeletionsMatchAsTheirFiltersSay)
{
    const qint64 music = folder(base + "/Music", "Music");
    track(base + "/Music/a1.mp3", music, "Blue", "Miles");
    track(base + "/Music/a2.mp3", music, "blue", "Miles");
    track(base + "/Music/b1.mp3", music, "Green", "Miles");
    track(base + "/Music/c1.mp3", music, "Blue", "Other");
    // Artist and album match whatever their case, so this finds both "Blue" and "blue" by Miles
    // but not the album "Blue" by Other. The results are sorted because their order is not what is
    // tested.
    QStringList paths = repository.trackPathsForAlbumArtist({"MILES", "BLUE"});
    paths.sort();
    EXPECT_EQ(paths, (QStringList{base + "/Music/a1.mp3", base + "/Music/a2.mp3"}));
    EXPECT_EQ(repository.trackPathsForArtist("miles").size(), 3);
    QStringList deleted = repository.deleteTracksForAlbumArtist({"Miles", "Blue"});
    deleted.sort();
    EXPECT_EQ(deleted, paths);
    EXPECT_EQ(repository.deleteTracksForArtist("Other"), QStringList{base + "/Music/c1.mp3"});
    // Four tracks, less two for the album and one for the artist, leave "Green".
    EXPECT_EQ(count("SELECT COUNT(*) FROM tracks"), 1);
}

TEST_F(RepositoryRemoval, NearbyAudioAndParentDirectoryLookups)
{
    const QString album = base + "/Music/Artist/Album";
    QDir().mkpath(album + "/CD1");
    for (const QString& name : {"CD1/01.mp3", "CD1/10.mp3", "CD1/2.mp3", "CD1/cover.jpg", "CD1/.hidden.mp3", "CD1/Loud.MP3",
                                "top.flac", "booklet.pdf"}) {
        QFile file(album + u'/' + name);
        // Opening for writing is enough to create the file. It stays empty, so the lookup has to
        // go by names alone.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QStringList nearby = LibraryRepository::nearbyAudioPathsForCoverHarvest(album + "/CD1/01.mp3", 32);
    // The track asked about is left out, and so are hidden files and those that are not audio.
    // Numbers sort by value, 2 before 10, the extension matches in upper case too, and the parent
    // folder's file follows those of the track's own folder.
    EXPECT_EQ(nearby, (QStringList{album + "/CD1/2.mp3", album + "/CD1/10.mp3", album + "/CD1/Loud.MP3", album + "/top.flac"}));
    EXPECT_EQ(LibraryRepository::nearbyAudioPathsForCoverHarvest(album + "/CD1/01.mp3", 2).size(), 2);
    EXPECT_TRUE(LibraryRepository::nearbyAudioPathsForCoverHarvest(album + "/CD1/01.mp3", 0).isEmpty());

    const qint64 music = folder(base + "/Music", "Music");
    track(album + "/b.mp3", music);
    track(album + "/a.mp3", music);
    track(album + "/Disc 2/c.mp3", music);
    QStringList direct;
    // Reads rows, not the disk: none of these three files exists. The trailing slash makes no
    // difference, the track in "Disc 2" is left out as it lies one level deeper, and a.mp3 comes
    // first though it was added second.
    for (const Track& t : repository.tracksInParentDirectory(album + "/"))
        direct << t.path;
    EXPECT_EQ(direct, (QStringList{album + "/a.mp3", album + "/b.mp3"}));
    EXPECT_TRUE(repository.tracksInParentDirectory("/").isEmpty());
    EXPECT_TRUE(repository.tracksInParentDirectory("  ").isEmpty());
}

TEST_F(RepositoryRemoval, TheReorganisationPlanIsADryRun)
{
    const qint64 music = folder(base + "/Music", "Music");
    // The slash in the artist would otherwise split the folder name in two. Slash and colon give
    // way to spaces and runs of spaces shrink to one, so "AC/DC: Live" becomes "AC DC Live".
    const qint64 id = track(base + "/Music/song.mp3", music, "Album", "AC/DC: Live");
    QDir().mkpath(base + "/Music");
    QFile song(base + "/Music/song.mp3");
    ASSERT_TRUE(song.open(QIODevice::WriteOnly));
    song.close();
    // The id 999 has no track and is passed over, which leaves one proposal.
    const QList<FilesystemTrackMoveProposal> proposals =
        repository.planFilesystemReorganization({id, 999}, FilesystemNamingProfile{}, true, true);
    ASSERT_EQ(proposals.size(), 1);
    // The title (here the file name the row was given) with the source's extension after it.
    EXPECT_EQ(proposals[0].toPath, base + QStringLiteral("/Music/AC DC Live \u2014 Album/song.mp3.mp3"));
    EXPECT_TRUE(proposals[0].missingSecurityScopedRoot);
    EXPECT_TRUE(proposals[0].note.has_value());
    EXPECT_EQ(FilesystemTrackMoveProposal::fromJson(proposals[0].toJson()), proposals[0]);
    // Applying this proposal must leave the song in place and create no target folder.
    repository.applyFilesystemReorganization(proposals);
    EXPECT_TRUE(QFileInfo::exists(base + "/Music/song.mp3"));
    EXPECT_FALSE(QFileInfo::exists(base + QStringLiteral("/Music/AC DC Live \u2014 Album")));
}

} // namespace
} // namespace kavro
