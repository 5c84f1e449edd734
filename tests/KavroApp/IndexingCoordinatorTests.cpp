/*
 * Drives the indexing coordinator through whole runs without touching files or threads. Fake
 * services hand out promises that the tests finish by hand, and a manual scheduler delivers the
 * queued results and reports only when runDue is called. So a test can stop a run between any two
 * steps and cancel it, replace it or let it fail there. Callbacks and service calls are logged in
 * lists whose order is part of what is checked. The last parts cover the remaining-time texts and
 * the stored import and spotlight preferences.
 */
#include <gtest/gtest.h>

#include <QPromise>

#include "KavroApp/Model/IndexingCoordinator.h"
#include "KavroApp/Model/FeatureSpotlightPreferences.h"
#include "KavroApp/Model/LibraryImportPreferences.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"

using namespace kavro;

namespace {

// A fake indexer and warm the test finishes by hand; reports go through the handlers they were given.
struct IndexingCoordinatorFixture : ::testing::Test {
    // Declared before the coordinator, which is constructed from it.
    ManualScheduler scheduler;
    IndexingCoordinator coordinator{scheduler};
    // The newest run's promise. Each indexFolder call replaces it, and each warmArtwork call
    // replaces the warm one, so a test that needs an older run must keep its own copy.
    std::shared_ptr<QPromise<IndexingResult>> index;
    LibraryIndexer::ProgressHandler indexProgress;
    std::shared_ptr<QPromise<void>> warm;
    std::function<void(int, int)> warmProgress;
    QList<qint64> savedFailureFolders;
    QStringList calls;
    QStringList warmPreparations; // "prepare" and "drop", in order
    // When set, the session's reload is still reading until the test finishes it.
    std::shared_ptr<QPromise<void>> reload;

    // Each service only stores what it was given and returns an unfinished future. Nothing moves
    // on until the test finishes the promise.
    void SetUp() override
    {
        IndexingCoordinator::Services services;
        services.indexFolder = [this](const QString&, std::optional<qint64>, LibraryIndexer::ProgressHandler handler) {
            index = std::make_shared<QPromise<IndexingResult>>();
            index->start();
            indexProgress = std::move(handler);
            return index->future();
        };
        // Logs only the folder id, which is enough to see whether failures were saved and for
        // which folder.
        services.replaceFailures = [this](qint64 id, const QList<IndexingReadFailure>&) { savedFailureFolders.append(id); };
        services.warmArtwork = [this](std::function<void(int, int)> progress) {
            warm = std::make_shared<QPromise<void>>();
            warm->start();
            warmProgress = std::move(progress);
            return warm->future();
        };
        services.prepareArtworkWarm = [this] { warmPreparations << QStringLiteral("prepare"); };
        services.dropArtworkWarmPreparation = [this] { warmPreparations << QStringLiteral("drop"); };
        coordinator.setServices(services);
    }

    IndexingCoordinator::Session session()
    {
        IndexingCoordinator::Session s;
        s.onIndexed = [this] {
            calls << QStringLiteral("onIndexed");
            // With no reload set the future is already finished, so the session goes straight on
            // to its next step.
            return reload ? reload->future() : QtFuture::makeReadyFuture();
        };
        // Reads what the model's after-indexing step reads.
        s.afterIndexed = [this] {
            // The log entry is built from the coordinator's recorded result. It therefore shows
            // that the result was stored before afterIndexed ran, and which deferred path it
            // carried.
            const auto& r = coordinator.lastCompletedIndexingResult();
            calls << (r && r->deferredConsensusPathPrefix ? QStringLiteral("after:") + *r->deferredConsensusPathPrefix
                                                          : QStringLiteral("after:none"));
        };
        // A cancelled run passes no exception, so it is logged as "finished" like a successful
        // one. Only an error gives "failed".
        s.onFinished = [this](std::exception_ptr e) { calls << (e ? QStringLiteral("failed") : QStringLiteral("finished")); };
        return s;
    }

    // Completes the indexer's future and lets the coordinator react. The result must be added
    // before finish(), since a finished promise takes no more results, and runDue is needed
    // because the coordinator's follow-up waits in the scheduler.
    void finishIndex(IndexingResult result)
    {
        index->addResult(result);
        index->finish();
        scheduler.runDue();
    }
};

// Leaves the files-per-second value at its default; the test of the read speed sets it itself.
IndexingProgress reading(int completed, int total)
{
    IndexingProgress p;
    p.phase = IndexingPhase::readingMetadata;
    p.completed = completed;
    p.total = total;
    return p;
}

// The phase after reading, when all tracks are stored: completed equals total.
IndexingProgress finalizing(int total)
{
    IndexingProgress p = reading(total, total);
    p.phase = IndexingPhase::finalizingBrowseFacets;
    return p;
}

} // namespace

TEST_F(IndexingCoordinatorFixture, SessionRunsToTheWarmAndRecordsTheResultBeforeTheCallbacks)
{
    coordinator.prepareForNewLibraryWork();
    coordinator.indexAndWarm(QStringLiteral("/m"), 7, false, CancelToken{}, session());
    // Indexing and the scanning phase are set by the call itself, before the scheduler has run
    // anything.
    EXPECT_TRUE(coordinator.isIndexing());
    EXPECT_EQ(coordinator.progress().phase, IndexingPhase::scanningFiles);
    indexProgress(reading(64, 2000));
    scheduler.runDue();
    EXPECT_EQ(coordinator.progress().completed, 64);

    IndexingResult result;
    result.discoveredCount = result.indexedCount = 2000;
    result.deferredConsensusPathPrefix = QStringLiteral("/m");
    result.deferredConsensusLibraryFolderId = 7;
    finishIndex(result);

    // The 2,000-track folder's deferred consensus reaches the after-indexing step, once.
    EXPECT_EQ(calls, (QStringList{"onIndexed", "after:/m", "finished"}));
    // The failure list is saved even though this run had no failures, under the folder id passed
    // in.
    EXPECT_EQ(savedFailureFolders, QList<qint64>{7});
    // Indexing ends and the artwork warm begins within the same runDue, with no idle state for the
    // test to see between them.
    EXPECT_FALSE(coordinator.isIndexing());
    EXPECT_TRUE(coordinator.isWarmingArtwork());
    EXPECT_EQ(coordinator.indexedFileCount(), 2000);

    // A warm whose total is not known yet. The raw pair keeps its 0, while the general progress
    // reports a total of 1.
    warmProgress(12, 0);
    scheduler.runDue();
    EXPECT_EQ(coordinator.artworkWarmProgress(), (IndexingCoordinator::WarmProgress{12, 0}));
    EXPECT_EQ(coordinator.progress().total, 1);
    warm->finish();
    scheduler.runDue();
    EXPECT_FALSE(coordinator.isWarmingArtwork());
    EXPECT_EQ(coordinator.artworkRevision(), 1);
    EXPECT_EQ(coordinator.progress().phase, IndexingPhase::idle);
}

TEST_F(IndexingCoordinatorFixture, CancelWhileReadingIsIdleAtOnceAndIgnoresLateEvents)
{
    coordinator.prepareForNewLibraryWork();
    // Taken while the run is current, because resetAfterCancellation acts only for the session it
    // is told about.
    const quint64 generation = coordinator.sessionGeneration();
    CancelToken task;
    coordinator.indexAndWarm(QStringLiteral("/m"), 7, false, task, session());
    // Not delivered yet: without a runDue this report is still in the queue when the cancel comes.
    indexProgress(reading(10, 100));
    task.cancel();
    // The state is idle straight after this call, with no runDue in between.
    coordinator.resetAfterCancellation(generation);
    EXPECT_FALSE(coordinator.isIndexing());
    EXPECT_EQ(coordinator.progress().phase, IndexingPhase::idle);
    coordinator.resetAfterCancellation(generation); // a second cancel changes nothing
    // Taken after both resets, so the later check proves that late events do not move the
    // generation on.
    const quint64 after = coordinator.sessionGeneration();

    scheduler.runDue(); // the event queued before the cancel
    // Reports and even a complete result from the cancelled run still arrive. They may not change
    // the progress, save failures or set a file count.
    indexProgress(reading(20, 100));
    IndexingResult result;
    result.discoveredCount = result.indexedCount = 100;
    finishIndex(result);
    EXPECT_EQ(coordinator.progress().phase, IndexingPhase::idle);
    EXPECT_EQ(coordinator.sessionGeneration(), after);
    EXPECT_EQ(calls, QStringList{"finished"}); // no onIndexed, no afterIndexed, no error
    EXPECT_TRUE(savedFailureFolders.isEmpty());
    EXPECT_FALSE(coordinator.indexedFileCount());
}

TEST_F(IndexingCoordinatorFixture, WarmOutlivedByNewGenerationLeavesArtworkRevision)
{
    coordinator.prepareForNewLibraryWork();
    coordinator.indexAndWarm(QStringLiteral("/m"), std::nullopt, false, CancelToken{}, session());
    // Even an empty result goes on to the artwork warm.
    finishIndex(IndexingResult{});
    ASSERT_TRUE(coordinator.isWarmingArtwork());
    EXPECT_TRUE(savedFailureFolders.isEmpty()); // no folder id: nothing saved
    // Kept aside so that the test can go on speaking for the old warm after the new work has
    // begun.
    auto oldWarm = warm;
    auto oldProgress = warmProgress;

    // New work ends the old warm at once, although its promise is still open.
    coordinator.prepareForNewLibraryWork();
    EXPECT_FALSE(coordinator.isWarmingArtwork());
    oldProgress(25, 48);
    oldWarm->finish();
    scheduler.runDue();
    // A warm that finishes for an older generation does not count, so the revision stays at 0.
    EXPECT_EQ(coordinator.artworkRevision(), 0);
    EXPECT_FALSE(coordinator.artworkWarmProgress());
    EXPECT_EQ(coordinator.progress().phase, IndexingPhase::idle);
}

TEST_F(IndexingCoordinatorFixture, FollowUpWaitsForTheReloadAndACancelMeanwhileEndsTheSession)
{
    for (const bool cancelDuringReload : {false, true}) {
        SCOPED_TRACE(cancelDuringReload);
        // Both rounds use the same coordinator. The second starts while the first round's warm is
        // still open, so the log is cleared and each round gets its own reload promise.
        calls.clear();
        reload = std::make_shared<QPromise<void>>();
        reload->start();
        coordinator.prepareForNewLibraryWork();
        const quint64 generation = coordinator.sessionGeneration();
        CancelToken task;
        coordinator.indexAndWarm(QStringLiteral("/m"), 7, false, task, session());
        IndexingResult result;
        result.discoveredCount = result.indexedCount = 3;
        finishIndex(result);

        // Still reloading: nothing after the reload has run, and the overlay still shows the run.
        EXPECT_EQ(calls, QStringList{"onIndexed"});
        EXPECT_TRUE(coordinator.isIndexing());
        EXPECT_EQ(coordinator.progress().phase, IndexingPhase::reloadingLibrary);
        if (cancelDuringReload) {
            // The token stops the run's own steps, and the reset puts the coordinator back to
            // idle. The session's ending still waits for the reload to finish.
            task.cancel();
            coordinator.resetAfterCancellation(generation);
        }
        reload->finish();
        scheduler.runDue();
        // onIndexed has already run in both rounds. A cancel during the reload skips only
        // afterIndexed, and the session still reports its end exactly once.
        EXPECT_EQ(calls, cancelDuringReload ? (QStringList{"onIndexed", "finished"})
                                            : (QStringList{"onIndexed", "after:none", "finished"}));
        EXPECT_FALSE(coordinator.isIndexing());
        EXPECT_EQ(coordinator.isWarmingArtwork(), !cancelDuringReload);
    }
}

TEST_F(IndexingCoordinatorFixture, IndexerErrorResetsAndKeepsNothingHalfDone)
{
    coordinator.prepareForNewLibraryWork();
    coordinator.indexAndWarm(QStringLiteral("/m"), 7, false, CancelToken{}, session());
    // The error travels through the future, as one from a real indexer would.
    index->setException(std::make_exception_ptr(Error(QStringLiteral("disk"))));
    index->finish();
    scheduler.runDue();
    EXPECT_EQ(calls, QStringList{"failed"});
    EXPECT_FALSE(coordinator.isIndexing());
    // No result is recorded for a failed run, so nothing can later read a partial one.
    EXPECT_FALSE(coordinator.lastCompletedIndexingResult());
}

TEST(IndexingCoordinator, GenerationWrapsAndStaleFailureResetIsIgnored)
{
    ManualScheduler scheduler;
    IndexingCoordinator coordinator{scheduler};
    coordinator.beginImportSession();
    // A generation that is not the current one is ignored, so a late failure from another session
    // cannot end this one.
    coordinator.resetAfterFailure(coordinator.sessionGeneration() + 5);
    EXPECT_TRUE(coordinator.isIndexing());
    // Without a generation the reset applies to whichever session is running.
    coordinator.resetAfterFailure(std::nullopt);
    EXPECT_FALSE(coordinator.isIndexing());
}

TEST(IndexingCoordinator, RemainingTimeTexts)
{
    // Seconds are rounded, so 59.6 reads 60s and is not turned into a minute. Minutes are cut, so
    // 3599.6 is 59m and not 1h. A remainder of 14 seconds is dropped at 74, while 15 is shown at
    // 75.
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {4.9, "Almost done"},     {59.4, "~59s left"}, {59.6, "~60s left"},  {74, "~1m left"},
        {75, "~1m 15s left"},     {3599.6, "~59m left"}, {3600, "~1h left"}, {3661, "~1h 1m left"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IndexingCoordinator::remainingTimeText(c.seconds), QString::fromUtf8(c.text)) << c.seconds;

    ManualClock clock;
    // With nothing completed there is no pace to work from, so the text is "Estimating…". A
    // finished run has no time left to state and shows a dash.
    IndexingProgress p = reading(0, 500);
    EXPECT_EQ(IndexingCoordinator::remainingTimeText(p, clock), QStringLiteral("Estimating\u2026"));
    p.phase = IndexingPhase::finished;
    EXPECT_EQ(IndexingCoordinator::remainingTimeText(p, clock), QStringLiteral("\u2014"));
}

TEST(LibraryImportPreferences, FallsBackAndNormalises)
{
    InMemorySettingsStore store;
    EXPECT_EQ(LibraryImportPreferences::loadSettings(store), LibraryImportSettings{});
    // Text stored under the two switches is not read as a yes or no. "no" leaves organising on and
    // "yes" leaves copying off, which are the defaults.
    store.setString(QStringLiteral("libraryImportOrganizeFiles"), QStringLiteral("no"));
    store.setString(QStringLiteral("libraryImportCopyToMediaFolder"), QStringLiteral("yes"));
    // Values are corrected one by one: the mp3 format is kept, while 200 kbps becomes 256 and
    // 32000 Hz becomes 0.
    store.setBytes(QStringLiteral("libraryImportEncoderSettingsJSON"),
                   R"({"format":"mp3","channelMode":"mono","bitrateKbps":200,"sampleRateHz":32000})");
    const LibraryImportSettings s = LibraryImportPreferences::loadSettings(store);
    EXPECT_TRUE(s.organizeFiles);
    EXPECT_FALSE(s.copyToKavroLibrary);
    EXPECT_EQ(s.encoder.format, LibraryImportEncoderSettings::OutputFormat::mp3);
    EXPECT_EQ(s.encoder.bitrateKbps, 256);
    EXPECT_EQ(s.encoder.sampleRateHz, 0);
    // An unaccepted format is treated differently from an unaccepted number: the whole encoder
    // record goes back to the defaults, including its mono setting.
    store.setBytes(QStringLiteral("libraryImportEncoderSettingsJSON"),
                   R"({"format":"flac","channelMode":"mono","bitrateKbps":128,"sampleRateHz":0})");
    EXPECT_EQ(LibraryImportPreferences::loadEncoderSettings(store), LibraryImportEncoderSettings::defaults());
}

TEST(FeatureSpotlightPreferences, MarkSeenAndMigration)
{
    InMemorySettingsStore store;
    store.setBool(QStringLiteral("featureSpotlightTrackAnalysisQueued"), true);
    FeatureSpotlightPreferences::markSeen(FeatureSpotlightID::playbackFlowWidget, store);
    // Marking the same feature twice must leave a single entry in the stored list.
    FeatureSpotlightPreferences::markSeen(FeatureSpotlightID::playbackFlowWidget, store);
    EXPECT_EQ(store.stringListValue(QStringLiteral("featureSpotlightSeenIDs")), QStringList{"playbackFlowWidget"});
    // Marking one feature leaves the old track-analysis key alone; only the migration below
    // removes it.
    EXPECT_TRUE(store.contains(QStringLiteral("featureSpotlightTrackAnalysisQueued")));

    // With a count of 0 the migration does nothing. With 3 it marks the spotlight as seen, turns
    // background analysis on and removes the old key.
    FeatureSpotlightPreferences::migrateTrackAnalysisSpotlightIfNeeded(0, store);
    EXPECT_FALSE(FeatureSpotlightPreferences::isSeen(FeatureSpotlightID::trackAnalysis, store));
    FeatureSpotlightPreferences::migrateTrackAnalysisSpotlightIfNeeded(3, store);
    EXPECT_TRUE(FeatureSpotlightPreferences::isSeen(FeatureSpotlightID::trackAnalysis, store));
    EXPECT_EQ(store.boolValue(QStringLiteral("libraryAnalyzeAudioInBackground")), true);
    EXPECT_FALSE(store.contains(QStringLiteral("featureSpotlightTrackAnalysisQueued")));
}

// The warm reads ahead from about a second before the reads end, once half the files are stored.
TEST_F(IndexingCoordinatorFixture, TheWarmIsPreparedInTheLastSecondOfReads)
{
    struct Case {
        int completed;
        int total;
        double filesPerSecond;
        bool prepared;
    };
    // 5000 files left at 4000 a second take 1.25 s, too early; 3000 left take 0.75 s. At 40 of 100
    // only 0.06 s remains, but less than half is stored, while 50 of 100 is enough. A speed of 0
    // gives no estimate, so nothing is prepared even at 90.
    for (const Case c : {Case{15000, 20000, 4000, false}, Case{17000, 20000, 4000, true}, Case{40, 100, 1000, false},
                         Case{50, 100, 1000, true}, Case{90, 100, 0, false}}) {
        SCOPED_TRACE(testing::Message() << c.completed << " of " << c.total << " at " << c.filesPerSecond);
        coordinator.prepareForNewLibraryWork();
        // Cleared after the call above, because starting new work may itself drop the previous
        // round's preparation and log it.
        warmPreparations.clear();
        coordinator.indexAndWarm(QStringLiteral("/m"), 7, false, CancelToken{}, session());
        IndexingProgress progress = reading(c.completed, c.total);
        progress.filesPerSecond = c.filesPerSecond;
        indexProgress(progress);
        indexProgress(progress); // once per run
        scheduler.runDue();
        EXPECT_EQ(warmPreparations, c.prepared ? QStringList{"prepare"} : QStringList{});
    }
}

TEST_F(IndexingCoordinatorFixture, TheWarmIsPreparedOnceTheLastTrackIsStoredAndDroppedByAReset)
{
    coordinator.prepareForNewLibraryWork();
    warmPreparations.clear();
    coordinator.indexAndWarm(QStringLiteral("/m"), 7, false, CancelToken{}, session());
    // This report has no speed set, so the last-second rule does not apply and only the change of
    // phase can start the preparation.
    indexProgress(reading(64, 100));
    scheduler.runDue();
    EXPECT_TRUE(warmPreparations.isEmpty()) << "tracks are still being read";
    indexProgress(finalizing(100));
    indexProgress(finalizing(100)); // the indexer's second report of the phase
    scheduler.runDue();
    EXPECT_EQ(warmPreparations, QStringList{"prepare"});
    IndexingResult result;
    result.discoveredCount = result.indexedCount = 100;
    finishIndex(result);
    EXPECT_TRUE(coordinator.isWarmingArtwork()) << "the warm takes the preparation";
    // Starting the warm uses the preparation up: it is neither made again nor dropped.
    EXPECT_EQ(warmPreparations, QStringList{"prepare"});
    warm->finish();
    scheduler.runDue();
    EXPECT_FALSE(coordinator.isWarmingArtwork());

    // A run cancelled after its tracks were stored warms nothing: the preparation goes, and a
    // report the cancelled run still delivers prepares nothing.
    coordinator.prepareForNewLibraryWork();
    const quint64 generation = coordinator.sessionGeneration();
    CancelToken task;
    // Cleared after the new work has begun, so the list holds only what this second run does.
    warmPreparations.clear();
    coordinator.indexAndWarm(QStringLiteral("/m"), 7, false, task, session());
    indexProgress(finalizing(100));
    scheduler.runDue();
    task.cancel();
    coordinator.resetAfterCancellation(generation);
    indexProgress(finalizing(100));
    scheduler.runDue();
    // The reset drops the unused preparation once, and the late report after it does not add a
    // second "prepare".
    EXPECT_EQ(warmPreparations, (QStringList{"prepare", "drop"}));
}
