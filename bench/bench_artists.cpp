// The Artists surface over a seeded library (about 5,000 artists), in the main window at 1280x800.
//   bench_artists [tracks]   (default 100000)
// Prints:
//   "artists_first_frame_ms": the section chosen to the grid's first painted frame (median of 5
//     fresh surfaces; goal <= 100, felt as immediate);
//   "artists_scroll_step_p95_ms" / "artists_scroll_step_max_ms": 400 wheel-sized steps down the
//     grid, each with its rows made or dropped and the viewport painted (goals <= 10 and <= 16);
//   "artists_filter_keystroke_ms": one key typed into the toolbar's search field (or erased) to the
//     painted grid: the whole list filtered and sorted again (median over a typed and erased word;
//     goal <= 16).
//   "artist_page_open_ms": a click on the tile of an artist with 40 albums (400 songs) to its page
//     painted with the songs and the album strip read (median of 5 opens, each read afresh; goal <= 100).
// Steps that later figures need reuse ArtistsBench's seeded model and window.
#include "BenchRootWindow.h"
#include "BenchSeed.h"
#include "BenchTiming.h"
#include "KavroApp/AlbumGrid/PagedAlbumGridSection.h"
#include "KavroApp/Artists/ArtistDetailView.h"
#include "KavroApp/Artists/ArtistGridCell.h"
#include "KavroApp/Artists/ArtistGridView.h"
#include "KavroApp/Model/BrowseArtworkMemoryCache.h"
#include "KavroApp/Browse/BrowseToolbarHost.h"
#include "KavroApp/Browse/BrowseToolbarPrimaryActions.h"
#include "KavroApp/Model/LibraryModel.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/ProcessStartup.h"
#include "KavroApp/Browse/ArtistBrowseSortKey.h"

#include <QPainter>

#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace kavro;
using namespace BenchTiming;

namespace {

using Sources = BenchRootWindow::ModelSources;

const QString kFortyAlbumArtist = QStringLiteral("Forty Albums Band");

// One artist with 40 albums of 10 songs, for the artist page's open.
void seedFortyAlbumArtist(Connection& db)
{
    const qint64 folderId = db.fetchOneInt64(QStringLiteral("SELECT id FROM library_folders LIMIT 1")).value_or(0);
    auto insert = db.prepare(
        "INSERT INTO tracks (path, title, artist, album, duration_seconds, track_number, year, genre, library_folder_id, canonical_tags)"
        " VALUES (?, ?, ?, ?, 200.0, ?, 2001, 'Jazz', ?, '{\"artists\":[],\"genres\":[],\"performers\":[]}')");
    for (int album = 0; album < 40; ++album) {
        for (int track = 1; track <= 10; ++track) {
            insert.bindAll(QStringLiteral("/music/forty/%1/%2.mp3").arg(album).arg(track),
                           QStringLiteral("Forty %1-%2").arg(album).arg(track), kFortyAlbumArtist,
                           QStringLiteral("Forty Album %1").arg(album), track, folderId);
            insert.run();
            insert.reset();
        }
    }
}

// The seeded library opened by the model, its browse lists loaded, and the main window over it.
struct ArtistsBench {
    InMemorySettingsStore settings;
    QTemporaryDir root;
    std::unique_ptr<LibraryModel> model;
    std::unique_ptr<Sources> sources;
    std::unique_ptr<BenchRootWindow::Window> window;

    bool open(int trackCount)
    {
        SettingsStore::setStandard(&settings);
        KavroAppStorage::setDataRootOverride(root.path());
        model = std::make_unique<LibraryModel>();
        model->bootstrapCore();
        if (!model->isLibraryCoreReady())
            return false;
        model->db()->dbWriter->write([&](Connection& db) {
            BenchSeed::seed(db, trackCount);
            seedFortyAlbumArtist(db);
            LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db);
            LibraryRepository::materializeBrowseForeignKeysBulkSQL(db);
        });
        model->repository()->invalidateBrowseForeignKeyCoverageCache();
        model->reloadBrowseMetadata(false);
        if (!spinUntil([&] { return !model->artists().isEmpty(); }))
            return false;
        if (!BenchRootWindow::asReturningUser(*model, settings))
            return false;
        sources = std::make_unique<Sources>(*model);
        return reopenWindow();
    }

    // A new main window on Home (the old one and its kept surfaces go).
    bool reopenWindow()
    {
        window.reset();
        model->selectSection(LibraryNavigation::Section::home, true);
        window = std::make_unique<BenchRootWindow::Window>(*model, settings, *sources);
        window->window.show();
        return spinUntil([&] { return window->window.isVisible(); });
    }

    ArtistGridView* grid() const { return window->root->findChild<ArtistGridView*>(); }

    // The covers of the first artists in name order, decoded in memory as a browsed library has
    // them: their cover albums read and an image held for each (the memory cache keeps 640).
    bool holdFirstCoversInMemory(int artistCount)
    {
        const QList<ArtistSummary> first = ArtistBrowseSort::sorted(model->artists(), ArtistBrowseSortKey::nameAscending)
                                               .mid(0, artistCount);
        model->loadArtistCoverAlbums(first);
        if (!spinUntil([&] { return !model->resolvedArtistCoverAlbums(first.last().artist, first.last().browseArtistId).isEmpty(); }))
            return false;
        QImage cover(240, 240, QImage::Format_RGB32);
        int held = 0;
        for (const ArtistSummary& artist : first)
            for (const AlbumSummary& album : model->resolvedArtistCoverAlbums(artist.artist, artist.browseArtistId)) {
                cover.fill(QColor::fromHsv((held * 37) % 360, 120, 200));
                BrowseArtworkMemoryCache::store(cover, album.albumKey, BrowseArtworkMemoryCache::Quality::full);
                ++held;
            }
        std::printf("artists_covers_in_memory: %d\n", held);
        return true;
    }
};

double p95(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() * 95 / 100];
}

} // namespace

int main(int argc, char** argv)
{
    kavro::setUpProcess(); // as the application does
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimingApplication app(argc, argv);
    const int trackCount = argc > 1 ? std::atoi(argv[1]) : 100000;
    ArtistsBench bench;
    if (!bench.open(trackCount))
        return std::fprintf(stderr, "the library did not open\n"), 1;
    std::printf("artists_count: %lld\n", static_cast<long long>(bench.model->artists().size()));
    QImage frame(1280, 800, QImage::Format_ARGB32_Premultiplied);
    if (!bench.holdFirstCoversInMemory(100))
        return std::fprintf(stderr, "the covers did not load\n"), 1;

    // First frame: a fresh window each run, so the surface is built anew, from the section chosen to
    // the grid's painted viewport.
    QList<double> firstFrames;
    for (int run = 0; run < 5; ++run) {
        bench.reopenWindow();
        QElapsedTimer timer;
        timer.start();
        bench.model->selectSection(LibraryNavigation::Section::artists, true);
        ArtistGridView* grid = nullptr;
        if (!spinUntil([&] { return (grid = bench.grid()) && grid->isVisible() && !grid->cellsInView().isEmpty(); }, 20000, 0))
            return std::fprintf(stderr, "the grid did not show\n"), 1;
        grid->viewport()->render(&frame);
        firstFrames.append(timer.nsecsElapsed() / 1e6);
    }
    std::printf("artists_first_frame_ms: %.2f\n", median(firstFrames));

    ArtistGridView* grid = bench.grid();
    std::printf("artists_columns: %lld\nartists_cells_in_view: %lld\n", static_cast<long long>(grid->gridLayout().columnCount),
                static_cast<long long>(grid->cellsInView().size()));
    QScrollBar* bar = grid->verticalScrollBar();
    std::vector<double> steps;
    QElapsedTimer timer;
    for (int i = 0; i < 400; ++i) {
        timer.restart();
        bar->setValue(bar->value() + 48);
        grid->viewport()->render(&frame);
        steps.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("artists_scroll_step_p95_ms: %.2f\n", p95(steps));
    std::printf("artists_scroll_step_max_ms: %.2f\n", *std::max_element(steps.begin(), steps.end()));
    bar->setValue(0);

    auto* cluster = qobject_cast<BrowseToolbarPrimaryActions*>(bench.window->environment.toolbar().currentContent());
    if (!cluster)
        return std::fprintf(stderr, "no toolbar\n"), 1;
    QLineEdit& field = cluster->activeSearchLineEdit();
    QList<double> keys;
    const QString word = QStringLiteral("artist 12");
    for (int run = 0; run < 3; ++run) {
        for (QChar c : word) {
            timer.restart();
            QTest::keyClicks(&field, QString(c));
            grid->viewport()->render(&frame);
            keys.append(timer.nsecsElapsed() / 1e6);
        }
        for (qsizetype i = 0; i < word.size(); ++i) {
            timer.restart();
            QTest::keyClick(&field, Qt::Key_Backspace);
            grid->viewport()->render(&frame);
            keys.append(timer.nsecsElapsed() / 1e6);
        }
    }
    if (!grid->searchQuery().isEmpty())
        return std::fprintf(stderr, "the search did not reach the grid\n"), 1;
    std::printf("artists_filter_keystroke_ms: %.2f\n", median(keys));
    std::printf("artists_filter_keystroke_max_ms: %.2f\n", *std::max_element(keys.begin(), keys.end()));

    // The artist page: the tile found through the search field, clicked, timed to the painted page.
    QTest::keyClicks(&field, QStringLiteral("forty"));
    const auto fortyCell = [&]() -> ArtistGridCell* {
        for (ArtistGridCell* cell : grid->cellsInView())
            if (cell->isVisible() && cell->artist().artist == kFortyAlbumArtist)
                return cell;
        return nullptr;
    };
    if (!spinUntil([&] { return fortyCell() != nullptr; }))
        return std::fprintf(stderr, "no tile for the 40-album artist\n"), 1;
    QWidget* top = &bench.window->window;
    QImage pageFrame(1280, 800, QImage::Format_ARGB32_Premultiplied);
    QList<double> opens;
    for (int run = 0; run < 5; ++run) {
        ArtistGridCell* cell = fortyCell();
        if (!cell)
            return std::fprintf(stderr, "the 40-album artist's tile went away\n"), 1;
        const QPoint at = cell->avatar().mapTo(top, cell->avatar().rect().center());
        timer.restart();
        QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, at);
        ArtistDetailView* page = nullptr;
        if (!spinUntil([&] {
                page = bench.window->root->findChild<ArtistDetailView*>();
                return page && page->isVisible() && page->drillTracks().size() == 400
                    && page->albumSection(ArtistDetailView::AlbumSection::albums)->tileCount() > 0;
            }, 20000, 0))
            return std::fprintf(stderr, "the artist page did not fill\n"), 1;
        page->render(&pageFrame);
        opens.append(timer.nsecsElapsed() / 1e6);
        bench.model->closeDrill();
        // The router retires the page with deleteLater; called from here, outside any event, Qt
        // runs that only on an explicit flush (the window's Escape or back runs inside an event).
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!spinUntil([&] { return grid->isVisible() && !bench.window->root->findChild<ArtistDetailView*>(); }))
            return std::fprintf(stderr, "the artist page did not close\n"), 1;
    }
    std::printf("artist_page_open_ms: %.2f\n", median(opens));
    std::printf("artist_page_open_max_ms: %.2f\n", *std::max_element(opens.begin(), opens.end()));

    bench.window.reset();
    bench.model.reset();
    SettingsStore::setStandard(nullptr);
    return 0;
}
