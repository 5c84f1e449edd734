// Kavro Support's indexing performance monitor on a manual clock, its artwork-cache hooks from
// many threads, and its live panel inside the real indexing overlay.
#include "SupportTestFlavour.h"

#include <thread>
#include <vector>
#include <QLabel>
#include <QLayout>
#include <QSignalSpy>
#include <QTest>

#include "KavroApp/Indexing/IndexingOverlay.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Theme/ThemeApplication.h"
#include "KavroTheme/ThemeDerivation.h"
#include "KavroTheme/ThemeStyles.h"
#include "KavroSupport/IndexArtworkPerfLivePanel.h"
#include "KavroSupport/IndexArtworkPerfMonitor.h"
#include "LibraryCore/Artwork/ArtworkCache.h"
#include "LibraryCore/Support/LibraryIOStressHooks.h"
#include "LibraryCore/Support/Scheduler.h"

namespace kavro {
namespace {

using Phase = IndexingPhase;

// Defaults keep a report down to what a test cares about; a bare phase means no files, no total
// and no rate.
IndexingProgress report(Phase phase, int completed = 0, int total = 0, double filesPerSecond = 0)
{
    IndexingProgress p;
    p.phase = phase;
    p.completed = completed;
    p.total = total;
    p.filesPerSecond = filesPerSecond;
    return p;
}

class IndexArtworkPerfMonitorTest : public testing::SupportFlavourTest {
protected:
    void TearDown() override
    {
        // The hooks are global and would otherwise go on pointing at a monitor that dies with the
        // fixture. The stress settings are global too and would change the bottleneck labels of
        // later tests.
        ArtworkCachePerfHooks::onBeginEnsureCached = nullptr;
        ArtworkCachePerfHooks::onEndEnsureCached = nullptr;
        LibraryIOStressHooks::clear();
        SupportFlavourTest::TearDown();
    }
    QStringList perfLines() const
    {
        QStringList lines;
        // Keeps what follows the main= field, so a line ending in "main=x session start" becomes
        // "session start". Expected texts then need no time stamp.
        for (const QString& line : logLinesWith(QStringLiteral("[IndexPerf]")))
            lines.append(line.mid(line.indexOf(QStringLiteral(" main=")) + 1).section(u' ', 1, -1));
        return lines;
    }
    // Queued hook notes reach the monitor here.
    void deliverQueued() { QCoreApplication::sendPostedEvents(&monitor); }
    // begin() and end() call whichever hook is installed at that moment. A working report or
    // installHooksIfNeeded() must therefore come first, and the monitor sees the note once its
    // queued events are delivered.
    void begin(const QString& source) { ArtworkCachePerfHooks::onBeginEnsureCached(source); }
    void end(const QString& source, double ms, bool didExtract = false)
    {
        ArtworkCachePerfHooks::onEndEnsureCached(source, ms, true, didExtract);
    }

    ManualScheduler scheduler;
    IndexArtworkPerfMonitor monitor{scheduler};
};

TEST_F(IndexArtworkPerfMonitorTest, TheRegularBuildChangesNothingAndInstallsNoHook)
{
    KavroAppStorage::setApplicationIdentifier({});
    bool earlierHookRan = false;
    // A hook set beforehand shows whether the monitor replaces it: it must still run after
    // installHooksIfNeeded() and the notes below.
    ArtworkCachePerfHooks::onBeginEnsureCached = [&](const QString&) { earlierHookRan = true; };
    monitor.installHooksIfNeeded();
    monitor.noteProgress(report(Phase::scanningFiles, 1, 10, 50));
    monitor.noteArtworkWarmProgress(3, 9);
    monitor.noteLiveBrowseRefresh(12);
    EXPECT_FALSE(monitor.isSessionActive());
    EXPECT_EQ(monitor.currentPhase(), Phase::idle);
    EXPECT_EQ(monitor.filesPerSecond(), 0);
    EXPECT_EQ(monitor.warmAlbumsDone(), 0);
    EXPECT_EQ(monitor.bottleneckLabel(), u"\u2014");
    ArtworkCachePerfHooks::onBeginEnsureCached(QStringLiteral("tile"));
    EXPECT_TRUE(earlierHookRan);
    EXPECT_FALSE(ArtworkCachePerfHooks::onEndEnsureCached);
    // Nothing is waiting on the scheduler, so no ticker was started either.
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST_F(IndexArtworkPerfMonitorTest, ASessionRunsFromTheFirstWorkingReportToIdleWithItsLines)
{
    // A finished report alone starts nothing (its snapshot is written all the same).
    monitor.noteProgress(report(Phase::finished));
    EXPECT_FALSE(monitor.isSessionActive());
    EXPECT_TRUE(perfLines().filter(QStringLiteral("session start")).isEmpty());
    // The finished report has already written a snapshot; counting from here leaves it out of the
    // session's own lines.
    const qsizetype start = perfLines().size();
    auto sessionLines = [&] { return perfLines().mid(start); };

    // Zero counts are enough to start a session; the working phase decides it, not the amount of
    // work.
    monitor.noteProgress(report(Phase::scanningFiles, 0, 0, 0));
    EXPECT_TRUE(monitor.isSessionActive());
    EXPECT_EQ(monitor.currentPhase(), Phase::scanningFiles);
    EXPECT_TRUE(monitor.phaseDurationsMs().isEmpty());
    QStringList lines = sessionLines();
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines.at(0), u"hooks installed");
    EXPECT_EQ(lines.at(1), u"session start");
    // The ticker's first tick and the report each ask for a snapshot; the throttle lets one through.
    EXPECT_EQ(lines.filter(QStringLiteral("phase=")).size(), 1);
    EXPECT_TRUE(lines.at(2).startsWith(QStringLiteral("phase=scanningFiles phaseMs=0 files/s=0 tile{in=0")));
    EXPECT_TRUE(lines.at(2).endsWith(QStringLiteral("bottleneck=Scanning folder"))) << lines.at(2).toStdString();

    // The ticker moves the phase time every half second; snapshots stay 2 s apart.
    scheduler.advance(1.0);
    EXPECT_DOUBLE_EQ(monitor.phaseElapsedMs(), 1000);
    EXPECT_EQ(sessionLines().filter(QStringLiteral("phase=")).size(), 1);
    scheduler.advance(1.0);
    EXPECT_EQ(sessionLines().filter(QStringLiteral("phase=")).size(), 2);

    monitor.noteProgress(report(Phase::readingMetadata, 5, 10, 40));
    scheduler.advance(0.25);
    monitor.noteProgress(report(Phase::finished, 10, 10));
    // Finishing closes the metadata phase but leaves the session open; it takes an idle report to
    // end it.
    EXPECT_TRUE(monitor.isSessionActive());
    ASSERT_EQ(monitor.phaseDurationsMs().size(), 2);
    // Entries stand in the order their phases closed: scanning with 2000 ms first, then metadata
    // with 250 ms.
    EXPECT_EQ(monitor.phaseDurationsMs().at(1), (IndexArtworkPerfMonitor::PhaseDuration{Phase::readingMetadata, 250}));
    lines = sessionLines();
    EXPECT_TRUE(lines.contains(QStringLiteral("phaseEnd scanningFiles ms=2000")));
    EXPECT_TRUE(lines.contains(QStringLiteral("phaseEnd readingMetadata ms=250")));

    const int before = perfLines().size();
    monitor.noteProgress(report(Phase::idle));
    EXPECT_FALSE(monitor.isSessionActive());
    lines = perfLines().mid(before);
    ASSERT_EQ(lines.size(), 2) << lines.join(u'\n').toStdString(); // no phase line for finished
    EXPECT_TRUE(lines.at(0).startsWith(QStringLiteral("phase=idle ")));
    EXPECT_EQ(lines.at(1), u"session end bottleneck=idle");
    // A second idle writes both lines again; the ticker has stopped.
    monitor.noteProgress(report(Phase::idle));
    EXPECT_EQ(perfLines().mid(before).size(), 4);
    EXPECT_EQ(perfLines().last(), u"session end bottleneck=idle");
    // Ten more ticks would fit in this time; no further line shows that the ticker did not survive
    // the session's end.
    scheduler.advance(5);
    EXPECT_EQ(perfLines().mid(before).size(), 4);
}

TEST_F(IndexArtworkPerfMonitorTest, ThePhaseListKeepsTheLastTwelveAndNotifiesOnEveryAssignment)
{
    QSignalSpy durations(&monitor, &IndexArtworkPerfMonitor::phaseDurationsMsChanged);
    const Phase cycle[] = {Phase::scanningFiles, Phase::readingMetadata};
    // The phases alternate, so every report after the first closes the phase before it. Report i
    // is followed by i + 1 ms, which makes 13 closed phases of 1 to 13 ms; the fourteenth, of 14
    // ms, stays open.
    for (int i = 0; i <= 13; ++i) {
        monitor.noteProgress(report(cycle[i % 2], i));
        scheduler.advance(0.001 * (i + 1));
    }
    ASSERT_EQ(monitor.phaseDurationsMs().size(), 12);
    // 13 closes: the first (1 ms) went; the oldest kept is the second, 2 ms long.
    EXPECT_NEAR(monitor.phaseDurationsMs().first().ms, 2, 1e-6);
    EXPECT_NEAR(monitor.phaseDurationsMs().last().ms, 13, 1e-6);
    // Once the list is full its size stays at 12, so a notification tied to the size would stop.
    // One reset and 13 closes give at least 14.
    EXPECT_GE(durations.count(), 14); // the session's reset and every close
}

TEST_F(IndexArtworkPerfMonitorTest, RequestNotesCountBySourceAndArriveFromAnyThreadOnTheMainThread)
{
    // Starts the session, which also installs the hooks that begin() and end() call.
    monitor.noteProgress(report(Phase::readingMetadata));
    begin(QStringLiteral("tile"));
    deliverQueued();
    EXPECT_EQ(monitor.tileInFlight(), 1);
    end(QStringLiteral("tile"), 10);
    end(QStringLiteral("tile"), 20, true);
    end(QStringLiteral("tile"), 30); // no matching begin: in flight stays at 0
    deliverQueued();
    EXPECT_EQ(monitor.tileInFlight(), 0);
    EXPECT_EQ(monitor.tileCompleted(), 3);
    EXPECT_EQ(monitor.tileExtracted(), 1);
    EXPECT_DOUBLE_EQ(monitor.tileLastMs(), 30);
    // The average covers all three ends, (10 + 20 + 30) / 3 = 20, including the one without a
    // begin.
    EXPECT_DOUBLE_EQ(monitor.tileAvgMs(), 20);

    // Another source changes no counter but still recomputes the derived figures.
    scheduler.manualClock().advance(0.5);
    end(QStringLiteral("other"), 99, true);
    deliverQueued();
    EXPECT_EQ(monitor.tileCompleted(), 3);
    EXPECT_EQ(monitor.warmCompleted(), 0);
    EXPECT_DOUBLE_EQ(monitor.phaseElapsedMs(), 500);

    // Eight threads at once: every note reaches the monitor, on its own thread.
    constexpr int kThreads = 8, kEach = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([this, t] {
            for (int i = 0; i < kEach; ++i) {
                const QString source = t % 2 ? QStringLiteral("warm") : QStringLiteral("tile");
                begin(source);
                end(source, 4, i % 5 == 0);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    // Attached after the threads have joined but before anything is delivered, so the spy counts
    // just what deliverQueued() brings in: one change for each of the 200 warm ends.
    QSignalSpy counted(&monitor, &IndexArtworkPerfMonitor::warmCompletedChanged);
    QObject::connect(&monitor, &IndexArtworkPerfMonitor::warmCompletedChanged, &monitor,
            [&] { EXPECT_EQ(QThread::currentThread(), monitor.thread()); });
    deliverQueued();
    EXPECT_EQ(monitor.tileCompleted(), 3 + kThreads / 2 * kEach);
    EXPECT_EQ(monitor.warmCompleted(), kThreads / 2 * kEach);
    EXPECT_EQ(monitor.warmExtracted(), kThreads / 2 * kEach / 5);
    // Events posted by one thread keep their order, so each begin is counted before its own end.
    // The count therefore does not run into its floor of 0 and comes out even.
    EXPECT_EQ(monitor.tileInFlight(), 0);
    EXPECT_EQ(monitor.warmInFlight(), 0);
    EXPECT_EQ(counted.count(), kThreads / 2 * kEach);

    // Outside a session the notes are dropped.
    monitor.noteProgress(report(Phase::idle));
    // The hook is still installed after the session and can be called; it is the monitor that
    // drops the note.
    begin(QStringLiteral("tile"));
    deliverQueued();
    EXPECT_EQ(monitor.tileInFlight(), 0);
}

TEST_F(IndexArtworkPerfMonitorTest, TheWarmRateIsTimedFromEnteringTheWarmUpAndShownOnlyAfterOneSecond)
{
    monitor.noteProgress(report(Phase::readingMetadata, 1, 4));
    // A first report that already carries 10 albums: no rate (it would read 10 ÷ 0.001).
    monitor.noteProgress(report(Phase::warmingArtwork, 10, 60));
    monitor.noteArtworkWarmProgress(10, 60);
    EXPECT_EQ(monitor.warmAlbumsDone(), 10);
    EXPECT_EQ(monitor.warmAlbumsTotal(), 60);
    EXPECT_EQ(monitor.warmAlbumsPerSecond(), 0);
    EXPECT_EQ(monitor.bottleneckLabel(), u"warmAllAlbums (\u2014 albums/s)");
    // Only 0.9 s into the warm-up, so the 20 albums reported next still give no rate.
    scheduler.manualClock().advance(0.9);
    monitor.noteArtworkWarmProgress(20, 60);
    EXPECT_EQ(monitor.warmAlbumsPerSecond(), 0);
    scheduler.manualClock().advance(1.1);
    monitor.noteProgress(report(Phase::warmingArtwork, 30, 60));
    // 30 albums over 2.0 s since the warm-up was entered give 15. The ten albums of the first
    // report count as well; without them it would be 10.
    EXPECT_DOUBLE_EQ(monitor.warmAlbumsPerSecond(), 15);
    EXPECT_EQ(monitor.bottleneckLabel(), u"warmAllAlbums (15.0 albums/s)");
    monitor.noteArtworkWarmProgress(0, 60);
    // A report of no albums done leaves the last rate standing instead of dropping it to 0.
    EXPECT_DOUBLE_EQ(monitor.warmAlbumsPerSecond(), 15);
}

TEST_F(IndexArtworkPerfMonitorTest, LiveBrowseRefreshesCountOnlyInsideASession)
{
    // Before any session this neither counts nor logs, which is why two refresh lines are expected
    // at the end.
    monitor.noteLiveBrowseRefresh(50);
    EXPECT_EQ(monitor.liveBrowseCount(), 0);
    monitor.noteProgress(report(Phase::scanningFiles));
    monitor.noteLiveBrowseRefresh(201);
    monitor.noteLiveBrowseRefresh(12.34);
    EXPECT_EQ(monitor.liveBrowseCount(), 2);
    EXPECT_DOUBLE_EQ(monitor.liveBrowseLastMs(), 12.34);
    EXPECT_EQ(perfLines().last(), u"liveBrowse ms=12.3 count=2");
    EXPECT_EQ(perfLines().filter(QStringLiteral("liveBrowse")).size(), 2);
}

TEST_F(IndexArtworkPerfMonitorTest, TheBottleneckLabelFollowsItsRules)
{
    struct Case {
        Phase phase;
        double filesPerSecond;
        int tilesInFlight;
        double warmLastMs;
        double liveBrowseMs;
        // Extra delays are given in nanoseconds and shown in whole milliseconds, rounded down:
        // 1,500,000 reads as +1ms, and 999,999 is too little to be mentioned.
        std::uint64_t metadataNs, playOpenNs;
        // Left empty, the label shows c=def; a value of 2 shows c=2.
        std::optional<int> concurrency;
        QString expected;
    };
    // Several rows come in pairs around a limit. 5 files/s is slow and 8 is not; a warm time of
    // 251 ms is slow and 250 is not; a browse refresh of 201 ms is named and 200 is not. The
    // stress rows show that an injected delay takes precedence over the ordinary label for the
    // phase.
    const Case cases[] = {
        {Phase::readingMetadata, 5, 0, 0, 0, 0, 0, {}, u"metadata slow (5 files/s)"_qs},
        {Phase::readingMetadata, 8, 0, 0, 0, 0, 0, {}, u"reading metadata (8 files/s)"_qs},
        {Phase::readingMetadata, 0, 1, 0, 0, 0, 0, {}, u"metadata + visible artwork"_qs},
        {Phase::readingMetadata, 0, 0, 0, 0, 0, 0, {}, u"reading metadata"_qs},
        {Phase::scanningFiles, 0, 4, 0, 0, 0, 0, {}, u"visible ensureCached (inFlight=4)"_qs},
        {Phase::warmingArtwork, 0, 0, 251, 0, 0, 0, {}, u"warm extract slow (last=251ms)"_qs},
        {Phase::warmingArtwork, 0, 0, 250, 0, 0, 0, {}, u"warmAllAlbums (\u2014 albums/s)"_qs},
        {Phase::scanningFiles, 0, 0, 0, 201, 0, 0, {}, u"live browse refresh (201ms)"_qs},
        {Phase::scanningFiles, 0, 0, 0, 200, 0, 0, {}, u"Scanning folder"_qs},
        {Phase::readingMetadata, 12, 0, 0, 0, 1'500'000, 0, {}, u"IO stress +1ms/file c=def (12 files/s)"_qs},
        {Phase::readingMetadata, 12, 0, 0, 0, 1'500'000, 0, 2, u"IO stress +1ms/file c=2 (12 files/s)"_qs},
        {Phase::scanningFiles, 0, 1, 0, 0, 1'000'000, 3'000'000, {}, u"IO stress art +0ms playOpen +3ms"_qs},
        {Phase::scanningFiles, 0, 0, 0, 0, 0, 999'999, {}, u"Scanning folder"_qs},
        {Phase::scanningFiles, 0, 0, 0, 0, 0, 1'000'000, {}, u"IO stress play-open +1ms"_qs},
    };
    for (const Case& c : cases) {
        // A fresh monitor for each row, so that counters and last times do not carry over; the
        // global stress settings have to be cleared separately.
        IndexArtworkPerfMonitor m(scheduler);
        LibraryIOStressHooks::clear();
        LibraryIOStressHooks::setMetadataReadExtraNanoseconds(c.metadataNs);
        LibraryIOStressHooks::setPlaybackOpenExtraNanoseconds(c.playOpenNs);
        LibraryIOStressHooks::setMetadataConcurrencyOverride(c.concurrency);
        // This opens the session and must come before the notes below, which would be dropped
        // without one.
        m.noteProgress(report(c.phase, 1, 10, c.filesPerSecond));
        if (c.liveBrowseMs > 0)
            m.noteLiveBrowseRefresh(c.liveBrowseMs);
        m.installHooksIfNeeded(); // aims the hooks at this monitor
        if (c.warmLastMs > 0)
            end(QStringLiteral("warm"), c.warmLastMs);
        for (int i = 0; i < c.tilesInFlight; ++i)
            begin(QStringLiteral("tile"));
        // The hooks now queue to m, so its events are delivered here; deliverQueued() serves the
        // fixture's own monitor.
        QCoreApplication::sendPostedEvents(&m);
        EXPECT_EQ(m.bottleneckLabel(), c.expected) << c.expected.toStdString();
    }
}

TEST_F(IndexArtworkPerfMonitorTest, ThePanelShowsTheFiguresOfTheRunAndItsLines)
{
    QWidget host;
    // The host is its parent and deletes it, which happens before the fixture's monitor goes.
    auto& panel = *new IndexArtworkPerfLivePanel(monitor, &host);
    host.show();
    auto text = [&](const char* name) { return panel.findChild<QLabel*>(QLatin1String(name))->text(); };
    auto shown = [&](const char* name) { return panel.findChild<QLabel*>(QLatin1String(name))->isVisible(); };
    EXPECT_FALSE(panel.isVisible()); // nothing since launch

    monitor.noteProgress(report(Phase::scanningFiles, 3, 0, 0));
    // The clock jumps without running the ticker, and the small advance after it then runs the
    // overdue tick. The panel thus sees 1.235 s, shown as 1.2s.
    scheduler.manualClock().advance(1.234);
    scheduler.advance(0.001); // the next tick
    ASSERT_TRUE(panel.isVisible());
    EXPECT_EQ(text("IndexPerfPhaseLine"), u"phase=scanningFiles elapsed=1.2s files/s=0");
    EXPECT_EQ(text("IndexPerfTileLine"), u"tile ensureCached in=0 done=0 extract=0 last=0ms avg=0ms");
    EXPECT_EQ(text("IndexPerfWarmLine"), u"warm ensure in=0 done=0 extract=0");
    EXPECT_EQ(text("IndexPerfBottleneck"), u"Scanning folder");
    EXPECT_FALSE(shown("IndexPerfLiveBrowseLine"));
    EXPECT_FALSE(shown("IndexPerfRecentPhasesLine"));

    monitor.noteLiveBrowseRefresh(87.6);
    // The panel rounds to whole milliseconds, 87.6 to 88, while the log line keeps one decimal.
    EXPECT_EQ(text("IndexPerfLiveBrowseLine"), u"liveBrowse \u00d71 last=88ms");
    EXPECT_TRUE(shown("IndexPerfLiveBrowseLine"));

    // Five closes: the last four, oldest first.
    const Phase phases[] = {Phase::readingMetadata, Phase::finalizingBrowseFacets, Phase::savingFailures,
                            Phase::reloadingLibrary, Phase::warmingArtwork};
    // The first report closes scanningFiles and the last leaves warmingArtwork open. Of the five
    // closed phases scanningFiles is the oldest, so it is the one missing from the line.
    for (Phase phase : phases) {
        scheduler.manualClock().advance(0.1);
        monitor.noteProgress(report(phase));
    }
    EXPECT_EQ(text("IndexPerfRecentPhasesLine"),
              u"done: readingMetadata 100ms \u00b7 finalizingBrowseFacets 100ms \u00b7 savingFailures 100ms \u00b7 reloadingLibrary 100ms");
    // Its faint ink follows a light/dark switch of the window, as one made in the new scheme.
    for (const ColorScheme scheme : {ColorScheme::Light, ColorScheme::Dark}) {
        ThemeApplication::apply(&host, ThemeDerivation::derive(ThemePreset::Neutral, scheme, ThemeTuning::defaults()), scheme);
        const QLabel* recent = panel.findChild<QLabel*>(QStringLiteral("IndexPerfRecentPhasesLine"));
        // The theme is applied to the host alone, so the label must have worked out its ink again
        // from the host's new text colour.
        EXPECT_EQ(recent->palette().color(QPalette::PlaceholderText),
                  ThemeStyles::color(host.palette().color(QPalette::WindowText), HierarchicalStyle::Tertiary));
    }
    // The warm-up switches the warm line to its album form even at 0/0.
    EXPECT_EQ(text("IndexPerfWarmLine"), u"warm albums=0/0 (\u2014/s) ensure in=0 last=0ms");

    monitor.noteProgress(report(Phase::finished));
    // The panel follows the session, not the work: it stays up on finished and goes on idle.
    EXPECT_TRUE(panel.isVisible());
    monitor.noteProgress(report(Phase::idle));
    EXPECT_FALSE(panel.isVisible());
}

TEST_F(IndexArtworkPerfMonitorTest, TheIndexingOverlayHoldsThePanelOnlyInTheSupportBuild)
{
    LibraryModel library;
    library.setStartupPhase(LibraryModel::StartupPhase::ready);
    IndexingOverlay overlay(library);
    overlay.resize(800, 400);
    overlay.show();
    library.indexing.beginImportSession();
    IndexingProgress scanning = report(Phase::scanningFiles, 2, 0);
    library.indexing.setProgress(scanning);
    ASSERT_TRUE(overlay.isVisible());
    auto* panel = overlay.findChild<IndexArtworkPerfLivePanel*>();
    ASSERT_TRUE(panel);
    EXPECT_EQ(overlay.perfPanel(), panel);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->findChild<QLabel*>(QStringLiteral("IndexPerfPhaseLine"))->text().startsWith(u"phase=scanningFiles"));
    // Runs the pending layout at once; until then the geometries compared below need not be the
    // final ones.
    overlay.card()->layout()->activate();
    EXPECT_GT(panel->geometry().top(), overlay.progressPanel()->geometry().bottom());
    library.indexing.resetAfterFailure(std::nullopt);
    // The library reports to the shared monitor, not to the fixture's. Ending its session here
    // also keeps it from running on into later tests.
    EXPECT_FALSE(IndexArtworkPerfMonitor::shared().isSessionActive());

    // Without the hooks table an overlay gets no panel. A second overlay is built for this, as the
    // first already has its own.
    SupportHooksTable::install(nullptr);
    IndexingOverlay regular(library);
    regular.show();
    library.indexing.beginImportSession();
    ASSERT_TRUE(regular.isVisible());
    EXPECT_FALSE(regular.findChild<IndexArtworkPerfLivePanel*>());
}

} // namespace
} // namespace kavro
