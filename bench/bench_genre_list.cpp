// The Genres list layout over a seeded library whose one genre holds 800 albums (twelve tracks
// each), in the main window at 1280x800.
//   bench_genre_list
// Prints:
//   "genre_list_first_frame_ms": Genres chosen (list layout) to the albums column painted with its
//     first album panels (median of 5 fresh windows; goal <= 100, felt as immediate);
//   "genre_list_scroll_frame_p95_ms": 300 wheel-sized steps down the albums column, each with its
//     blocks made or dropped, the column painted and the fetch results that landed meanwhile
//     handled, while the panels' track fetches run (p95; goal <= 16, a frame);
//     "genre_list_scroll_frame_max_ms" too.
#include "BenchRootWindow.h"
#include "BenchSeed.h"
#include "BenchTiming.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Tags/BrowseTagsView.h"
#include "KavroApp/Tags/GenreListAlbumBlock.h"
#include "KavroApp/Tags/GenreListAlbumsColumn.h"
#include "KavroApp/Tags/GenreListSplitView.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/ProcessStartup.h"

#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace kavro;
using namespace BenchTiming;

namespace {

constexpr int kAlbums = 800;
constexpr int kTracksPerAlbum = 12;

using Sources = BenchRootWindow::ModelSources;

double percentile(std::vector<double> values, int percent)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, values.size() * percent / 100)];
}

GenreListAlbumsColumn* columnOf(BenchRootWindow::Window& window)
{
    for (GenreListAlbumsColumn* column : window.root->findChildren<GenreListAlbumsColumn*>())
        if (column->isVisible())
            return column;
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    kavro::setUpProcess(); // as the application does
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimingApplication app(argc, argv);
    InMemorySettingsStore settings;
    SettingsStore::setStandard(&settings);
    settings.setString(QStringLiteral("genresBrowseViewMode"), QStringLiteral("list"));
    QTemporaryDir root;
    KavroAppStorage::setDataRootOverride(root.path());
    auto model = std::make_unique<LibraryModel>();
    model->bootstrapCore();
    if (!model->isLibraryCoreReady()) {
        std::fprintf(stderr, "library did not open\n");
        return 1;
    }
    // Every album "Rock": one genre of 800 albums.
    model->db()->dbWriter->write([&](Connection& db) {
        BenchSeed::seed(db, kAlbums * kTracksPerAlbum);
        LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db);
        LibraryRepository::materializeBrowseForeignKeysBulkSQL(db);
    });
    model->repository()->invalidateBrowseForeignKeyCoverageCache();
    model->reloadBrowseMetadata(false);
    if (!spinUntil([&] { return !model->genres().isEmpty(); })) {
        std::fprintf(stderr, "genres did not load\n");
        return 1;
    }
    if (!BenchRootWindow::asReturningUser(*model, settings)) {
        std::fprintf(stderr, "the browse content did not load\n");
        return 1;
    }
    Sources sources(*model);

    std::vector<double> firstFrames;
    quint64 warmedRevision = 0;
    std::unique_ptr<BenchRootWindow::Window> window;
    QImage frame(1280, 800, QImage::Format_ARGB32_Premultiplied);
    for (int run = 0; run < 5; ++run) {
        // Each run starts quiet: the previous run's warm-ups (the leading albums' fetches and the
        // genre's one read) have landed.
        if (run > 0 && !spinUntil([&] { return model->genreListTracksCacheRevision() >= warmedRevision + 2; }, 30000)) {
            std::fprintf(stderr, "the warm-up did not finish\n");
            return 1;
        }
        window.reset();
        model->selectSection(LibraryNavigation::Section::home, true);
        // Each run reads the genre's albums afresh.
        model->clearGenreListBrowseState();
        window = std::make_unique<BenchRootWindow::Window>(*model, settings, sources);
        window->window.show();
        spinUntil([&] { return window->window.isVisible(); });
        warmedRevision = model->genreListTracksCacheRevision();
        QElapsedTimer timer;
        timer.start();
        model->selectSection(LibraryNavigation::Section::genres, true);
        GenreListAlbumsColumn* column = nullptr;
        const bool shown = spinUntil(
            [&] {
                column = columnOf(*window);
                return column && column->contentCase() == GenreListAlbumsColumn::ContentCase::albums
                    && !column->blocks().isEmpty();
            },
            20000, 0);
        if (!shown) {
            std::fprintf(stderr, "the albums column did not show\n");
            return 1;
        }
        column->render(&frame);
        firstFrames.push_back(timer.nsecsElapsed() / 1e6);
        if (column->albums().size() != kAlbums) {
            std::fprintf(stderr, "the column lists %lld albums\n", qint64(column->albums().size()));
            return 1;
        }
    }
    std::printf("genre_list_first_frame_ms: %.1f\n", percentile(firstFrames, 50));

    // Scrolling while the panels' fetches (and the column warm-up) run: no waiting between steps
    // beyond one pass of the event loop, which lands what the workers finished.
    GenreListAlbumsColumn* column = columnOf(*window);
    QScrollBar& bar = *column->scrollArea().verticalScrollBar();
    std::vector<double> steps;
    for (int step = 0; step < 300; ++step) {
        QElapsedTimer timer;
        timer.start();
        bar.setValue(bar.value() + 120);
        // The frame: what the step changed painted, and whatever the workers finished meanwhile
        // handled, as the window's loop would in that turn.
        column->repaint();
        QCoreApplication::processEvents();
        steps.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("genre_list_scroll_frame_p95_ms: %.1f\n", percentile(steps, 95));
    std::printf("genre_list_scroll_frame_max_ms: %.1f\n", *std::max_element(steps.begin(), steps.end()));
    std::printf("genre_list_fetches_started: %llu\n", (unsigned long long)model->genreListTrackFetchCount());
    window.reset();
    model.reset();
    SettingsStore::setStandard(nullptr);
    KavroAppStorage::setDataRootOverride({});
    return 0;
}
