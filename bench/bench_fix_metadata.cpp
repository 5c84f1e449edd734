// The Fix metadata window's suggested fixes over 100,000 seeded tracks with 9,000 merged repair
// rows (the cap then holds 8,000 tracks): a repair prefetch from the request to its landed
// sections, the longest stretch the main thread was kept from its events meanwhile (a 1 ms timer
// measures it), and from the landing to the first paint of the sections in the window. Each run
// is the first after the findings changed. Also how long the findings' own landing in the open
// window holds the main thread.
// Pin it to two cores: taskset -c 0,1 build/bench/bench_fix_metadata
#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>

#include "BenchSeed.h"
#include "BenchSlowEventStacks.h"
#include "BenchTiming.h"
#include "KavroApp/MetadataTools/MetadataFixNavigatorState.h"
#include "KavroApp/MetadataTools/MetadataFixNavigatorView.h"
#include "KavroApp/MetadataTools/MetadataFixNavigatorWindow.h"
#include "KavroApp/MetadataTools/MetadataFixRepairTable.h"
#include "KavroApp/MetadataTools/MetadataFixSuggestedFixesView.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Theme/ThemeController.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/KavroAppStorage.h"

using namespace kavro;

namespace {

// Notes the first paint of a section block (or a widget in one) after it is armed.
class PaintWatch final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (armed && paintedAtNs < 0 && event->type() == QEvent::Paint) {
            for (QObject* o = watched; o; o = o->parent()) {
                if (qobject_cast<MetadataFixRepairSectionTrackBlock*>(o)) {
                    paintedAtNs = clock.nsecsElapsed();
                    break;
                }
            }
        }
        return false;
    }
    QElapsedTimer clock;
    bool armed = false;
    qint64 paintedAtNs = -1;
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    BenchTiming::TimingApplication app(argc, argv);
    constexpr int trackCount = 100000;
    constexpr int mergedRows = 9000;
    QTemporaryDir root;
    KavroAppStorage::setDataRootOverride(root.path());
    {
        const auto database = LibraryDatabase::open(KavroAppStorage::applicationSupportDirectory(true) + QStringLiteral("/library.sqlite"));
        database->dbWriter->write([&](Connection& db) {
            BenchSeed::seed(db, trackCount);
            LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db);
            LibraryRepository::materializeBrowseForeignKeysBulkSQL(db);
        });
    }
    InMemorySettingsStore settings;
    SettingsStore::setStandard(&settings);
    LibraryModel model;
    model.bootstrapCore();
    if (!model.isLibraryCoreReady()) {
        std::fprintf(stderr, "the library did not open\n");
        return 1;
    }
    model.loadBrowseContentFromDatabase(); // the library folders, as after start-up
    // One finding per track, as the analysis reports a trimmable title.
    QList<MetadataFinding> findings;
    for (const Track& track : model.repository()->allTracksForMetadataAudit()) {
        if (findings.size() == mergedRows)
            break;
        MetadataPatchItem item{track.id, {}, std::nullopt};
        item.patch.title = track.title + QStringLiteral(" (fixed)");
        findings.append(MetadataFinding{.id = QStringLiteral("trim|%1").arg(track.id), .kind = MetadataFindingKind::trimmableWhitespace,
                                        .summary = QStringLiteral("Title has stray spaces"), .affectedTrackIds = {track.id},
                                        .suggestedPatches = {item}, .isAutoFixable = true});
    }
    FixedColorSchemeSource scheme;
    ThemeController theme(settings, scheme);
    MetadataFixNavigatorWindow window(model, settings, theme);
    window.resize(1280, 800);
    window.show();
    MetadataFixNavigatorState& state = window.state();
    QDeadlineTimer settle(60000);
    while ((state.repairPrefetchInFlight() || !state.scopedTrackCount()) && !settle.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // The findings land in the open window (its summaries count the kinds and the patch fields).
    QElapsedTimer findingsLanding;
    findingsLanding.start();
    model.setMetadataFindings(findings);
    const double findingsLandingMs = findingsLanding.nsecsElapsed() / 1e6;
    QCoreApplication::processEvents();
    // The findings block under the scope, scrolled into view as a user would.
    MetadataFixNavigatorView* view = window.view();
    PaintWatch watch;
    watch.clock.start();
    app.installEventFilter(&watch);
    MetadataFixSuggestedFixesView* fixes = view->suggestedFixes();

    // Whether the main thread ran through its longest stretch (work outside any event) or was
    // kept off its cores (the scheduler, a lock), and when the stretch began.
    const auto threadCpuNs = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return now.tv_sec * 1000000000LL + now.tv_nsec;
    };
    const auto involuntarySwitches = [] {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        return usage.ru_nivcsw;
    };
    QElapsedTimer sinceTick;
    double longestMs = 0;
    double longestCpuMs = 0;
    double longestAtMs = 0;
    long longestPreempted = 0;
    qint64 tickCpuNs = threadCpuNs();
    long tickSwitches = involuntarySwitches();
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const double ms = sinceTick.nsecsElapsed() / 1e6;
        const qint64 cpuNs = threadCpuNs();
        const long switches = involuntarySwitches();
        if (ms > longestMs) {
            longestMs = ms;
            longestCpuMs = (cpuNs - tickCpuNs) / 1e6;
            longestPreempted = switches - tickSwitches;
            longestAtMs = watch.clock.nsecsElapsed() / 1e6 - ms;
        }
        tickCpuNs = cpuNs;
        tickSwitches = switches;
        sinceTick.restart();
        BenchSlowEventStacks::heartbeat();
    });
    qint64 landedNs = -1;
    QMetaObject::Connection landed = QObject::connect(&state, &MetadataFixNavigatorState::repairSectionsChanged, [&] {
        landedNs = watch.clock.nsecsElapsed();
        watch.armed = true;
    });
    sinceTick.start();
    tickCpuNs = threadCpuNs();
    tickSwitches = involuntarySwitches();
    tick.start();
    app.measuring = true;
    const qint64 requestNs = watch.clock.nsecsElapsed();
    state.setResetRepairUIScaleDefaultsOnNextPrefetch(true);
    state.scheduleRepairTrackPrefetch();
    // Between events the main thread sleeps in its loop as the window's does (the 1 ms tick wakes
    // it): processEvents with a time limit never waits, and a spinning main thread would hold one of
    // the two pinned cores from the worker it waits for.
    const auto turn = [] { QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents); };
    QDeadlineTimer deadline(120000);
    while (state.repairPrefetchInFlight() && !deadline.hasExpired())
        turn();
    const double prefetchMs = (landedNs - requestNs) / 1e6;
    // Scrolled to the suggested fixes as a user reaching them, their header kept at the top while
    // the window above them lays out, until the first section block is painted on screen; then
    // the rest of the screenful. The loop delivers the repaint a shown block asks for in a later
    // turn, as the window's does: sent from here it would join that turn and a whole paint into
    // one block no user meets.
    QScrollBar* bar = view->verticalScrollBar();
    while (!deadline.hasExpired() && watch.paintedAtNs < 0) {
        if (fixes->isVisible())
            bar->setValue(fixes->mapTo(view->widget(), QPoint(0, 0)).y());
        turn();
    }
    QDeadlineTimer screenful(2000);
    while (!screenful.hasExpired())
        turn();
    tick.stop();
    BenchSlowEventStacks::stopHeartbeat();
    app.measuring = false;
    longestMs = std::max(longestMs, sinceTick.nsecsElapsed() / 1e6);
    QObject::disconnect(landed);
    std::printf("repair_sections_built: %d\n", fixes->builtSectionCount());
    std::printf("repair_merged_rows: %lld\n", qlonglong(state.cachedMergedRepairRows().size()));
    std::printf("repair_tracks_loaded: %lld\n", qlonglong(state.repairPrefetchTracks().size()));
    std::printf("repair_sections: %lld\n", qlonglong(state.cachedRepairSections().size()));
    std::printf("repair_prefetch_ms: %.1f\n", prefetchMs);
    std::printf("repair_main_thread_block_max_ms: %.1f\n", longestMs);
    std::printf("repair_main_thread_longest_event: %s %.1f ms\n", qPrintable(app.longestWhat), app.longestMs);
    std::printf("repair_main_thread_block_max_detail: began %.1f ms after the request (%.1f ms after the landing), main thread cpu %.1f ms, "
                "preempted %ld times\n",
                longestAtMs - requestNs / 1e6, longestAtMs - landedNs / 1e6, longestCpuMs, longestPreempted);
    std::printf("findings_landing_main_block_ms: %.1f\n", findingsLandingMs);
    std::printf("repair_sections_first_paint_ms: %.1f\n", watch.paintedAtNs >= 0 ? (watch.paintedAtNs - landedNs) / 1e6 : -1.0);
    SettingsStore::setStandard(nullptr);
    return 0;
}
