/*
 * Checks how the application identifier selects the data folder and how the library's paths are
 * laid out and created beneath it, all inside temporary directories. KavroAppStorage keeps its
 * identifier and root override across calls, so the first test must reset both. The
 * LibraryStorageRoots tests pass their base folder in and don't rely on that state.
 */
#include "LibraryCore/Support/KavroAppStorage.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace kavro;

TEST(KavroAppStorage, FlavourFolderAndNames)
{
    QTemporaryDir root;
    KavroAppStorage::setDataRootOverride(root.path());
    struct Case { QString id; QString folder; QString display; bool support; };
    // Only the exact, case-sensitive support identifier selects the support flavour; an empty one
    // or a capital S falls back to plain Kavro.
    const Case cases[] = {
        {QString(), "Kavro", "Kavro", false},
        {"local.kavro.desktop", "Kavro", "Kavro", false},
        {"local.kavro.desktop.support", "Kavro-Support", "Kavro Support", true},
        {"local.kavro.desktop.Support", "Kavro", "Kavro", false},
    };
    for (const Case& c : cases) {
        KavroAppStorage::setApplicationIdentifier(c.id);
        EXPECT_EQ(KavroAppStorage::isSupportApp(), c.support) << c.id.toStdString();
        EXPECT_EQ(KavroAppStorage::applicationSupportFolderName(), c.folder);
        EXPECT_EQ(KavroAppStorage::displayName(), c.display);
        const QString folder = KavroAppStorage::applicationSupportDirectory(true);
        EXPECT_EQ(folder, QDir(root.path()).filePath(c.folder));
        EXPECT_TRUE(QFileInfo(folder).isDir());
    }
    // Without this reset, later code in the process would still point at a temporary folder that
    // is deleted when root goes out of scope.
    KavroAppStorage::setApplicationIdentifier({});
    KavroAppStorage::setDataRootOverride({});
}

#include "LibraryCore/Support/LibraryStorageRoots.h"
#include "LibraryCore/Support/StorageError.h"

#include <QFile>

TEST(LibraryStorageRoots, ComputesWithoutCreatingAndCreatesInOrder)
{
    QTemporaryDir root;
    const QString flavour = QDir(root.path()).filePath("Kavro");

    const LibraryStorageRoots computed = LibraryStorageRoots::roots(flavour, false);
    EXPECT_EQ(computed.databaseURL, flavour + "/library.sqlite");
    EXPECT_EQ(computed.artworkDirectoryURL, flavour + "/Artwork");
    EXPECT_EQ(computed.mediaFolderMusicURL, flavour + "/Kavro Library/Music");
    EXPECT_FALSE(QFileInfo::exists(flavour));

    EXPECT_EQ(LibraryStorageRoots::roots(flavour, true), computed);
    EXPECT_TRUE(QFileInfo(computed.artworkDirectoryURL).isDir());
    EXPECT_TRUE(QFileInfo(computed.mediaFolderMusicURL).isDir());
}

TEST(LibraryStorageRoots, PlainFileInPlaceOfArtworkFailsBeforeMediaFolder)
{
    QTemporaryDir root;
    QFile blocker(QDir(root.path()).filePath("Artwork"));
    // An assertion, since without the blocking file the call below would have no reason to throw.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(LibraryStorageRoots::roots(root.path(), true), StorageError);
    // Its absence shows Artwork is created first and that a failure there stops the rest.
    EXPECT_FALSE(QFileInfo::exists(QDir(root.path()).filePath("Kavro Library")));
}
