// Deleting removed tracks' files: only inside the roots, with progress, and the folders left
// empty removed after them.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "LibraryCore/Import/PermanentRemovalService.h"
#include "Support/QtPrinting.h"

namespace kavro {
namespace {

class PermanentRemoval : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        base = QFileInfo(dir.path()).canonicalFilePath();
        root = base + "/Music";
        QDir().mkpath(root);
        roots = {PermanentRemovalService::rootForFolder(root)};
    }
    QString touch(const QString& relative)
    {
        const QString path = root + u'/' + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return path;
    }

    QTemporaryDir dir;
    QString base;
    QString root;
    QList<PermanentDeletionRoot> roots;
};

// A row's path is the library file's word: a root, a folder or a way out through a link is never
// deleted; a link is unlinked, not what it points at. Nothing else in the folder changes.
TEST_F(PermanentRemoval, OnlyFilesAndLinksInsideARootAreDeleted)
{
    const QString song = touch("Album/01.mp3");
    const QString notes = touch("Album/notes.txt");
    const QString hidden = touch(".stash/03.mp3");
    touch("Other/02.mp3");
    QDir().mkpath(base + "/Documents");
    QFile thesis(base + "/Documents/thesis.odt");
    ASSERT_TRUE(thesis.open(QIODevice::WriteOnly));
    thesis.close();
    ASSERT_TRUE(QFile::link(base + "/Documents/thesis.odt", root + "/Album/link.mp3"));
    ASSERT_TRUE(QFile::link(base + "/Documents", root + "/Out"));
    const struct {
        QString path;
        PermanentRemovalError::Kind kind;
    } refused[] = {
        {root, PermanentRemovalError::Kind::notAFile},
        {root + "/", PermanentRemovalError::Kind::notAFile},
        {root + "/Album", PermanentRemovalError::Kind::notAFile},
        {root + "/Album/../Other", PermanentRemovalError::Kind::notAFile},
        {root + "/Out/thesis.odt", PermanentRemovalError::Kind::pathOutsideLibraryRoot},
        // Nothing a scan would not list: the user's notes, a song in a hidden folder.
        {notes, PermanentRemovalError::Kind::notAFile},
        {hidden, PermanentRemovalError::Kind::notAFile},
        // A zero ends the name the file system sees: this one would unlink the notes.
        {notes + QChar(u'\0') + ".mp3", PermanentRemovalError::Kind::notAFile},
    };
    for (const auto& row : refused) {
        try {
            PermanentRemovalService::deleteFiles({row.path}, roots);
            ADD_FAILURE() << "deleted " << row.path.toStdString();
        } catch (const PermanentRemovalError& error) {
            EXPECT_EQ(error.kind(), row.kind) << row.path.toStdString();
        }
    }
    EXPECT_TRUE(QFileInfo::exists(song));
    EXPECT_TRUE(QFileInfo::exists(notes));
    EXPECT_TRUE(QFileInfo::exists(root + "/Other/02.mp3"));
    EXPECT_TRUE(QFileInfo::exists(hidden));
    EXPECT_TRUE(QFileInfo::exists(base + "/Documents/thesis.odt"));
    // A folder row the library file planted above the music folder makes the thesis no song's file.
    EXPECT_THROW(PermanentRemovalService::deleteFiles({base + "/Documents/thesis.odt"}, {root, base}), PermanentRemovalError);
    EXPECT_TRUE(QFileInfo::exists(base + "/Documents/thesis.odt"));
    // A refused path stops the removal before the first file goes.
    EXPECT_THROW(PermanentRemovalService::deleteFiles({song, root + "/Album/link.mp3", root + "/Album"}, roots), PermanentRemovalError);
    EXPECT_TRUE(QFileInfo::exists(song));
    EXPECT_TRUE(QFileInfo(root + "/Album/link.mp3").isSymLink());
    PermanentRemovalService::deleteFiles({root + "/Album/link.mp3", song}, roots);
    EXPECT_FALSE(QFileInfo(root + "/Album/link.mp3").isSymLink());
    EXPECT_TRUE(QFileInfo::exists(base + "/Documents/thesis.odt")) << "the link goes, not its target";
    EXPECT_FALSE(QFileInfo::exists(song));
    EXPECT_TRUE(QFileInfo::exists(notes)) << "the folder keeps the user's file, and so stays";
}

TEST_F(PermanentRemoval, PathsOutsideTheRootsAreRefusedBeforeTheFileSystem)
{
    QDir().mkpath(base + "/Documents");
    QFile other(base + "/Documents/x.mp3");
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    const QString escape = root + "/../Documents/x.mp3";
    for (const QString& path : {escape, base + "/Musicals/x.mp3", base + "/MUSIC/x.mp3"}) {
        try {
            PermanentRemovalService::deleteFiles({path}, roots);
            ADD_FAILURE() << "deleted " << path.toStdString();
        } catch (const PermanentRemovalError& error) {
            EXPECT_EQ(error.kind(), PermanentRemovalError::Kind::pathOutsideLibraryRoot);
            EXPECT_EQ(error.path(), path); // named as given, not as standardised
        }
    }
    EXPECT_TRUE(QFileInfo::exists(base + "/Documents/x.mp3"));
    EXPECT_THROW(PermanentRemovalService::deleteFiles(QStringList{}, QList<PermanentDeletionRoot>{}), PermanentRemovalError);
}

TEST_F(PermanentRemoval, ProgressComesAfterTheFirstEveryEighthAndTheLastThenOnceMore)
{
    QStringList paths;
    for (int i = 0; i < 20; ++i)
        paths << touch(QStringLiteral("Artist/Album/%1.mp3").arg(i));
    QList<std::pair<int, int>> reports;
    QStringList phases;
    PermanentRemovalService::deleteFiles(paths, roots, [&](int done, int total) { reports.append({done, total}); },
                                         [&](const QString& phase) { phases << phase; });
    EXPECT_EQ(reports, (QList<std::pair<int, int>>{{1, 20}, {8, 20}, {16, 20}, {20, 20}, {20, 20}}));
    EXPECT_EQ(phases, QStringList{"Cleaning up folders"});
    EXPECT_FALSE(QFileInfo::exists(root + "/Artist")); // emptied album and artist folders go
    EXPECT_TRUE(QFileInfo(root).isDir());                // the root stays

    reports.clear();
    PermanentRemovalService::deleteFiles({}, roots, [&](int done, int total) { reports.append({done, total}); });
    EXPECT_EQ(reports, (QList<std::pair<int, int>>{{0, 0}}));
}

// Only what was deleted goes, and the folders it leaves empty: a folder that still holds anything
// of the user's stays with it. In the Kavro Library the cover the import copied does not keep one.
TEST_F(PermanentRemoval, FoldersKeepEveryFileThatWasNotDeleted)
{
    const QStringList songs{touch("A/Album/01.mp3"), touch("A/Album/02.mp3"), touch("A/Album/03.mp3")};
    const QStringList kept{touch("A/Album/booklet.pdf"), touch("A/Album/notes.txt"), touch("A/Album/album.cue"),
                           touch("A/Album/scans/back.jpg"), touch("A/Album/cover.jpg"), touch("B/Album/.directory")};
    const QString gone = touch("B/Album/01.mp3");
    const QString locked = touch("C/Locked/01.mp3");
    touch("C/Locked/Inner/02.mp3");
    ASSERT_EQ(::chmod(QFile::encodeName(root + "/C/Locked/Inner").constData(), 0), 0);
    PermanentRemovalService::deleteFiles(songs + QStringList{gone, locked}, roots);
    ::chmod(QFile::encodeName(root + "/C/Locked/Inner").constData(), 0755);
    for (const QString& path : songs + QStringList{gone, locked})
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    for (const QString& path : kept)
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    EXPECT_TRUE(QFileInfo::exists(root + "/C/Locked/Inner/02.mp3"));

    // The Kavro Library: a folder left with the covers the import copied (cover.jpg, and the same
    // picture under its own name) goes; one with a note or a picture the user put there stays, the
    // cover with it.
    const QList<PermanentDeletionRoot> library{{root, std::nullopt, true}};
    const QStringList copies{touch("K/One/01.flac"), touch("K/Two/01.flac"), touch("K/Three/01.flac")};
    const auto picture = [&](const char* relative, const QByteArray& bytes) {
        const QString path = touch(relative);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    };
    picture("K/One/cover.jpg", "the source's cover");
    picture("K/One/folder.PNG", "the source's cover");
    picture("K/Two/cover.jpg", "the source's cover");
    picture("K/Three/cover.jpg", "the source's cover");
    const QStringList users{touch("K/Two/notes.txt"), picture("K/Three/inlay.png", "the user's scan")};
    PermanentRemovalService::deleteFiles(copies, library);
    EXPECT_FALSE(QFileInfo::exists(root + "/K/One"));
    for (const QString& path : users)
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    EXPECT_TRUE(QFileInfo::exists(root + "/K/Two/cover.jpg"));
}

// The drive goes away after the first file is deleted: the stop names that file alone as gone, not
// the later ones that now answer "no such file" too, so only its row may go with the failure.
TEST_F(PermanentRemoval, AStopMidwayNamesOnlyTheFilesItLeftGone)
{
    const QStringList songs{touch("Album/01.mp3"), touch("Album/02.mp3"), touch("Album/03.mp3")};
    const auto unplug = [&](int completed, int) {
        if (completed == 1)
            ASSERT_TRUE(QDir().rename(root, base + "/Music.away"));
    };
    try {
        PermanentRemovalService::deleteFiles(songs, roots, unplug);
        FAIL() << "the removal went on without its folder";
    } catch (const PermanentRemovalError& error) {
        EXPECT_EQ(error.kind(), PermanentRemovalError::Kind::fileDeletionFailed);
        EXPECT_EQ(error.gonePaths(), QStringList{songs.first()});
    }
    EXPECT_TRUE(QFileInfo::exists(base + "/Music.away/Album/02.mp3"));
    EXPECT_TRUE(QFileInfo::exists(base + "/Music.away/Album/03.mp3"));
}

// A linked folder's song whose folder is not there (a drive mounted inside the library folder
// unplugged, the folder renamed by another program) may still be on disk: nothing is deleted and
// the folder is named. A file missing in a folder that is there counts as gone, but only folders
// the removal emptied itself are tidied: a bare mount point left empty stays.
TEST_F(PermanentRemoval, ASongsFolderNotFoundStopsTheRemovalAndOnlyFoldersItEmptiedGo)
{
    const QString other = touch("Band/Live/01.mp3");
    const QString song = touch("Solo/Greatest Hits/01.mp3");
    ASSERT_TRUE(QDir().rename(root + "/Solo/Greatest Hits", base + "/drive"));
    try {
        PermanentRemovalService::deleteFiles({other, song}, roots);
        FAIL() << "a song whose folder cannot be found counted as deleted";
    } catch (const PermanentRemovalError& error) {
        EXPECT_EQ(error.kind(), PermanentRemovalError::Kind::folderNotFound);
        EXPECT_TRUE(error.gonePaths().isEmpty());
        EXPECT_TRUE(error.description().contains(QStringLiteral("\u201C") + root + QStringLiteral("/Solo/Greatest Hits\u201D can\u2019t be found")))
            << error.what();
    }
    EXPECT_TRUE(QFileInfo::exists(other));
    EXPECT_TRUE(QFileInfo::exists(base + "/drive/01.mp3"));
    EXPECT_TRUE(QFileInfo(root + "/Solo").isDir());

    // The drive was the song's folder itself: the file answers "no such file" in a bare folder.
    ASSERT_TRUE(QDir(root + "/Solo").removeRecursively());
    QDir().mkpath(root + "/Solo");
    PermanentRemovalService::deleteFiles({other, root + "/Solo/02.mp3"}, roots);
    EXPECT_FALSE(QFileInfo::exists(other));
    EXPECT_FALSE(QFileInfo::exists(root + "/Band"));
    EXPECT_TRUE(QFileInfo(root + "/Solo").isDir()) << "a folder the removal did not empty was removed";

    // Kavro's own copies: their folder gone, so are they.
    const QList<PermanentDeletionRoot> library{{root, std::nullopt, true}};
    EXPECT_NO_THROW(PermanentRemovalService::deleteFiles({root + "/K/Gone/01.flac"}, library));
}

} // namespace
} // namespace kavro
