// The Favourites surface over a seeded library of 100,000 tracks with 2,000 favourite albums and
// 10,000 favourite songs, in the main window at 1280x800.
//   bench_favourites [tracks]   (default 100000)
// Prints:
//   "favourites_first_frame_ms": Favourites chosen to the first painted frame of its album grid, the
//     favourite albums listed (median of 5 fresh windows; goal <= 100, felt as immediate);
//   "favourites_keystroke_ms": one key typed into the toolbar's search field (or erased) to the
//     painted result: the lists filtered, sorted (albums by title, songs by the title column) and
//     the shown grid or table painted; a word typed and erased three times over each kind; median,
//     goal <= 16 (one frame); per kind and the max too.
#include "BenchRootWindow.h"
#include "BenchSeed.h"
#include "BenchTiming.h"
#include "KavroApp/AlbumGrid/AlbumGridView.h"
#include "KavroApp/Browse/BrowseToolbarPrimaryActions.h"
#include "KavroApp/Favourites/FavouritesBrowseToolbarItems.h"
#include "KavroApp/Favourites/FavouritesBrowseView.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Songs/ConfigurableTrackTable.h"
#include "KavroApp/Songs/TrackTableModel.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/ProcessStartup.h"

#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <memory>

using namespace kavro;
using namespace BenchTiming;

namespace {

constexpr int kFavouriteAlbums = 2000;
constexpr int kFavouriteSongs = 10000;

using Sources = BenchRootWindow::ModelSources;

struct FavouritesBench {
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
            LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db);
            LibraryRepository::materializeBrowseForeignKeysBulkSQL(db);
        });
        model->repository()->invalidateBrowseForeignKeyCoverageCache();
        model->reloadBrowseMetadata(false);
        if (!spinUntil([&] { return model->albums().size() >= kFavouriteAlbums; }))
            return false;
        if (!BenchRootWindow::asReturningUser(*model, settings))
            return false;
        // Every fourth album up to 2,000 hearted, and every tenth track up to 10,000, oldest first.
        QStringList keys;
        // Then the albums after those, round again, until there are enough (a small library has
        // fewer than four albums per heart).
        for (qsizetype first = 0; first < 4 && keys.size() < kFavouriteAlbums; ++first)
            for (qsizetype i = first; i < model->albums().size() && keys.size() < kFavouriteAlbums; i += 4)
                keys.append(model->albums()[i].albumKey);
        settings.setStringList(QStringLiteral("favouriteAlbumKeys"), keys);
        model->loadFavouriteAlbums();
        QList<qint64> ids;
        model->db()->dbWriter->write([&](Connection& db) {
            auto rows = db.prepare("SELECT id FROM tracks ORDER BY id");
            qint64 n = 0;
            while (rows.step() && ids.size() < kFavouriteSongs)
                if (n++ % 10 == 0)
                    ids.append(rows.columnInt64(0));
        });
        settings.setIntList(QStringLiteral("favouriteTrackIds"), ids);
        model->favouriteTrackIdOrder = ids;
        model->setFavouriteTrackIds(QSet<qint64>(ids.cbegin(), ids.cend()));
        sources = std::make_unique<Sources>(*model);
        return reopenWindow();
    }

    bool reopenWindow()
    {
        window.reset();
        model->selectSection(LibraryNavigation::Section::home, true);
        window = std::make_unique<BenchRootWindow::Window>(*model, settings, *sources);
        window->window.show();
        return spinUntil([&] { return window->window.isVisible(); });
    }

    FavouritesBrowseView* surface() const { return window->root->findChild<FavouritesBrowseView*>(); }

    static void drain()
    {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
};

QWidget* shownPage(FavouritesBrowseView& view)
{
    return view.contentCase() == FavouritesBrowseView::ContentCase::songs
        ? static_cast<QWidget*>(view.songList().table().viewport())
        : view.albumGrid().viewport();
}

// One key at a time into the toolbar's field, then as many erasures; each timed to the painted
// result. False when the text did not narrow the shown list.
bool typeAndErase(FavouritesBrowseView& view, const QString& word, QImage& frame, QList<double>& times)
{
    QLineEdit& field = view.toolbarItems().cluster().activeSearchLineEdit();
    const bool songs = view.browseKind() == FavouritesBrowseKind::songs;
    const auto shown = [&] { return songs ? view.tracksForTable().size() : view.filteredSortedAlbums().size(); };
    const qsizetype before = shown();
    QElapsedTimer timer;
    for (QChar c : word) {
        timer.restart();
        QTest::keyClicks(&field, QString(c));
        shownPage(view)->render(&frame);
        times.append(timer.nsecsElapsed() / 1e6);
    }
    const bool narrowed = view.searchQuery() == word && shown() < before;
    for (qsizetype i = 0; i < word.size(); ++i) {
        timer.restart();
        QTest::keyClick(&field, Qt::Key_Backspace);
        shownPage(view)->render(&frame);
        times.append(timer.nsecsElapsed() / 1e6);
    }
    FavouritesBench::drain(); // the model's surface match for the last text lands here
    return narrowed && view.searchQuery().isEmpty() && shown() == before;
}

} // namespace

int main(int argc, char** argv)
{
    kavro::setUpProcess(); // as the application does
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimingApplication app(argc, argv);
    const int trackCount = argc > 1 ? std::atoi(argv[1]) : 100000;
    FavouritesBench bench;
    if (!bench.open(trackCount))
        return std::fprintf(stderr, "the library did not open\n"), 1;
    FavouritesBench::drain();
    QImage frame(1280, 800, QImage::Format_ARGB32_Premultiplied);

    // First frame: a fresh window each run, so the surface is built anew.
    QList<double> firstFrames;
    for (int run = 0; run < 5; ++run) {
        bench.reopenWindow();
        FavouritesBench::drain();
        QElapsedTimer timer;
        timer.start();
        bench.model->selectSection(LibraryNavigation::Section::favourites, true);
        FavouritesBrowseView* view = nullptr;
        const bool shown = spinUntil([&] {
            view = bench.surface();
            return view && view->isVisible() && view->contentCase() == FavouritesBrowseView::ContentCase::albums
                && view->albumGrid().liveRowIndices().size() > 0;
        }, 20000, 0);
        if (!shown)
            return std::fprintf(stderr, "the Favourites grid did not show\n"), 1;
        view->albumGrid().viewport()->render(&frame);
        firstFrames.append(timer.nsecsElapsed() / 1e6);
        // The songs' first read lands before the next window.
        if (!spinUntil([&] { return bench.model->favouriteBrowseTracks().size() == kFavouriteSongs; }))
            return std::fprintf(stderr, "the favourite songs did not load\n"), 1;
    }
    FavouritesBrowseView* view = bench.surface();
    std::printf("favourite_albums: %lld\nfavourite_songs: %lld\n",
                static_cast<long long>(bench.model->favouriteBrowseAlbums().size()),
                static_cast<long long>(bench.model->favouriteBrowseTracks().size()));
    std::printf("favourites_first_frame_ms: %.2f\n", median(firstFrames));
    std::printf("favourites_first_frame_max_ms: %.2f\n", *std::max_element(firstFrames.cbegin(), firstFrames.cend()));

    // Keystrokes: albums sorted by title, then songs sorted by the title column.
    bench.settings.setString(QStringLiteral("favouritesAlbumBrowseSortRaw"), QStringLiteral("albumTitle"));
    FavouritesBench::drain();
    QList<double> albumKeys, songKeys;
    for (int run = 0; run < 3; ++run)
        if (!typeAndErase(*view, QStringLiteral("album 1"), frame, albumKeys))
            return std::fprintf(stderr, "the search did not narrow the favourite albums\n"), 1;
    bench.settings.setString(QStringLiteral("favouritesBrowseKindRaw"), QStringLiteral("songs"));
    view->setTrackColumnSort(TrackListColumnSort{TrackListColumnID::title, true});
    FavouritesBench::drain();
    if (view->contentCase() != FavouritesBrowseView::ContentCase::songs)
        return std::fprintf(stderr, "the favourite songs did not show\n"), 1;
    for (int run = 0; run < 3; ++run)
        if (!typeAndErase(*view, QStringLiteral("song 12"), frame, songKeys))
            return std::fprintf(stderr, "the search did not narrow the favourite songs\n"), 1;
    const QList<double> keys = albumKeys + songKeys;
    std::printf("favourites_keystroke_ms: %.2f\n", median(keys));
    std::printf("favourites_keystroke_max_ms: %.2f\n", *std::max_element(keys.cbegin(), keys.cend()));
    std::printf("favourites_album_keystroke_ms: %.2f\n", median(albumKeys));
    std::printf("favourites_song_keystroke_ms: %.2f\n", median(songKeys));
    bench.window.reset();
    return 0;
}
