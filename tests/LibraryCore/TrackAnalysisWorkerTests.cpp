// The worker's drains on a real library file with a stand-in analyser: the reports in order, failed
// rows retried, a failure that cannot be stored ending the drain instead of coming back forever,
// and both ways of stopping. Rows are read back with the sqlite3 shell.
#include "LibraryCore/Analysis/TrackAnalysisCancellation.h"
#include "LibraryCore/AnalysisWorker/TrackAnalysisWorker.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Model/TrackRecord.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Support/FolderAccessToken.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"

#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "Support/QtPrinting.h"
#include "Support/SqliteShell.h"

namespace kavro {
namespace {

// Answers from the file name: "fail…" throws a detail, "hold…" waits until cancelled.
class ScriptedAnalyzer : public TrackAnalyzer {
public:
    // Runs on the worker's threads, possibly two at a time, so the shared records are written
    // under the mutex. The file name then picks the outcome: a throw, a wait or a fixed result of
    // 120 BPM.
    TrackAnalysisFeatures analyze(const TrackAnalysisInput& input) override
    {
        {
            // The inner block gives the mutex back before the waiting branch. Were it held there,
            // a second "hold" job could not get in and a test that waits for two started jobs
            // would time out.
            const std::lock_guard lock(mutex);
            ++calls[input.filePath];
            // On Linux the nice value belongs to a thread, so it is asked for by the thread's own
            // id.
            nices.append(::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid))));
        }
        if (input.filePath.contains(u"fail"_qs))
            throw TrackAnalysisError::analysisFailed(u"convert failed"_qs);
        if (input.filePath.contains(u"hold"_qs)) {
            // Tells the test that this job is under way, so it can cancel at a known point instead
            // of guessing with a delay.
            started.release();
            while (!TrackAnalysisCancellation::isCancelled())
                QThread::msleep(1);
            // Leaves by throwing once cancelled, so a held job never returns features and its row
            // is not stored as complete.
            TrackAnalysisCancellation::check();
        }
        TrackAnalysisFeatures features;
        features.bpmAnalyzed = 120;
        features.bpmConfidence = 0.9;
        features.analysisMood = AnalysisMood::party;
        return features;
    }
    std::mutex mutex;
    // Calls by path, which shows whether a job was run twice or not at all.
    QHash<QString, int> calls;
    QList<int> nices; // the nice value of the thread of each call
    QSemaphore started;
};

// Gives each test a library of its own in a temporary directory, with a folder row that the tracks
// from add() refer to.
class TrackAnalysisDrain : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The standard store is a plain pointer to this fixture's member, so TearDown has to take
        // it out again before the member is destroyed.
        SettingsStore::setStandard(&settings);
        database = LibraryDatabase::open(dir.filePath(u"library.sqlite"_qs));
        repository = std::make_shared<LibraryRepository>(database);
        // A real access token: the job resolves the folder's before it reads the file.
        folderId = repository->insertLibraryFolder(dir.path(), FolderAccessToken::create(dir.path()).encoded(), u"Music"_qs);
    }
    void TearDown() override { SettingsStore::setStandard(nullptr); }

    // Creates an empty file and a track row for each name, in order, so the first name gets track
    // id 1. The scripted analyser looks at the path and not at the content. The requeue comes
    // after the last insert so that it covers the whole list.
    void add(const QStringList& names)
    {
        for (const QString& name : names) {
            QFile file(dir.filePath(name + u".flac"_qs));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            database->dbWriter->write([&](Connection& db) {
                TrackRecord record;
                record.path = file.fileName();
                record.title = name;
                record.artist = u"Artist"_qs;
                record.album = u"Album"_qs;
                record.durationSeconds = 180;
                record.libraryFolderId = folderId;
                record.insert(db);
            });
        }
        repository->requeueIncompleteTrackAnalysis(std::nullopt);
    }
    // Another process reads the file, so the answer shows what was really committed. Columns come
    // back separated by "|" and rows by line breaks. The wait is checked with EXPECT because
    // ASSERT cannot be used in a function that returns a value.
    QString sqlite(const QString& sql) const
    {
        QProcess process;
        test::startSqliteShell(process, {u"-batch"_qs, dir.filePath(u"library.sqlite"_qs), sql});
        EXPECT_TRUE(process.waitForFinished(30000));
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }
    // The clock stands still at 1000, which makes the session start in the reports a known number.
    TrackAnalysisWorker worker(int threads = 2)
    {
        return TrackAnalysisWorker(repository, analyzer, [] { return 1000.0; }, threads);
    }

    // Declared first and so destroyed last: the database and the repository are released before
    // their directory is removed.
    QTemporaryDir dir;
    InMemorySettingsStore settings;
    std::shared_ptr<LibraryDatabase> database;
    std::shared_ptr<LibraryRepository> repository;
    std::shared_ptr<ScriptedAnalyzer> analyzer = std::make_shared<ScriptedAnalyzer>();
    qint64 folderId = 0;
};

// Collects the reports under a lock, since they may come from job threads. The callback keeps a
// pointer to this object, which must outlive the drain.
struct Reports {
    std::mutex mutex;
    QList<TrackAnalysisProgress> list;
    TrackAnalysisWorker::ProgressCallback callback()
    {
        return [this](const TrackAnalysisProgress& p) {
            const std::lock_guard lock(mutex);
            list.append(p);
        };
    }
};

TEST_F(TrackAnalysisDrain, NothingPendingReportsOnceAndTenJobsReportEachTwiceInBatchesOfEight)
{
    Reports empty;
    TrackAnalysisWorker idle = worker();
    EXPECT_EQ(idle.drainPending(8, empty.callback()), 0);
    ASSERT_EQ(empty.list.size(), 1);
    EXPECT_EQ(empty.list[0], (TrackAnalysisProgress{0, 0, std::nullopt, std::nullopt}));
    // Checked by itself because comparing two progress values leaves the start out.
    EXPECT_FALSE(empty.list[0].sessionStartedAt.has_value());

    QStringList names;
    for (int i = 0; i < 10; ++i)
        names.append(QStringLiteral("t%1").arg(i));
    add(names);
    Reports reports;
    TrackAnalysisWorker drain = worker(1); // one thread: completion order is fetch order
    EXPECT_EQ(drain.drainPending(8, reports.callback()), 10);
    // One opening report and two for each of ten jobs: 1 + 2 * 10 = 21. The opening one already
    // names the total of 10, although the first batch holds 8.
    ASSERT_EQ(reports.list.size(), 21);
    EXPECT_EQ(reports.list[0], (TrackAnalysisProgress{0, 10, std::nullopt, 1000.0}));
    EXPECT_EQ(*reports.list[0].sessionStartedAt, 1000.0);
    // Job 3, for example, has its start at index 7 with 3 done and its end at index 8 with 4 done,
    // both with its path.
    for (int i = 0; i < 10; ++i) {
        const QString path = dir.filePath(names[i] + u".flac"_qs);
        EXPECT_EQ(reports.list[1 + 2 * i], (TrackAnalysisProgress{i, 10, path, 1000.0}));
        EXPECT_EQ(reports.list[2 + 2 * i], (TrackAnalysisProgress{i + 1, 10, path, 1000.0}));
    }
    // The smallest and the largest status being equal means no other status text is among the ten
    // rows.
    EXPECT_EQ(sqlite(u"SELECT COUNT(*), MIN(status), MAX(status), MIN(bpm_analyzed) FROM track_analysis"_qs), u"10|complete|complete|120.0"_qs);
}

TEST_F(TrackAnalysisDrain, JobsRunBelowTheCallersPriority)
{
    add({u"a"_qs, u"b"_qs, u"c"_qs, u"d"_qs, u"e"_qs});
    const int callers = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
    TrackAnalysisWorker drain = worker(2);
    ASSERT_EQ(drain.drainPending(8, {}), 5);
    ASSERT_EQ(analyzer->nices.size(), 5);
    // Ten steps above the caller, capped at 19, the highest nice value: a caller at 0 gives 10,
    // one at 12 gives 19.
    for (const int nice : analyzer->nices)
        EXPECT_EQ(nice, std::min(callers + 10, 19)) << "a job yields to the window and playback";
    EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid))), callers) << "the caller keeps its own";
}

TEST_F(TrackAnalysisDrain, AFailedJobIsStoredWithItsSentenceAndRetriedByTheNextDrain)
{
    add({u"fail-a"_qs, u"good"_qs, u"fail-b"_qs});
    Reports reports;
    TrackAnalysisWorker drain = worker(1);
    // Failures count as processed. The reports are the opening one, one for fail-a, two for good
    // and one for fail-b, five together.
    EXPECT_EQ(drain.drainPending(8, reports.callback()), 3);
    ASSERT_EQ(reports.list.size(), 5);
    EXPECT_EQ(reports.list[1], (TrackAnalysisProgress{1, 3, std::nullopt, 1000.0})) << "a failure: one report, no path";
    EXPECT_EQ(sqlite(u"SELECT status, failure_reason FROM track_analysis ORDER BY track_id"_qs),
              u"failed|Audio analysis failed: convert failed\ncomplete|\nfailed|Audio analysis failed: convert failed"_qs);
    EXPECT_EQ(drain.preflightPendingCount(), 2) << "failed rows go back to the queue";
}

TEST_F(TrackAnalysisDrain, AFailureThatCannotBeStoredEndsTheDrainWithItsErrorAndNoJobRunsTwice)
{
    add({u"fail-a"_qs, u"fail-b"_qs, u"fail-c"_qs, u"good"_qs});
    // The trigger rejects the very update that would store a failure, so the row stays pending and
    // a drain that simply fetched again would meet it without end.
    database->dbWriter->write([](Connection& db) {
        db.execute(u"CREATE TRIGGER no_failed BEFORE UPDATE ON track_analysis WHEN NEW.status = 'failed'"
                   " BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;"_qs);
    });
    TrackAnalysisWorker drain = worker(1);
    Reports reports;
    EXPECT_ANY_THROW(drain.drainPending(8, reports.callback()));
    EXPECT_EQ(analyzer->calls.value(dir.filePath(u"fail-a.flac"_qs)), 1);
    EXPECT_EQ(analyzer->calls.size(), 1) << "the drain ended at the first failure it could not store";
    EXPECT_EQ(sqlite(u"SELECT status FROM track_analysis WHERE track_id = 1"_qs), u"pending"_qs);
}

TEST_F(TrackAnalysisDrain, CancelReturnsWhatWasDoneAndAStoppedDrainThrowsBothLeavingRowsPending)
{
    // With two threads, good finishes and its thread goes on to the second held job. Both are then
    // busy, so later is not started and one job is done.
    add({u"good"_qs, u"hold-a"_qs, u"hold-b"_qs, u"later"_qs});
    TrackAnalysisWorker drain = worker(2);
    // Starts at -1 so that a drain that never returned cannot pass for one that did nothing.
    std::atomic<int> processed{-1};
    QThread* runner = QThread::create([&] { processed = drain.drainPending(8, {}); });
    runner->start();
    // Two permits mean both held jobs are running, which needs good's thread to be free again;
    // cancelling sooner could leave a different count.
    ASSERT_TRUE(analyzer->started.tryAcquire(2, 10000));
    drain.cancel();
    ASSERT_TRUE(runner->wait(10000));
    delete runner;
    EXPECT_EQ(processed.load(), 1);
    EXPECT_EQ(sqlite(u"SELECT group_concat(status) FROM track_analysis"_qs), u"complete,pending,pending,pending"_qs);

    std::atomic<bool> stop{false};
    std::atomic<bool> threw{false};
    // The same worker drains again after the cancel, and the held jobs start anew. The exception
    // is caught inside the thread function, as one that left it would end the program.
    runner = QThread::create([&] {
        try {
            drain.drainPending(8, {}, &stop);
        } catch (const TrackAnalysisCancelled&) {
            threw = true;
        }
    });
    runner->start();
    ASSERT_TRUE(analyzer->started.tryAcquire(2, 10000));
    stop = true;
    ASSERT_TRUE(runner->wait(10000));
    delete runner;
    EXPECT_TRUE(threw.load());
    // Unchanged from the first drain: stopped jobs are stored neither as failed nor as complete.
    EXPECT_EQ(sqlite(u"SELECT group_concat(status) FROM track_analysis"_qs), u"complete,pending,pending,pending"_qs);
}

} // namespace
} // namespace kavro
