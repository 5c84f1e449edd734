// Deleting removed tracks' files: only inside the roots, with progress, and the folders left
// without audio removed after them.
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

TEST_F(PermanentRemoval, FoldersWithAudioOrThatCannotBeListedStay)
{
    const QString gone = touch("A/Album/01.mp3");
    touch("A/Album/cover.jpg");
    touch("A/Album/.hidden.mp3");
    touch("B/Album/01.mp3");
    const QString kept = touch("B/Album/02.FLAC");
    const QString locked = touch("C/Locked/01.mp3");
    touch("C/Locked/Inner/02.mp3");
    ASSERT_EQ(::chmod(QFile::encodeName(root + "/C/Locked/Inner").constData(), 0), 0);
    PermanentRemovalService::deleteFiles({gone, root + "/B/Album/01.mp3", locked}, roots);
    ::chmod(QFile::encodeName(root + "/C/Locked/Inner").constData(), 0755);
    EXPECT_FALSE(QFileInfo::exists(root + "/A"));      // cover and a hidden file keep nothing
    EXPECT_TRUE(QFileInfo::exists(kept));              // a .FLAC keeps its folder
    if (::geteuid() != 0)                              // root lists every folder anyway
        EXPECT_TRUE(QFileInfo::exists(root + "/C/Locked/Inner/02.mp3")); // unlistable: kept, not wiped
    EXPECT_FALSE(QFileInfo::exists(locked));
    EXPECT_TRUE(PermanentRemovalService::directoryContainsAudio(root + "/no such folder"));
}

} // namespace
} // namespace kavro
