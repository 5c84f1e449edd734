// The playlists of a seeded library of 100,000 tracks: 500 playlists, ten of them live smart
// playlists over the whole library, the others with entries (one of 5,000).
//   bench_playlists [tracks]   (default 100000)
// Prints:
//   "playlists_reload_ms": a reload of the playlists, their track counts and cover albums after a
//     playlist's write (the reload every create, rename, delete or add starts), from the call to
//     the lists published on the main thread; the reads run on the model's worker (median of 5;
//     goal <= 300, so a new playlist shows within a third of a second);
//   "playlists_reload_after_tracks_change_ms": the same after a change of the library's tracks,
//     which counts the live smart playlists over the whole library again;
//   "playlists_reload_main_thread_ms": the longest the main thread was busy meanwhile;
//   "playlists_main_thread_block_max_ms": the longest the main thread was busy while playlists
//     were created, renamed, opened (the 5,000-entry one, its entries loaded) and deleted, each
//     write stored and every event the model's work posts included (goal <= 16, one frame).
//   "playlist_open_5000_ms": opening the playlist of 5,000 until its rows paint, and
//     "playlist_open_5000_all_rows_ms" until all its rows are in (bench_playlists_detail.cpp).
// Each measurement is a function of its own over the one seeded library, so more can be added.
#include "BenchPlaylistsDetail.h"
#include "BenchSeed.h"
#include "BenchTiming.h"
#include "KavroApp/Model/LibraryModel.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Repository/LibraryRepositoryTypes.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/ProcessStartup.h"

#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

using namespace kavro;
using namespace BenchTiming;

namespace {

constexpr int kPlaylistCount = 500;
constexpr int kLivePlaylistCount = 10;
constexpr int kLargePlaylistEntries = 5000;
constexpr int kEntriesPerPlaylist = 20;

using Field = SmartPlaylistRuleField;
using Op = SmartPlaylistRuleOperator;
using Value = SmartPlaylistRuleValue;

SmartPlaylistRules rulesOf(SmartPlaylistRule rule, SmartPlaylistSort sort, std::optional<qint64> limit = std::nullopt)
{
    rule.id = QUuid::createUuid();
    return SmartPlaylistRules{1, SmartPlaylistMatch::all, {rule}, sort, limit};
}

// Ten live rule sets of the kinds the composer makes, each over the whole library.
QList<SmartPlaylistRules> liveRuleSets()
{
    return {
        rulesOf({{}, Field::genre, Op::equals, Value::string(BenchSeed::largeGenre)}, {Field::title, true}),
        rulesOf({{}, Field::title, Op::contains, Value::string(QStringLiteral("7"))}, {Field::artist, true}, 500),
        rulesOf({{}, Field::year, Op::between, Value::intRange(1990, 1999)}, {Field::year, false}),
        rulesOf({{}, Field::playCount, Op::gte, Value::integer(1)}, {Field::playCount, false}, 100),
        rulesOf({{}, Field::lastPlayedAt, Op::olderThanDays, Value::integer(90)}, {Field::lastPlayedAt, true}),
        rulesOf({{}, Field::isFavourite, Op::equals, Value::boolean(true)}, {Field::title, true}),
        rulesOf({{}, Field::durationSeconds, Op::gt, Value::integer(200)}, {Field::durationSeconds, false}),
        rulesOf({{}, Field::artist, Op::notContains, Value::string(QStringLiteral("Artist 1"))}, {Field::album, true}),
        rulesOf({{}, Field::rating, Op::isNull, Value::none()}, {Field::rating, false}, 1000),
        rulesOf({{}, Field::trackNumber, Op::lte, Value::integer(3)}, {Field::trackNumber, true}),
    };
}

struct PlaylistsBench {
    InMemorySettingsStore settings;
    QTemporaryDir root;
    std::unique_ptr<LibraryModel> model;
    qint64 largePlaylistId = 0;

    bool open(int trackCount)
    {
        SettingsStore::setStandard(&settings);
        KavroAppStorage::setDataRootOverride(root.path());
        model = std::make_unique<LibraryModel>();
        model->bootstrapCore();
        if (!model->isLibraryCoreReady())
            return false;
        LibraryRepository& repository = *model->repository();
        QList<qint64> trackIds;
        model->db()->dbWriter->write([&](Connection& db) {
            BenchSeed::seed(db, trackCount);
            LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db);
            LibraryRepository::materializeBrowseForeignKeysBulkSQL(db);
            db.fetchAll(QStringLiteral("SELECT id FROM tracks ORDER BY id"),
                        [&](const Statement& row) { trackIds.append(row.columnInt64(0)); });
        });
        repository.invalidateBrowseForeignKeyCoverageCache();
        if (trackIds.size() < kLargePlaylistEntries)
            return false;
        // Every hundredth track a favourite, every fiftieth played.
        QSet<qint64> favourites;
        for (qsizetype i = 0; i < trackIds.size(); i += 100)
            favourites.insert(trackIds[i]);
        model->setFavouriteTrackIds(favourites);
        model->db()->dbWriter->write([&](Connection& db) {
            db.execute(QStringLiteral("UPDATE tracks SET play_count = id % 7, last_played_at = '2024-01-01 12:00:00' "
                                      "WHERE id % 50 = 0"));
        });

        const QList<SmartPlaylistRules> live = liveRuleSets();
        const int liveEvery = kPlaylistCount / kLivePlaylistCount;
        qsizetype next = 0;
        for (int index = 0; index < kPlaylistCount; ++index) {
            const QString name = QStringLiteral("Playlist %1").arg(index + 1);
            if (index % liveEvery == liveEvery - 1) {
                repository.createSmartPlaylist(name, live[index / liveEvery], true, favourites);
                continue;
            }
            const qint64 id = repository.createPlaylist(name);
            const int entries = index == 0 ? kLargePlaylistEntries : kEntriesPerPlaylist;
            QList<qint64> ids;
            for (int e = 0; e < entries; ++e)
                ids.append(trackIds[(next++ * 37) % trackIds.size()]);
            repository.addTracksToPlaylist(id, ids);
            if (index == 0)
                largePlaylistId = id;
        }
        model->reloadBrowseMetadata(false);
        return model->playlists().size() == kPlaylistCount;
    }
};

// Five reloads, each after `change`, until the lists are published; the median, the worst and the
// longest main-thread block meanwhile. False when a reload never published.
bool timeReloads(PlaylistsBench& bench, TimingApplication& app, const std::function<void(int)>& change, double& medianMs,
                 double& maxMs, double& mainThreadMs)
{
    QList<double> times;
    for (int run = 0; run < 5; ++run) {
        change(run);
        // Publishes only when something changed: an empty list first makes each run publish.
        bench.model->setPlaylists({});
        QElapsedTimer timer;
        timer.start();
        app.longestMs = 0;
        app.measuring = true;
        app.block([&] { bench.model->reloadPlaylistsInBackground(); });
        const bool published = spinUntil([&] { return bench.model->playlists().size() == kPlaylistCount; }, 20000, 1);
        app.measuring = false;
        if (!published)
            return false;
        times.append(timer.nsecsElapsed() / 1e6);
        mainThreadMs = std::max(mainThreadMs, app.longestMs);
    }
    medianMs = median(times);
    maxMs = *std::max_element(times.cbegin(), times.cend());
    return true;
}

// The reload a playlist's write starts (a rename, stored before the reload as the model's write
// queue does), and the one after a change of the library's tracks, which counts the live smart
// playlists anew.
void measureReload(PlaylistsBench& bench, TimingApplication& app)
{
    LibraryRepository& repository = *bench.model->repository();
    double reloadMs = 0, reloadMaxMs = 0, mainThreadMs = 0, afterTracksMs = 0, afterTracksMaxMs = 0;
    const bool published =
        timeReloads(bench, app, [&](int run) { repository.renamePlaylist(bench.largePlaylistId, QStringLiteral("Playlist 1 (%1)").arg(run)); },
                    reloadMs, reloadMaxMs, mainThreadMs)
        && timeReloads(bench, app, [&](int run) {
               bench.model->db()->dbWriter->write([&](Connection& db) {
                   db.run(QStringLiteral("UPDATE tracks SET play_count = play_count + 1 WHERE id = ?"), qint64(run + 1));
               });
           }, afterTracksMs, afterTracksMaxMs, mainThreadMs);
    if (!published) {
        std::fprintf(stderr, "the playlists were not published\n");
        return;
    }
    qint64 liveCounted = 0;
    for (const Playlist& playlist : bench.model->playlists())
        if (playlist.isSmart() && bench.model->playlistTrackCountsById().contains(playlist.id))
            ++liveCounted;
    std::printf("playlists: %lld\nlive_playlists_counted: %lld\n", static_cast<long long>(bench.model->playlists().size()),
                static_cast<long long>(liveCounted));
    std::printf("playlists_reload_ms: %.2f\n", reloadMs);
    std::printf("playlists_reload_max_ms: %.2f\n", reloadMaxMs);
    std::printf("playlists_reload_after_tracks_change_ms: %.2f\n", afterTracksMs);
    std::printf("playlists_reload_main_thread_ms: %.2f\n", mainThreadMs);

    // Where a reload's time goes, each read alone on this thread; the counts after a change of
    // the tracks, as they are read when the live playlists must be counted again.
    const QSet<qint64> favourites = bench.model->favouriteTrackIds();
    std::printf("playlists_list_read_ms: %.2f\n", BenchSeed::timeMs([&] { repository.playlists(); }));
    bench.model->db()->dbWriter->write([&](Connection& db) {
        db.run(QStringLiteral("UPDATE tracks SET play_count = play_count + 1 WHERE id = ?"), qint64(1));
    });
    std::printf("playlists_counts_read_ms: %.2f\n", BenchSeed::timeMs([&] { repository.playlistTrackCounts(favourites); }));
    std::printf("playlists_counts_read_kept_ms: %.2f\n", BenchSeed::timeMs([&] { repository.playlistTrackCounts(favourites); }));
    std::printf("playlists_covers_read_ms: %.2f\n", BenchSeed::timeMs([&] { repository.playlistCoverAlbums(4); }));
}

// Create, rename, open and delete, each a user action on the main thread, with the reloads and
// entry loads they start running to their end; the worst single block of the main thread.
void measureActionBlocks(PlaylistsBench& bench, TimingApplication& app)
{
    LibraryModel& model = *bench.model;
    const auto settle = [&] {
        spinUntil([&] {
            return !model.playlistEntriesLoading() && !model.playlistEntriesPendingTotal() && !model.playlistWritesPending();
        }, 20000, 1);
        spinUntil([] { return false; }, 50, 1); // the posted reloads land
    };
    // The worst block of each action (its own call and the events it posts), kept apart.
    double worst[4] = {0, 0, 0, 0};
    const auto step = [&](int action, const std::function<void()>& call) {
        app.longestMs = 0;
        app.block(call);
        settle();
        worst[action] = std::max(worst[action], app.longestMs);
    };
    app.measuring = true;
    for (int run = 0; run < 5; ++run) {
        QFuture<std::optional<Playlist>> creating;
        step(0, [&] { creating = model.createPlaylist(QStringLiteral("Bench %1").arg(run)); });
        const std::optional<Playlist> created = creating.isFinished() ? creating.result() : std::nullopt;
        if (!created)
            break;
        step(1, [&] { model.renamePlaylist(*created, QStringLiteral("Bench renamed %1").arg(run)); });
        const auto large = std::find_if(model.playlists().cbegin(), model.playlists().cend(),
                                        [&](const Playlist& p) { return p.id == bench.largePlaylistId; });
        if (large != model.playlists().cend()) {
            const Playlist open = *large;
            step(2, [&] { model.drillToPlaylist(open); });
            step(2, [&] { model.closeDrill(); });
        }
        step(3, [&] { model.deletePlaylist(*created); });
    }
    app.measuring = false;
    std::printf("playlists_create_block_ms: %.2f\nplaylists_rename_block_ms: %.2f\nplaylists_open_block_ms: %.2f\n"
                "playlists_delete_block_ms: %.2f\n",
                worst[0], worst[1], worst[2], worst[3]);
    std::printf("playlists_main_thread_block_max_ms: %.2f\n", *std::max_element(worst, worst + 4));
}

} // namespace

int main(int argc, char** argv)
{
    kavro::setUpProcess(); // as the application does
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimingApplication app(argc, argv);
    const int trackCount = argc > 1 ? std::atoi(argv[1]) : 100000;
    PlaylistsBench bench;
    if (!bench.open(trackCount))
        return std::fprintf(stderr, "the library did not open\n"), 1;
    measureReload(bench, app);
    measureActionBlocks(bench, app);
    if (const int failed = BenchPlaylistsDetail::run(*bench.model, bench.settings, bench.largePlaylistId))
        return failed;
    return 0;
}
