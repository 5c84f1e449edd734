// The Home highlights over a seeded library, reloaded the way Home reloads them after a listen: the
// six rows and the preferred artists' covers read on the model's Home worker, applied on the main
// thread.
//   bench_home [tracks]   (default 100000; a tenth played, one in fifty rated, 500 favourites)
// Prints "home_highlights_ms" (the median of 9 reloads, from the call to the last row applied; goal
// 60), "home_highlights_max_ms", "home_main_thread_block_max_ms" (the longest single event the main
// thread handled, or the reload call itself, during those reloads; goal 16), and each read alone
// ("home_read_<read>_ms", median of 9).
#include "LibraryCore/Support/ProcessStartup.h"
#include "BenchSeed.h"
#include "BenchTiming.h"
#include "KavroApp/Model/LibraryModel.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/KavroAppStorage.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace kavro;

using namespace BenchTiming;

namespace {

constexpr int kRuns = 9;

template <typename F>
double medianReadMs(F&& read)
{
    QList<double> times;
    for (int run = 0; run < kRuns; ++run)
        times.append(BenchSeed::timeMs(read));
    return median(times);
}

} // namespace

int main(int argc, char** argv)
{
    kavro::setUpProcess(); // as the application does
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimingApplication app(argc, argv);
    const int trackCount = argc > 1 ? std::atoi(argv[1]) : 100000;
    InMemorySettingsStore settings;
    SettingsStore::setStandard(&settings);
    QTemporaryDir root;
    KavroAppStorage::setDataRootOverride(root.path());
    LibraryModel model;
    model.bootstrapCore();
    if (!model.isLibraryCoreReady())
        return std::fprintf(stderr, "the library did not open\n"), 1;
    QList<qint64> favourites;
    model.db()->dbWriter->write([&](Connection& db) {
        BenchSeed::seed(db, trackCount);
        LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db);
        LibraryRepository::materializeBrowseForeignKeysBulkSQL(db);
        // Listening history: a tenth of the tracks played (1 to 7 times, spread over a year), one in
        // fifty rated, every two-hundredth a favourite.
        db.execute(QStringLiteral("UPDATE tracks SET play_count = 1 + id % 7,"
                                  " last_played_at = strftime('%Y-%m-%d %H:%M:%f', 1700000000 + id * 317, 'unixepoch')"
                                  " WHERE id % 10 = 0"));
        db.execute(QStringLiteral("UPDATE tracks SET rating = 1 + id % 5 WHERE id % 50 = 1"));
        db.fetchAll(QStringLiteral("SELECT id FROM tracks WHERE id % 200 = 7 ORDER BY id"),
                    [&](const Statement& row) { favourites.append(row.columnInt64(0)); });
    });
    model.favouriteTrackIdOrder = favourites;
    const auto repository = model.repository();
    repository->invalidateBrowseForeignKeyCoverageCache();
    std::printf("home_tracks: %d\nhome_played: %lld\nhome_rated: %lld\nhome_favourites: %lld\n", trackCount,
                static_cast<long long>(model.db()->dbWriter->read([](Connection& db) {
                    return *db.fetchOneInt64(QStringLiteral("SELECT count(*) FROM tracks WHERE play_count > 0"));
                })),
                static_cast<long long>(model.db()->dbWriter->read([](Connection& db) {
                    return *db.fetchOneInt64(QStringLiteral("SELECT count(*) FROM tracks WHERE rating IS NOT NULL"));
                })),
                static_cast<long long>(favourites.size()));

    model.navigation.setSection(LibraryNavigation::Section::home);
    model.reloadBrowseMetadata(false);
    // Home reloads its highlights for a library with tracks and listens (the library's count, not
    // the Songs list's, which Home never loads).
    if (!model.homeHasListenActivity() || model.libraryTrackCount() == 0)
        return std::fprintf(stderr, "no listen activity was seen\n"), 1;
    // The browse reload started one Home reload; let it land (a warm cache, as after earlier listens).
    if (!spinUntil([&] { return !model.homeRecentlyPlayedTracks().isEmpty(); }))
        return std::fprintf(stderr, "the first reload did not land\n"), 1;

    QList<double> reloads;
    for (int run = 0; run < kRuns; ++run) {
        model.setHomeRecentlyPlayedTracks({}); // the last row: its change marks the reload applied
        QCoreApplication::processEvents();
        app.measuring = true;
        QElapsedTimer timer;
        timer.start();
        app.block([&] { model.reloadHomeHighlights(); });
        if (!spinUntil([&] { return !model.homeRecentlyPlayedTracks().isEmpty(); }))
            return std::fprintf(stderr, "a reload did not land\n"), 1;
        reloads.append(timer.nsecsElapsed() / 1e6);
        app.measuring = false;
    }
    if (model.lastError())
        return std::fprintf(stderr, "reload failed: %s\n", qPrintable(*model.lastError())), 1;

    std::printf("home_rows: %lld %lld %lld %lld %lld covers %lld\n", static_cast<long long>(model.homeAlbums().size()),
                static_cast<long long>(model.homeArtists().size()), static_cast<long long>(model.homeFavouriteTracks().size()),
                static_cast<long long>(model.homeRatedTracks().size()),
                static_cast<long long>(model.homeRecentlyPlayedTracks().size()),
                static_cast<long long>(model.artistCoverAlbumsByArtistName().size()));
    std::printf("home_highlights_ms: %.2f\n", median(reloads));
    std::printf("home_highlights_max_ms: %.2f\n", *std::max_element(reloads.cbegin(), reloads.cend()));
    std::printf("home_main_thread_block_max_ms: %.2f\n", app.longestMs);

    LibraryRepository& repo = *repository;
    std::printf("home_read_most_played_albums_ms: %.2f\n", medianReadMs([&] { repo.mostPlayedAlbums(21); }));
    std::printf("home_read_most_played_artists_ms: %.2f\n", medianReadMs([&] { repo.mostPlayedArtists(21); }));
    std::printf("home_read_favourite_tracks_ms: %.2f\n", medianReadMs([&] { repo.favouriteTracks(favourites, 21); }));
    std::printf("home_read_top_rated_ms: %.2f\n", medianReadMs([&] { repo.topRatedTracks(21); }));
    std::printf("home_read_recently_played_ms: %.2f\n", medianReadMs([&] { repo.recentlyPlayedTracks(21); }));
    const QList<ArtistSummary> artists = model.homeArtists();
    std::printf("home_read_artist_covers_ms: %.2f\n", medianReadMs([&] {
                    for (const ArtistSummary& artist : artists)
                        artist.browseArtistId ? repo.albumsForBrowseArtistId(*artist.browseArtistId, std::nullopt, 4)
                                              : repo.albumsForArtist(artist.artist, std::nullopt, 4);
                }));
    SettingsStore::setStandard(nullptr);
    return 0;
}
