// The Genres and Composers surfaces over a seeded library given 600 genres (one of them on 300
// albums) and 3,000 composers, in the main window at 1280x800.
//   bench_tags [tracks] [--keep]   (default 100000; --keep leaves the library file and prints its path)
// Prints:
//   "genres_first_frame_ms": Genres chosen to the first painted frame of its grid (median of 5 fresh
//     surfaces; goal <= 100, felt as immediate);
//   "genres_scroll_step_p95_ms" / "genres_scroll_step_max_ms": wheel-sized steps down the whole
//     Genres grid, each painting the viewport with the art of every genre new to it (goal <= 16
//     for the max, a frame);
//   "composers_scroll_step_p95_ms" / "composers_scroll_step_max_ms": 400 wheel-sized steps down the
//     Composers grid, each with its rows made or dropped and the viewport painted (goal <= 16 for
//     the max, a frame);
//   "tags_filter_keystroke_ms": one key typed into the toolbar's search field (or erased) to the
//     painted result, over a word typed and erased three times on Composers and on Genres (whose
//     typed search continues in the genre list); median, goal <= 16; per surface and the max too;
//   "genre_mode_switch_ms": a click on the picker's other mode to the Genres surface painted in it,
//     grid <-> list with both layouts built (median of 10; goal <= 16, one frame);
//   "genre_play_main_block_ms": the toolbar's Play with the 300-album genre first (pinned) to the
//     engine's queue filled with the ordered play's 250 tracks: the longest main-thread block on the
//     way (median of 5 plays; goal <= 16, the reads run on workers).
#include "BenchRootWindow.h"
#include "BenchSeed.h"
#include "BenchTiming.h"
#include "KavroApp/AlbumGrid/AlbumGridPlayback.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Browse/BrowseToolbarIconButton.h"
#include "KavroApp/Browse/BrowseToolbarPrimaryActions.h"
#include "KavroApp/Tags/BrowseTagsToolbar.h"
#include "KavroApp/Tags/BrowseTagsView.h"
#include "KavroApp/Tags/TagGridView.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/ProcessStartup.h"
#include "Playback/Engine/PlaybackQueueMutationPolicy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>
#include <unistd.h>

using namespace kavro;
using namespace BenchTiming;

namespace {

constexpr int kGenres = 600;
constexpr int kComposers = 3000;

using Sources = BenchRootWindow::ModelSources;

// The large genre's tracks as files to play (hard links to one short tone: the engine resolves
// symbolic ones, which would make every queued track the same file), the library moved under dir;
// without them every Play would time the engine skipping missing files. False when ffmpeg failed.
bool placeLargeGenreAudio(Connection& db, const QString& dir)
{
    const QString tone = dir + QStringLiteral("/tone.mp3");
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                                            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                            QStringLiteral("sine=frequency=440:duration=20"), QStringLiteral("-ac"),
                                            QStringLiteral("2"), QStringLiteral("-b:a"), QStringLiteral("32k"), tone});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return false;
    const QString music = dir + QStringLiteral("/music");
    db.run("UPDATE library_folders SET path_prefix = ?", music);
    db.run("UPDATE tracks SET path = ? || substr(path, 7)", music); // after "/music"
    auto paths = db.prepare("SELECT path FROM tracks WHERE genre = ?");
    paths.bindAll(BenchSeed::largeGenre);
    while (paths.step()) {
        const QString path = paths.text(0);
        if (!QDir().mkpath(QFileInfo(path).path()) || ::link(QFile::encodeName(tone).constData(), QFile::encodeName(path).constData()) != 0)
            return false;
    }
    return true;
}

// The seeded library opened by the model, its browse lists loaded, and the main window over it.
struct TagsBench {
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
        bool audioPlaced = false;
        model->db()->dbWriter->write([&](Connection& db) {
            BenchSeed::seed(db, trackCount, {kGenres, kComposers});
            audioPlaced = placeLargeGenreAudio(db, root.path());
            LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db);
            LibraryRepository::materializeBrowseForeignKeysBulkSQL(db);
        });
        if (!audioPlaced)
            return false;
        model->repository()->invalidateBrowseForeignKeyCoverageCache();
        model->reloadBrowseMetadata(false);
        if (!BenchRootWindow::asReturningUser(*model, settings))
            return false;
        if (!spinUntil([&] { return !model->genres().isEmpty() && !model->composers().isEmpty(); }))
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

    // The surface of the kind shown in the window, if built.
    BrowseTagsView* surface(BrowseTagKind kind) const
    {
        for (BrowseTagsView* view : window->root->findChildren<BrowseTagsView*>())
            if (view->config().kind == kind)
                return view;
        return nullptr;
    }

    // Shows the section and waits for its grid or list to show rows.
    BrowseTagsView* show(LibraryNavigation::Section section, BrowseTagKind kind)
    {
        model->selectSection(section, true);
        BrowseTagsView* view = nullptr;
        if (!spinUntil([&] { return (view = surface(kind)) && view->isVisible() && hasRows(*view); }, 20000, 0))
            return nullptr;
        return view;
    }

    static bool hasRows(const BrowseTagsView& view)
    {
        if (view.showsListSplit())
            return view.listSplitBody() && view.listSplitBody()->isVisible();
        return view.grid() && view.grid()->isVisible() && !view.grid()->cellsInView().isEmpty();
    }

    // Lets the loop run until nothing is left for a while (loads the last step began).
    static void drain()
    {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
};

double p95(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() * 95 / 100];
}

// The painted result of a keystroke or a mode switch: the layout the surface shows.
void paintShown(BrowseTagsView& view, QImage& frame)
{
    QWidget* body = view.showsListSplit() ? view.listSplitBody() : view.grid()->viewport();
    body->render(&frame);
}

// One key at a time into the surface's search field, then as many erasures; each timed to the
// painted result. Fails when the query did not reach the surface or the list did not change.
bool typeAndErase(BrowseTagsView& view, const QString& word, QImage& frame, QList<double>& times)
{
    QLineEdit& field = view.toolbarCluster().activeSearchLineEdit();
    const qsizetype before = view.filteredSortedUnpinnedTags().size() + view.filteredSortedPinnedTags().size();
    QElapsedTimer timer;
    for (QChar c : word) {
        timer.restart();
        QTest::keyClicks(&field, QString(c));
        paintShown(view, frame);
        times.append(timer.nsecsElapsed() / 1e6);
    }
    const bool narrowed = view.searchQuery() == word
        && view.filteredSortedUnpinnedTags().size() + view.filteredSortedPinnedTags().size() < before;
    for (qsizetype i = 0; i < word.size(); ++i) {
        timer.restart();
        QTest::keyClick(&field, Qt::Key_Backspace);
        paintShown(view, frame);
        times.append(timer.nsecsElapsed() / 1e6);
    }
    return narrowed && view.searchQuery().isEmpty();
}

// The longest main-thread block from the toolbar's Play with the large genre first to its ordered
// play queued: the first album plays and the following ones are appended up to the toolbar's track
// limit. -1 when the queue never filled.
double genrePlayMainBlockMs(TimingApplication& app, TagsBench& bench, BrowseTagsView& view)
{
    PlaybackEngine& engine = bench.window->engine;
    // The engine takes the same append once per burst window: plays are spaced past it.
    QDeadlineTimer burst(std::llround(PlaybackQueueMutationPolicy::burstWindow * 1000) + 100);
    spinUntil([&] { return burst.hasExpired(); }, 5000, 10);
    TagsBench::drain();
    BrowseToolbarIconButton& play = view.toolbarPlayButton();
    if (!play.isEnabled() || !play.isVisible()) {
        std::fprintf(stderr, "the toolbar's Play is not offered\n");
        return -1;
    }
    const QUuid before = engine.queueInstanceIds().value(0);
    app.longestMs = 0;
    app.measuring = true;
    QTest::mouseClick(&play, Qt::LeftButton, {}, play.rect().center());
    const bool filled = spinUntil([&] {
        return engine.queueInstanceIds().value(0) != before && engine.queue().size() == AlbumGridPlayback::kToolbarQueueTrackLimit;
    }, 20000, 1);
    TagsBench::drain(); // the genre list's albums the selection asked for land here too
    app.measuring = false;
    if (!filled) {
        std::fprintf(stderr, "the genre's play queued %lld tracks\n", static_cast<long long>(engine.queue().size()));
        return -1;
    }
    if (engine.queue().first().genre != BenchSeed::largeGenre) {
        std::fprintf(stderr, "the play queued another genre's tracks\n");
        return -1;
    }
    if (qEnvironmentVariableIsSet("KAVRO_BENCH_WHAT"))
        std::fprintf(stderr, "genre play longest: %.1f ms %s\n", app.longestMs, qPrintable(app.longestWhat));
    return app.longestMs;
}

} // namespace

int main(int argc, char** argv)
{
    kavro::setUpProcess(); // as the application does
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimingApplication app(argc, argv);
    const int trackCount = argc > 1 ? std::atoi(argv[1]) : 100000;
    const bool keep = argc > 2 && std::strcmp(argv[2], "--keep") == 0;
    TagsBench bench;
    bench.root.setAutoRemove(!keep);
    if (!bench.open(trackCount))
        return std::fprintf(stderr, "the library did not open\n"), 1;
    TagsBench::drain(); // the window's first paints
    if (keep)
        std::printf("library_root: %s\n", qPrintable(bench.root.path()));
    const qsizetype largeGenreAlbums = bench.model->repository()->albumsForGenre(BenchSeed::largeGenre).size();
    std::printf("genres_count: %lld\ncomposers_count: %lld\nlarge_genre_albums: %lld\n",
                static_cast<long long>(bench.model->genres().size()), static_cast<long long>(bench.model->composers().size()),
                static_cast<long long>(largeGenreAlbums));

    QImage frame(1280, 800, QImage::Format_ARGB32_Premultiplied);

    // First frame: a fresh window each run, so the surface is built anew, from the section chosen to
    // the grid's painted viewport.
    QList<double> firstFrames;
    for (int run = 0; run < 5; ++run) {
        bench.reopenWindow();
        TagsBench::drain();
        QElapsedTimer timer;
        timer.start();
        BrowseTagsView* genres = bench.show(LibraryNavigation::Section::genres, BrowseTagKind::genres);
        if (!genres || genres->showsListSplit())
            return std::fprintf(stderr, "the Genres grid did not show\n"), 1;
        genres->grid()->viewport()->render(&frame);
        firstFrames.append(timer.nsecsElapsed() / 1e6);
    }
    std::printf("genres_first_frame_ms: %.2f\n", median(firstFrames));
    std::printf("genres_first_frame_max_ms: %.2f\n", *std::max_element(firstFrames.cbegin(), firstFrames.cend()));

    // Genre tiles draw their generated art the first time a name shows at a size: scrolling down
    // the whole grid draws every one of them.
    {
        BrowseTagsView* genres = bench.show(LibraryNavigation::Section::genres, BrowseTagKind::genres);
        if (!genres || genres->showsListSplit())
            return std::fprintf(stderr, "the Genres grid did not show\n"), 1;
        TagsBench::drain();
        TagGridView* genreGrid = genres->grid();
        QScrollBar* genreBar = genreGrid->verticalScrollBar();
        genreBar->setValue(0);
        genreGrid->viewport()->render(&frame);
        std::vector<double> genreSteps;
        QElapsedTimer stepTimer;
        while (genreBar->value() < genreBar->maximum()) {
            stepTimer.restart();
            genreBar->setValue(genreBar->value() + 48);
            genreGrid->viewport()->render(&frame);
            genreSteps.push_back(stepTimer.nsecsElapsed() / 1e6);
        }
        if (genreSteps.size() < 100)
            return std::fprintf(stderr, "the Genres grid scrolled only %zu steps\n", genreSteps.size()), 1;
        std::printf("genres_scroll_steps: %zu\n", genreSteps.size());
        std::printf("genres_scroll_step_p95_ms: %.2f\n", p95(genreSteps));
        std::printf("genres_scroll_step_max_ms: %.2f\n", *std::max_element(genreSteps.begin(), genreSteps.end()));
        genreBar->setValue(0);
    }

    BrowseTagsView* composers = bench.show(LibraryNavigation::Section::composers, BrowseTagKind::composers);
    if (!composers)
        return std::fprintf(stderr, "the Composers grid did not show\n"), 1;
    TagsBench::drain();
    TagGridView* grid = composers->grid();
    std::printf("composers_columns: %lld\ncomposers_rows: %lld\ncomposers_cells_in_view: %lld\n",
                static_cast<long long>(grid->gridLayout().columnCount), static_cast<long long>(grid->rowCount()),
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
    if (bar->value() < 400 * 48)
        return std::fprintf(stderr, "the Composers grid stopped at %d\n", bar->value()), 1;
    std::printf("composers_scroll_step_p95_ms: %.2f\n", p95(steps));
    std::printf("composers_scroll_step_max_ms: %.2f\n", *std::max_element(steps.begin(), steps.end()));
    bar->setValue(0);

    QList<double> composerKeys;
    for (int run = 0; run < 3; ++run)
        if (!typeAndErase(*composers, QStringLiteral("composer 12"), frame, composerKeys))
            return std::fprintf(stderr, "the search did not reach the Composers grid\n"), 1;
    BrowseTagsView* genres = bench.show(LibraryNavigation::Section::genres, BrowseTagKind::genres);
    if (!genres)
        return std::fprintf(stderr, "Genres did not show\n"), 1;
    TagsBench::drain();
    QList<double> genreKeys;
    for (int run = 0; run < 3; ++run)
        if (!typeAndErase(*genres, QStringLiteral("jazz 1"), frame, genreKeys))
            return std::fprintf(stderr, "the search did not reach the Genres surface\n"), 1;
    const QList<double> keys = composerKeys + genreKeys;
    std::printf("tags_filter_keystroke_ms: %.2f\n", median(keys));
    std::printf("tags_filter_keystroke_max_ms: %.2f\n", *std::max_element(keys.cbegin(), keys.cend()));
    std::printf("composers_filter_keystroke_ms: %.2f\n", median(composerKeys));
    std::printf("genres_filter_keystroke_ms: %.2f\n", median(genreKeys));
    TagsBench::drain();

    // Grid <-> list through the picker, each to the surface painted in the new mode.
    BrowseTagViewModePicker* picker = genres->viewModePicker();
    if (!picker)
        return std::fprintf(stderr, "Genres has no view-mode picker\n"), 1;
    QImage surfaceFrame(genres->size(), QImage::Format_ARGB32_Premultiplied);
    QList<double> switches;
    for (int run = 0; run < 10; ++run) {
        const BrowseTagViewMode next = genres->viewMode() == BrowseTagViewMode::grid ? BrowseTagViewMode::list
                                                                                     : BrowseTagViewMode::grid;
        BrowseTagViewModeButton& button = picker->button(next);
        timer.restart();
        QTest::mouseClick(&button, Qt::LeftButton, {}, button.rect().center());
        genres->render(&surfaceFrame);
        switches.append(timer.nsecsElapsed() / 1e6);
        if (genres->viewMode() != next || !TagsBench::hasRows(*genres))
            return std::fprintf(stderr, "the picker did not switch the mode\n"), 1;
        TagsBench::drain();
    }
    std::printf("genre_mode_switch_ms: %.2f\n", median(switches));
    std::printf("genre_mode_switch_max_ms: %.2f\n", *std::max_element(switches.cbegin(), switches.cend()));

    // Play from the grid with the large genre pinned, so it is the first tile the toolbar plays.
    if (genres->viewMode() != BrowseTagViewMode::grid)
        genres->setViewMode(BrowseTagViewMode::grid);
    bench.model->pinGenre(BenchSeed::largeGenre);
    if (!spinUntil([&] { return genres->firstVisibleTagTile() == BenchSeed::largeGenre && genres->playEnabled(); }))
        return std::fprintf(stderr, "the pinned genre did not come first\n"), 1;
    QList<double> plays;
    for (int run = 0; run < 5; ++run) {
        const double blocked = genrePlayMainBlockMs(app, bench, *genres);
        if (blocked < 0)
            return 1;
        plays.append(blocked);
    }
    std::printf("genre_play_main_block_ms: %.2f\n", median(plays));
    std::printf("genre_play_main_block_max_ms: %.2f\n", *std::max_element(plays.cbegin(), plays.cend()));

    bench.window.reset();
    bench.model.reset();
    SettingsStore::setStandard(nullptr);
    return 0;
}
