// The browse chrome over a seeded library (as bench_model seeds it): the library model opens it and
// loads browse content, then each case runs against that model on the main thread.
//   bench_browse_chrome [tracks]   (default 100000)
// Prints one "name: value" line per figure:
//   artist_sort_5000_ms        the median whole re-sort of 5000 artists, each of the eight artist
//                              keys three times (a key change re-sorts the list and nothing is kept
//                              between sorts; goal <= 16, one frame)
//   artist_sort_5000_max_ms    the slowest of them
//   artist_sort_5000_first_ms  the first of them, when the process's collator is opened
//   context_menu_open_p95_ms   a right-click on a live Search artist cell to its menu shown, the
//                              items built on the way (custom-image check included); 95th
//                              percentile of 60 (goal <= 16)
//   context_menu_open_first_ms the first of them, before any menu icon was drawn
//   artist_menu_play_main_block_ms  the longest main-thread block from the artist menu's "Play" on
//                              a 2,000-track artist to the engine's filled queue (goal <= 16)
// More cases go into the table in main(), each printing its own lines.
#include "BenchContextMenus.h"
#include "BenchRootWindow.h"
#include "BenchSeed.h"
#include "KavroApp/Browse/ArtistBrowseSortKey.h"
#include "KavroApp/Model/LibraryModel.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/Audio/AudioOutput.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <QApplication>
#include <QTemporaryDir>

using namespace kavro;

namespace {

// What every case gets: the application and the open model.
struct BenchContext {
    LibraryModel& model;
};

struct BenchCase {
    const char* name;
    std::function<void(BenchContext&)> run;
};

void artistSort(BenchContext& context)
{
    QList<ArtistSummary> artists = context.model.artists();
    // Exactly 5000: the seeded artists, repeated with another name when the library has fewer.
    for (qsizetype i = 0; artists.size() < 5000 && !context.model.artists().isEmpty(); ++i) {
        ArtistSummary copy = context.model.artists().at(i % context.model.artists().size());
        copy.artist += QStringLiteral(" %1").arg(i);
        artists.append(copy);
    }
    artists.resize(std::min<qsizetype>(artists.size(), 5000));
    // Names arrive in no order, as after a rescan.
    std::reverse(artists.begin(), artists.end());
    QList<double> times;
    qsizetype checksum = 0;
    for (int round = 0; round < 3; ++round) {
        for (ArtistBrowseSortKey key : allArtistBrowseSortKeys())
            times.append(BenchSeed::timeMs([&] { checksum += ArtistBrowseSort::sorted(artists, key).size(); }));
    }
    if (checksum != 3 * qsizetype(artists.size()) * allArtistBrowseSortKeys().size())
        std::fprintf(stderr, "artist sort lost artists\n");
    const double first = times.first();
    std::sort(times.begin(), times.end());
    std::printf("artist_sort_5000_ms: %.2f\n", times.at(times.size() / 2));
    std::printf("artist_sort_5000_max_ms: %.2f\n", times.last());
    std::printf("artist_sort_5000_first_ms: %.2f\n", first);
}

constexpr int kLargeArtistTracks = 2000;

void contextMenus(BenchContext& context)
{
    OfflineOutput output;
    PlaybackEngine engine(output, Scheduler::main(), SettingsStore::standard());
    QList<ArtistSummary> artists = context.model.artists();
    artists.resize(std::min<qsizetype>(artists.size(), 24));
    const BenchContextMenus::MenuOpenTimes open = BenchContextMenus::contextMenuOpenTimes(context.model, engine, artists);
    std::printf("context_menu_open_p95_ms: %.2f\n", open.p95Ms);
    std::printf("context_menu_open_first_ms: %.2f\n", open.firstMs);
    auto& app = static_cast<BenchTiming::TimingApplication&>(*QCoreApplication::instance());
    std::printf("artist_menu_play_main_block_ms: %.2f\n",
                BenchContextMenus::artistMenuPlayMainBlockMs(app, context.model, engine, BenchContextMenus::largeArtistName,
                                                             kLargeArtistTracks));
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    BenchTiming::TimingApplication app(argc, argv);
    const int trackCount = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir root;
    KavroAppStorage::setDataRootOverride(root.path());
    InMemorySettingsStore settings;
    SettingsStore::setStandard(&settings);
    {
        const auto database =
            LibraryDatabase::open(KavroAppStorage::applicationSupportDirectory(true) + QStringLiteral("/library.sqlite"));
        database->dbWriter->write([&](Connection& db) {
            BenchSeed::seed(db, trackCount);
            BenchContextMenus::seedLargeArtist(db, kLargeArtistTracks);
            LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db);
            LibraryRepository::materializeBrowseForeignKeysBulkSQL(db);
        });
    }
    LibraryModel model;
    model.bootstrapCore();
    const bool loaded = BenchRootWindow::asReturningUser(model, settings);
    if (!loaded || model.lastError()) {
        std::fprintf(stderr, "the library did not open: %s\n", qPrintable(model.lastError().value_or(QStringLiteral("no browse content"))));
        return 1;
    }
    BenchContext context{model};
    const BenchCase cases[] = {
        {"artist sort", artistSort},
        {"context menus", contextMenus},
        // Further cases of the browse chrome (menus, toolbar) go here.
    };
    for (const BenchCase& benchCase : cases)
        benchCase.run(context);
    return 0;
}
