/*
 * Opens library sessions over temporary folders and checks both what they leave on disk and how
 * their services are wired together. Tests of the plain open call pass explicit storage roots,
 * while the defaults test redirects the process-wide data root and application identifier and has
 * to put both back. Migration state is read through the session's own writer or, when open threw
 * and returned no session, through a second pool on the same file. One more test looks up
 * compiled-in resources and needs no session.
 */
#include "LibraryCore/Database/DatabaseError.h"
#include "LibraryCore/Session/LibrarySession.h"
#include "LibraryCore/Database/Migrations.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/LibraryCoreResourceBundle.h"
#include "LibraryCore/Support/StorageError.h"
#include "LibraryCore/Repository/LibraryRepositoryTypes.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "LibraryDatabaseTestSupport.h"

using namespace kavro;
using namespace kavro::test;

TEST(LibrarySession, OpensTheServicesOverOneDatabaseAndMakesTheArtworkFolder)
{
    QTemporaryDir dir;
    const LibraryStorageRoots roots = LibraryStorageRoots::roots(dir.filePath("Kavro"), false);
    // The root points at a child of the temporary folder that does not exist yet. Opening does not
    // make the support folder itself, so without this step it would fail with DatabaseError.
    ASSERT_TRUE(QDir().mkpath(roots.applicationSupportDirectory));

    const auto session = LibrarySession::open(roots);
    EXPECT_EQ(session->roots, roots);
    // Compares addresses, not contents: a repository with a second database object over the same
    // file would fail here.
    EXPECT_EQ(&session->repository->database(), session->database.get());
    EXPECT_EQ(session->indexer->repository(), session->repository);
    EXPECT_EQ(session->artworkCache->database(), session->database);
    EXPECT_EQ(session->artworkCache->artworkDirectory(), roots.artworkDirectoryURL);
    EXPECT_TRUE(QFileInfo(roots.artworkDirectoryURL).isDir());
    EXPECT_TRUE(QFileInfo(roots.databaseURL).isFile());
    EXPECT_EQ(recordedMigrations(*session->database->dbWriter), Migrations::identifiers());
}

TEST(LibrarySession, ArtworkFolderBlockedByAFileFailsAfterTheDatabaseIsMigrated)
{
    QTemporaryDir dir;
    // Uses the temporary folder itself, which already exists, so the database step can succeed and
    // only the artwork step is left to fail.
    const LibraryStorageRoots roots = LibraryStorageRoots::roots(dir.path(), false);
    {
        // A plain file takes the path where the artwork folder has to go. The inner scope closes
        // it before the session opens.
        QFile blocker(roots.artworkDirectoryURL);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    // The exception type tells which step failed: StorageError for the artwork folder,
    // DatabaseError for the database.
    EXPECT_THROW(LibrarySession::open(roots), StorageError);
    // The database stays as the open left it: created and migrated.
    DatabasePoolOptions options;
    options.path = roots.databaseURL;
    DatabasePool pool(options);
    EXPECT_EQ(recordedMigrations(pool), Migrations::identifiers());
}

TEST(LibrarySession, MissingFolderFailsWithTheDatabaseError)
{
    QTemporaryDir dir;
    const LibraryStorageRoots roots = LibraryStorageRoots::roots(dir.filePath("nowhere"), false);
    EXPECT_THROW(LibrarySession::open(roots), DatabaseError);
    // Pins that a failed open does not create the missing folder as a side effect.
    EXPECT_FALSE(QFileInfo::exists(roots.applicationSupportDirectory));
}

TEST(LibrarySession, ApplicationSupportDefaultsLiveInTheFlavourFolder)
{
    QTemporaryDir root;
    // The override and the identifier below apply to the whole process, so both are reset at the
    // end. Otherwise later tests would resolve paths under a folder that is removed with this
    // test.
    KavroAppStorage::setDataRootOverride(root.path());
    struct Case {
        QString identifier;
        QString folder;
    };
    // Both flavours share one data root and must land in sibling folders, so each pass finds its
    // own database, artwork and music folders.
    for (const Case& c : {Case{"", "Kavro"}, Case{"local.kavro.desktop.support", "Kavro-Support"}}) {
        KavroAppStorage::setApplicationIdentifier(c.identifier);
        const auto session = LibrarySession::openApplicationSupportDefaults();
        const QDir flavour(root.filePath(c.folder));
        EXPECT_EQ(session->roots.databaseURL, flavour.filePath("library.sqlite"));
        EXPECT_TRUE(QFileInfo(flavour.filePath("library.sqlite")).isFile()) << c.folder.toStdString();
        EXPECT_TRUE(QFileInfo(flavour.filePath("Artwork")).isDir());
        EXPECT_TRUE(QFileInfo(flavour.filePath("Kavro Library/Music")).isDir());
        // Octal 0600: the owner may read and write, group and others get nothing.
        EXPECT_EQ(permissionBits(flavour.filePath("library.sqlite")), 0600u);
    }
    KavroAppStorage::setApplicationIdentifier({});
    KavroAppStorage::setDataRootOverride({});
}

TEST(LibraryCoreResourceBundle, FindsCompiledInResourcesByNameAndExtension)
{
    ASSERT_TRUE(LibraryCoreResourceBundle::bundle().has_value());
    EXPECT_EQ(LibraryCoreResourceBundle::url("GenreVocabulary", "json"), QStringLiteral(":/kavro/LibraryCore/GenreVocabulary.json"));
    EXPECT_TRUE(QFile::exists(*LibraryCoreResourceBundle::url("GenreVocabulary", "json")));
    EXPECT_EQ(LibraryCoreResourceBundle::url("GenreVocabulary", "xml"), std::nullopt);
    EXPECT_EQ(LibraryCoreResourceBundle::url("NoSuchResource", "json"), std::nullopt);
    // With the dots resolved this name would lead back to the existing GenreVocabulary file, yet
    // the lookup has to return nothing.
    EXPECT_EQ(LibraryCoreResourceBundle::url("../LibraryCore/GenreVocabulary", "json"), std::nullopt);
}

TEST(LibrarySession, EveryCallerReachesTheRepositorysOneSnapshotStore)
{
    QTemporaryDir dir;
    const LibraryStorageRoots roots = LibraryStorageRoots::roots(dir.filePath("Kavro"), false);
    ASSERT_TRUE(QDir().mkpath(roots.applicationSupportDirectory));
    const auto session = LibrarySession::open(roots);
    EmbeddedMetadataSnapshotStore& store = session->repository->embeddedMetadataSnapshots();
    EXPECT_EQ(&store, &session->indexer->repository()->embeddedMetadataSnapshots());

    session->database->dbWriter->write([](Connection& c) {
        // The snapshot below is stored for track id 7, so that track row is written first.
        c.run("INSERT INTO tracks (id, path, title, artist, album, duration_seconds) VALUES (7, '/m/a.flac', 't', 'a', 'b', 1)");
    });
    EmbeddedTagPayload payload;
    // The time ends in 500 milliseconds, so the final equality check also fails if storage drops
    // the fraction of a second.
    payload.fingerprint = {"/m/a.flac", 10, QDateTime::fromMSecsSinceEpoch(978307200500LL, Qt::UTC)};
    store.upsertEmbeddedMetadataSnapshot(7, payload);
    // The row lands in the session's database file, where a fresh store over the same pool finds it.
    EXPECT_EQ(EmbeddedMetadataSnapshotStore(session->database->dbWriter).fetchEmbeddedMetadataPayload(7), payload);
}
