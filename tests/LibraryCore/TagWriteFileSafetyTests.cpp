// What a tag write does to the folder around the file: a write killed before its rename leaves a
// temporary file that no scan lists and the next write removes (only ours, never a user's file),
// and a write through a symbolic link changes the link's target and keeps the link.
#include <gtest/gtest.h>

#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Support/FolderAccessToken.h"
#include "LibraryCore/Indexing/LibraryIndexer.h"
#include "LibraryCore/Indexing/LibraryScanner.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Tags/AudioMetadataWriter.h"
#include "LibraryCore/Tags/TagFileReplacement.h"
#include "LibraryDatabaseTestSupport.h"
#include "TagWriterTestSupport.h"

namespace kavro {
namespace {

constexpr char kUuid[] = "0F8FAD5B-D9CB-469F-A165-70867728950E";

TrackMetadataPatch titlePatch(const char* title)
{
    TrackMetadataPatch patch;
    patch.title = QString::fromUtf8(title);
    return patch;
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Forks a child that writes the patch and is SIGKILLed once its temporary file is complete, just
// before the rename: what a crash or a kill in the middle of a tag write leaves on disk.
bool killWriteBeforeRename(const QString& path, const TrackMetadataPatch& patch)
{
    int ready[2];
    if (::pipe(ready) != 0)
        return false;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        TagWriteEnvironment environment;
        environment.beforeReplace = [&](const QString&) {
            const char byte = 1;
            (void)!::write(ready[1], &byte, 1);
            for (;;)
                ::pause();
        };
        try {
            AudioMetadataWriter::writeTagsReplacingFile(path, patch, environment);
        } catch (...) {
        }
        ::_exit(1); // the write never reached its rename
    }
    ::close(ready[1]);
    pollfd waiting{ready[0], POLLIN, 0};
    char byte = 0;
    const bool reached = ::poll(&waiting, 1, 60000) == 1 && ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    if (child > 0) {
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
    }
    return reached;
}

// What the link itself says (readlink(2)); empty when the path is no link.
QString linkText(const QString& path)
{
    char buffer[4096];
    const ssize_t size = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
    return size < 0 ? QString() : QFile::decodeName(QByteArray(buffer, size));
}

QStringList fileNames(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Dirs | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

TEST(TagWriteFileSafety, KilledWritesLeaveFilesThatNoScanListsAndTheNextWriteRemoves)
{
    // An MP3 goes through the ID3 writer, an M4A through the exporter.
    const struct { const char* fixture; const char* prefix; } cases[] = {
        {"v23-cover.mp3", "kavro-mp3-id3-"},
        {"cover.m4a", "kavro-metadata-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        test::WriterFixtureCopy file(QString::fromUtf8(c.fixture), QStringLiteral("song.") + QFileInfo(QString::fromUtf8(c.fixture)).suffix());
        ASSERT_TRUE(file.ok());
        // Each killed write leaves its temporary file; the next write, even one killed in turn,
        // removes what the one before left, so only the newest stays.
        QStringList seen;
        for (const char* title : {"Killed once", "Killed twice", "Killed thrice"}) {
            ASSERT_TRUE(killWriteBeforeRename(file.path(), titlePatch(title)));
            const QStringList leftovers = test::kavroLeftovers(file.dir());
            ASSERT_EQ(leftovers.size(), 1) << leftovers.join(u' ').toStdString();
            EXPECT_TRUE(leftovers.first().startsWith(QString::fromUtf8(c.prefix))) << leftovers.first().toStdString();
            EXPECT_TRUE(TagFileReplacement::isTemporaryFileName(leftovers.first())) << leftovers.first().toStdString();
            EXPECT_FALSE(seen.contains(leftovers.first()));
            seen.append(leftovers.first());
        }
        EXPECT_EQ(file.current(), file.original()) << "a killed write leaves the file as it was";

        // A rescan of the folder gives the one song.
        const QString databasePath = file.dir() + QStringLiteral("/library.sqlite");
        auto repository = std::make_shared<LibraryRepository>(LibraryDatabase::open(databasePath));
        const qint64 folderId = repository->insertLibraryFolder(file.dir(), FolderAccessToken::create(file.dir()).encoded(),
                                                                QStringLiteral("Music"));
        LibraryIndexer indexer(repository);
        const IndexingResult result = indexer.indexFolder(file.dir(), folderId).result();
        EXPECT_EQ(result.discoveredCount, 1);
        EXPECT_EQ(result.indexedCount, 1);
        EXPECT_EQ(test::sqliteShell({databasePath, QStringLiteral("SELECT path FROM tracks")}).trimmed(), file.path());

        // The next write clears them and its own temporary file is gone after it.
        AudioMetadataWriter::writeTagsReplacingFile(file.path(), titlePatch("Written"));
        EXPECT_TRUE(test::kavroLeftovers(file.dir()).isEmpty()) << test::kavroLeftovers(file.dir()).join(u' ').toStdString();
        EXPECT_EQ(test::ffprobeTags(file.path()).value(QStringLiteral("title")).toString(), QStringLiteral("Written"));
    }
}

TEST(TagWriteFileSafety, TheWriterRemovesOnlyItsOwnLeftovers)
{
    test::WriterFixtureCopy file(QStringLiteral("v23-cover.mp3"), QStringLiteral("song.mp3"));
    ASSERT_TRUE(file.ok());
    const QString dir = file.dir();
    const QString uuid = QString::fromLatin1(kUuid);
    const QStringList removed{
        QStringLiteral("kavro-mp3-id3-") + uuid + QStringLiteral(".mp3"),
        QStringLiteral("kavro-metadata-") + uuid + QStringLiteral(".flac"),
        QStringLiteral("kavro-metadata-") + QString(uuid).replace(u'0', u'1') + QStringLiteral(".m4a"),
    };
    const QStringList kept{
        QStringLiteral("kavro-mp3-id3-") + uuid.toLower() + QStringLiteral(".mp3"), // lower-case UUID
        QStringLiteral("kavro-mp3-id3-") + uuid + QStringLiteral(".MP3"),           // upper-case extension
        QStringLiteral("kavro-mp3-id3-") + uuid + QStringLiteral(".mp3.bak"),       // more after the extension
        QStringLiteral("kavro-mp3-id3-") + uuid,                                    // no extension
        QStringLiteral("kavro-mp3-id3-") + uuid.left(35) + QStringLiteral(".mp3"),  // UUID one digit short
        QStringLiteral("my-kavro-metadata-") + uuid + QStringLiteral(".mp3"),       // prefix not at the start
        QStringLiteral("kavro-metadata-notes.mp3"),
    };
    for (const QString& name : removed + kept)
        ASSERT_TRUE(writeBytes(dir + u'/' + name, "user bytes")) << name.toStdString();
    // A folder and a link that carry a leftover's name are not files of ours either.
    const QString folderNamed = QStringLiteral("kavro-mp3-id3-") + QString(uuid).replace(u'F', u'E') + QStringLiteral(".mp3");
    const QString linkNamed = QStringLiteral("kavro-metadata-") + QString(uuid).replace(u'F', u'D') + QStringLiteral(".mp3");
    ASSERT_TRUE(QDir(dir).mkdir(folderNamed));
    ASSERT_TRUE(QFile::link(dir + QStringLiteral("/kavro-metadata-notes.mp3"), dir + u'/' + linkNamed));
    // A temporary file of a write in progress in this process stays.
    const TagFileReplacement::TemporaryPathClaim inProgress(file.path(), TagFileReplacement::kMp3Id3TemporaryPrefix, u"mp3");
    ASSERT_TRUE(writeBytes(inProgress.path(), "half written"));

    AudioMetadataWriter::writeTagsReplacingFile(file.path(), titlePatch("Cleaned"));

    QStringList expected = kept;
    expected << folderNamed << linkNamed << QFileInfo(inProgress.path()).fileName() << QStringLiteral("song.mp3");
    expected.sort();
    EXPECT_EQ(fileNames(dir), expected);
    EXPECT_EQ(test::readFileBytes(dir + u'/' + kept.first()), QByteArray("user bytes"));
}

TEST(TagWriteFileSafety, TemporaryFileNamePattern)
{
    const QString uuid = QString::fromLatin1(kUuid);
    const struct { QString name; bool ours; } cases[] = {
        {QStringLiteral("kavro-metadata-") + uuid + QStringLiteral(".m4a"), true},
        {QStringLiteral("kavro-mp3-id3-") + uuid + QStringLiteral(".mp3"), true},
        {QStringLiteral("kavro-mp3-id3-") + uuid + QStringLiteral(".x1"), true},
        {QStringLiteral("kavro-metadata-") + uuid + QStringLiteral("."), false},
        {QStringLiteral("kavro-metadata-") + uuid + QStringLiteral(".Mp3"), false},
        {QStringLiteral("kavro-metadata-") + uuid.toLower() + QStringLiteral(".mp3"), false},
        {QStringLiteral("kavro-metadata-") + QString(uuid).replace(8, 1, u'_') + QStringLiteral(".mp3"), false},
        {QStringLiteral("kavro-metadata-") + QString(uuid).replace(0, 1, u'G') + QStringLiteral(".mp3"), false},
        {QStringLiteral("kavro-id3-") + uuid + QStringLiteral(".mp3"), false},
        {QStringLiteral("song.mp3"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TagFileReplacement::isTemporaryFileName(c.name), c.ours) << c.name.toStdString();
    // The names the writers make are of the pattern.
    for (const QStringView prefix : {TagFileReplacement::kMetadataTemporaryPrefix, TagFileReplacement::kMp3Id3TemporaryPrefix}) {
        const QString made = TagFileReplacement::temporaryPathBeside(QStringLiteral("/m/Song.MP3"), prefix, u"mp3");
        EXPECT_TRUE(TagFileReplacement::isTemporaryFileName(QFileInfo(made).fileName())) << made.toStdString();
    }
}

// Verified with mutagen: the link's target carries the new title, the link is still a link to it.
TEST(TagWriteFileSafety, WritingThroughASymbolicLinkChangesTheTargetAndKeepsTheLink)
{
    const struct { const char* fixture; const char* route; } cases[] = {
        {"v23-cover.mp3", "ID3 writer"},
        {"v23-nocover.mp3", "passthrough export"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.route);
        test::WriterFixtureCopy real(QString::fromUtf8(c.fixture), QStringLiteral("real.mp3"));
        ASSERT_TRUE(real.ok());
        QTemporaryDir links;
        // A relative link, as `ln -s ../x` makes it, and a link to that link.
        const QString relativeTarget = QDir(links.path()).relativeFilePath(real.path());
        const QString link = links.filePath(QStringLiteral("link.mp3"));
        const QString chained = links.filePath(QStringLiteral("chained.mp3"));
        ASSERT_EQ(::symlink(QFile::encodeName(relativeTarget).constData(), QFile::encodeName(link).constData()), 0);
        ASSERT_EQ(::symlink("link.mp3", QFile::encodeName(chained).constData()), 0);

        AudioMetadataWriter::writeTagsReplacingFile(chained, titlePatch("Through the link"));

        EXPECT_EQ(test::texts(test::mutagenId3(real.path()), QStringLiteral("TIT2")), QStringList{QStringLiteral("Through the link")});
        EXPECT_EQ(linkText(link), relativeTarget);
        EXPECT_EQ(linkText(chained), QStringLiteral("link.mp3"));
        EXPECT_EQ(fileNames(links.path()), (QStringList{QStringLiteral("chained.mp3"), QStringLiteral("link.mp3")}));
        EXPECT_EQ(fileNames(real.dir()), QStringList{QStringLiteral("real.mp3")});
    }
}

} // namespace
} // namespace kavro
