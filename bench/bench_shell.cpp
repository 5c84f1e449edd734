// The window finishing itself after start-up, offscreen at 1280x800 over a seeded library:
//   bench_shell [tracks]   (default 100000)
// "prefetch_main_thread_block_max_ms": the longest single event the main thread handled while the
// first-screen prefetch ran (the grids built off screen, the default genre, the first Songs page,
// the covers, the first albums' artwork, the library source, the parked sections); goal 16.
// "first_switch_after_prefetch_max_ms": each prefetched section's first visit, a click until the
// detail column has painted it (the worst of them, each named beside it); goal 16.
// "tile_slider_frame_p95_ms": a drag of the tile-size slider over the Albums grid, one step every
// 60 ms: the main thread's work from a step until the grid has painted at the new tile size (the
// 95th percentile of 30 steps, the worst beside it); goal 16.
#include "BenchRootWindow.h"
#include "BenchSeed.h"
#include "BenchTiming.h"
#include "KavroApp/AlbumGrid/AlbumGridView.h"
#include "KavroApp/Browse/BrowseKeepAliveShellOverlay.h"
#include "KavroApp/Browse/BrowseKeepAliveTileSizeSliderOverlay.h"
#include "KavroApp/Browse/MainSurfaceRouter.h"
#include "KavroApp/Model/BrowseSectionRegistries.h"
#include "KavroApp/Model/FeatureSpotlightPreferences.h"
#include "KavroApp/Model/LibraryModel.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/ProcessStartup.h"

#include <QElapsedTimer>
#include <QSlider>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace kavro;
using Section = LibraryNavigation::Section;
using BenchTiming::spinUntil;

namespace {

class TimingApplication final : public BenchTiming::TimingApplication {
public:
    using BenchTiming::TimingApplication::TimingApplication;
    QWidget* detail = nullptr;
    int detailPaints = 0;

protected:
    void observe(QObject* receiver, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && receiver->isWidgetType() && detail
            && (receiver == detail || detail->isAncestorOf(static_cast<QWidget*>(receiver))))
            ++detailPaints;
    }
};

void drain()
{
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

double percentile(QList<double> values, double p)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min<qsizetype>(values.size() - 1, qsizetype(std::ceil(p * double(values.size()))) - 1)];
}

} // namespace

int main(int argc, char** argv)
{
    kavro::setUpProcess(); // as the application does
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimingApplication app(argc, argv);
    const int trackCount = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    KavroAppStorage::setDataRootOverride(dir.path());
    InMemorySettingsStore settings;
    SettingsStore::setStandard(&settings);
    settings.setString(QStringLiteral("lastSidebarSection"), QStringLiteral("Home"));
    // A first launch's feature card animates over the window and repaints all of it each frame;
    // it is not the start-up's work.
    FeatureSpotlightPreferences::markSeen(FeatureSpotlightID::playbackFlowWidget, settings);
    int status = 0;
    {
        LibraryModel model;
        model.bootstrapCore();
        if (!model.isLibraryCoreReady())
            return std::fprintf(stderr, "the library did not open\n"), 1;
        model.db()->dbWriter->write([&](Connection& db) { BenchSeed::seedBrowsable(db, trackCount); });
        DefaultRootModelSources sources(model);
        BenchRootWindow::Window shown(model, settings, sources);
        RootView* root = shown.root;
        shown.window.show();
        app.detail = root->detailContent();
        drain();
        // Start-up as the window runs it: the browse lists, the section, then the prefetch 0.9 s later.
        model.loadBrowseContentFromDatabase();
        model.setStartupPhase(LibraryModel::StartupPhase::ready);
        std::printf("browse_albums: %lld\n", static_cast<long long>(model.albums().size()));
        // The first screen settles before the prefetch begins; only the prefetch is measured.
        if (!spinUntil([&] { return model.firstScreenPrefetchTask && !model.firstScreenPrefetchCompleted(); }))
            return std::fprintf(stderr, "no prefetch was scheduled\n"), 1;
        QElapsedTimer sinceSchedule;
        sinceSchedule.start();
        spinUntil([&] { return sinceSchedule.elapsed() >= 850; }, 2000);
        app.measuring = true;
        app.longestMs = 0;
        QElapsedTimer prefetch;
        prefetch.start();
        if (!spinUntil([&] { return model.firstScreenPrefetchCompleted(); }, 60000))
            return std::fprintf(stderr, "the prefetch never completed\n"), 1;
        app.measuring = false;
        std::printf("prefetch_ms: %.1f\n", prefetch.nsecsElapsed() / 1e6);
        std::printf("prefetch_main_thread_block_max_ms: %.2f (%s)\n", app.longestMs, qPrintable(app.longestWhat));
        drain();

        // Each prefetched section's first visit.
        double worst = 0;
        for (const Section section : {Section::albums, Section::artists, Section::genres, Section::search, Section::library,
                                      Section::songs, Section::playlists, Section::favourites, Section::composers}) {
            if (!isBrowseSectionWarm(section))
                std::printf("not_warm_%s: 1\n", qPrintable(toText(section).toLower()));
            const int before = app.detailPaints;
            QElapsedTimer timer;
            timer.start();
            app.measuring = true;
            app.longestMs = 0;
            app.block([&] { sources.selectSection(section); });
            if (!spinUntil([&] { return model.contentSection() == section && app.detailPaints > before; }))
                return std::fprintf(stderr, "%s never painted\n", qPrintable(toText(section))), 1;
            app.measuring = false;
            const double ms = timer.nsecsElapsed() / 1e6;
            std::printf("first_switch_%s_ms: %.2f (longest block %.1f ms: %s)\n", qPrintable(toText(section).toLower()), ms,
                        app.longestMs, qPrintable(app.longestWhat));
            worst = std::max(worst, ms);
            drain();
        }
        std::printf("first_switch_after_prefetch_max_ms: %.2f\n", worst);

        // The slider dragged over the Albums grid.
        sources.selectSection(Section::albums);
        spinUntil([&] { return model.contentSection() == Section::albums; });
        drain();
        auto* router = root->findChild<MainSurfaceRouter*>();
        // The drag starts over the grid itself: a first show's shell has faded.
        if (router)
            spinUntil([&] { return router->shellOverlay().state() == BrowseKeepAliveShellOverlay::State::idle; });
        drain();
        auto* grid = root->findChild<AlbumGridView*>();
        QSlider* slider = router && router->tileSizeSlider() ? router->tileSizeSlider()->slider() : nullptr;
        if (!slider || !grid || !slider->isVisible())
            return std::fprintf(stderr, "no slider over the Albums grid\n"), 1;
        QList<double> frames;
        int value = slider->value();
        for (int step = 0; step < 30; ++step) {
            value += step < 15 ? 6 : -6;
            const double tileBefore = grid->rowGeometry().metrics.tileSize;
            const int paintsBefore = app.detailPaints;
            app.measuring = true;
            app.busyMs = 0;
            app.block([&] { slider->setValue(value); });
            QElapsedTimer timer;
            timer.start();
            // The step's work: until the grid shows the new size painted, or the drag's next step.
            spinUntil([&] {
                return (grid->rowGeometry().metrics.tileSize != tileBefore && app.detailPaints > paintsBefore)
                       || timer.elapsed() >= 60;
            }, 1000, 1);
            const double busy = app.busyMs;
            app.measuring = false;
            frames.append(busy);
            spinUntil([&] { return timer.elapsed() >= 60; }, 1000, 1);
        }
        std::printf("tile_slider_frame_p95_ms: %.2f\n", percentile(frames, 0.95));
        std::printf("tile_slider_frame_max_ms: %.2f\n", *std::max_element(frames.cbegin(), frames.cend()));
        app.detail = nullptr;
    }
    SettingsStore::setStandard(nullptr);
    return status;
}
