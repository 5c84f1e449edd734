// Background analysis as the model runs it: the coordinator's sessions (reports applied only while
// current, cancelling, superseding, quitting), the two commands with their notices, the counts and
// the snapshot cache, on a real library with a stand-in analyser; rows read back with sqlite3.
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/TrackAnalysisCoordinator.h"
#include "LibraryCore/Analysis/TrackAnalysisCancellation.h"
#include "LibraryCore/AnalysisWorker/TrackAnalysisWorker.h"
#include "LibraryCore/Model/TrackRecord.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Support/FolderAccessToken.h"
#include "LibraryCore/Support/Scheduler.h"

#include <atomic>
#include <gtest/gtest.h>
#include <QFile>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include "Support/QtPrinting.h"
#include "TemporaryLibraryTest.h"

namespace kavro {
namespace {

// Files named "hold…" wait until their job is cancelled or released.
class GatedAnalyzer : public TrackAnalyzer {
public:
    // The match is on the whole path, so "hold" anywhere in it holds the job. A held job signals
    // once, then polls every millisecond. The loop ends for either cause, and check() afterwards
    // keeps a cancelled job from returning features as if it had been released.
    TrackAnalysisFeatures analyze(const TrackAnalysisInput& input) override
    {
        if (input.filePath.contains(u"hold"_qs)) {
            started.release();
            while (!TrackAnalysisCancellation::isCancelled() && !released.load())
                QThread::msleep(1);
            TrackAnalysisCancellation::check();
        }
        TrackAnalysisFeatures features;
        features.bpmAnalyzed = 128;
        features.bpmConfidence = 0.9;
        features.analysisMood = AnalysisMood::party;
        return features;
    }
    // One permit per held job that has entered analyze(), so acquiring two proves that both are
    // waiting inside it.
    QSemaphore started;
    // Atomic because the test thread sets it while analysis jobs read it.
    std::atomic<bool> released{false};
};

class TrackAnalysisCommands : public test::TemporaryLibraryTest {
protected:
    void SetUp() override
    {
        TemporaryLibraryTest::SetUp();
        model = std::make_unique<LibraryModel>(scheduler);
        // Set before bootstrapCore(), after which the coordinator must be bound. Every worker made
        // here shares the fixture's analyser, so permits from successive sessions add up in one
        // semaphore.
        model->trackAnalysis.setWorkerFactory([this](std::shared_ptr<LibraryRepository> repository) {
            return std::make_shared<TrackAnalysisWorker>(std::move(repository), analyzer, [] { return 50.0; }, 2);
        });
        model->bootstrapCore();
        ASSERT_TRUE(model->isLibraryCoreReady());
        ASSERT_TRUE(model->trackAnalysis.isBound());
    }
    void TearDown() override
    {
        // Released first so that no held job is still looping while the model is destroyed; the
        // model in turn goes before the base fixture's teardown.
        analyzer->released = true;
        model.reset();
        TemporaryLibraryTest::TearDown();
    }

    void add(const QStringList& names)
    {
        const LibraryDatabase& database = model->repository()->database();
        const qint64 folder =
            model->repository()->insertLibraryFolder(root.path(), FolderAccessToken::create(root.path()).encoded(), u"Music"_qs);
        for (const QString& name : names) {
            QFile file(root.filePath(name + u".flac"_qs));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // Tracks are inserted one by one in the order of the names, so in a fresh library the
            // third name gets id 3, which the cache checks rely on.
            database.dbWriter->write([&](Connection& db) {
                TrackRecord record;
                record.path = file.fileName();
                record.title = name;
                record.artist = u"Artist"_qs;
                record.album = u"Album"_qs;
                record.durationSeconds = 180;
                record.libraryFolderId = folder;
                record.insert(db);
            });
        }
    }
    bool waitIdle()
    {
        // qWaitFor runs the event loop, so the session's queued calls can arrive. Both conditions
        // are needed, since after a cancel isAnalyzing() is already false while the thread may
        // still be finishing; the zero timeout only polls it.
        return QTest::qWaitFor([&] { return !model->trackAnalysis.isAnalyzing() && model->trackAnalysis.waitForSessionThread(0); }, 20000);
    }

    ManualScheduler scheduler;
    std::shared_ptr<GatedAnalyzer> analyzer = std::make_shared<GatedAnalyzer>();
    std::unique_ptr<LibraryModel> model;
};

TEST_F(TrackAnalysisCommands, CommandsQueueDrainAndSayWhyNothingStarts)
{
    model->reanalyzeAllLibraryAudio(std::nullopt);
    EXPECT_EQ(model->lastError(), u"No indexed tracks were found to analyze."_qs);
    EXPECT_FALSE(model->trackAnalysis.isAnalyzing());

    add({u"a"_qs, u"b"_qs, u"c"_qs});
    model->analyzeIncompleteLibraryAudio(std::nullopt);
    // The third row can be counted before the session has ended, hence the separate wait for idle
    // before progress is compared with its reset value.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->trackAnalysisCompleteCount() == 3; }, 20000));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(sqlite(u"SELECT group_concat(status), MIN(bpm_analyzed) FROM track_analysis"_qs), u"complete,complete,complete|128.0"_qs);
    EXPECT_EQ(model->trackAnalysis.progress(), TrackAnalysisProgress{}) << "reset when the drain ends";
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->trackAnalysisIncompleteCount() == 0; }, 5000));

    // Cleared so that the message checked next can come only from the second command.
    model->setLastError(std::nullopt);
    model->analyzeIncompleteLibraryAudio(std::nullopt);
    EXPECT_EQ(model->lastError(),
              u"Every visible track is already analyzed. Use Analyze all again\u2026 in Settings if you want to run analysis again."_qs);
    EXPECT_FALSE(model->trackAnalysis.isAnalyzing());

    // The cache: a track without a row is cached pending; a refresh empties it.
    sqlite(u"DELETE FROM track_analysis WHERE track_id = 3"_qs);
    // Track 1 still has its row and track 3 has lost it, yet both ids must get an entry.
    model->loadTrackAnalysisSnapshots({1, 3});
    ASSERT_EQ(model->trackAnalysisSnapshotsByTrackId().size(), 2);
    EXPECT_EQ(model->trackAnalysisSnapshotsByTrackId()[1].listBPMText(), u"128"_qs);
    EXPECT_EQ(model->trackAnalysisSnapshotsByTrackId()[3], TrackAnalysisSnapshot::missing(3));
    // Counting starts after the load, so the two come from the refreshes alone: one drops two
    // entries, the next finds none. The checks don't wait, so clearing and notifying must happen
    // within the call.
    int notified = 0;
    QObject::connect(model.get(), &LibraryModel::trackAnalysisSnapshotsByTrackIdChanged, [&] { ++notified; });
    model->refreshTrackAnalysisStats();
    EXPECT_TRUE(model->trackAnalysisSnapshotsByTrackId().isEmpty());
    model->refreshTrackAnalysisStats();
    EXPECT_EQ(notified, 2) << "an empty cache notifies too";
}

TEST_F(TrackAnalysisCommands, CancellingEndsTheSessionAtOnceAndItsLateReportsChangeNothing)
{
    // The unheld track comes last: the two held jobs are taken first and keep it from starting, so
    // it too is still pending after the cancel.
    add({u"hold-a"_qs, u"hold-b"_qs, u"c"_qs});
    TrackAnalysisCoordinator& coordinator = model->trackAnalysis;
    coordinator.requestCancellation(); // nothing runs: no effect
    model->analyzeIncompleteLibraryAudio(std::nullopt);
    ASSERT_TRUE(analyzer->started.tryAcquire(2, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return coordinator.isAnalyzing() && coordinator.progress().total == 3; }, 20000));
    coordinator.requestCancellation();
    // No events are processed between the cancel and these checks, so the coordinator must reset
    // its state itself and not wait for the thread to report.
    EXPECT_FALSE(coordinator.isAnalyzing());
    EXPECT_EQ(coordinator.progress(), TrackAnalysisProgress{});
    ASSERT_TRUE(coordinator.waitForSessionThread(20000));
    QTest::qWait(50); // the session's queued calls, if any, arrive and are dropped
    EXPECT_EQ(coordinator.progress(), TrackAnalysisProgress{});
    EXPECT_FALSE(coordinator.isAnalyzing());
    EXPECT_EQ(sqlite(u"SELECT group_concat(status) FROM track_analysis"_qs), u"pending,pending,pending"_qs) << "no row failed";

    // Superseded: the first session's end changes nothing; quitting keeps the last report.
    model->trackAnalysis.startDrain();
    // This takes the first session's two permits and leaves the semaphore at zero, so the next two
    // can only come from the second session.
    ASSERT_TRUE(analyzer->started.tryAcquire(2, 20000));
    model->trackAnalysis.startDrain();
    ASSERT_TRUE(analyzer->started.tryAcquire(2, 20000)) << "the second session reached the held jobs";
    ASSERT_TRUE(QTest::qWaitFor([&] { return coordinator.isAnalyzing() && coordinator.progress().total == 3; }, 20000));
    // Unlike requestCancellation(), this ends the session without resetting progress.
    coordinator.prepareForAppTermination();
    EXPECT_FALSE(coordinator.isAnalyzing());
    EXPECT_EQ(coordinator.progress().total, 3) << "the last report stays";
    // The analyser was never released, so the held jobs can leave their loop, and the thread end,
    // only through cancellation.
    ASSERT_TRUE(coordinator.waitForSessionThread(20000));
    QTest::qWait(50);
    EXPECT_EQ(coordinator.progress().total, 3);
}

TEST_F(TrackAnalysisCommands, ACoordinatorWithoutAWorkerStartsNothing)
{
    TrackAnalysisCoordinator coordinator;
    coordinator.startDrain();
    EXPECT_FALSE(coordinator.isAnalyzing());
    // With no session thread ever started, even a zero timeout succeeds.
    EXPECT_TRUE(coordinator.waitForSessionThread(0));
}

} // namespace
} // namespace kavro
