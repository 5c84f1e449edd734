// Removal on the model and its confirmation sheet: the progress mapping, the sheet's texts, and a
// removal confirmed on the live sheet over a real library, read back with sqlite3; and the
// window's writes over a library that stopped taking them.
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Removal/LibraryRemovalConfirmationSheet.h"
#include "KavroApp/TemporaryLibraryTest.h"
#include "LibraryCore/Artwork/ArtworkCache.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Metadata/MetadataPatchItem.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/MediaFolderLocation.h"
#include "Playback/AudioFixtures.h"
#include "Support/WaitInEventLoop.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QScopeGuard>
#include <QBuffer>
#include <QCheckBox>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QTest>
#include <QThread>

using namespace kavro;

namespace {

TEST(LibraryRemovalProgress, TheFilePhaseNeverReportsTheLastTrack)
{
    struct Case {
        int fileCompleted, fileTotal, trackTotal, expected;
    };
    const Case cases[] = {{3, 5, 0, 3}, {0, 0, 5, 0}, {10, 10, 10, 9}, {2, 4, 9, 4}, {1, 1, 1, 1},
                          {5, 5, 1, 1}, {4, 4, 9, 8}, {0, 4, 9, 0}, {7, 3, 9, 8}};
    for (const Case& c : cases)
        EXPECT_EQ(LibraryModel::removalProgressCompleted(c.fileCompleted, c.fileTotal, c.trackTotal), c.expected)
            << c.fileCompleted << "/" << c.fileTotal << " of " << c.trackTotal;
}

LibraryRemovalRequest requestFor(LibraryRemovalRequest::Target target, int k, int d)
{
    LibraryRemovalRequest request;
    request.target = std::move(target);
    for (int i = 0; i < k; ++i)
        request.provenancePlan.kavroLibraryPaths << QStringLiteral("/k/%1").arg(i);
    for (int i = 0; i < d; ++i)
        request.provenancePlan.deviceLocalPaths << QStringLiteral("/d/%1").arg(i);
    request.provenancePlan.kavroLibraryTrackCount = k;
    request.provenancePlan.deviceLocalTrackCount = d;
    return request;
}

TEST(LibraryRemovalTexts, FollowTheTargetAndTheCountsOfEachKind)
{
    using namespace LibraryRemovalConfirmationTexts;
    Track track;
    track.title = QStringLiteral("Glass");
    AlbumSummary five, seven;
    five.trackCount = 5;
    seven.trackCount = 7;
    struct Case {
        LibraryRemovalRequest request;
        QString message;
    };
    const Case cases[] = {
        {requestFor(track, 0, 0), "Are you sure you want to remove \u201CGlass\u201D from your library?"},
        {requestFor(LibraryRemovalRequest::Album{"A", "North", 1}, 1, 0),
         "Are you sure you want to remove \u201CNorth\u201D and 1 track from your library?"},
        {requestFor(LibraryRemovalRequest::Albums{five, seven}, 6, 7), "Are you sure you want to remove 2 albums and 13 tracks from your library?"},
        {requestFor(LibraryRemovalRequest::Albums{five, seven}, 4, 6), "Are you sure you want to remove 2 albums and 12 tracks from your library?"},
        {requestFor(LibraryRemovalRequest::Artist{{"Aalto", 3}}, 0, 3), "Are you sure you want to remove all 3 tracks by \u201CAalto\u201D from your library?"},
        {requestFor(LibraryRemovalRequest::Genre{{"Jazz", 0}}, 0, 0), "Are you sure you want to remove all 0 tracks in the \u201CJazz\u201D genre from your library?"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(message(c.request), c.message);

    EXPECT_EQ(title(0), "Remove?");
    EXPECT_EQ(title(2), "Remove permanently?");
    EXPECT_EQ(kavroLibraryNotice(1), "1 Kavro Library file will be deleted from this computer.");
    EXPECT_EQ(kavroLibraryNotice(2), "2 Kavro Library files will be deleted from this computer.");
    EXPECT_EQ(deviceLocalToggleLabel(3), "Also delete 3 linked-folder files from disk");
    EXPECT_EQ(deviceLocalToggleLabel(1), "Also delete 1 linked-folder file from disk");
    struct Button {
        bool working;
        std::optional<QString> summary;
        int k;
        bool box;
        QString expected;
    };
    const Button buttons[] = {{false, {}, 0, false, "Remove"}, {false, {}, 0, true, "Remove permanently"},
                              {false, {}, 2, false, "Remove permanently"}, {true, QString("0/1"), 0, false, "0/1"},
                              {true, {}, 0, false, "Removing\u2026"}};
    for (const Button& b : buttons)
        EXPECT_EQ(confirmButtonTitle(b.working, b.summary, b.k, b.box), b.expected);
}

// A real library under the model: a linked folder of two songs.
class LibraryRemovalModelTest : public test::TemporaryLibraryTest {
protected:
    // The sheet's removal with "Also delete" ticked, waited for: its failure sentence, if any.
    std::optional<std::optional<QString>> removeWithFiles(const LibraryRemovalRequest& request)
    {
        model->presentRemovalRequest(request);
        model->libraryRemovalCoordinator.setDeleteDeviceLocalFilesFromDisk(true);
        std::optional<std::optional<QString>> outcome;
        model->performLibraryRemoval(request, model->libraryRemovalCoordinator,
                                     [&](std::optional<QString> failure) { outcome = failure; });
        if (!spinUntil([&] { return outcome.has_value(); }))
            return std::nullopt;
        return outcome;
    }

    void SetUp() override
    {
        TemporaryLibraryTest::SetUp();
        nameDataRoot();
        model = std::make_unique<LibraryModel>(Scheduler::main());
        model->bootstrapCore();
        ASSERT_TRUE(model->isLibraryCoreReady());
        settings.setBool(QStringLiteral("firstLibraryFolderImportChoiceRecorded"), true);
        QDir dir(media.path());
        dir.mkpath(QStringLiteral("Linked/Album"));
        folder = QFileInfo(dir.filePath(QStringLiteral("Linked"))).canonicalFilePath();
        test::makeAudioFiles(QDir(folder + QStringLiteral("/Album")),
                             {{QStringLiteral("1.mp3"), QStringLiteral("sine=frequency=440:duration=0.2"),
                               {QStringLiteral("-metadata"), QStringLiteral("album=North"), QStringLiteral("-metadata"),
                                QStringLiteral("artist=Aalto"), QStringLiteral("-c:a"), QStringLiteral("libmp3lame")}},
                              {QStringLiteral("2.mp3"), QStringLiteral("sine=frequency=550:duration=0.2"),
                               {QStringLiteral("-metadata"), QStringLiteral("album=North"), QStringLiteral("-metadata"),
                                QStringLiteral("artist=Aalto"), QStringLiteral("-c:a"), QStringLiteral("libmp3lame")}}});
        bool done = false;
        model->addLibraryFolder(folder, [&] { done = true; });
        ASSERT_TRUE(spinUntil([&] { return done && !model->indexing.isWarmingArtwork(); }));
    }
    void TearDown() override
    {
        model.reset();
        TemporaryLibraryTest::TearDown();
    }
    // The data folder as the user names it; the temporary root itself unless a case says otherwise.
    virtual void nameDataRoot() {}
    static bool spinUntil(const std::function<bool()>& condition)
    {
        QDeadlineTimer deadline(60000);
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(1);
        }
        return true;
    }

    // The linked folder imported into the Kavro Library, copied as it is (sets managed).
    void importLinkedFolder()
    {
        settings.setBool(QStringLiteral("libraryImportCopyToMediaFolder"), true);
        settings.setBool(QStringLiteral("libraryImportOrganizeFiles"), false);
        const qint64 linked = sqlite(QStringLiteral("SELECT id FROM library_folders WHERE path_prefix = '%1'").arg(folder)).toLongLong();
        bool imported = false;
        model->beginCancellableLibraryWork([&](const CancelToken&) { model->importToKavroLibrary(linked, [&] { imported = true; }); });
        ASSERT_TRUE(spinUntil([&] { return imported && !model->indexing.isIndexing(); }));
        managed = MediaFolderLocation::resolvedMusicDirectory(settings, false);
        ASSERT_TRUE(QFileInfo::exists(managed + QStringLiteral("/Album/1.mp3")));
        ASSERT_EQ(sqlite(QStringLiteral("SELECT COUNT(*) FROM tracks AS c JOIN tracks AS o ON c.origin_track_id = o.id "
                                        "WHERE c.path LIKE '%1/%' AND o.path LIKE '%2/%'").arg(managed, folder)),
                  QStringLiteral("2"));
    }
    // Remove Album… on North as the Albums grid offers it: the linked originals, their copies behind
    // them. One sheet names both: the copies' files go with them, the linked files only when ticked.
    void removeNorthOnTheSheet()
    {
        LibraryRemovalRequest request = model->buildRemovalRequest(LibraryRemovalRequest::Album{"Aalto", "North", 2});
        EXPECT_EQ(request.provenancePlan.deviceLocalTrackCount, 2);
        EXPECT_EQ(request.provenancePlan.kavroLibraryTrackCount, 2);
        LibraryRemovalConfirmationOverlay overlay(*model, request, model->libraryRemovalCoordinator, ThemeTokens{}, nullptr);
        overlay.resize(1280, 800);
        model->presentRemovalRequest(request);
        overlay.show();
        LibraryRemovalConfirmationSheet* sheet = overlay.sheet();
        ASSERT_TRUE(sheet->deviceLocalToggle());
        ASSERT_TRUE(sheet->noticeLabel());
        EXPECT_EQ(sheet->titleLabel()->text(), "Remove permanently?");
        EXPECT_EQ(sheet->noticeLabel()->text(), "2 Kavro Library files will be deleted from this computer.");
        EXPECT_EQ(sheet->deviceLocalToggle()->text(), "Also delete 2 linked-folder files from disk");
        EXPECT_EQ(sheet->confirmButton()->text(), "Remove permanently");
        QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
        ASSERT_TRUE(spinUntil([&] { return !model->activeRemovalRequest(); }));
        EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/Album/1.mp3")));
        EXPECT_EQ(sqlite(QStringLiteral("SELECT COUNT(*) FROM tracks")), QStringLiteral("0"));
        EXPECT_FALSE(QFileInfo::exists(managed + QStringLiteral("/Album")));
        EXPECT_TRUE(QFileInfo(managed).isDir());
        EXPECT_TRUE(spinUntil([&] {
            return std::none_of(model->albums().cbegin(), model->albums().cend(), [](const AlbumSummary& a) { return a.album == u"North"; });
        }));
    }

    QTemporaryDir media;
    QString folder;
    QString managed;
    std::unique_ptr<LibraryModel> model;
};

// Remove Album… on a tile whose songs are owed a reading (an earlier build's, the folder back) reads
// them off the main thread: while another program holds the library's write lock, the sheet is up at
// once, says it reads them and offers no confirm (Return does nothing); once they are read it counts
// what the removal takes. Before, the menu's action read them all on the main thread (the window
// held for the whole reading, here the lock's 30 s), and the sheet counted the tile's earlier number.
TEST_F(LibraryRemovalModelTest, SongsOwedAReadingAreReadOffTheMainThreadBeforeTheSheetCounts)
{
    // The file of the second song now says "South"; its row keeps the earlier reading, "North".
    QProcess retag;
    retag.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"), QStringLiteral("import sys\nfrom mutagen.id3 import ID3, TALB\nt = ID3(sys.argv[1])\n"
                                                      "t.add(TALB(text='South'))\nt.save()"),
                 folder + QStringLiteral("/Album/2.mp3")});
    ASSERT_TRUE(retag.waitForFinished(30000) && retag.exitCode() == 0) << retag.readAllStandardError().toStdString();
    sqlite(QStringLiteral("INSERT INTO tracks_owed_a_reading (track_id) SELECT id FROM tracks WHERE path LIKE '%/2.mp3'"));
    ASSERT_EQ(sqlite(QStringLiteral("SELECT count(*) FROM tracks WHERE album = 'North'")), QStringLiteral("2"));

    QProcess lock;
    lock.start(QStringLiteral("sqlite3"), {databasePath()});
    ASSERT_TRUE(lock.waitForStarted());
    lock.write("BEGIN IMMEDIATE;\n.print locked\n");
    ASSERT_TRUE(spinUntil([&] { return lock.waitForReadyRead(10) || lock.canReadLine(); }));
    ASSERT_EQ(lock.readLine().trimmed(), "locked");

    QElapsedTimer held;
    held.start();
    model->requestRemoval(LibraryRemovalRequest::Album{"Aalto", "North", 2});
    EXPECT_LT(held.elapsed(), 5000) << "the window held while the songs were read";
    ASSERT_TRUE(model->activeRemovalRequest());
    {
        LibraryRemovalConfirmationOverlay overlay(*model, *model->activeRemovalRequest(), model->libraryRemovalCoordinator,
                                                  ThemeTokens{}, nullptr);
        overlay.resize(1280, 800);
        overlay.show();
        LibraryRemovalConfirmationSheet* sheet = overlay.sheet();
        EXPECT_EQ(sheet->messageLabel()->text(),
                  "Reading the songs whose folder is back before counting what would be removed\u2026");
        EXPECT_TRUE(sheet->progressBar()->isVisible());
        EXPECT_FALSE(sheet->confirmButton()->isEnabled());
        EXPECT_FALSE(sheet->deviceLocalToggle());
        QTest::keyClick(&overlay, Qt::Key_Return);
        EXPECT_FALSE(model->libraryRemovalCoordinator.isWorking()) << "Return removed before the count";
    }
    EXPECT_EQ(sqlite(QStringLiteral("SELECT count(*) FROM tracks")), QStringLiteral("2"));

    lock.write("ROLLBACK;\n.quit\n");
    ASSERT_TRUE(lock.waitForFinished(10000));
    ASSERT_TRUE(spinUntil([&] { return model->activeRemovalRequest() && !model->activeRemovalRequest()->readingSongs; }));
    const LibraryRemovalRequest counted = *model->activeRemovalRequest();
    EXPECT_EQ(sqlite(QStringLiteral("SELECT count(*) FROM tracks_owed_a_reading")), QStringLiteral("0"));
    EXPECT_EQ(sqlite(QStringLiteral("SELECT group_concat(album, ',') FROM (SELECT album FROM tracks ORDER BY path)")),
              QStringLiteral("North,South"));
    LibraryRemovalConfirmationOverlay overlay(*model, counted, model->libraryRemovalCoordinator, ThemeTokens{}, nullptr);
    overlay.resize(1280, 800);
    overlay.show();
    LibraryRemovalConfirmationSheet* sheet = overlay.sheet();
    EXPECT_EQ(sheet->messageLabel()->text(), "Are you sure you want to remove \u201CNorth\u201D and 1 track from your library?");
    ASSERT_TRUE(sheet->deviceLocalToggle());
    EXPECT_EQ(sheet->deviceLocalToggle()->text(), "Also delete 1 linked-folder file from disk");
    EXPECT_TRUE(sheet->confirmButton()->isEnabled());
    QTest::mouseClick(sheet->deviceLocalToggle(), Qt::LeftButton,
                      {}, QPoint(8, sheet->deviceLocalToggle()->height() / 2));
    ASSERT_TRUE(model->libraryRemovalCoordinator.deleteDeviceLocalFilesFromDisk());
    QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !model->activeRemovalRequest(); }));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/Album/1.mp3")));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/Album/2.mp3"))) << "the song read into South kept its file";
    EXPECT_EQ(sqlite(QStringLiteral("SELECT album FROM tracks")), QStringLiteral("South"));
}

// A removal confirmed with "Also delete" after its library folder went away (a drive unplugged while
// the sheet was up) deletes and removes nothing and says the folder can't be reached; before, it said
// the file "is outside your library folder", which it is not.
TEST_F(LibraryRemovalModelTest, ARemovalWhoseFolderWentAwaySaysTheFolderCannotBeReached)
{
    const LibraryRemovalRequest request = model->buildRemovalRequest(LibraryRemovalRequest::Album{"Aalto", "North", 2});
    ASSERT_EQ(request.provenancePlan.deviceLocalTrackCount, 2);
    const QString label = sqlite(QStringLiteral("SELECT label FROM library_folders WHERE path_prefix = '%1'").arg(folder));
    ASSERT_TRUE(QDir().rename(folder, folder + QStringLiteral(".away")));
    const auto outcome = removeWithFiles(request);
    ASSERT_TRUE(QDir().rename(folder + QStringLiteral(".away"), folder));
    ASSERT_TRUE(outcome && *outcome);
    EXPECT_EQ(**outcome, QStringLiteral("The library folder \u201C%1\u201D can\u2019t be reached, so nothing was removed or deleted. "
                                        "Connect it, or right-click it in the sidebar and choose \u201CRefresh folder access\u2026\u201D, "
                                        "then try again.")
                             .arg(label));
    EXPECT_EQ(sqlite(QStringLiteral("SELECT count(*) FROM tracks")), QStringLiteral("2"));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/Album/1.mp3")));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/Album/2.mp3")));
}

// Remove Album… on the one "North" tile, confirmed on the sheet, takes each spelling of its title
// ("Nörth", the full-width "Ｎｏｒｔｈ") and leaves Aaltö's "North", another artist to the name
// keys: before, only the songs spelled as the tile in ASCII letter case went.
TEST_F(LibraryRemovalModelTest, RemoveAlbumTakesEverySpellingOfItsTitleAndNoOtherAlbum)
{
    const auto song = [](const char* name, const QString& album, const QString& artist) {
        return test::AudioFileSpec{QString::fromLatin1(name), QStringLiteral("sine=frequency=660:duration=0.2"),
                                   {QStringLiteral("-metadata"), QStringLiteral("album=") + album, QStringLiteral("-metadata"),
                                    QStringLiteral("artist=") + artist, QStringLiteral("-c:a"), QStringLiteral("libmp3lame")}};
    };
    test::makeAudioFiles(QDir(folder + QStringLiteral("/Album")),
                         {song("3.mp3", QStringLiteral("N\u00f6rth"), QStringLiteral("Aalto")), song("4.mp3", QStringLiteral("\uff2e\uff4f\uff52\uff54\uff48"), QStringLiteral("Aalto")),
                          song("5.mp3", QStringLiteral("North"), QStringLiteral("Aalt\u00f6"))});
    bool done = false;
    model->rescanAllLibraryFolders(true, [&] { done = true; });
    ASSERT_TRUE(spinUntil([&] { return done && !model->indexing.isIndexing(); }));
    ASSERT_TRUE(spinUntil([&] {
        return std::any_of(model->albums().cbegin(), model->albums().cend(),
                           [](const AlbumSummary& a) { return a.artist == u"Aalto" && a.album == u"North" && a.trackCount == 4; });
    }));
    const LibraryRemovalRequest request = model->buildRemovalRequest(LibraryRemovalRequest::Album{"Aalto", "North", 4});
    LibraryRemovalConfirmationOverlay overlay(*model, request, model->libraryRemovalCoordinator, ThemeTokens{}, nullptr);
    overlay.resize(1280, 800);
    model->presentRemovalRequest(request);
    overlay.show();
    QTest::mouseClick(overlay.sheet()->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !model->activeRemovalRequest(); }));
    EXPECT_EQ(sqlite(QStringLiteral("SELECT group_concat(artist || '/' || album) FROM tracks")).toStdString(), "Aalt\u00f6/North");
}

// A song that leaves the album while its removal's sheet is up (saved to another album, or read
// again from its file) keeps its file with its row: the sheet's confirm deletes the files of the
// songs it removes. Before, the file list made as the sheet opened was deleted whole, and the row
// that stayed named a file that was gone.
TEST_F(LibraryRemovalModelTest, ASongThatLeftTheAlbumWhileTheSheetWasUpKeepsItsFile)
{
    const LibraryRemovalRequest request = model->buildRemovalRequest(LibraryRemovalRequest::Album{"Aalto", "North", 2});
    ASSERT_EQ(request.provenancePlan.deviceLocalTrackCount, 2);
    const qint64 moved = sqlite(QStringLiteral("SELECT id FROM tracks WHERE path LIKE '%/Album/2.mp3'")).toLongLong();
    MetadataPatchItem elsewhere{moved, {}, std::nullopt};
    elsewhere.patch.album = QStringLiteral("South");
    const QFuture<bool> saved = model->applyMetadataPatchesAwaitable({elsewhere}, false, std::nullopt, QStringLiteral("manual"),
                                                                     LibraryModel::MetadataFindingsScanPresentation::skip);
    ASSERT_TRUE(spinUntil([&] { return saved.isFinished(); }));
    ASSERT_TRUE(saved.result());

    const std::optional<std::optional<QString>> outcome = removeWithFiles(request);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->has_value()) << outcome->value_or(QString()).toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/Album/1.mp3")));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/Album/2.mp3"))) << "the file of the song still listed was deleted";
    EXPECT_EQ(sqlite(QStringLiteral("SELECT group_concat(album) FROM tracks")), QStringLiteral("South"));
}

// A song that joined the album while the sheet was up (saved to it, a scan's new file) was neither
// counted nor offered for deletion: its row stays with its file. Before, the removal took its row
// and left its file, which the next scan brought back.
TEST_F(LibraryRemovalModelTest, ASongThatJoinedTheAlbumWhileTheSheetWasUpKeepsItsRowAndFile)
{
    const qint64 joining = sqlite(QStringLiteral("SELECT id FROM tracks WHERE path LIKE '%/Album/2.mp3'")).toLongLong();
    const auto moveTo = [&](const char* album) {
        MetadataPatchItem item{joining, {}, std::nullopt};
        item.patch.album = QString::fromLatin1(album);
        const QFuture<bool> saved = model->applyMetadataPatchesAwaitable({item}, false, std::nullopt, QStringLiteral("manual"),
                                                                         LibraryModel::MetadataFindingsScanPresentation::skip);
        return spinUntil([&] { return saved.isFinished(); }) && saved.result();
    };
    ASSERT_TRUE(moveTo("South"));
    const LibraryRemovalRequest request = model->buildRemovalRequest(LibraryRemovalRequest::Album{"Aalto", "North", 1});
    ASSERT_EQ(request.provenancePlan.deviceLocalTrackCount, 1);
    ASSERT_TRUE(moveTo("North"));

    const std::optional<std::optional<QString>> outcome = removeWithFiles(request);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->has_value()) << outcome->value_or(QString()).toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/Album/1.mp3")));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/Album/2.mp3")));
    EXPECT_EQ(sqlite(QStringLiteral("SELECT group_concat(id) FROM tracks")), QString::number(joining))
        << "the song that joined was removed without being counted";
}

// The album's folder, emptied by the removal, cannot be taken away (its parent locked): every file
// is gone, so every row goes with it, the sheet closes and the sentence says what went before it
// names the folder. Before, no row went, the rows named files that were gone and every later
// removal failed the same way; then the sheet stayed up counting them.
TEST_F(LibraryRemovalModelTest, AnEmptiedFolderThatCannotGoStillTakesTheRowsOfItsDeletedFiles)
{
    const QByteArray parent = QFile::encodeName(folder);
    const int directory = ::open(parent.constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(directory, 0);
    int flags = 0;
    const bool immutable = ::geteuid() == 0 && ::ioctl(directory, FS_IOC_GETFLAGS, &flags) == 0
                           && ::ioctl(directory, FS_IOC_SETFLAGS, &(flags = flags | FS_IMMUTABLE_FL)) == 0;
    if (!immutable && (::geteuid() == 0 || ::chmod(parent.constData(), 0555) != 0)) {
        ::close(directory);
        GTEST_SKIP() << "the folder cannot be locked here";
    }
    const auto unlock = qScopeGuard([&] {
        if (immutable) {
            flags &= ~FS_IMMUTABLE_FL;
            (void)::ioctl(directory, FS_IOC_SETFLAGS, &flags);
        } else {
            (void)::chmod(parent.constData(), 0755);
        }
        ::close(directory);
    });

    const LibraryRemovalRequest request = model->buildRemovalRequest(LibraryRemovalRequest::Album{"Aalto", "North", 2});
    const std::optional<std::optional<QString>> outcome = removeWithFiles(request);
    ASSERT_TRUE(outcome.has_value());
    ASSERT_TRUE(outcome->has_value());
    EXPECT_TRUE(outcome->value().startsWith(QStringLiteral("2 of 2 files were deleted and their songs removed from the library. Could not delete")))
        << outcome->value().toStdString();
    EXPECT_TRUE(outcome->value().contains(QStringLiteral("Album"))) << outcome->value().toStdString();
    EXPECT_FALSE(model->activeRemovalRequest().has_value()) << "the sheet stayed up counting songs that are gone";
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/Album/1.mp3")));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/Album/2.mp3")));
    EXPECT_EQ(sqlite(QStringLiteral("SELECT COUNT(*) FROM tracks")), QStringLiteral("0")) << "rows left naming files that are gone";
}

// A removal stopped by a file that cannot be deleted (the second of two) says what went as well as
// what did not, as a sentence: the first file and its song are gone, the second keeps both. Before,
// it named the failure alone ("Could not delete “…”: Operation not permitted", no full stop), as if
// nothing had been done.
TEST_F(LibraryRemovalModelTest, ARemovalStoppedMidwaySaysWhatWentAndWhatStayed)
{
    const QString locked = folder + QStringLiteral("/Album/2.mp3");
    const int file = ::open(QFile::encodeName(locked).constData(), O_RDONLY);
    ASSERT_GE(file, 0);
    int flags = 0;
    if (::geteuid() != 0 || ::ioctl(file, FS_IOC_GETFLAGS, &flags) != 0
        || ::ioctl(file, FS_IOC_SETFLAGS, &(flags = flags | FS_IMMUTABLE_FL)) != 0) {
        ::close(file);
        GTEST_SKIP() << "the file cannot be locked here";
    }
    const auto unlock = qScopeGuard([&] {
        flags &= ~FS_IMMUTABLE_FL;
        (void)::ioctl(file, FS_IOC_SETFLAGS, &flags);
        ::close(file);
    });
    const std::optional<std::optional<QString>> outcome =
        removeWithFiles(model->buildRemovalRequest(LibraryRemovalRequest::Album{"Aalto", "North", 2}));
    ASSERT_TRUE(outcome && *outcome);
    EXPECT_EQ(**outcome, QStringLiteral("1 of 2 files was deleted and its song removed from the library. "
                                        "Could not delete \u201C%1\u201D: Operation not permitted.")
                             .arg(locked));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/Album/1.mp3")));
    EXPECT_TRUE(QFileInfo::exists(locked));
    EXPECT_EQ(sqlite(QStringLiteral("SELECT path FROM tracks")), locked);
}

// Kavro killed midway through a removal, then started while the drive is away: its files are not
// there, and neither is their folder, yet one alone was deleted. Every row stays and the journal
// waits; with the drive back, the next start takes only the row of the file the removal deleted.
// Before, every row went at once.
TEST_F(LibraryRemovalModelTest, ARemovalCutShortIsFinishedOnlyWhereTheFolderIsThere)
{
    const QString journal = KavroAppStorage::applicationSupportDirectory(true) + QStringLiteral("/removal-journal.json");
    const QString first = folder + QStringLiteral("/Album/1.mp3");
    const QString second = folder + QStringLiteral("/Album/2.mp3");
    const auto writeJournal = [&] {
        QFile file(journal);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral(R"({"removal":1,"tracks":[{"id":"%1","path":"%2"},{"id":"%3","path":"%4"}]})")
                       .arg(sqlite(QStringLiteral("SELECT id FROM tracks WHERE path = '%1'").arg(first)), first,
                            sqlite(QStringLiteral("SELECT id FROM tracks WHERE path = '%1'").arg(second)), second)
                       .toUtf8());
    };
    const auto resume = [&] {
        QFuture<void> done = model->resumeInterruptedLibraryJobs();
        ASSERT_TRUE(spinUntil([&] { return done.isFinished(); }));
    };
    ASSERT_TRUE(QFile::remove(first)); // deleted before the kill
    writeJournal();
    const QString away = folder + QStringLiteral(".away");
    ASSERT_TRUE(QDir().rename(folder, away));
    resume();
    EXPECT_EQ(sqlite(QStringLiteral("SELECT COUNT(*) FROM tracks")), QStringLiteral("2")) << "rows of files on a drive that is away went";
    EXPECT_TRUE(model->lastError().value_or(QString()).contains(QStringLiteral("can\u2019t be reached")));

    ASSERT_TRUE(QDir().rename(away, folder));
    resume();
    EXPECT_EQ(sqlite(QStringLiteral("SELECT path FROM tracks")), second);
    EXPECT_TRUE(QFileInfo::exists(second));

    // A drive mounted inside the library folder ("Drive", the songs in "Drive/Big") is away: the
    // library folder is full, the mount point bare. The rows wait for it too.
    ASSERT_TRUE(QDir(folder).mkpath(QStringLiteral("Drive/Big")));
    test::makeAudioFiles(QDir(folder + QStringLiteral("/Drive/Big")),
                         {{QStringLiteral("3.mp3"), QStringLiteral("sine=frequency=440:duration=0.2"), {}}});
    bool scanned = false;
    model->rescanAllLibraryFolders(true, [&] { scanned = true; });
    ASSERT_TRUE(spinUntil([&] { return scanned && !model->indexing.isIndexing(); }));
    const QString nested = folder + QStringLiteral("/Drive/Big/3.mp3");
    {
        QFile file(journal);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral(R"({"removal":1,"tracks":[{"id":"%1","path":"%2"}]})")
                       .arg(sqlite(QStringLiteral("SELECT id FROM tracks WHERE path = '%1'").arg(nested)), nested)
                       .toUtf8());
    }
    ASSERT_TRUE(QDir().rename(folder + QStringLiteral("/Drive"), away));
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("Drive")));
    resume();
    EXPECT_EQ(sqlite(QStringLiteral("SELECT COUNT(*) FROM tracks WHERE path = '%1'").arg(nested)), QStringLiteral("1"))
        << "the row of a file on a drive away inside the library folder went";

    // Another folder stands where the library folder was (a different drive at its mount point):
    // not the folder that was added, so its songs wait too.
    {
        QFile file(journal);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral(R"({"removal":1,"tracks":[{"id":"%1","path":"%2"}]})")
                       .arg(sqlite(QStringLiteral("SELECT id FROM tracks WHERE path = '%1'").arg(second)), second)
                       .toUtf8());
    }
    const QString real = folder + QStringLiteral(".real");
    ASSERT_TRUE(QDir().rename(folder, real));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/Other")));
    resume();
    EXPECT_EQ(sqlite(QStringLiteral("SELECT COUNT(*) FROM tracks WHERE path = '%1'").arg(second)), QStringLiteral("1"))
        << "the row of a file in a library folder another folder replaced went";
}

// Remove Album… on a Various Artists "Greatest Hits", "Also delete" ticked on the sheet, takes the
// compilation's two songs and their files: Alpha's own "Greatest Hits", Beta's (album artist Beta)
// and those of two bands named like Various Artists ("Va Va Voom" by its artist, "VA-Dub" by its
// album artist, neither flagged) stay, rows and files. Before, the compilation's tile held them all
// and deleted them all.
TEST_F(LibraryRemovalModelTest, RemovingACompilationLeavesTheArtistsOwnAlbumsOfItsTitle)
{
    const auto song = [](const char* name, const char* artist, QStringList tags) {
        QStringList arguments{QStringLiteral("-metadata"), QStringLiteral("album=Greatest Hits"), QStringLiteral("-metadata"),
                              QStringLiteral("artist=") + QString::fromLatin1(artist), QStringLiteral("-metadata"), QStringLiteral("date=2010")};
        for (const QString& tag : tags)
            arguments << QStringLiteral("-metadata") << tag;
        arguments << QStringLiteral("-c:a") << QStringLiteral("libmp3lame");
        return test::AudioFileSpec{QString::fromLatin1(name), QStringLiteral("sine=frequency=660:duration=0.2"), arguments};
    };
    const QStringList various{QStringLiteral("album_artist=Various Artists"), QStringLiteral("compilation=1")};
    const QStringList beta{QStringLiteral("album_artist=Beta")};
    for (const char* sub : {"Alpha", "Beta", "Comp", "VaVaVoom", "VaDub"})
        ASSERT_TRUE(QDir(folder).mkpath(QString::fromLatin1(sub)));
    test::makeAudioFiles(QDir(folder + QStringLiteral("/VaVaVoom")), {song("1.mp3", "Va Va Voom", {}), song("2.mp3", "Va Va Voom", {})});
    test::makeAudioFiles(QDir(folder + QStringLiteral("/VaDub")), {song("1.mp3", "VA-Dub", {QStringLiteral("album_artist=VA-Dub")})});
    test::makeAudioFiles(QDir(folder + QStringLiteral("/Alpha")), {song("1.mp3", "Alpha", {}), song("2.mp3", "Alpha", {})});
    test::makeAudioFiles(QDir(folder + QStringLiteral("/Beta")), {song("1.mp3", "Beta", beta), song("2.mp3", "Beta", beta)});
    test::makeAudioFiles(QDir(folder + QStringLiteral("/Comp")), {song("1.mp3", "Delta", various), song("2.mp3", "Epsilon", various)});
    bool done = false;
    model->rescanAllLibraryFolders(true, [&] { done = true; });
    ASSERT_TRUE(spinUntil([&] { return done && !model->indexing.isIndexing(); }));
    const QString series = QStringLiteral("V.A \u00b7 Greatest Hits");
    ASSERT_TRUE(spinUntil([&] {
        return std::any_of(model->albums().cbegin(), model->albums().cend(),
                           [&](const AlbumSummary& a) { return a.artist == series && a.album == u"Greatest Hits"; });
    }));
    QStringList tiles;
    for (const AlbumSummary& album : model->albums())
        tiles.append(QStringLiteral("%1|%2|%3").arg(album.artist, album.album).arg(album.trackCount));
    EXPECT_EQ(tiles.join(u", "_qs).toStdString(),
              "Aalto|North|2, Alpha|Greatest Hits|2, Beta|Greatest Hits|2, V.A \u00b7 Greatest Hits|Greatest Hits|2, "
              "Va Va Voom|Greatest Hits|2, VA-Dub|Greatest Hits|1");

    const LibraryRemovalRequest request = model->buildRemovalRequest(LibraryRemovalRequest::Album{series, "Greatest Hits", 2});
    LibraryRemovalConfirmationOverlay overlay(*model, request, model->libraryRemovalCoordinator, ThemeTokens{}, nullptr);
    overlay.resize(1280, 800);
    model->presentRemovalRequest(request);
    overlay.show();
    LibraryRemovalConfirmationSheet* sheet = overlay.sheet();
    ASSERT_TRUE(sheet->deviceLocalToggle());
    EXPECT_EQ(sheet->deviceLocalToggle()->text(), "Also delete 2 linked-folder files from disk");
    QTest::mouseClick(sheet->deviceLocalToggle(), Qt::LeftButton, {}, QPoint(8, sheet->deviceLocalToggle()->height() / 2));
    ASSERT_TRUE(sheet->deviceLocalToggle()->isChecked());
    QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !model->activeRemovalRequest(); }));
    EXPECT_EQ(sqlite(QStringLiteral("SELECT group_concat(artist || '/' || album, ', ') FROM (SELECT * FROM tracks ORDER BY path)")).toStdString(),
              "Aalto/North, Aalto/North, Alpha/Greatest Hits, Alpha/Greatest Hits, Beta/Greatest Hits, Beta/Greatest Hits, "
              "VA-Dub/Greatest Hits, Va Va Voom/Greatest Hits, Va Va Voom/Greatest Hits");
    for (const char* kept : {"/Alpha/1.mp3", "/Alpha/2.mp3", "/Beta/1.mp3", "/Beta/2.mp3", "/VaVaVoom/1.mp3", "/VaVaVoom/2.mp3", "/VaDub/1.mp3"})
        EXPECT_TRUE(QFileInfo::exists(folder + QString::fromLatin1(kept))) << kept;
    for (const char* gone : {"/Comp/1.mp3", "/Comp/2.mp3"})
        EXPECT_FALSE(QFileInfo::exists(folder + QString::fromLatin1(gone))) << gone;
}

// A folder this computer has not confirmed (a library from an earlier build or another computer)
// gives no file to delete: the sheet's "Also delete" is disabled with the sentence why, and Remove
// takes the rows and keeps every file. Before, the box ticked and the removal failed on the first file.
TEST_F(LibraryRemovalModelTest, FilesOfAFolderNotConfirmedHereAreNotOfferedForDeletion)
{
    model->db()->dbWriter->write([](Connection& db) { db.execute(QStringLiteral("UPDATE library_folders SET bookmark_data = x'00'")); });
    const LibraryRemovalRequest request = model->buildRemovalRequest(LibraryRemovalRequest::Album{"Aalto", "North", 2});
    ASSERT_EQ(request.provenancePlan.deviceLocalTrackCount, 2);
    LibraryRemovalConfirmationOverlay overlay(*model, request, model->libraryRemovalCoordinator, ThemeTokens{}, nullptr);
    overlay.resize(1280, 800);
    model->presentRemovalRequest(request);
    overlay.show();
    LibraryRemovalConfirmationSheet* sheet = overlay.sheet();
    QCheckBox* toggle = sheet->deviceLocalToggle();
    ASSERT_TRUE(toggle);
    EXPECT_EQ(toggle->text(), "Also delete 2 linked-folder files from disk");
    EXPECT_FALSE(toggle->isEnabled());
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(8, toggle->height() / 2));
    EXPECT_FALSE(toggle->isChecked());
    ASSERT_TRUE(sheet->deviceLocalNote());
    EXPECT_TRUE(sheet->deviceLocalNote()->isVisible());
    EXPECT_EQ(sheet->deviceLocalNote()->text(), "They can\u2019t be deleted from disk: their folder isn\u2019t confirmed on this computer "
                                                "(\u201CRefresh folder access\u2026\u201D on the folder in the sidebar confirms it).");
    EXPECT_EQ(sheet->confirmButton()->text(), "Remove");
    QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !model->activeRemovalRequest(); })) << sheet->errorLabel()->text().toStdString();
    EXPECT_EQ(sqlite(QStringLiteral("SELECT COUNT(*) FROM tracks")), QStringLiteral("0"));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/Album/1.mp3")));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/Album/2.mp3")));
}

TEST_F(LibraryRemovalModelTest, ImportedCopiesAreTiedToTheirSourcesAndRemovedWithTheirFilesOnTheSheet)
{
    ASSERT_NO_FATAL_FAILURE(importLinkedFolder());
    removeNorthOnTheSheet();
}

// "Clear library index…" drops every row; the re-scan ties each copy to its source again by path,
// so Songs lists each song once and the album still goes with its copies in one removal.
TEST_F(LibraryRemovalModelTest, ACopyKeepsItsSourceAcrossAClearedIndexAndItsRescan)
{
    ASSERT_NO_FATAL_FAILURE(importLinkedFolder());
    const QString ties = QStringLiteral("SELECT group_concat(c.path || ' < ' || o.path || ' ' || IFNULL(c.import_encoding_profile_json, '-'), ' | ') "
                                        "FROM (SELECT * FROM tracks ORDER BY path) AS c JOIN tracks AS o ON c.origin_track_id = o.id");
    const QString tiesBefore = sqlite(ties);
    model->clearEntireLibraryDatabaseIndex();
    ASSERT_EQ(sqlite(QStringLiteral("SELECT COUNT(*) FROM tracks")), QStringLiteral("0"));
    bool rescanned = false;
    model->restoreFolderAndReload(true, [&] { rescanned = true; });
    ASSERT_TRUE(spinUntil([&] { return rescanned && !model->indexing.isIndexing() && !model->indexing.isWarmingArtwork(); }));
    EXPECT_EQ(sqlite(QStringLiteral("SELECT COUNT(*) FROM tracks")), QStringLiteral("4"));
    EXPECT_EQ(sqlite(ties), tiesBefore);
    EXPECT_EQ(sqlite(QStringLiteral("SELECT COUNT(*) FROM import_lineage_kept")), QStringLiteral("0"));
    EXPECT_EQ(model->repository()->trackCount(), 2);
    removeNorthOnTheSheet();
}

// The artwork folder may be a link into the user's pictures, and the library file's artwork rows
// may name anything there: Remove Album… on the sheet and "Clear library index…" drop the rows and
// the cache's own files, never a picture the cache did not name itself.
TEST_F(LibraryRemovalModelTest, ArtworkRowsNamingTheUsersPicturesLeaveThemOnRemovalAndClearing)
{
    const std::shared_ptr<ArtworkCache> cache = model->artworkCache();
    ASSERT_TRUE(cache);
    const QString artwork = cache->artworkDirectory();
    const QString pictures = media.filePath(QStringLiteral("Pictures"));
    ASSERT_TRUE(QDir().mkpath(pictures));
    ASSERT_TRUE(QDir(artwork).removeRecursively());
    ASSERT_TRUE(QFile::link(pictures, artwork));
    const QStringList users{QStringLiteral("holiday.jpg"), QStringLiteral("wedding.jpg"), QStringLiteral("cat.jpg")};
    for (const QString& name : users) {
        QFile file(pictures + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("the user's picture") > 0);
    }
    const ArtworkKey north{QStringLiteral("Aalto"), QStringLiteral("North")};
    const ArtworkKey other{QStringLiteral("Other"), QStringLiteral("Album")};
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "JPEG"));
    ASSERT_TRUE(cache->storeJPEG(jpeg, other, folder + QStringLiteral("/Album/1.mp3")));
    ASSERT_TRUE(QFileInfo::exists(pictures + u'/' + other.artworkFileName()));
    const QString wedding = artwork + QStringLiteral("/wedding.jpg");
    // North's own row names a picture; a plain word as a key names another; a forged key's row a third.
    sqlite(QStringLiteral("INSERT OR REPLACE INTO artwork_cache (album_key, artist, album, cache_path, source_track_path, updated_at) "
                          "VALUES ('%1', 'Aalto', 'North', '%2', '', '2025-01-01 00:00:00.000'), "
                          "('holiday', 'X', 'Y', '', '', '2025-01-01 00:00:00.000'), "
                          "('d2VkZGluZwo', 'X', 'Z', '%3', '', '2025-01-01 00:00:00.000')")
               .arg(north.storageKey(), wedding, artwork + QStringLiteral("/cat.jpg")));
    ASSERT_EQ(sqlite(QStringLiteral("SELECT COUNT(*) FROM artwork_cache")), QStringLiteral("4"));

    LibraryRemovalRequest request = model->buildRemovalRequest(LibraryRemovalRequest::Album{"Aalto", "North", 2});
    LibraryRemovalConfirmationOverlay overlay(*model, request, model->libraryRemovalCoordinator, ThemeTokens{}, nullptr);
    overlay.resize(1280, 800);
    model->presentRemovalRequest(request);
    overlay.show();
    ASSERT_EQ(overlay.sheet()->confirmButton()->text(), "Remove");
    QTest::mouseClick(overlay.sheet()->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !model->activeRemovalRequest(); }));
    EXPECT_EQ(sqlite(QStringLiteral("SELECT COUNT(*) FROM tracks")), QStringLiteral("0"));
    EXPECT_EQ(sqlite(QStringLiteral("SELECT COUNT(*) FROM artwork_cache WHERE artist = 'Aalto'")), QStringLiteral("0"));
    EXPECT_TRUE(QFileInfo::exists(wedding));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/Album/1.mp3")));

    model->clearEntireLibraryDatabaseIndex();
    EXPECT_EQ(sqlite(QStringLiteral("SELECT COUNT(*) FROM artwork_cache")), QStringLiteral("0"));
    QStringList left = QDir(pictures).entryList(QDir::Files | QDir::Hidden);
    QStringList expected = users;
    left.sort();
    expected.sort();
    EXPECT_EQ(left, expected); // the cache's own file gone, every picture of the user's kept
}

// A data folder named through a linked folder and back up by ".." ("hop/../data", hop a link to
// disk/deep): the kernel takes the ".." from the link's target, so the library and its Artwork are
// in disk/data; a folder of the user's where the text reads without the link (data/) is not the cache's.
class LibraryRemovalThroughALinkedDataFolderTest : public LibraryRemovalModelTest {
protected:
    void nameDataRoot() override
    {
        ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("disk/deep")));
        ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("disk/data")));
        ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("data/Kavro/Artwork")));
        ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("disk/deep")), root.filePath(QStringLiteral("hop"))));
        KavroAppStorage::setDataRootOverride(root.path() + QStringLiteral("/hop/../data"));
    }
};

TEST_F(LibraryRemovalThroughALinkedDataFolderTest, RemoveAlbumDeletesTheCachesOwnFileAndNotOneNamedLikeItWhereTheTextReads)
{
    const std::shared_ptr<ArtworkCache> cache = model->artworkCache();
    ASSERT_TRUE(cache);
    const ArtworkKey north{QStringLiteral("Aalto"), QStringLiteral("North")};
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "JPEG"));
    ASSERT_TRUE(cache->storeJPEG(jpeg, north, folder + QStringLiteral("/Album/1.mp3")));
    const QString own = root.filePath(QStringLiteral("disk/data/Kavro/Artwork/")) + north.artworkFileName();
    ASSERT_TRUE(QFileInfo::exists(own));
    const QString users = root.filePath(QStringLiteral("data/Kavro/Artwork/")) + north.artworkFileName();
    {
        QFile file(users);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("the user's file") > 0);
    }

    LibraryRemovalRequest request = model->buildRemovalRequest(LibraryRemovalRequest::Album{"Aalto", "North", 2});
    LibraryRemovalConfirmationOverlay overlay(*model, request, model->libraryRemovalCoordinator, ThemeTokens{}, nullptr);
    overlay.resize(1280, 800);
    model->presentRemovalRequest(request);
    overlay.show();
    ASSERT_EQ(overlay.sheet()->confirmButton()->text(), "Remove");
    QTest::mouseClick(overlay.sheet()->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !model->activeRemovalRequest(); }));
    EXPECT_EQ(sqlite(QStringLiteral("SELECT COUNT(*) FROM artwork_cache WHERE artist = 'Aalto'")), QStringLiteral("0"));
    EXPECT_FALSE(QFileInfo::exists(own)) << "the cache's own file was left";
    QFile kept(users);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << "the user's file was deleted";
    EXPECT_EQ(kept.readAll(), QByteArray("the user's file"));
    EXPECT_TRUE(QFileInfo::exists(root.filePath(QStringLiteral("disk/data/Kavro/library.sqlite"))));
    EXPECT_FALSE(QFileInfo::exists(root.filePath(QStringLiteral("data/Kavro/library.sqlite")))) << "a second library was made";
}

TEST_F(LibraryRemovalModelTest, APathOutsideTheFoldersStopsTheRemovalBeforeAnyFileGoes)
{
    // The second path lies outside every root: every path is held to the roots first, so the first
    // file stays, and so does every row.
    LibraryRemovalRequest request = model->buildRemovalRequest(LibraryRemovalRequest::Album{"Aalto", "North", 2});
    request.provenancePlan.kavroLibraryPaths = {folder + QStringLiteral("/Album/1.mp3"), QStringLiteral("/elsewhere/2.mp3")};
    request.provenancePlan.kavroLibraryTrackCount = 2;
    request.provenancePlan.deviceLocalPaths.clear();
    request.provenancePlan.deviceLocalTrackCount = 0;
    std::optional<std::optional<QString>> outcome;
    model->presentRemovalRequest(request);
    model->performLibraryRemoval(request, model->libraryRemovalCoordinator, [&](std::optional<QString> failure) { outcome = failure; });
    ASSERT_TRUE(spinUntil([&] { return outcome.has_value(); }));
    ASSERT_TRUE(outcome->has_value());
    EXPECT_EQ(**outcome, "\u201C/elsewhere/2.mp3\u201D is outside your library folder and cannot be deleted from disk.");
    EXPECT_EQ(model->lastError(), **outcome);
    EXPECT_TRUE(model->activeRemovalRequest()); // still presented for another try
    EXPECT_FALSE(model->libraryRemovalCoordinator.isWorking());
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/Album/1.mp3")));
    EXPECT_EQ(sqlite(QStringLiteral("SELECT COUNT(*) FROM tracks WHERE path LIKE '%/1.mp3'")), QStringLiteral("1"));
    EXPECT_EQ(sqlite(QStringLiteral("SELECT COUNT(*) FROM tracks WHERE path LIKE '%/2.mp3'")), QStringLiteral("1"));
}

// The library stops taking writes after it opened (its writer refuses them as SQLite does a file it
// may not write): rating, playlists, an edit and a removal each say the one sentence naming the file,
// never SQLite's words; the library file and its journal stay byte for byte, the songs stay on disk.
TEST_F(LibraryRemovalModelTest, EveryWriteToALibraryThatTurnedReadOnlySaysOneSentenceAndChangesNothing)
{
    const qint64 id = sqlite(QStringLiteral("SELECT id FROM tracks WHERE path LIKE '%/1.mp3'")).toLongLong();
    const std::optional<Track> track = model->repository()->track(id);
    const std::optional<Playlist> kept = test::landed(model->createPlaylist(QStringLiteral("Kept")));
    ASSERT_TRUE(track && kept);
    const auto files = [&] {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        for (const char* side : {"", "-wal"}) {
            QFile file(databasePath() + QLatin1String(side));
            if (file.open(QIODevice::ReadOnly))
                hash.addData(file.readAll());
        }
        return hash.result();
    };
    model->db()->dbWriter->writeWithoutTransaction([](Connection& c) { c.execute(QStringLiteral("PRAGMA query_only = 1")); });
    const QByteArray before = files();
    const QString sentence = QStringLiteral("Kavro can’t save changes to its library: %1 is read-only. Allow writing to the file and "
                                            "its folder, then quit and open Kavro again.")
                                 .arg(databasePath());
    MetadataPatchItem retitle{id, {}, std::nullopt};
    retitle.patch.title = QStringLiteral("Renamed");
    LibraryRemovalRequest removal = model->buildRemovalRequest(LibraryRemovalRequest::Album{"Aalto", "North", 2});
    model->libraryRemovalCoordinator.setDeleteDeviceLocalFilesFromDisk(true);
    const std::pair<const char*, std::function<void()>> writes[] = {
        {"rating", [&] { model->setTrackRating(id, 4); }},
        {"new playlist", [&] { EXPECT_FALSE(test::landed(model->createPlaylist(QStringLiteral("New")))); }},
        {"playlist rename", [&] { model->renamePlaylist(*kept, QStringLiteral("Renamed")); }},
        {"add to playlist", [&] { model->addTracksToPlaylist({*track}, *kept); }},
        {"edit", [&] { model->applyMetadataPatches({retitle}, false, std::nullopt, QStringLiteral("manual"),
                                                   LibraryModel::MetadataFindingsScanPresentation::skip); }},
        {"removal", [&] {
             model->presentRemovalRequest(removal);
             model->performLibraryRemoval(removal, model->libraryRemovalCoordinator);
         }},
    };
    for (const auto& [what, write] : writes) {
        model->setLastError(std::nullopt);
        write();
        ASSERT_TRUE(spinUntil([&] { return model->lastError().has_value(); })) << what;
        EXPECT_EQ(*model->lastError(), sentence) << what;
    }
    EXPECT_EQ(model->ratingFlag(id).rating(), std::nullopt);
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/Album/1.mp3")));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/Album/2.mp3")));
    EXPECT_EQ(files(), before);
    model->db()->dbWriter->writeWithoutTransaction([](Connection& c) { c.execute(QStringLiteral("PRAGMA query_only = 0")); });
    EXPECT_EQ(sqlite(QStringLiteral("SELECT (SELECT COUNT(*) FROM tracks) || ' ' || (SELECT group_concat(name) FROM playlists) || ' ' || "
                                    "(SELECT COUNT(*) FROM playlist_tracks) || ' ' || (SELECT COUNT(*) FROM tracks WHERE rating IS NOT NULL OR title = 'Renamed')")),
              QStringLiteral("2 Kept 0 0"));
}

// A track removed while its album's panel is open: the panel and the list it reopens from drop it
// at once; removing the last one closes the panel.
// A Return held with Ctrl, Alt or Shift is no answer on the sheet: Ctrl+Return (the window's
// "Play Selected Albums") on Cancel removed the album, and deleted its files when that was ticked.
TEST_F(LibraryRemovalModelTest, AReturnHeldWithAModifierOnCancelRemovesNothing)
{
    const LibraryRemovalRequest request = model->buildRemovalRequest(LibraryRemovalRequest::Album{"Aalto", "North", 2});
    LibraryRemovalConfirmationOverlay overlay(*model, request, model->libraryRemovalCoordinator, ThemeTokens{}, nullptr);
    overlay.resize(1280, 800);
    model->presentRemovalRequest(request);
    overlay.show();
    QAbstractButton* cancel = overlay.sheet()->cancelButton();
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_Return, Qt::KeyboardModifiers(Qt::ControlModifier)},
                                         std::pair{Qt::Key_Enter, Qt::KeyboardModifiers(Qt::ControlModifier | Qt::KeypadModifier)},
                                         std::pair{Qt::Key_Return, Qt::KeyboardModifiers(Qt::AltModifier)},
                                         std::pair{Qt::Key_Return, Qt::KeyboardModifiers(Qt::ShiftModifier)}})
        QTest::keyClick(cancel, key, modifiers);
    EXPECT_TRUE(model->activeRemovalRequest()) << "the sheet stays up";
    QTest::keyClick(cancel, Qt::Key_Escape);
    EXPECT_FALSE(model->activeRemovalRequest());
    // A removal started now ends after any the keys had started: one song goes, the other stays.
    Track first;
    first.id = sqlite(QStringLiteral("SELECT MIN(id) FROM tracks")).toLongLong();
    first.path = sqlite(QStringLiteral("SELECT path FROM tracks WHERE id = %1").arg(first.id));
    first.artist = QStringLiteral("Aalto");
    first.album = QStringLiteral("North");
    bool done = false;
    model->performLibraryRemoval(model->buildRemovalRequest(first), model->libraryRemovalCoordinator,
                                 [&](const std::optional<QString>&) { done = true; });
    ASSERT_TRUE(spinUntil([&] { return done; }));
    EXPECT_EQ(sqlite(QStringLiteral("SELECT COUNT(*) FROM tracks")), QStringLiteral("1"));
}

TEST_F(LibraryRemovalModelTest, ARemovedTrackLeavesTheOpenAlbumPanelAtOnce)
{
    model->expandAlbum({QStringLiteral("Aalto"), QStringLiteral("North")});
    ASSERT_TRUE(spinUntil([&] { return model->albumsExpanded && model->albumsExpandedTracks().size() == 2; }));
    const auto remove = [&](const Track& track) {
        const LibraryRemovalRequest request = model->buildRemovalRequest(track);
        std::optional<std::optional<QString>> outcome;
        model->presentRemovalRequest(request);
        model->performLibraryRemoval(request, model->libraryRemovalCoordinator, [&](std::optional<QString> failure) { outcome = failure; });
        return spinUntil([&] { return outcome.has_value() && !model->activeRemovalRequest(); }) && *outcome == std::nullopt;
    };
    const Track gone = model->albumsExpandedTracks().at(0);
    const Track kept = model->albumsExpandedTracks().at(1);
    ASSERT_TRUE(remove(gone));
    ASSERT_TRUE(spinUntil([&] { return model->albumsExpandedTracks().size() == 1; }));
    EXPECT_EQ(model->albumsExpandedTracks().at(0).id, kept.id);
    EXPECT_EQ(sqlite(QStringLiteral("SELECT COUNT(*) FROM tracks WHERE id = %1").arg(gone.id)), QStringLiteral("0"));
    for (const QList<Track>& cached : std::as_const(model->expandedAlbumTracksCache))
        for (const Track& track : cached)
            EXPECT_NE(track.id, gone.id);

    ASSERT_TRUE(remove(kept));
    ASSERT_TRUE(spinUntil([&] { return !model->albumsExpanded; }));
    EXPECT_TRUE(model->albumsExpandedTracks().isEmpty());
}

} // namespace
