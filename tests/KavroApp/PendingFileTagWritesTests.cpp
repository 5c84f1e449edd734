// A batch whose files were not all written (the run was killed, a file refused the tags): the next
// launch finishes what it can and names the rest in the main window with Retry. The tags are read
// back with ffprobe and the journal with sqlite3.
#include "KavroApp/Artwork/ArtworkBrowseLoader.h"
#include "KavroApp/Browse/BrowseWindowLiveResizeGate.h"
#include "KavroApp/Chrome/OverlayScrollbarStyle.h"
#include "KavroApp/MetadataFixTestSupport.h"
#include "KavroApp/Shell/MainWindowStatePersistence.h"
#include "KavroApp/Shell/KavroApp.h"
#include "KavroApp/Shell/MainWindow.h"
#include "KavroApp/Shell/PendingFileTagWritesNotice.h"
#include "LibraryCore/Metadata/MetadataPatchApplyAuditContext.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Repository/LibraryRepositoryTypes.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/Audio/AudioOutput.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>
#include <QFile>
#include <QStyleFactory>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTest>

using namespace kavro;

namespace {

class PendingFileTagWritesTest : public test::TemporaryLibraryTest {
protected:
    void SetUp() override
    {
        TemporaryLibraryTest::SetUp();
        settings.setBool(u"firstLibraryFolderImportChoiceRecorded"_qs, true);
        previousStyle = QApplication::style()->name();
    }
    void TearDown() override
    {
        quit();
        if (qobject_cast<OverlayScrollbarStyle*>(QApplication::style()))
            QApplication::setStyle(QStyleFactory::create(previousStyle));
        BrowseWindowLiveResizeGate::resetForTesting();
        MainWindowStatePersistence::resetForTesting();
        TemporaryLibraryTest::TearDown();
    }
    void quit()
    {
        // Covers still being encoded would outlive the application otherwise.
        waitFor([] { return ArtworkBrowseLoader::artworkPool().activeThreadCount() == 0; }, 30000);
        app.reset();
        ArtworkBrowseLoader::artworkPool().waitForDone();
    }
    // A launch: a new application on the same library, its window shown and its library loaded.
    void launch()
    {
        quit();
        MainWindowStatePersistence::resetForTesting();
        app = std::make_unique<KavroApp>(output, Scheduler::main());
        app->showMainWindow();
        ASSERT_TRUE(waitFor([&] { return app->library().isBrowseContentLoaded(); }, 60000));
    }
    PendingFileTagWritesNotice* notice() const { return app->mainWindow()->findChild<PendingFileTagWritesNotice*>(); }
    static QString fileTitle(const QString& path)
    {
        QProcess probe;
        probe.start(u"ffprobe"_qs, {u"-v"_qs, u"error"_qs, u"-show_entries"_qs, u"format_tags=title"_qs, u"-of"_qs,
                                    u"default=nw=1:nk=1"_qs, path});
        EXPECT_TRUE(probe.waitForFinished(10000));
        return QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
    }
    QString owed() const { return sqlite(u"SELECT COUNT(*) FROM metadata_file_write_journal"_qs); }
    // The media folder added and indexed, its artwork warmed.
    void addMedia()
    {
        bool added = false;
        app->library().addLibraryFolder(media.path(), [&] { added = true; });
        ASSERT_TRUE(waitFor([&] { return added && !app->library().indexing.isIndexing() && !app->library().indexing.isWarmingArtwork(); }));
    }
    // A new title for every track, in path order: "Fixed 1", "Fixed 2"...
    QList<MetadataPatchItem> retitleAll() const
    {
        QList<MetadataPatchItem> items;
        for (const QString& id : sqlite(u"SELECT id FROM tracks ORDER BY path"_qs).split(u'\n')) {
            MetadataPatchItem item{.trackId = id.toLongLong()};
            item.patch.title = u"Fixed %1"_qs.arg(items.size() + 1);
            items.append(item);
        }
        return items;
    }

    QString previousStyle;
    OfflineOutput output;
    std::unique_ptr<KavroApp> app;
    QTemporaryDir media;
};

TEST_F(PendingFileTagWritesTest, TheNextLaunchFinishesTheOwedWritesAndNamesTheRestWithRetry)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    QList<test::AudioFileSpec> files;
    for (int i = 1; i <= 3; ++i)
        files.append({u"%1.mp3"_qs.arg(i), u"sine=frequency=440:duration=0.3"_qs,
                      {u"-metadata"_qs, u"title=Song %1"_qs.arg(i), u"-metadata"_qs, u"artist=Band"_qs, u"-metadata"_qs,
                       u"album=Record"_qs, u"-metadata"_qs, u"track=%1"_qs.arg(i)}});
    test::makeAudioFiles(QDir(media.path()), files);
    ASSERT_NO_FATAL_FAILURE(addMedia());

    // The fix of a batch that writes files commits; the run ends before any file took its tags.
    const QList<MetadataPatchItem> items = retitleAll();
    app->library().repository()->applyMetadataPatches(items, MetadataPatchApplyAuditContext::newBatch(u"test"_qs, true), items);
    ASSERT_EQ(owed(), u"3"_qs);
    // One file cannot take them at the next launch.
    const QString third = media.filePath(u"3.mp3"_qs);
    ASSERT_TRUE(QFile::rename(third, third + u".away"_qs));

    // With writing into files off, the launch writes nothing: the sentence says what is owed and
    // why Retry is off; allowing writes enables it.
    settings.setBool(u"libraryMetadataAllowWritingTagsToFiles"_qs, false);
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(waitFor([&] { return notice()->isVisible(); }));
    EXPECT_TRUE(notice()->sentence()->text().startsWith(u"Tags of 3 tracks of the batch of "_qs)) << notice()->sentence()->text().toStdString();
    EXPECT_TRUE(notice()->sentence()->text().contains(u" were not written to their files. Allow writing metadata to audio files in Settings to retry."_qs));
    EXPECT_FALSE(notice()->retryButton()->isEnabled());
    EXPECT_EQ(fileTitle(media.filePath(u"1.mp3"_qs)), u"Song 1"_qs);
    settings.setBool(u"libraryMetadataAllowWritingTagsToFiles"_qs, true);
    ASSERT_TRUE(waitFor([&] { return notice()->retryButton()->isEnabled(); }));

    // With writing on, the launch finishes the two it can reach and names the third.
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(waitFor([&] { return notice()->isVisible() && notice()->retryButton()->isEnabled(); }));
    EXPECT_TRUE(notice()->sentence()->text().startsWith(u"Tags of 1 track of the batch of "_qs)) << notice()->sentence()->text().toStdString();
    EXPECT_TRUE(notice()->sentence()->text().endsWith(u" were not written to their files."_qs));
    EXPECT_EQ(fileTitle(media.filePath(u"1.mp3"_qs)), u"Fixed 1"_qs);
    EXPECT_EQ(fileTitle(media.filePath(u"2.mp3"_qs)), u"Fixed 2"_qs);
    EXPECT_EQ(owed(), u"1"_qs);
    // The file is back: Retry writes it and the notice goes.
    ASSERT_TRUE(QFile::rename(third + u".away"_qs, third));
    QTest::mouseClick(notice()->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !notice()->isVisible(); }));
    EXPECT_EQ(fileTitle(third), u"Fixed 3"_qs);
    EXPECT_EQ(owed(), u"0"_qs);
    EXPECT_EQ(sqlite(u"SELECT title FROM tracks ORDER BY path"_qs), u"Fixed 1\nFixed 2\nFixed 3"_qs);
}

TEST_F(PendingFileTagWritesTest, ABadRowHidesNoWriteAndNoWriteLeavesTheLibrary)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    // 3.mp3 is a link to a file outside every library folder.
    QTemporaryDir elsewhere;
    QList<test::AudioFileSpec> files;
    for (int i = 1; i <= 3; ++i)
        files.append({u"%1.mp3"_qs.arg(i), u"sine=frequency=440:duration=0.3"_qs, {u"-metadata"_qs, u"title=Song %1"_qs.arg(i)}});
    test::makeAudioFiles(QDir(media.path()), files);
    const QString outside = elsewhere.filePath(u"outside.mp3"_qs);
    ASSERT_TRUE(QFile::rename(media.filePath(u"3.mp3"_qs), outside));
    ASSERT_TRUE(QFile::link(outside, media.filePath(u"3.mp3"_qs)));
    const auto sha256 = [](const QString& path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
    };
    const QByteArray outsideBefore = sha256(outside);
    ASSERT_NO_FATAL_FAILURE(addMedia());

    const QList<MetadataPatchItem> items = retitleAll();
    ASSERT_EQ(items.size(), 3);
    app->library().repository()->applyMetadataPatches(items, MetadataPatchApplyAuditContext::newBatch(u"test"_qs, true), items);
    // 1.mp3's row no longer reads its time; a folder stands in 2.mp3's place.
    sqlite(u"UPDATE metadata_file_write_journal SET queued_at = 'not a date' WHERE track_id = %1"_qs.arg(items[0].trackId));
    const QString second = media.filePath(u"2.mp3"_qs);
    ASSERT_TRUE(QFile::remove(second));
    ASSERT_TRUE(QDir().mkdir(second));

    settings.setBool(u"libraryMetadataAllowWritingTagsToFiles"_qs, true);
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(waitFor([&] { return owed() == u"2"_qs && notice()->isVisible() && notice()->retryButton()->isEnabled(); }));
    EXPECT_EQ(fileTitle(media.filePath(u"1.mp3"_qs)), u"Fixed 1"_qs) << "the row with the bad time is written";
    EXPECT_EQ(sha256(outside), outsideBefore) << "nothing is written outside the library folders";
    const QString sentence = notice()->sentence()->text();
    EXPECT_TRUE(sentence.startsWith(u"Tags of 2 tracks of "_qs)) << sentence.toStdString();
    EXPECT_TRUE(sentence.contains(u"\u201C%1\u201D lies outside every library folder, so its tags were not written."_qs.arg(
        media.filePath(u"3.mp3"_qs)))) << sentence.toStdString();
    EXPECT_TRUE(sentence.contains(u"\u201C%1\u201D is a folder, not an audio file."_qs.arg(second))) << sentence.toStdString();
}

} // namespace
