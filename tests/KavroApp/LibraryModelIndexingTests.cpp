#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/LibrarySource/LibrarySourceView.h"
#include "KavroApp/Theme/ThemeController.h"
#include "Playback/Engine/PlaybackEngine.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/BrowseSectionRegistries.h"
#include "KavroApp/TemporaryLibraryTest.h"
#include "LibraryCore/ForgedFolderTokens.h"
#include "LibraryCore/Metadata/MetadataPatchItem.h"
#include "LibraryCore/Model/TrackRecord.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Support/FolderAccessToken.h"
#include "LibraryCore/Support/MediaFolderLocation.h"
#include "LibraryCore/Support/ProcessMemory.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/AudioFixtures.h"
#include "Support/FreedHeap.h"
#include "Support/LibraryFixtures.h"
#include "Support/WaitInEventLoop.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/syscall.h>
#include <unistd.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QPromise>
#include <QScopeGuard>
#include <QThread>
#include <QGuiApplication>
#include <thread>

using namespace kavro;

namespace {

// A library folder's page as the window holds it, over the test's model.
struct FolderPage {
    FolderPage(LibraryModel& model, SettingsStore& settings) : theme{settings, scheme}, environment{model, engine, theme} {}
    OfflineOutput output;
    PlaybackEngine engine{output, Scheduler::main()};
    FixedColorSchemeSource scheme;
    ThemeController theme;
    BrowseEnvironment environment;
    LibrarySourceView page{environment, Scheduler::main()};
};

const QString kChoiceRecorded = QStringLiteral("firstLibraryFolderImportChoiceRecorded");

// A real library under a model on the given scheduler; folders of small generated audio files.
class LibraryModelIndexingTest : public test::TemporaryLibraryTest {
protected:
    void open(Scheduler& scheduler)
    {
        model = std::make_unique<LibraryModel>(scheduler);
        model->bootstrapCore();
        ASSERT_TRUE(model->isLibraryCoreReady()) << model->lastError().value_or(QString()).toStdString();
    }
    void TearDown() override
    {
        model.reset();
        TemporaryLibraryTest::TearDown();
    }
    // NAME/a/1.wav, NAME/a/2.wav.
    QString makeMusicFolder(const QString& name)
    {
        QDir dir(media.path());
        dir.mkpath(name + u"/a"_qs);
        const QString folder = dir.filePath(name);
        QList<test::AudioFileSpec> files;
        for (const QString& file : {u"1.wav"_qs, u"2.wav"_qs})
            files.append({file, u"sine=frequency=440:duration=0.1"_qs, {u"-metadata"_qs, u"title="_qs + file}});
        test::makeAudioFiles(QDir(folder + u"/a"_qs), files);
        return folder;
    }
    // Runs the main loop (and a manual scheduler's due work) until the condition holds.
    static bool spinUntil(const std::function<bool()>& condition, ManualScheduler* manual = nullptr)
    {
        QDeadlineTimer deadline(60000);
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (manual)
                manual->runDue();
            // A pause between looks leaves the core to the indexing threads being waited for.
            QThread::msleep(1);
        }
        return true;
    }
    // An edit saved to the library alone (no tag write), waited for.
    bool savedToTheLibraryAlone(const MetadataPatchItem& edit)
    {
        const QFuture<bool> saved = model->applyMetadataPatchesAwaitable({edit}, false, std::nullopt, u"manual"_qs,
                                                                          LibraryModel::MetadataFindingsScanPresentation::skip);
        return spinUntil([&] { return saved.isFinished(); }) && saved.result();
    }
    void addAndWait(const QString& folder)
    {
        bool done = false;
        model->addLibraryFolder(folder, [&] { done = true; });
        ASSERT_TRUE(spinUntil([&] { return done && !model->indexing.isWarmingArtwork(); }));
    }

    QTemporaryDir media;
    // For the tests that step time. Before the model: its workers still post here while it is destroyed.
    ManualScheduler scheduler;
    std::unique_ptr<LibraryModel> model;
};

TEST_F(LibraryModelIndexingTest, AScanGivesTheMemoryItFreedBackOnceItsArtworkIsWarmed)
{
    open(Scheduler::main());
    settings.setBool(kChoiceRecorded, true);
    const test::FreedHeap freed;
    bool done = false;
    model->addLibraryFolder(makeMusicFolder(u"Music"_qs), [&] { done = true; });
    ASSERT_TRUE(spinUntil([&] { return done && !model->indexing.isIndexing() && !model->indexing.isWarmingArtwork(); }));
    EXPECT_TRUE(spinUntil([&] { return freed.givenBack(); })) << freed.text();
}

// The warm's extractions start while the browse finish runs; the warm still ends only once every
// album has its artwork, and then the views are told to reload it.
TEST_F(LibraryModelIndexingTest, AScansWarmEndsWithEveryAlbumsArtworkStored)
{
    open(Scheduler::main());
    settings.setBool(kChoiceRecorded, true);
    QDir dir(media.path());
    for (const QString& album : {u"A"_qs, u"B"_qs, u"C"_qs}) {
        dir.mkpath(u"Music/"_qs + album);
        const QDir folder(dir.filePath(u"Music/"_qs + album));
        test::makeAudioFiles(folder, {{u"1.wav"_qs, u"sine=frequency=440:duration=0.1"_qs,
                                       {u"-metadata"_qs, u"artist=X"_qs, u"-metadata"_qs, u"album="_qs + album}},
                                      {u"cover.png"_qs, u"color=c=red:s=64x64:d=0.04"_qs, {u"-frames:v"_qs, u"1"_qs}}});
    }
    const qint64 revision = model->indexing.artworkRevision();
    std::optional<QString> storedAtDone;
    std::optional<qint64> revisionAtDone;
    QObject::connect(&model->indexing, &IndexingCoordinator::isWarmingArtworkChanged, [&] {
        if (!model->indexing.isWarmingArtwork() && !storedAtDone) {
            storedAtDone = sqlite(u"SELECT count(*) FROM artwork_cache"_qs);
            revisionAtDone = model->indexing.artworkRevision();
        }
    });
    bool done = false;
    model->addLibraryFolder(dir.filePath(u"Music"_qs), [&] { done = true; });
    ASSERT_TRUE(spinUntil([&] { return done && storedAtDone; }));
    EXPECT_EQ(sqlite(u"SELECT count(DISTINCT album) FROM tracks"_qs), u"3"_qs);
    EXPECT_EQ(*storedAtDone, u"3"_qs);
    EXPECT_EQ(*revisionAtDone, revision) << "the revision follows the warm's end";
    EXPECT_EQ(model->indexing.artworkRevision(), revision + 1);
    const QStringList files = sqlite(u"SELECT cache_path FROM artwork_cache"_qs).split(u'\n');
    ASSERT_EQ(files.size(), 3);
    for (const QString& file : files)
        EXPECT_EQ(QImage(file).size(), QSize(256, 256)) << file.toStdString();
}

// The reload and the artwork warm build on top of what the reads left: it goes back first.
TEST_F(LibraryModelIndexingTest, AScanGivesTheMemoryItFreedBackBeforeItsArtworkWarmEnds)
{
    QPromise<void> warm;
    const auto closeModelFirst = qScopeGuard([&] { model.reset(); });
    open(Scheduler::main());
    settings.setBool(kChoiceRecorded, true);
    const QString folder = makeMusicFolder(u"Music"_qs);
    IndexingCoordinator::Services services;
    services.indexFolder = [](const QString&, std::optional<qint64>, LibraryIndexer::ProgressHandler) {
        return QtFuture::makeReadyFuture(IndexingResult{});
    };
    services.warmArtwork = [&](std::function<void(int, int)>) {
        warm.start();
        return warm.future();
    };
    model->indexing.setServices(services);
    const test::FreedHeap freed;
    model->addLibraryFolder(folder);
    ASSERT_TRUE(spinUntil([&] { return model->indexing.isWarmingArtwork(); }));
    EXPECT_TRUE(spinUntil([&] { return freed.givenBack(); })) << freed.text();
    EXPECT_TRUE(model->indexing.isWarmingArtwork());
    warm.finish();
}

TEST_F(LibraryModelIndexingTest, ASecondFirstFolderQuestionAnswersTheEarlierAddNo)
{
    open(Scheduler::main());
    const QString first = makeMusicFolder(u"First"_qs);
    const QString second = makeMusicFolder(u"Second"_qs);
    QStringList ended;
    model->addLibraryFolder(first, [&] { ended << u"first"_qs; });
    const std::optional<QUuid> firstPrompt = model->firstLibraryFolderImportPrompt();
    ASSERT_TRUE(firstPrompt);
    model->addLibraryFolder(second, [&] { ended << u"second"_qs; });
    // Answered no at once; the answer lands in the next turn, and that add ends having added nothing.
    ASSERT_TRUE(spinUntil([&] { return !ended.isEmpty(); }));
    EXPECT_EQ(ended, QStringList{u"first"_qs});
    ASSERT_TRUE(model->firstLibraryFolderImportPrompt());
    EXPECT_NE(*model->firstLibraryFolderImportPrompt(), *firstPrompt);

    model->completeFirstLibraryFolderImportChoice({});
    ASSERT_TRUE(spinUntil([&] { return ended.size() == 2 && !model->indexing.isWarmingArtwork(); }));
    EXPECT_EQ(sqlite(u"SELECT path_prefix FROM library_folders WHERE path_prefix LIKE '%/First' OR path_prefix LIKE '%/Second'"_qs),
              LibraryRepository::normalizeLibraryPathPrefix(second));
}

TEST_F(LibraryModelIndexingTest, LiveRefreshRunsEveryHalfSecondWhileReportsKeepComing)
{
    scheduler.manualClock().setNow(QDateTime::currentDateTimeUtc());
    LibraryIndexer::ProgressHandler report;
    QPromise<IndexingResult> reading;
    QPromise<void> warm;
    // The model's services capture these by reference: it goes first, on every exit.
    const auto closeModelFirst = qScopeGuard([&] { model.reset(); });
    open(scheduler);
    settings.setBool(kChoiceRecorded, true);
    // A real folder first, so the refresh has albums to read.
    bool seeded = false;
    model->addLibraryFolder(makeMusicFolder(u"Seed"_qs), [&] { seeded = true; });
    ASSERT_TRUE(spinUntil([&] { return seeded; }, &scheduler));

    IndexingCoordinator::Services services;
    services.indexFolder = [&](const QString&, std::optional<qint64>, LibraryIndexer::ProgressHandler handler) {
        report = std::move(handler);
        reading.start();
        return reading.future();
    };
    services.warmArtwork = [&](std::function<void(int, int)>) { return warm.future(); };
    model->indexing.setServices(services);
    model->setAlbums({});
    BrowseKeepAliveRegistry::resetForTesting();
    model->addLibraryFolder(makeMusicFolder(u"Live"_qs));
    ASSERT_TRUE(report);
    // The registration's own reload reads in the background: let it land before watching the refresh.
    ASSERT_TRUE(spinUntil([&] { return !model->albums().isEmpty(); }, &scheduler));
    model->setAlbums({});

    auto readingAt = [&](int completed) {
        IndexingProgress progress;
        progress.phase = IndexingPhase::readingMetadata;
        progress.completed = completed;
        progress.total = 100000;
        report(progress);
        scheduler.runDue();
    };
    // The refresh reads on a worker; its result is applied through the scheduler.
    auto refreshedAt = [&](int completed) {
        return spinUntil([&] { return model->indexingLiveBrowseLastRefreshCompleted >= completed; }, &scheduler);
    };
    // Fast reads: a report every 0.1 s, 128 files apart. A debounce would never run; the throttle
    // refreshes half a second after the first report of each round, and reading goes on while the
    // refresh reads: the next report starts the next round's wait without losing this refresh.
    int completed = 64;
    readingAt(completed);
    // The first albums will switch to the grid: it is asked for while the first files are read.
    EXPECT_TRUE(model->keepAlivePrefetchRequest().contains(LibraryNavigation::Section::albums));
    for (int round = 0; round < 3; ++round) {
        for (int step = 0; step < 4; ++step) {
            scheduler.advance(0.1);
            completed += 128;
            readingAt(completed);
        }
        EXPECT_TRUE(round > 0 || model->albums().isEmpty()) << "not before the half second";
        scheduler.advance(0.1); // the refresh fires and reads on a worker
        completed += 128;
        readingAt(completed);
        ASSERT_TRUE(refreshedAt(completed - 128)) << "round " << round;
        EXPECT_FALSE(model->albums().isEmpty());
        model->setAlbums({});
    }

    const int pending = scheduler.pendingCount();
    scheduler.advance(0.5);
    ASSERT_TRUE(refreshedAt(completed));
    readingAt(completed + 63); // fewer than 64 files since the last refresh
    EXPECT_EQ(scheduler.pendingCount(), pending - 1);
    readingAt(completed + 64);
    EXPECT_EQ(scheduler.pendingCount(), pending);

    // Cancelled: the pending refresh applies nothing.
    model->cancelLibraryIndexing();
    model->setAlbums({});
    scheduler.advance(0.5);
    QCoreApplication::processEvents();
    scheduler.runDue();
    EXPECT_TRUE(model->albums().isEmpty());
    reading.finish();
    warm.finish();
}

TEST_F(LibraryModelIndexingTest, RescanNamesAFolderRenamedAwayAndOneReplacedByAFileAndKeepsTheirTracks)
{
    open(Scheduler::main());
    settings.setBool(kChoiceRecorded, true);
    const QString renamed = makeMusicFolder(u"Renamed"_qs);
    const QString replaced = makeMusicFolder(u"Replaced"_qs);
    const QString kept = makeMusicFolder(u"Kept"_qs);
    for (const QString& folder : {renamed, replaced, kept})
        addAndWait(folder);
    const QString tracksBefore = sqlite(u"SELECT count(*) FROM tracks"_qs);
    const QString foldersBefore = sqlite(u"SELECT count(*) FROM library_folders"_qs);
    ASSERT_EQ(tracksBefore, u"6"_qs);

    ASSERT_TRUE(QDir().rename(renamed, renamed + u" (old)"_qs));
    ASSERT_TRUE(QDir(replaced).removeRecursively());
    QFile plain(replaced);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("not a folder");
    plain.close();

    bool done = false;
    model->rescanAllLibraryFolders(true, [&] { done = true; });
    ASSERT_TRUE(spinUntil([&] { return done && !model->indexing.isWarmingArtwork(); }));
    const QStringList issues = model->libraryFolderAccessIssues();
    ASSERT_EQ(issues.size(), 2) << issues.join(u'\n').toStdString();
    EXPECT_TRUE(issues[0].contains(renamed) && issues[0].contains(u"doesn\u2019t exist"_qs)) << issues[0].toStdString();
    EXPECT_TRUE(issues[1].contains(replaced) && issues[1].contains(u"is not a folder"_qs)) << issues[1].toStdString();
    EXPECT_EQ(sqlite(u"SELECT count(*) FROM tracks"_qs), tracksBefore);
    EXPECT_EQ(sqlite(u"SELECT count(*) FROM library_folders"_qs), foldersBefore);
}

// A folder row a copied or edited library file carries is walked only with the token this computer
// made for that folder: one carrying another folder's token, a stale one or an unsigned one with
// the folder's true device and inode, is named and left unscanned, and no token is renewed behind
// the user's back.
TEST_F(LibraryModelIndexingTest, ARescanWalksNoFolderRowWhoseTokenIsNotThisFoldersOwn)
{
    open(Scheduler::main());
    settings.setBool(kChoiceRecorded, true);
    const QString kept = makeMusicFolder(u"Kept"_qs);
    addAndWait(kept);
    const QString borrowed = makeMusicFolder(u"Borrowed"_qs);
    const QString stale = makeMusicFolder(u"Stale"_qs);
    FolderAccessToken replaced = FolderAccessToken::create(stale);
    replaced.inode += 1;
    const auto plant = [&](const QString& folder, const QByteArray& token) {
        return sqlite(QStringLiteral("PRAGMA busy_timeout = 5000; INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible) "
                                     "VALUES ('%1', x'%2', 'Planted', 9, 0); SELECT 'planted';")
                          .arg(folder, QString::fromLatin1(token.toHex())));
    };
    const QString forged = makeMusicFolder(u"Forged"_qs);
    ASSERT_TRUE(plant(borrowed, FolderAccessToken::create(kept).encoded()).endsWith(u"planted"_qs));
    ASSERT_TRUE(plant(stale, replaced.encoded()).endsWith(u"planted"_qs));
    ASSERT_TRUE(plant(forged, test::forgedFolderToken(forged, false)).endsWith(u"planted"_qs));
    const QString tokensBefore = sqlite(u"SELECT group_concat(hex(bookmark_data)) FROM library_folders"_qs);

    bool done = false;
    model->rescanAllLibraryFolders(true, [&] { done = true; });
    ASSERT_TRUE(spinUntil([&] { return done && !model->indexing.isWarmingArtwork(); }));
    const QStringList issues = model->libraryFolderAccessIssues();
    ASSERT_EQ(issues.size(), 3) << issues.join(u'\n').toStdString();
    for (const QString& issue : issues)
        EXPECT_TRUE(issue.contains(u"Locate Folder"_qs)) << issue.toStdString();
    EXPECT_EQ(sqlite(u"SELECT count(*) FROM tracks"_qs), u"2"_qs) << "only the folder added here is walked";
    EXPECT_EQ(sqlite(u"SELECT group_concat(hex(bookmark_data)) FROM library_folders"_qs), tokensBefore);
}

TEST_F(LibraryModelIndexingTest, AMovedFolderShowsMissingAndIsLocatedAtItsNewPlaceWithItsPlaysAndRatings)
{
    open(Scheduler::main());
    settings.setBool(kChoiceRecorded, true);
    const QString before = makeMusicFolder(u"Moving"_qs);
    const QString other = makeMusicFolder(u"Other"_qs);
    addAndWait(before);
    addAndWait(other);
    // Plays and a rating written by an independent writer.
    sqlite(u"UPDATE tracks SET play_count = 7, rating = 4 WHERE path LIKE '%/Moving/a/1.wav'"_qs);
    const QString tracksBefore = sqlite(u"SELECT group_concat(id || ':' || title, ',') FROM tracks ORDER BY id"_qs);
    const qint64 id = *model->repository()->libraryFolderId(LibraryRepository::normalizeLibraryPathPrefix(before));
    const QString after = media.filePath(u"Moved Away/Moving (2024)"_qs);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(after).path()));
    ASSERT_TRUE(QDir().rename(before, after));

    // The folder's library page says it is gone and offers to locate it.
    model->setSelectedLibraryFolderId(id);
    FolderPage folderPage(*model, settings);
    LibrarySourceView& page = folderPage.page;
    page.show();
    ASSERT_TRUE(page.missingFolderNotice().isVisible());
    EXPECT_TRUE(page.missingFolderText().text().contains(LibraryRepository::normalizeLibraryPathPrefix(before)));

    QStringList asked;
    std::optional<QString> answer;
    model->setLibraryFolderAccessPicker([&](const QString& expected, const QString& label) {
        asked << expected + u'|' + label;
        return answer;
    });
    // Cancelled: nothing said, nothing changed.
    QTest::mouseClick(&page.locateFolderButton(), Qt::LeftButton);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0], LibraryRepository::normalizeLibraryPathPrefix(before) + u"|Moving"_qs);
    EXPECT_TRUE(model->libraryFolderAccessIssues().isEmpty());
    EXPECT_FALSE(model->lastError());
    // Another registered folder is refused, with a sentence; nothing changed.
    answer = other;
    QTest::mouseClick(&page.locateFolderButton(), Qt::LeftButton);
    ASSERT_EQ(model->libraryFolderAccessIssues().size(), 1);
    EXPECT_TRUE(model->libraryFolderAccessIssues()[0].startsWith(u"Couldn\u2019t refresh access for \u201CMoving\u201D"_qs));
    EXPECT_TRUE(model->lastError());
    EXPECT_EQ(sqlite(u"SELECT group_concat(id || ':' || title, ',') FROM tracks ORDER BY id"_qs), tracksBefore);

    // Its new place: the row and its tracks move there and are read again where they are.
    answer = after;
    QTest::mouseClick(&page.locateFolderButton(), Qt::LeftButton);
    const QString prefixAfter = LibraryRepository::normalizeLibraryPathPrefix(after);
    ASSERT_TRUE(spinUntil([&] {
        return !model->indexing.isIndexing() && !model->indexing.isWarmingArtwork()
            && sqlite(u"SELECT path_prefix FROM library_folders WHERE id = %1"_qs.arg(id)) == prefixAfter;
    }));
    EXPECT_TRUE(model->libraryFolderAccessIssues().isEmpty()) << "the folder's old issue went with the fix";
    EXPECT_EQ(sqlite(u"SELECT group_concat(id || ':' || title, ',') FROM tracks ORDER BY id"_qs), tracksBefore);
    EXPECT_EQ(sqlite(u"SELECT count(*) FROM tracks WHERE library_folder_id = %1 AND path LIKE '%2/a/%'"_qs.arg(id).arg(prefixAfter)),
              u"2"_qs);
    EXPECT_EQ(sqlite(u"SELECT play_count || '/' || rating FROM tracks WHERE path = '%1/a/1.wav'"_qs.arg(prefixAfter)), u"7/4"_qs);
    EXPECT_EQ(sqlite(u"SELECT label FROM library_folders WHERE id = %1"_qs.arg(id)), u"Moving (2024)"_qs);
    EXPECT_FALSE(page.missingFolderNotice().isVisible());

    // Renewing every folder's access: all reachable now, so nobody is asked.
    bool renewed = false;
    model->refreshAllLibraryFolderSecurityAccess(false, [&] { renewed = true; });
    EXPECT_TRUE(renewed);
    EXPECT_EQ(asked.size(), 3);
    EXPECT_TRUE(model->libraryFolderAccessIssues().isEmpty());
}

// A folder moved into another ("Archive/Music") and located, from its page, at a place that does
// not hold its songs: the folder it was moved into, a folder inside it, an empty one, or one beside
// it holding a copy of a few of them. Each is
// refused with a sentence naming the folder that holds the songs when there is one near the pick,
// and nothing moves; before, every song was listed twice, the edits and plays left on rows with no
// file. The folder that holds them is then taken.
TEST_F(LibraryModelIndexingTest, LocatingAFolderAtAPlaceWithoutItsSongsNamesTheFolderThatHoldsThem)
{
    open(Scheduler::main());
    settings.setBool(kChoiceRecorded, true);
    const QString before = makeMusicFolder(u"Music"_qs);
    addAndWait(before);
    const qint64 id = *model->repository()->libraryFolderId(LibraryRepository::normalizeLibraryPathPrefix(before));
    sqlite(u"UPDATE tracks SET play_count = 7, rating = 5 WHERE path LIKE '%/Music/a/1.wav'"_qs);
    const QString rows = u"SELECT group_concat(id || ':' || path || ':' || play_count, ',') FROM (SELECT * FROM tracks ORDER BY id)"_qs;
    const QString rowsBefore = sqlite(rows);
    const QString archive = LibraryRepository::normalizeLibraryPathPrefix(media.filePath(u"Archive"_qs));
    ASSERT_TRUE(QDir().mkpath(archive + u"/Other"_qs));
    ASSERT_TRUE(QDir().rename(before, archive + u"/Music"_qs));
    const QString empty = media.filePath(u"Empty"_qs);
    ASSERT_TRUE(QDir().mkpath(empty));
    // A copy of one of the two songs beside the folder.
    ASSERT_TRUE(QDir().mkpath(archive + u"/Stick/a"_qs));
    ASSERT_TRUE(QFile::copy(archive + u"/Music/a/1.wav"_qs, archive + u"/Stick/a/1.wav"_qs));

    model->setSelectedLibraryFolderId(id);
    FolderPage folderPage(*model, settings);
    LibrarySourceView& page = folderPage.page;
    page.show();
    ASSERT_TRUE(page.missingFolderNotice().isVisible());
    QString answer;
    model->setLibraryFolderAccessPicker([&](const QString&, const QString&) { return std::optional<QString>(answer); });
    const auto locate = [&](const QString& pick) {
        answer = pick;
        model->setLastError(std::nullopt);
        QTest::mouseClick(&page.locateFolderButton(), Qt::LeftButton);
        return spinUntil([&] { return !model->indexing.isIndexing() && !model->indexing.isWarmingArtwork(); });
    };
    const struct {
        const char* shape;
        QString pick;
        QString sentence;
    } refused[] = {
        {"the folder it was moved into", archive,
         u"\u201C%1\u201D doesn\u2019t hold the songs of \u201CMusic\u201D: they are in \u201C%1/Music\u201D."_qs.arg(archive)},
        {"a folder inside it", archive + u"/Music/a"_qs,
         u"doesn\u2019t hold the songs of \u201CMusic\u201D: they are in \u201C%1/Music\u201D."_qs.arg(archive)},
        {"an empty folder", empty, u"None of the songs of \u201CMusic\u201D is in"_qs},
        {"a folder beside it holding one of its songs", archive + u"/Stick"_qs,
         u"\u201C%1/Stick\u201D holds only 1 of the 2 songs of \u201CMusic\u201D: they are in \u201C%1/Music\u201D."_qs.arg(archive)},
    };
    for (const auto& pick : refused) {
        SCOPED_TRACE(pick.shape);
        ASSERT_TRUE(locate(pick.pick));
        ASSERT_EQ(model->libraryFolderAccessIssues().size(), 1);
        EXPECT_TRUE(model->libraryFolderAccessIssues()[0].contains(pick.sentence)) << model->libraryFolderAccessIssues()[0].toStdString();
        EXPECT_TRUE(model->lastError());
        EXPECT_EQ(sqlite(rows), rowsBefore);
        EXPECT_EQ(sqlite(u"SELECT path_prefix FROM library_folders WHERE id = %1"_qs.arg(id)),
                  LibraryRepository::normalizeLibraryPathPrefix(before));
    }

    ASSERT_TRUE(locate(archive + u"/Music"_qs));
    EXPECT_TRUE(model->libraryFolderAccessIssues().isEmpty()) << model->libraryFolderAccessIssues().join(u'\n').toStdString();
    EXPECT_EQ(sqlite(u"SELECT count(*) || ':' || sum(play_count) FROM tracks"_qs), u"2:7"_qs);
    EXPECT_EQ(sqlite(u"SELECT count(*) FROM tracks WHERE path LIKE '%1/Music/a/_.wav'"_qs.arg(archive)), u"2"_qs);
}

// A folder whose songs first in path order were deleted on the way to its new place (an artist
// folder of 401 songs): the place holds most of the rest, so it is taken; before, only those first
// songs were looked for and the right place was refused forever.
TEST_F(LibraryModelIndexingTest, LocatingAFolderWhoseFirstSongsWentInTheMoveTakesThePlaceHoldingTheRest)
{
    open(Scheduler::main());
    settings.setBool(kChoiceRecorded, true);
    const QString before = makeMusicFolder(u"Music"_qs);
    ASSERT_TRUE(QDir().mkpath(before + u"/b"_qs));
    for (int k = 1; k <= 600; ++k)
        ASSERT_TRUE(QFile::copy(before + u"/a/1.wav"_qs, before + u"/b/%1.wav"_qs.arg(k, 3, 10, QChar(u'0'))));
    addAndWait(before);
    const qint64 id = *model->repository()->libraryFolderId(LibraryRepository::normalizeLibraryPathPrefix(before));
    // The library's rows of the deleted songs, sorting before every other.
    sqlite(u"CREATE TEMP TABLE t AS SELECT tracks.*, k FROM tracks, (WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 "
           "FROM n WHERE k < 401) SELECT k FROM n) WHERE path LIKE '%/Music/a/1.wav';"
           "UPDATE t SET id = NULL, path = replace(path, '/a/1.wav', printf('/0 Gone/%03d.wav', k));"
           "ALTER TABLE t DROP COLUMN k; INSERT INTO tracks SELECT * FROM t;"
           "UPDATE tracks SET play_count = 7 WHERE path LIKE '%/Music/b/599.wav'"_qs);
    ASSERT_EQ(sqlite(u"SELECT count(*) FROM tracks"_qs), u"1003"_qs);
    const QString moved = LibraryRepository::normalizeLibraryPathPrefix(media.filePath(u"Moved"_qs));
    ASSERT_TRUE(QDir().rename(before, moved));

    model->setSelectedLibraryFolderId(id);
    FolderPage folderPage(*model, settings);
    LibrarySourceView& page = folderPage.page;
    page.show();
    ASSERT_TRUE(page.missingFolderNotice().isVisible());
    model->setLibraryFolderAccessPicker([&](const QString&, const QString&) { return std::optional<QString>(moved); });
    QTest::mouseClick(&page.locateFolderButton(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !model->indexing.isIndexing() && !model->indexing.isWarmingArtwork(); }));
    EXPECT_TRUE(model->libraryFolderAccessIssues().isEmpty()) << model->libraryFolderAccessIssues().join(u'\n').toStdString();
    EXPECT_EQ(sqlite(u"SELECT path_prefix FROM library_folders WHERE id = %1"_qs.arg(id)), moved);
    EXPECT_EQ(sqlite(u"SELECT play_count FROM tracks WHERE path = '%1/b/599.wav'"_qs.arg(moved)), u"7"_qs);
    EXPECT_EQ(sqlite(u"SELECT count(*) FROM tracks WHERE path LIKE '%1/b/%'"_qs.arg(moved)), u"600"_qs);
}

// A moved folder holding another registered folder: locating it moves both, each track keeping its
// id, plays and rating, and no file is listed twice, also after the re-scan. A place where
// the library already lists those files is refused with a sentence and changes nothing.
TEST_F(LibraryModelIndexingTest, LocatingAMovedFolderMovesTheFoldersRegisteredInsideIt)
{
    open(Scheduler::main());
    settings.setBool(kChoiceRecorded, true);
    const QString outer = makeMusicFolder(u"P"_qs);
    const QString inner = makeMusicFolder(u"P/Sub"_qs);
    const QString taken = makeMusicFolder(u"R/Inner"_qs);
    makeMusicFolder(u"R/Inner/Sub"_qs); // it holds every song of P
    addAndWait(outer);
    addAndWait(inner);
    addAndWait(media.filePath(u"R"_qs));
    const auto prefix = [](const QString& path) { return LibraryRepository::normalizeLibraryPathPrefix(path); };
    const qint64 outerId = *model->repository()->libraryFolderId(prefix(outer));
    const qint64 innerId = *model->repository()->libraryFolderId(prefix(inner));
    sqlite(u"UPDATE tracks SET play_count = 3, rating = 5 WHERE path LIKE '%/P/Sub/a/2.wav'"_qs);
    // Ids with their plays and ratings (the re-scan of the outer folder may take the inner one's files
    // into its own, as every scan of it does).
    const QString rows = u"SELECT group_concat(id || ':' || IFNULL(play_count, 0) || ':' || IFNULL(rating, 0), ',') FROM "
                         "(SELECT * FROM tracks ORDER BY id)"_qs;
    const QString before = sqlite(rows);
    ASSERT_EQ(sqlite(u"SELECT count(*) FROM tracks WHERE library_folder_id = %1"_qs.arg(innerId)), u"2"_qs);
    const QString moved = media.filePath(u"P2"_qs);
    ASSERT_TRUE(QDir().rename(outer, moved));

    std::optional<QString> answer = taken;
    model->setLibraryFolderAccessPicker([&](const QString&, const QString&) { return answer; });
    const auto locate = [&] {
        bool done = false;
        model->refreshLibraryFolderSecurityAccess(outerId, true, [&] { done = true; });
        return spinUntil([&] { return done && !model->indexing.isIndexing() && !model->indexing.isWarmingArtwork(); });
    };
    ASSERT_TRUE(locate());
    ASSERT_EQ(model->libraryFolderAccessIssues().size(), 1);
    EXPECT_TRUE(model->libraryFolderAccessIssues()[0].contains(u"is already in the library, so \u201CP\u201D cannot move to"_qs))
        << model->libraryFolderAccessIssues()[0].toStdString();
    EXPECT_EQ(sqlite(rows), before);
    EXPECT_EQ(sqlite(u"SELECT path_prefix FROM library_folders WHERE id = %1"_qs.arg(outerId)), prefix(outer));

    answer = moved;
    ASSERT_TRUE(locate());
    EXPECT_TRUE(model->libraryFolderAccessIssues().isEmpty()) << model->libraryFolderAccessIssues().join(u'\n').toStdString();
    EXPECT_EQ(sqlite(rows), before);
    EXPECT_EQ(sqlite(u"SELECT path_prefix FROM library_folders WHERE id = %1"_qs.arg(innerId)), prefix(moved) + u"/Sub"_qs);
    EXPECT_EQ(sqlite(u"SELECT count(*) FROM tracks WHERE path LIKE '%1/%'"_qs.arg(prefix(outer))), u"0"_qs);
    EXPECT_EQ(sqlite(u"SELECT count(*) - count(DISTINCT path) FROM tracks"_qs), u"0"_qs);
    EXPECT_EQ(sqlite(u"SELECT play_count || '/' || rating FROM tracks WHERE path = '%1/Sub/a/2.wav'"_qs.arg(prefix(moved))), u"3/5"_qs);
    // The inner folder's own token follows it: it reads as there, nobody is asked.
    bool renewed = false;
    answer.reset();
    model->refreshLibraryFolderSecurityAccess(innerId, false, [&] { renewed = true; });
    EXPECT_TRUE(renewed);
    EXPECT_TRUE(model->libraryFolderAccessIssues().isEmpty()) << model->libraryFolderAccessIssues().join(u'\n').toStdString();
}

// A folder renamed, moved to another disk (each file a new inode and status time), copied without
// its times, or put on a disk that keeps whole seconds, and located; or its files touched where
// they are: the scan that follows finds each file's tags as the row was read from them, so the
// songs' edits saved to the library alone (title, artist, album, numbers, year) stand. A file
// whose own tags changed is read again.
TEST_F(LibraryModelIndexingTest, LocatingAMovedFolderKeepsTheEditsSavedToTheLibraryAlone)
{
    open(Scheduler::main());
    settings.setBool(kChoiceRecorded, true);
    enum class Times { kept, new_, wholeSeconds };
    const struct {
        const char* name;
        bool moved;
        bool copiedFileByFile;
        Times times;
        bool retagged;
    } moves[] = {
        {"renamed", true, false, Times::kept, false},
        {"copied to another disk, times kept", true, true, Times::kept, false},
        {"copied, times not kept", true, true, Times::new_, false},
        {"renamed onto a disk of whole-second times", true, false, Times::wholeSeconds, false},
        {"touched where it is", false, false, Times::new_, false},
        {"retagged where it is", false, false, Times::new_, true},
    };
    int shape = 0;
    for (const auto& move : moves) {
        SCOPED_TRACE(move.name);
        const QString suffix = QString::number(shape++);
        const QString before = makeMusicFolder(u"Edited "_qs + suffix);
        addAndWait(before);
        const QString prefix = LibraryRepository::normalizeLibraryPathPrefix(before);
        const qint64 id = *model->repository()->libraryFolderId(prefix);
        const qint64 trackId = sqlite(u"SELECT id FROM tracks WHERE path = '%1/a/1.wav'"_qs.arg(prefix)).toLongLong();
        MetadataPatchItem edit{trackId, {}, std::nullopt};
        edit.patch.title = u"Morning Song"_qs;
        edit.patch.artist = u"Ada Quill"_qs;
        edit.patch.album = u"Lanterns"_qs;
        edit.patch.trackNumber = 4;
        edit.patch.discNumber = 2;
        edit.patch.year = 1987;
        ASSERT_TRUE(savedToTheLibraryAlone(edit));
        const QString fields = u"SELECT title || '|' || artist || '|' || album || '|' || track_number || '|' || disc_number || '|' || "
                               "year FROM tracks WHERE id = %1"_qs.arg(trackId);
        ASSERT_EQ(sqlite(fields), u"Morning Song|Ada Quill|Lanterns|4|2|1987"_qs);
        const QString unedited = u"SELECT title || '|' || artist || '|' || album FROM tracks WHERE path LIKE '%/a/2.wav' AND id IN "
                                 "(SELECT id FROM tracks WHERE library_folder_id = %1)"_qs.arg(id);
        const QString uneditedBefore = sqlite(unedited);

        const QString after = move.moved ? media.filePath(u"Renamed "_qs + suffix) : before;
        if (move.copiedFileByFile) {
            ASSERT_TRUE(QDir().mkpath(after + u"/a"_qs));
            for (const QString& name : {u"1.wav"_qs, u"2.wav"_qs}) {
                const QString from = before + u"/a/"_qs + name;
                const QString to = after + u"/a/"_qs + name;
                struct stat original {};
                ASSERT_EQ(::stat(QFile::encodeName(from).constData(), &original), 0);
                ASSERT_TRUE(QFile::copy(from, to));
                const struct timespec times[2] = {original.st_atim, original.st_mtim};
                ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(to).constData(), times, 0), 0);
            }
            ASSERT_TRUE(QDir(before).removeRecursively());
        } else if (move.moved) {
            ASSERT_TRUE(QDir().rename(before, after));
        }
        if (move.retagged)
            test::makeAudioFiles(QDir(after + u"/a"_qs), {{u"1.wav"_qs, u"sine=frequency=440:duration=0.1"_qs,
                                                           {u"-metadata"_qs, u"title=Retagged"_qs}}});
        for (const QString& name : {u"1.wav"_qs, u"2.wav"_qs}) {
            const QByteArray file = QFile::encodeName(after + u"/a/"_qs + name);
            struct stat now {};
            ASSERT_EQ(::stat(file.constData(), &now), 0);
            struct timespec times[2] = {now.st_atim, now.st_mtim};
            if (move.times == Times::new_)
                times[1] = {now.st_mtim.tv_sec + 60, 0};
            else if (move.times == Times::wholeSeconds)
                times[1].tv_nsec = 0;
            ASSERT_EQ(::utimensat(AT_FDCWD, file.constData(), times, 0), 0);
        }
        bool done = false;
        if (move.moved) {
            model->setLibraryFolderAccessPicker([&](const QString&, const QString&) { return std::optional<QString>(after); });
            model->refreshLibraryFolderSecurityAccess(id, true, [&] { done = true; });
        } else {
            model->rescanLibraryFolder(id, true, [&] { done = true; });
        }
        ASSERT_TRUE(spinUntil([&] { return done && !model->indexing.isIndexing() && !model->indexing.isWarmingArtwork(); }));
        const QString prefixAfter = LibraryRepository::normalizeLibraryPathPrefix(after);
        EXPECT_EQ(sqlite(u"SELECT path FROM tracks WHERE id = %1"_qs.arg(trackId)), prefixAfter + u"/a/1.wav"_qs);
        if (move.retagged)
            EXPECT_EQ(sqlite(u"SELECT title FROM tracks WHERE id = %1"_qs.arg(trackId)), u"Retagged"_qs)
                << "the file's own new title is read";
        else
            EXPECT_EQ(sqlite(fields), u"Morning Song|Ada Quill|Lanterns|4|2|1987"_qs);
        EXPECT_EQ(sqlite(unedited), uneditedBefore) << "the unedited song keeps its own reading";
        EXPECT_EQ(sqlite(u"SELECT count(*) FROM tracks WHERE library_folder_id = %1"_qs.arg(id)), u"2"_qs);
    }
}

// Songs an earlier build misread, owed a reading because their folder was away at the upgrade, are
// read once the folder is back with no scan and no pick: when the user comes back to the app (a
// drive plugged in meanwhile), and at the latest when a removal is asked for, before it counts
// what it deletes. Their plays stay; before, only an open or a scan read them.
TEST_F(LibraryModelIndexingTest, SongsOwedAReadingAreReadWhenTheirFolderIsBack)
{
    open(Scheduler::main());
    settings.setBool(kChoiceRecorded, true);
    for (const bool byRemoval : {false, true}) {
        SCOPED_TRACE(byRemoval ? "a removal is asked for" : "the user comes back to the app");
        const QString folder = makeMusicFolder(u"Band "_qs + QString::number(byRemoval));
        addAndWait(folder);
        const QString prefix = LibraryRepository::normalizeLibraryPathPrefix(folder);
        const QString inFolder = u"path LIKE '%1/%'"_qs.arg(prefix);
        const QString oldAlbum = u"Old Reading "_qs + QString::number(byRemoval);
        const QString readAlbum = sqlite(u"SELECT album FROM tracks WHERE "_qs + inFolder + u" LIMIT 1"_qs);
        // The earlier build's reading, and the mark the upgrade left with the folder away.
        model->db()->dbWriter->write([&](Connection& db) {
            db.fetchAll(u"SELECT id FROM tracks WHERE "_qs + inFolder, [&](const Statement& row) {
                TrackRecord track = *TrackRecord::fetchOne(db, row.columnInt64(0));
                track.album = oldAlbum;
                track.canonicalTags.reset();
                track.playCount = 3;
                track.update(db);
                db.run(u"INSERT INTO tracks_owed_a_reading (track_id) VALUES (?)"_qs, *track.id);
            });
        });
        model->repository()->finalizeBrowseAlbumFacets({oldAlbum, readAlbum});
        ASSERT_EQ(sqlite(u"SELECT count(*) FROM tracks WHERE album = '%1'"_qs.arg(oldAlbum)), u"2"_qs);

        if (byRemoval) {
            const QString artist = sqlite(u"SELECT a.name FROM tracks AS t JOIN browse_albums AS b ON b.id = t.browse_album_id"
                                          " JOIN browse_artists AS a ON a.id = b.browse_artist_id WHERE t.album = '%1' LIMIT 1"_qs.arg(oldAlbum));
            ASSERT_FALSE(artist.isEmpty());
            model->requestRemoval(LibraryRemovalRequest::Album{artist, oldAlbum, 2});
            ASSERT_TRUE(spinUntil([&] { return model->activeRemovalRequest() && !model->activeRemovalRequest()->readingSongs; }));
            EXPECT_EQ(model->activeRemovalRequest()->provenancePlan.deviceLocalTrackCount, 0)
                << "the removal counted the earlier reading";
            model->dismissLibraryRemoval();
        } else {
            Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
            EXPECT_TRUE(spinUntil([&] { return sqlite(u"SELECT count(*) FROM tracks_owed_a_reading"_qs) == u"0"_qs; }));
        }
        EXPECT_EQ(sqlite(u"SELECT count(*) FROM tracks_owed_a_reading"_qs), u"0"_qs);
        EXPECT_EQ(sqlite(u"SELECT group_concat(album || ':' || play_count, ',') FROM tracks WHERE "_qs + inFolder),
                  readAlbum + u":3,"_qs + readAlbum + u":3"_qs);
    }
}

// Quit while songs owed a reading are being read: the reading stops at its next song and its write
// is rolled back, so the model goes without waiting the reading out and every song stays owed for
// the next open (sqlite3). Before, the quit waited for the whole reading (~10 s at 20,001 songs).
// Another program holds the write lock for a second, so the reading is sure to still be ahead when
// the model goes.
TEST_F(LibraryModelIndexingTest, QuittingStopsAReadingOfOwedSongsAndKeepsThemOwed)
{
    open(Scheduler::main());
    settings.setBool(kChoiceRecorded, true);
    const QString folder = makeMusicFolder(u"Band"_qs);
    addAndWait(folder);
    sqlite(u"INSERT INTO tracks_owed_a_reading (track_id) SELECT id FROM tracks"_qs);
    ASSERT_EQ(sqlite(u"SELECT count(*) FROM tracks_owed_a_reading"_qs), u"2"_qs);

    QProcess lock;
    lock.start(u"sh"_qs, {u"-c"_qs, u"(echo 'BEGIN IMMEDIATE;'; echo '.print locked'; sleep 1; echo 'ROLLBACK;') | sqlite3 \"$0\""_qs,
                          databasePath()});
    ASSERT_TRUE(lock.waitForStarted());
    ASSERT_TRUE(lock.waitForReadyRead(10000));
    ASSERT_EQ(lock.readLine().trimmed(), "locked");
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    model.reset();
    ASSERT_TRUE(lock.waitForFinished(10000));
    EXPECT_EQ(sqlite(u"SELECT count(*) FROM tracks_owed_a_reading"_qs), u"2"_qs) << "the reading ran on after the quit";
}

// An edit written into the file of a song owed a reading, its folder back, sends the user's title
// onto the file's own tags: never the earlier build's album artist "Various Artists" and
// compilation flag, which no later reading could take back out of the file (ffprobe reads it).
TEST_F(LibraryModelIndexingTest, ATagWriteToASongOwedAReadingWritesNoEarlierReadingIntoTheFile)
{
    open(Scheduler::main());
    settings.setBool(kChoiceRecorded, true);
    settings.setBool(u"libraryMetadataAllowWritingTagsToFiles"_qs, true);
    QDir dir(media.path());
    ASSERT_TRUE(dir.mkpath(u"Band/Hits"_qs));
    const QString folder = dir.filePath(u"Band"_qs);
    test::makeAudioFiles(QDir(folder + u"/Hits"_qs), {{u"1.mp3"_qs, u"sine=frequency=440:duration=0.2"_qs,
                                                        {u"-metadata"_qs, u"title=One"_qs, u"-metadata"_qs, u"artist=Band"_qs,
                                                         u"-metadata"_qs, u"album=Hits"_qs, u"-c:a"_qs, u"libmp3lame"_qs}}});
    addAndWait(folder);
    const qint64 id = sqlite(u"SELECT id FROM tracks"_qs).toLongLong();
    sqlite(u"UPDATE tracks SET canonical_tags = json_set(canonical_tags, '$.album_artist', 'Various Artists', '$.is_compilation', "
           "json('true')) WHERE id = %1; INSERT INTO tracks_owed_a_reading (track_id) VALUES (%1);"_qs.arg(id));

    MetadataPatchItem edit{id, {}, std::nullopt};
    edit.patch.title = u"One Again"_qs;
    const QFuture<bool> saved = model->applyMetadataPatchesAwaitable({edit}, true, std::nullopt, u"context_menu_edit"_qs,
                                                                      LibraryModel::MetadataFindingsScanPresentation::skip);
    ASSERT_TRUE(spinUntil([&] { return saved.isFinished(); }));
    ASSERT_TRUE(saved.result());
    QString tags;
    const auto fileTags = [&] {
        QProcess probe;
        probe.start(u"ffprobe"_qs, {u"-v"_qs, u"error"_qs, u"-show_entries"_qs, u"format_tags"_qs, u"-of"_qs, u"default=nw=1"_qs,
                                    folder + u"/Hits/1.mp3"_qs});
        probe.waitForFinished(30000);
        tags = QString::fromUtf8(probe.readAllStandardOutput());
        return tags.contains(u"TAG:title=One Again"_qs);
    };
    ASSERT_TRUE(spinUntil(fileTags)) << tags.toStdString();
    EXPECT_FALSE(tags.contains(u"Various Artists"_qs)) << tags.toStdString();
    EXPECT_FALSE(tags.contains(u"compilation=1"_qs)) << tags.toStdString();
    EXPECT_EQ(sqlite(u"SELECT title FROM tracks WHERE id = %1"_qs.arg(id)), u"One Again"_qs);
}

// Permissions taken and given back (every file's status time moves, its bytes, size and time do
// not): the re-scan reads the tags again and the edits saved to the library alone stay over them.
TEST_F(LibraryModelIndexingTest, ARescanAfterPermissionsAreSetAgainKeepsTheEditsSavedToTheLibraryAlone)
{
    open(Scheduler::main());
    settings.setBool(kChoiceRecorded, true);
    const QString folder = makeMusicFolder(u"Kept"_qs);
    addAndWait(folder);
    const QString prefix = LibraryRepository::normalizeLibraryPathPrefix(folder);
    const qint64 id = *model->repository()->libraryFolderId(prefix);
    const qint64 trackId = sqlite(u"SELECT id FROM tracks WHERE path = '%1/a/1.wav'"_qs.arg(prefix)).toLongLong();
    MetadataPatchItem edit{trackId, {}, std::nullopt};
    edit.patch.title = u"Morning Song"_qs;
    edit.patch.year = 1987;
    ASSERT_TRUE(savedToTheLibraryAlone(edit));
    const QString stamp = sqlite(u"SELECT file_fingerprint FROM track_analysis WHERE track_id = %1"_qs.arg(trackId));
    for (const QString& name : {u"1.wav"_qs, u"2.wav"_qs}) {
        const QByteArray path = QFile::encodeName(folder + u"/a/"_qs + name);
        ASSERT_EQ(::chmod(path.constData(), 0600), 0);
        ASSERT_EQ(::chmod(path.constData(), 0644), 0);
    }
    bool done = false;
    model->rescanLibraryFolder(id, true, [&] { done = true; });
    ASSERT_TRUE(spinUntil([&] { return done && !model->indexing.isIndexing() && !model->indexing.isWarmingArtwork(); }));
    EXPECT_NE(sqlite(u"SELECT file_fingerprint FROM track_analysis WHERE track_id = %1"_qs.arg(trackId)), stamp)
        << "the scan took the file for the one saved: this proves nothing";
    EXPECT_EQ(sqlite(u"SELECT title || '|' || year FROM tracks WHERE id = %1"_qs.arg(trackId)), u"Morning Song|1987"_qs);
    EXPECT_EQ(sqlite(u"SELECT title FROM tracks WHERE path = '%1/a/2.wav'"_qs.arg(prefix)), u"2.wav"_qs);
}

// Every name under the folder spelled again in the given Unicode form, as a copy from a Mac disk
// or some shares leave them; the bytes of the files are untouched.
void respellNames(const QString& folder, QString::NormalizationForm form)
{
    QStringList paths;
    for (QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories); it.hasNext();)
        paths.append(it.next());
    std::sort(paths.begin(), paths.end(), [](const QString& a, const QString& b) { return a.count(u'/') > b.count(u'/'); });
    for (const QString& path : std::as_const(paths)) {
        const QFileInfo info(path);
        ASSERT_TRUE(QDir(info.path()).rename(info.fileName(), info.fileName().normalized(form))) << path.toStdString();
    }
}

// Names coming back in the other Unicode spelling are the same songs: a re-scan keeps each row, its
// plays and its edits on the file under its new spelling, and so does Locate Folder… for the folder
// moved that way (each of its songs accented). Before, each song was listed twice, the plays and
// edits left on a row naming no file, and the moved folder was refused.
TEST_F(LibraryModelIndexingTest, NamesSpelledInTheOtherUnicodeFormAreTheSameSongs)
{
    open(Scheduler::main());
    settings.setBool(kChoiceRecorded, true);
    const QString folder = media.filePath(u"Music"_qs);
    const QString album = u"Zo\u00EB Caf\u00E9/\u00C9t\u00E9"_qs;
    ASSERT_TRUE(QDir().mkpath(folder + u'/' + album));
    test::makeAudioFiles(QDir(folder + u'/' + album), {{u"01 R\u00EAverie.wav"_qs, u"sine=frequency=440:duration=0.1"_qs, {}},
                                                        {u"02 \u00C7a.wav"_qs, u"sine=frequency=660:duration=0.1"_qs, {}}});
    addAndWait(folder);
    const QString prefix = LibraryRepository::normalizeLibraryPathPrefix(folder);
    const qint64 id = *model->repository()->libraryFolderId(prefix);
    const QString song = album + u"/01 R\u00EAverie.wav"_qs;
    const qint64 trackId = sqlite(u"SELECT id FROM tracks WHERE path = '%1/%2'"_qs.arg(prefix, song)).toLongLong();
    ASSERT_GT(trackId, 0);
    sqlite(u"UPDATE tracks SET play_count = 6, rating = 5 WHERE id = %1"_qs.arg(trackId));
    MetadataPatchItem edit{trackId, {}, std::nullopt};
    edit.patch.title = u"Morning Song"_qs;
    ASSERT_TRUE(savedToTheLibraryAlone(edit));
    const QString kept = u"SELECT count(*) || '|' || (SELECT title || '|' || play_count || '|' || rating || '|' || path FROM tracks "
                         "WHERE id = %1) FROM tracks"_qs.arg(trackId);

    respellNames(folder, QString::NormalizationForm_D);
    bool done = false;
    model->rescanLibraryFolder(id, true, [&] { done = true; });
    ASSERT_TRUE(spinUntil([&] { return done && !model->indexing.isIndexing() && !model->indexing.isWarmingArtwork(); }));
    EXPECT_EQ(sqlite(kept), u"2|Morning Song|6|5|%1/%2"_qs.arg(prefix, song.normalized(QString::NormalizationForm_D)));

    const QString moved = LibraryRepository::normalizeLibraryPathPrefix(media.filePath(u"Moved"_qs));
    ASSERT_TRUE(QDir().rename(folder, moved));
    respellNames(moved, QString::NormalizationForm_C);
    model->setSelectedLibraryFolderId(id);
    FolderPage folderPage(*model, settings);
    folderPage.page.show();
    ASSERT_TRUE(folderPage.page.missingFolderNotice().isVisible());
    model->setLibraryFolderAccessPicker([&](const QString&, const QString&) { return std::optional<QString>(moved); });
    QTest::mouseClick(&folderPage.page.locateFolderButton(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !model->indexing.isIndexing() && !model->indexing.isWarmingArtwork(); }));
    EXPECT_TRUE(model->libraryFolderAccessIssues().isEmpty()) << model->libraryFolderAccessIssues().join(u'\n').toStdString();
    EXPECT_EQ(sqlite(kept), u"2|Morning Song|6|5|%1/%2"_qs.arg(moved, song));
}

// A folder renamed inside a library folder: at the re-scan its songs keep their rows, plays and
// edits under the new name. Before, each was listed a second time beside a row naming no file.
TEST_F(LibraryModelIndexingTest, ARescanAfterAFolderInsideIsRenamedKeepsItsSongsRows)
{
    open(Scheduler::main());
    settings.setBool(kChoiceRecorded, true);
    const QString folder = makeMusicFolder(u"Music"_qs);
    addAndWait(folder);
    const QString prefix = LibraryRepository::normalizeLibraryPathPrefix(folder);
    const qint64 id = *model->repository()->libraryFolderId(prefix);
    const qint64 trackId = sqlite(u"SELECT id FROM tracks WHERE path = '%1/a/1.wav'"_qs.arg(prefix)).toLongLong();
    sqlite(u"UPDATE tracks SET play_count = 5, rating = 4 WHERE id = %1"_qs.arg(trackId));
    MetadataPatchItem edit{trackId, {}, std::nullopt};
    edit.patch.title = u"Morning Song"_qs;
    ASSERT_TRUE(savedToTheLibraryAlone(edit));
    ASSERT_TRUE(QDir(folder).rename(u"a"_qs, u"a 2"_qs));
    bool done = false;
    model->rescanLibraryFolder(id, true, [&] { done = true; });
    ASSERT_TRUE(spinUntil([&] { return done && !model->indexing.isIndexing() && !model->indexing.isWarmingArtwork(); }));
    EXPECT_EQ(sqlite(u"SELECT count(*) || '|' || (SELECT title || '|' || play_count || '|' || rating || '|' || path FROM tracks "
                     "WHERE id = %1) FROM tracks"_qs.arg(trackId)),
              u"2|Morning Song|5|4|%1/a 2/1.wav"_qs.arg(prefix));
    EXPECT_EQ(sqlite(u"SELECT count(*) FROM tracks WHERE path LIKE '%1/a 2/_.wav'"_qs.arg(prefix)), u"2"_qs);
}

// Unreadable files are told of once: a re-scan finding the same ones says nothing again, one that
// finds another says so with the new count.
TEST_F(LibraryModelIndexingTest, ARescanRepeatsTheSkippedFilesOnlyWhenTheyChanged)
{
    open(Scheduler::main());
    settings.setBool(kChoiceRecorded, true);
    const QString folder = makeMusicFolder(u"Skips"_qs);
    const auto plant = [&](const QString& name) {
        QFile bad(folder + u"/a/"_qs + name);
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        bad.write(QByteArray("Not audio at all.\n").repeated(40));
    };
    // What the alerts are given, as they are given it (a section change clears the error after).
    QStringList told;
    QObject::connect(model.get(), &LibraryModel::lastErrorChanged, model.get(), [&] {
        if (model->lastError() && model->lastError()->contains(u"skipped"_qs))
            told << *model->lastError();
    });
    plant(u"bad1.mp3"_qs);
    addAndWait(folder);
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains(u"skipped 1 files"_qs)) << told[0].toStdString();
    const auto rescan = [&] {
        bool done = false;
        model->rescanAllLibraryFolders(true, [&] { done = true; });
        return spinUntil([&] { return done && !model->indexing.isWarmingArtwork(); });
    };
    ASSERT_TRUE(rescan());
    EXPECT_EQ(told.size(), 1) << "the same file, not told again";
    plant(u"bad2.mp3"_qs);
    ASSERT_TRUE(rescan());
    ASSERT_EQ(told.size(), 2);
    EXPECT_TRUE(told[1].contains(u"skipped 2 files"_qs)) << told[1].toStdString();
}

TEST_F(LibraryModelIndexingTest, ATwoThousandTrackFolderGetsItsDeferredConsensusAfterIndexing)
{
    open(Scheduler::main());
    settings.setBool(kChoiceRecorded, true);
    // Aligning spellings changes values: it runs only with the low-risk auto-fix on.
    settings.setBool(u"libraryMetadataAutoFixLowRiskAfterIndex"_qs, true);
    // 2,000 tagged files, twelve an album; one track of the first album spells its artist otherwise.
    // The shared folder is copied: the retag below must not reach other tests.
    const test::LibraryFixture large = test::libraryFixture(u"Large/Large"_qs, 2000, 0);
    ASSERT_TRUE(large.failure.isEmpty()) << large.failure.toStdString();
    const QString folder = media.filePath(u"Large"_qs);
    std::error_code copyError;
    std::filesystem::copy(large.folder.toStdString(), folder.toStdString(), std::filesystem::copy_options::recursive, copyError);
    ASSERT_FALSE(copyError) << copyError.message();
    const QString outlier = folder + u"/Artist 00/Album 000/02 Song 1.flac"_qs;
    QProcess retag;
    retag.start(u"/usr/bin/python3"_qs, {u"-c"_qs, u"import sys; from mutagen.flac import FLAC; f = FLAC(sys.argv[1]); "
                                                   "f['artist'] = ['Artist-00']; f.save()"_qs, outlier});
    ASSERT_TRUE(retag.waitForFinished(30000) && retag.exitCode() == 0);

    addAndWait(folder);
    EXPECT_EQ(sqlite(u"SELECT count(*) FROM tracks"_qs), u"2000"_qs);
    // After the reload the new music shows where it lands: Albums.
    EXPECT_TRUE(spinUntil([&] { return model->contentSection() == LibraryNavigation::Section::albums; }));
    // Reconciled in the background after the run: the outlier takes the folder's spelling.
    const QString query = u"SELECT artist FROM tracks WHERE path LIKE '%/02 Song 1.flac'"_qs;
    EXPECT_TRUE(spinUntil([&] { return sqlite(query) == u"Artist 00"_qs; })) << sqlite(query).toStdString();
}

// A file whose artist and album tags hold only blanks is stored as a file without them is, and
// nothing the index or the low-risk fixes do afterwards writes to it or proposes a name for it.
TEST_F(LibraryModelIndexingTest, BlankArtistAndAlbumTagsReadAsMissingAndAreLeftAsTheyAre)
{
    open(Scheduler::main());
    settings.setBool(kChoiceRecorded, true);
    settings.setBool(u"libraryMetadataAutoFixLowRiskAfterIndex"_qs, true);
    QDir(media.path()).mkpath(u"Music/Loose"_qs);
    const QDir loose(media.filePath(u"Music/Loose"_qs));
    const QString blank = test::makeAudioFile(loose, u"1 Blank.flac"_qs, u"sine=frequency=440:duration=0.1"_qs, {});
    test::makeAudioFile(loose, u"2 Bare.flac"_qs, u"sine=frequency=440:duration=0.1"_qs, {});
    const auto mutagen = [](const QString& script, const QString& path) {
        QProcess process;
        process.start(u"/usr/bin/python3"_qs, {u"-c"_qs, u"import sys; from mutagen.flac import FLAC; f = FLAC(sys.argv[1]); "_qs + script, path});
        EXPECT_TRUE(process.waitForFinished(30000) && process.exitCode() == 0) << process.readAllStandardError().toStdString();
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    };
    mutagen(u"f['artist'] = [' ']; f['album'] = ['  ']; f['title'] = ['Blank']; f.save()"_qs, blank);
    mutagen(u"f.delete(); f['title'] = ['Bare']; f.save()"_qs, loose.filePath(u"2 Bare.flac"_qs));
    const auto bytes = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray before = bytes(blank);

    addAndWait(media.filePath(u"Music"_qs));
    const QFuture<void> fixes = model->runLowRiskMetadataAutoFixAfterIndexing();
    ASSERT_TRUE(spinUntil([&] { return fixes.isFinished(); }));

    const auto row = [&](const QString& title) {
        return sqlite(u"SELECT artist, album, browse_album_display_artist, browse_artist_id IS NOT NULL FROM tracks WHERE title = '"_qs + title + u"'"_qs);
    };
    EXPECT_EQ(row(u"Blank"_qs), row(u"Bare"_qs));
    EXPECT_FALSE(row(u"Blank"_qs).startsWith(u'|')) << row(u"Blank"_qs).toStdString();
    EXPECT_EQ(sqlite(u"SELECT count(*) FROM metadata_patch_audit"_qs), u"0"_qs);
    EXPECT_EQ(bytes(blank), before);
    EXPECT_EQ(mutagen(u"print(repr((f['artist'], f['album'])))"_qs, blank), u"([' '], ['  '])"_qs);
}

// A name of only invisible marks (zero-width space, non-joiner, joiner, byte order mark, word joiner)
// names no one, as a blank one: the artist, album and album artist read as missing whether the run's
// finish is a small one or the bulk one a run of many albums takes, and no artist of an invisible
// name is listed.
TEST_F(LibraryModelIndexingTest, NamesOfOnlyInvisibleMarksReadAsMissingInASmallAndABulkFinish)
{
    open(Scheduler::main());
    settings.setBool(kChoiceRecorded, true);
    const QDir root(media.path());
    const QString base = test::makeAudioFile(root, u"base.flac"_qs, u"sine=frequency=440:duration=0.1"_qs, {});
    // Small: the marked files and a bare one. Bulk: the same beside 40 tagged albums.
    QProcess make;
    make.start(u"/usr/bin/python3"_qs, {u"-c"_qs, uR"(
import os, shutil, sys
from mutagen.flac import FLAC
base, root = sys.argv[1], sys.argv[2]
marks = ['\u200b', '\u200c', '\u200d', '\ufeff', '\u2060', '\u200b \u2060\u200d']
def put(path, tags):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    shutil.copy(base, path)
    f = FLAC(path); f.delete()
    for k, v in tags.items(): f[k] = [v]
    f.save()
for run in ('Small', 'Bulk'):
    for i, m in enumerate(marks):
        put(f'{root}/{run}/Loose/Marked {i}.flac', {'title': f'Marked {i}', 'artist': m, 'album': m, 'albumartist': m})
    put(f'{root}/{run}/Loose/Bare.flac', {'title': 'Bare'})
for i in range(40):
    put(f'{root}/Bulk/Band {i}/Record {i}/1.flac', {'title': f'Song {i}', 'artist': f'Band {i}', 'album': f'Record {i}'})
)"_qs, base, media.path()});
    ASSERT_TRUE(make.waitForFinished(60000) && make.exitCode() == 0) << make.readAllStandardError().toStdString();

    addAndWait(media.filePath(u"Small"_qs));
    addAndWait(media.filePath(u"Bulk"_qs));
    ASSERT_EQ(sqlite(u"SELECT count(*) FROM tracks"_qs), u"54"_qs);
    for (const QString& run : {u"Small"_qs, u"Bulk"_qs}) {
        SCOPED_TRACE(run.toStdString());
        const auto rows = [&](const QString& title) {
            return sqlite(u"SELECT artist, album, browse_album_display_artist, json_extract(canonical_tags, '$.album_artist'),"
                          " (SELECT name FROM browse_artists WHERE id = browse_artist_id) FROM tracks"
                          " WHERE path LIKE '%/"_qs + run + u"/Loose/%' AND title LIKE '"_qs + title + u"' ORDER BY title"_qs);
        };
        const QString bare = rows(u"Bare"_qs);
        EXPECT_FALSE(bare.startsWith(u'|')) << bare.toStdString();
        EXPECT_EQ(rows(u"Marked %"_qs), QStringList(6, bare).join(u'\n'));
    }
    // Every listed artist has a name one can see (sqlite3's own TRIM knows none of the marks).
    EXPECT_EQ(sqlite(u"SELECT count(*) FROM browse_artists WHERE TRIM(name, ' ' || char(8203, 8204, 8205, 65279, 8288)) = ''"_qs), u"0"_qs);
}

TEST_F(LibraryModelIndexingTest, ARunRedetectsConsensusIssuesOfItsOwnFolderAndKeepsTheOthers)
{
    open(Scheduler::main());
    settings.setBool(kChoiceRecorded, true);
    // In each folder two tracks of one album name different artists: an issue nothing can resolve.
    const auto addTrack = [&](const QString& folder, const QString& file, const QString& artist) {
        QDir(media.path()).mkpath(folder + u"/Album"_qs);
        test::makeAudioFile(QDir(media.filePath(folder + u"/Album"_qs)), file, u"sine=frequency=440:duration=0.1"_qs,
                            {u"-metadata"_qs, u"artist="_qs + artist, u"-metadata"_qs, u"album=Same"_qs});
    };
    for (const QString& folder : {u"First"_qs, u"Second"_qs}) {
        addTrack(folder, u"1.flac"_qs, u"Alpha"_qs);
        addTrack(folder, u"2.flac"_qs, u"Beta"_qs);
        addAndWait(media.filePath(folder));
    }
    const auto issueOf = [&](const QString& folder) -> std::optional<AlbumFolderMetadataConsensus::Issue> {
        for (const auto& issue : model->albumFolderConsensusIssues())
            if (issue.releaseFolderPath.endsWith(u'/' + folder + u"/Album"_qs))
                return issue;
        return std::nullopt;
    };
    ASSERT_TRUE(spinUntil([&] { return issueOf(u"First"_qs) && issueOf(u"Second"_qs); }));
    const AlbumFolderMetadataConsensus::Issue second = *issueOf(u"Second"_qs);

    // Second's tracks now agree in the index, but no run touches Second; First gains a third artist.
    sqlite(u"UPDATE tracks SET artist = 'Alpha' WHERE path LIKE '%/Second/%'"_qs);
    addTrack(u"First"_qs, u"3.flac"_qs, u"Gamma"_qs);
    bool done = false;
    model->rescanLibraryFolder(*model->repository()->libraryFolderId(LibraryRepository::normalizeLibraryPathPrefix(media.filePath(u"First"_qs))),
                               true, [&] { done = true; });
    ASSERT_TRUE(spinUntil([&] {
        return done && !model->indexing.isWarmingArtwork() && issueOf(u"First"_qs)
            && issueOf(u"First"_qs)->distinctArtists == QStringList{u"Alpha"_qs, u"Beta"_qs, u"Gamma"_qs};
    }));
    EXPECT_EQ(model->albumFolderConsensusIssues().size(), 2);
    EXPECT_EQ(issueOf(u"Second"_qs), second);

    // The whole-library pass (start-up, the pane) reads every folder again.
    model->refreshAlbumFolderConsensusIssues();
    ASSERT_TRUE(spinUntil([&] { return !issueOf(u"Second"_qs); }));
    EXPECT_TRUE(issueOf(u"First"_qs));
}

// A re-scan refreshes what is shown where the user is: an open playlist page stays open, in its
// section; adding a folder (new music) shows Albums.
TEST_F(LibraryModelIndexingTest, AReScanKeepsTheOpenPlaylistPage)
{
    open(Scheduler::main());
    settings.setBool(kChoiceRecorded, true);
    QDir(media.path()).mkpath(u"Music/Album"_qs);
    test::makeAudioFile(QDir(media.filePath(u"Music/Album"_qs)), u"1.flac"_qs, u"sine=frequency=440:duration=0.1"_qs, {});
    addAndWait(media.filePath(u"Music"_qs));
    EXPECT_EQ(model->navigation.section(), LibraryNavigation::Section::albums);
    const std::optional<Playlist> mix = test::landed(model->createPlaylist(u"Mix"_qs));
    ASSERT_TRUE(mix);
    model->selectSection(LibraryNavigation::Section::playlists, true);
    model->drillToPlaylist(*mix);
    ASSERT_TRUE(model->navigation.drill());

    bool done = false;
    model->rescanLibraryFolder(*model->repository()->libraryFolderId(LibraryRepository::normalizeLibraryPathPrefix(media.filePath(u"Music"_qs))),
                               true, [&] { done = true; });
    ASSERT_TRUE(spinUntil([&] { return done && !model->indexing.isWarmingArtwork() && !model->indexing.isIndexing(); }));
    const auto& drill = model->navigation.drill();
    ASSERT_TRUE(drill) << "the re-scan closed the page";
    ASSERT_TRUE(drill->as<LibraryNavigation::DrillRoute::PlaylistDetail>());
    EXPECT_EQ(drill->as<LibraryNavigation::DrillRoute::PlaylistDetail>()->playlist.id, mix->id);
    EXPECT_EQ(model->navigation.section(), LibraryNavigation::Section::playlists);
}

// Runs the probe as the unprivileged user on this thread alone (root lists every folder); back
// to the caller's credentials after.
std::optional<FolderAccessTokenError::Kind> probeAsNobody(const QString& path)
{
    std::optional<FolderAccessTokenError::Kind> kind;
    std::thread prober([&] {
        const bool dropped = ::geteuid() != 0 || ::syscall(SYS_setresuid, 65534, 65534, 0) == 0;
        EXPECT_TRUE(dropped);
        try {
            LibraryModel::probeLibraryFolderReadable(path);
        } catch (const FolderAccessTokenError& error) {
            kind = error.kind();
        }
    });
    prober.join();
    return kind;
}

TEST(LibraryFolderAccessProbe, NamesAMissingFolderAPlainFileAndAnUnlistableFolder)
{
    using Kind = FolderAccessTokenError::Kind;
    QTemporaryDir root;
    QDir(root.path()).mkpath(u"open"_qs);
    QDir(root.path()).mkpath(u"closed"_qs);
    // Closed to everyone but its owner (root, in CI); to its owner too when the tests run unprivileged.
    ASSERT_EQ(::chmod(QFile::encodeName(root.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(root.filePath(u"closed"_qs)).constData(), ::geteuid() == 0 ? 0700 : 0), 0);
    QFile file(root.filePath(u"file.wav"_qs));
    file.open(QIODevice::WriteOnly);

    const struct {
        const char* name;
        std::optional<Kind> kind;
        const char* says;
    } cases[] = {
        {"open", std::nullopt, ""},
        {"gone", Kind::folderMissing, "no longer exists"},
        {"file.wav", Kind::unreadable, "is not a folder"},
    };
    for (const auto& c : cases) {
        const QString path = root.filePath(QString::fromUtf8(c.name));
        try {
            LibraryModel::probeLibraryFolderReadable(path);
            EXPECT_EQ(c.kind, std::nullopt) << c.name;
        } catch (const FolderAccessTokenError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.name;
            EXPECT_TRUE(QString::fromUtf8(error.what()).contains(path)) << error.what();
            EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QString::fromUtf8(c.says))) << error.what();
        }
    }
    EXPECT_EQ(probeAsNobody(root.filePath(u"open"_qs)), std::nullopt);
    EXPECT_EQ(probeAsNobody(root.filePath(u"closed"_qs)), Kind::unreadable);
}

} // namespace

// The launch-time folder check: the old single-folder token is migrated only when no folder of the
// user's is registered, then rescanned; the token goes once the rescan reached the folder.
TEST_F(LibraryModelIndexingTest, TheLegacyFolderIsMigratedAndRescannedOnceAndItsTokenThenRemoved)
{
    open(scheduler);
    model->loadBrowseContentFromDatabase(); // registers the managed Kavro Library folder
    const QString folder = makeMusicFolder(u"Legacy"_qs);
    model->folderStore.saveBookmark(folder);
    QList<LibraryModel::StartupPhase> phases;
    QObject::connect(model.get(), &LibraryModel::startupPhaseChanged, [&] { phases.append(model->startupPhase()); });

    bool done = false;
    model->performStartupLibraryValidation(false, [&] { done = true; });
    ASSERT_TRUE(spinUntil([&] { return done; }, &scheduler));
    using Phase = LibraryModel::StartupPhase;
    EXPECT_EQ(phases, (QList<Phase>{Phase::migratingLegacyBookmark, Phase::verifyingLibraryFolders, Phase::ready}));
    EXPECT_EQ(sqlite(u"SELECT label FROM library_folders WHERE label = 'Legacy'"_qs), u"Legacy"_qs);
    EXPECT_EQ(sqlite(u"SELECT COUNT(*) FROM tracks t JOIN library_folders f ON t.library_folder_id = f.id WHERE f.label = 'Legacy'"_qs),
              u"2"_qs);
    EXPECT_FALSE(model->folderStore.savedBookmarkData()) << "reached: the token goes";
    EXPECT_FALSE(model->didMigrateLegacyBookmark());

    // Again with the token back: a folder of the user's is registered now, so nothing is migrated.
    model->folderStore.saveBookmark(folder);
    phases.clear();
    done = false;
    model->performStartupLibraryValidation(false, [&] { done = true; });
    EXPECT_TRUE(done) << "nothing to wait for";
    EXPECT_TRUE(phases.isEmpty()) << "already ready";
    EXPECT_TRUE(model->folderStore.savedBookmarkData()) << "left in place";
}

TEST_F(LibraryModelIndexingTest, AnUnreachableLegacyFolderKeepsItsTokenAndStartUpStillEndsReady)
{
    open(scheduler);
    const QString folder = makeMusicFolder(u"Gone"_qs);
    model->folderStore.saveBookmark(folder);
    ASSERT_TRUE(QDir(folder).removeRecursively());
    bool done = false;
    model->performStartupLibraryValidation(false, [&] { done = true; });
    ASSERT_TRUE(spinUntil([&] { return done; }, &scheduler));
    EXPECT_EQ(model->startupPhase(), LibraryModel::StartupPhase::ready);
    EXPECT_TRUE(model->folderStore.savedBookmarkData()) << "the token stays for a later launch";
    EXPECT_TRUE(model->lastError()) << "the migration says why it failed";
    EXPECT_EQ(sqlite(u"SELECT COUNT(*) FROM library_folders WHERE label = 'Gone'"_qs), u"0"_qs);

    // A core that never opened changes nothing.
    LibraryModel closed(scheduler);
    done = false;
    closed.performStartupLibraryValidation(false, [&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_EQ(closed.startupPhase(), LibraryModel::StartupPhase::notStarted);
}

namespace {

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The Kavro Library page's "Import music", with copying off in the settings: the chosen folder is
// copied into the managed folder and indexed there, never linked where it is.
TEST_F(LibraryModelIndexingTest, TheKavroLibraryPagesImportMusicCopiesTheFolderWhateverTheCopySetting)
{
    settings.setBool(kChoiceRecorded, true);
    settings.setBool(u"libraryImportCopyToMediaFolder"_qs, false);
    open(Scheduler::main());
    model->provisionKavroLibraryFolderIfNeeded(*model->repository());
    model->setLibraryFolders(model->repository()->allLibraryFolders());
    const QString managed = MediaFolderLocation::resolvedMusicDirectory(settings, true);
    const std::optional<qint64> managedId = model->repository()->libraryFolderId(LibraryRepository::normalizeLibraryPathPrefix(managed));
    ASSERT_TRUE(managedId);
    model->setContentSection(LibraryNavigation::Section::library);
    model->setSelectedLibraryFolderId(*managedId);
    const QString chosen = makeMusicFolder(u"Picked"_qs);
    int asked = 0;
    model->setLibraryFolderPicker([&]() -> std::optional<QString> {
        ++asked;
        return chosen;
    });

    FolderPage folderPage(*model, settings);
    LibrarySourceView& page = folderPage.page;
    page.resize(1000, 700);
    page.show();
    ASSERT_TRUE(page.guide());
    ASSERT_TRUE(page.guide()->button());
    EXPECT_EQ(page.guide()->button()->text(), u"Import music"_qs);
    QTest::mouseClick(page.guide()->button(), Qt::LeftButton);
    EXPECT_EQ(asked, 1);
    const auto copiesIndexed = [&] {
        return !model->indexing.isIndexing()
            && sqlite(u"SELECT COUNT(*) FROM tracks WHERE path LIKE '%1/%'"_qs.arg(managed)) == u"2"_qs;
    };
    ASSERT_TRUE(spinUntil(copiesIndexed)) << sqlite(u"SELECT group_concat(path, ' ') FROM tracks"_qs).toStdString();
    // Laid out as the import settings say; each copy is its source byte for byte.
    const QStringList copies = sqlite(u"SELECT path FROM tracks WHERE path LIKE '%1/%' ORDER BY path"_qs.arg(managed)).split(u'\n');
    ASSERT_EQ(copies.size(), 2);
    // (organised by the tags: artist, album, then the title, which here is the source's file name)
    for (const QString& copy : copies) {
        EXPECT_EQ(bytesOf(copy), bytesOf(chosen + u"/a/"_qs + QFileInfo(copy).completeBaseName())) << copy.toStdString();
        EXPECT_FALSE(bytesOf(copy).isEmpty()) << copy.toStdString();
    }
    EXPECT_EQ(sqlite(u"SELECT COUNT(*) FROM library_folders WHERE path_prefix LIKE '%Picked%'"_qs), u"0"_qs);
    EXPECT_EQ(settings.boolValue(u"libraryImportCopyToMediaFolder"_qs), false);
}
