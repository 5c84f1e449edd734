// Times the resize stress harness's own passes on the real root window, offscreen on a 1512x944
// "eDP-1" screen over 8,000 albums: the full suite's eighteen sweeps and two bursts (each step a
// frame change, a forced layout and one turn of the event loop), with the harness's PassStats; then
// the sidebar toggle stress at scroll fraction 0, collapse and expand. The grid is on screen as
// after start-up (browse content loaded, no first-launch card), so every step paints its tiles.
//   bench_resize [albums] [steps]   (default 8000 albums, 48 steps)
// Prints "resize_step_p95_ms" over every step of every pass (goal <= 16.7, one 60 Hz frame: the
// verdict's hitch line), per pace, the same of the main thread's CPU time ("resize_step_cpu_p95_ms":
// what the steps cost apart from waits for a busy core; per pace too, with the slow and fast steps'
// time spent runnable but waiting for a core, "…_queued_p95_ms"), and "sidebar_toggle_lag_max_ms" (goal <= 35:
// the sidebar stress's lag limit between the sidebar stopping and the grid settling).
#include "BenchRootWindow.h"
#include "BenchSeed.h"
#include "BenchTiming.h"

#include "KavroApp/Chrome/OverlayScrollbarStyle.h"
#include "KavroApp/Model/FeatureSpotlightPreferences.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Shell/RootModelSources.h"
#include "KavroApp/StressHarness/BuiltInDisplayParking.h"
#include "KavroApp/StressHarness/ResizeSweeps.h"
#include "KavroApp/StressHarness/SidebarToggleStress.h"
#include "KavroApp/Support/BrowseGridResizeStress.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/ProcessStartup.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <QFile>
#include <QTemporaryDir>

using namespace kavro;
using namespace BenchTiming;
namespace S = kavro::BrowseGridResizeStress;

namespace {

double p95(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min<qsizetype>(values.size() - 1, values.size() * 95 / 100)];
}

struct Results {
    QList<S::PassStats> passes;
    int toggleFailures = -1;
    bool done = false;
};

// A coroutine of its own: its arguments live in its frame (a lambda's captures would not).
MainTask<void> runPasses(QWidget* window, qint64 steps, Results* results)
{
    results->passes = co_await S::runFullSuite(window, S::stressVisibleFrame(QRectF(0, 0, 1512, 944)), steps);
    results->toggleFailures = co_await S::runSidebarToggleStress(window, true);
    results->done = true;
}

} // namespace

int main(int argc, char** argv)
{
    kavro::setUpProcess(); // as the application does
    const int albums = argc > 1 ? std::atoi(argv[1]) : 8000;
    const qint64 steps = argc > 2 ? std::atoll(argv[2]) : 48;
    // One built-in screen of 1512x944, as the harness parks on; the visual probe armed for the
    // sidebar stress.
    QTemporaryDir root;
    const QString screens = root.filePath(QStringLiteral("screens.json"));
    QFile config(screens);
    if (!config.open(QIODevice::WriteOnly))
        return 1;
    config.write(R"({"screens":[{"name":"eDP-1","x":0,"y":0,"width":1512,"height":944,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})");
    config.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screens).toUtf8());
    qputenv("KAVRO_GRID_RESIZE_STRESS", "1");
    qputenv("KAVRO_SIDEBAR_FRACTIONS", "0");
    TimingApplication app(argc, argv);
    OverlayScrollbarStyle::install(); // the application's bars: the grid spans the detail column

    InMemorySettingsStore settings;
    SettingsStore::setStandard(&settings);
    // No first-launch card over the grid: the harness and the probe measure the tiles on screen.
    FeatureSpotlightPreferences::markSeen(FeatureSpotlightID::playbackFlowWidget, settings);
    FeatureSpotlightPreferences::markSeen(FeatureSpotlightID::trackAnalysis, settings);
    KavroAppStorage::setDataRootOverride(root.path());
    LibraryModel model;
    model.bootstrapCore();
    if (!model.isLibraryCoreReady())
        return 1;
    model.db()->dbWriter->write([&](Connection& db) {
        BenchSeed::seed(db, albums * 12);
        LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db);
        LibraryRepository::materializeBrowseForeignKeysBulkSQL(db);
    });
    model.repository()->invalidateBrowseForeignKeyCoverageCache();
    model.reloadBrowseMetadata(false);
    if (!spinUntil([&] { return model.albums().size() >= albums; }, 60000))
        return 1;
    // As after start-up: the loaded browse content takes the boot placeholder off the grid, which
    // otherwise stays covered and never paints.
    model.loadBrowseContentFromDatabase();
    DefaultRootModelSources sources(model);
    BenchRootWindow::Window shown(model, settings, sources);
    shown.window.resize(1200, 760);
    shown.window.show();
    model.selectSection(LibraryNavigation::Section::albums, true);
    S::parkOnBuiltInDisplayNow(&shown.window);
    spinUntil([] { return false; }, 800);
    std::printf("resize_albums: %lld\n", static_cast<long long>(model.albums().size()));

    Results results;
    runPasses(&shown.window, steps, &results).start();
    if (!spinUntil([&] { return results.done; }, 600000))
        return 1;
    const QList<S::PassStats>& passes = results.passes;

    QList<double> all, allCpu, bySpeed[3], cpuBySpeed[3], queuedBySpeed[3];
    for (const S::PassStats& pass : passes) {
        all += pass.stepMs;
        allCpu += pass.stepCpuMs;
        const int pace = pass.label.startsWith(u"slow.") ? 0 : pass.label.startsWith(u"medium.") ? 1 : 2;
        bySpeed[pace] += pass.stepMs;
        cpuBySpeed[pace] += pass.stepCpuMs;
        queuedBySpeed[pace] += pass.stepQueuedMs;
    }
    std::printf("resize_passes: %lld\n", static_cast<long long>(passes.size()));
    std::printf("resize_step_p95_ms: %.2f\n", p95(all));
    std::printf("resize_step_slow_p95_ms: %.2f\n", p95(bySpeed[0]));
    std::printf("resize_step_medium_p95_ms: %.2f\n", p95(bySpeed[1]));
    std::printf("resize_step_fast_p95_ms: %.2f\n", p95(bySpeed[2]));
    std::printf("resize_step_max_ms: %.2f\n", all.isEmpty() ? 0.0 : *std::max_element(all.begin(), all.end()));
    std::printf("resize_step_cpu_p95_ms: %.2f\n", p95(allCpu));
    std::printf("resize_step_slow_cpu_p95_ms: %.2f\n", p95(cpuBySpeed[0]));
    std::printf("resize_step_medium_cpu_p95_ms: %.2f\n", p95(cpuBySpeed[1]));
    std::printf("resize_step_fast_cpu_p95_ms: %.2f\n", p95(cpuBySpeed[2]));
    std::printf("resize_step_slow_queued_p95_ms: %.2f\n", p95(queuedBySpeed[0]));
    std::printf("resize_step_fast_queued_p95_ms: %.2f\n", p95(queuedBySpeed[2]));
    qint64 lag = 0;
    for (const S::ToggleAnalysis& a : S::lastToggleAnalyses())
        lag = std::max(lag, a.failure ? 9999 : a.lagMs);
    std::printf("sidebar_toggles: %lld\n", static_cast<long long>(S::lastToggleAnalyses().size()));
    std::printf("sidebar_toggle_failures: %d\n", results.toggleFailures);
    std::printf("sidebar_toggle_lag_max_ms: %lld\n", static_cast<long long>(lag));
    return 0;
}
