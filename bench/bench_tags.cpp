// The Genres and Composers surfaces over a seeded library given 600 genres (one of them on 300
// albums) and 3,000 composers, in the main window at 1280x800.
//   bench_tags [tracks] [--keep]   (default 100000; --keep leaves the library file and prints its path)
// Prints:
//   "genre_play_main_block_ms": Play on the 300-album genre (the surface's play actions, as the
//     toolbar's Play calls them) to the engine's queue filled with the ordered play's 250 tracks:
//     the longest main-thread block on the way (median of 5 plays; goal <= 16, the reads run on
//     workers).
#include "BenchRootWindow.h"
#include "BenchSeed.h"
#include "BenchTiming.h"
#include "KavroApp/AlbumGrid/AlbumGridPlayback.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Tags/TagPlayback.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/ProcessMemory.h"
#include "Playback/Engine/PlaybackQueueMutationPolicy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>

using namespace kavro;
using namespace BenchTiming;

namespace {

constexpr int kGenres = 600;
constexpr int kComposers = 3000;

class Sources final : public RootModelSources {
public:
    explicit Sources(LibraryModel& model) : m_model(model) {}
    LibraryNavigation::Section sidebarSelection() const override { return m_model.navigation.section(); }
    QString browseStatusLine() const override { return {}; }
    LanHub lanHub() const override { return {}; }
    std::optional<QString> selectedDeviceLibraryDeviceId() const override { return std::nullopt; }
    void selectSection(LibraryNavigation::Section section) override { m_model.selectSection(section, true); }

private:
    LibraryModel& m_model;
};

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

    // Lets the loop run until nothing is left for a while (loads the last step began).
    static void drain()
    {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
};

// The longest main-thread block from Play on the large genre to its ordered play queued: the first
// album plays and the following ones are appended up to the toolbar's track limit. -1 when the
// queue never filled.
double genrePlayMainBlockMs(TimingApplication& app, TagsBench& bench, TagPlaybackActions& actions)
{
    PlaybackEngine& engine = bench.window->engine;
    TagPlaybackState state;
    state.search.kind = BrowseTagKind::genres;
    state.search.tags = bench.model->genres();
    state.firstVisibleTag = BenchSeed::largeGenre;
    // The engine takes the same append once per burst window: plays are spaced past it.
    QDeadlineTimer burst(std::llround(PlaybackQueueMutationPolicy::burstWindow * 1000) + 100);
    spinUntil([&] { return burst.hasExpired(); }, 5000, 10);
    const QUuid before = engine.queueInstanceIds().value(0);
    app.longestMs = 0;
    app.measuring = true;
    app.block([&] { actions.play(state); });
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
    return app.longestMs;
}

} // namespace

int main(int argc, char** argv)
{
    kavro::ProcessMemory::keepFreedMemoryForReuse(); // as the application does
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

    // Played from Genres, as the toolbar's Play is.
    bench.model->selectSection(LibraryNavigation::Section::genres, true);
    if (!spinUntil([&] { return bench.model->contentSection() == LibraryNavigation::Section::genres; }))
        return std::fprintf(stderr, "Genres did not show\n"), 1;
    TagsBench::drain();
    TagPlaybackActions actions(TagPlaybackPort::live(*bench.model, bench.window->engine));

    QList<double> plays;
    for (int run = 0; run < 5; ++run) {
        const double blocked = genrePlayMainBlockMs(app, bench, actions);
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
