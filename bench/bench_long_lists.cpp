// A long playlist and the tag pages at several sizes of a seeded library:
//   bench_long_lists [entries ...]   (default 5000 50000 500000)
// For each size N, a library of N tracks (a composer to every album, N / 200 genres) and one playlist
// of N entries in a scattered track order. Prints "N name: value" lines:
//   playlist_add_all_ms (every entry added in one call), playlist_add_one_ms (one more after them),
//   playlist_remove_first_ms, playlist_remove_middle_ms, playlist_remove_last_ms (one entry each, the
//   writer's time), rss_after_add_mb (resident memory once the playlist is stored);
//   tracks_for_composer_ms (one composer's page, ~48 tracks at every size), tracks_for_genre_ms (a small
//   genre's page), composers_ms and genres_ms (the tiles), tracks_for_artist_ms (one artist's page),
//   each read after a commit.
// Last, "growth_<name>_A_to_B: x" for each pair of sizes 10× apart.
#include "BenchSeed.h"
#include "LibraryCore/Browse/BrowseTagSummary.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Model/PlaylistEntry.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Support/ProcessStartup.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace kavro;

namespace {

using Figures = std::map<std::string, double>;

void print(int size, Figures& figures, const std::string& name, double value)
{
    figures[name] = value;
    std::printf("%d %s: %.2f\n", size, name.c_str(), value);
    std::fflush(stdout);
}

Figures measureSize(int size)
{
    Figures figures;
    QTemporaryDir dir;
    auto database = LibraryDatabase::open(dir.filePath("library.sqlite"));
    database->dbWriter->write([&](Connection& db) {
        BenchSeed::seedBrowsable(db, size, {.genreCount = std::max(20, size / 200), .composerCount = std::max(20, size / 48)});
    });
    LibraryRepository repository(database);
    const auto touch = [&] {
        database->dbWriter->write(
            [](Connection& db) { db.run("UPDATE tracks SET play_count = play_count + 1 WHERE id = (SELECT MIN(id) FROM tracks)"); });
    };

    // Every track once, scattered as a hand-made list is: 7919 is prime to every size measured.
    QList<qint64> ids;
    ids.reserve(size);
    for (int k = 0; k < size; ++k)
        ids.append(1 + (qint64(k) * 7919) % size);
    const qint64 playlist = repository.createPlaylist(QStringLiteral("Long"));
    print(size, figures, "playlist_add_all_ms", BenchSeed::timeMs([&] { repository.addTracksToPlaylist(playlist, ids); }));
    print(size, figures, "rss_after_add_mb", BenchSeed::statusMegabytes("VmRSS"));
    print(size, figures, "playlist_add_one_ms", BenchSeed::timeMs([&] { repository.addTrackToPlaylist(playlist, ids[1]); }));
    const QList<PlaylistEntry> entries = repository.entriesInPlaylist(playlist, {});
    print(size, figures, "playlist_remove_first_ms", BenchSeed::timeMs([&] { repository.removePlaylistEntry(entries.first().id); }));
    print(size, figures, "playlist_remove_middle_ms",
          BenchSeed::timeMs([&] { repository.removePlaylistEntry(entries[entries.size() / 2].id); }));
    print(size, figures, "playlist_remove_last_ms", BenchSeed::timeMs([&] { repository.removePlaylistEntry(entries.last().id); }));

    touch();
    print(size, figures, "tracks_for_composer_ms", BenchSeed::timeMs([&] { repository.tracksForComposer(QStringLiteral("Composer 7")); }));
    touch();
    print(size, figures, "tracks_for_genre_ms",
          BenchSeed::timeMs([&] { repository.tracksForGenre(BenchSeed::genreName(std::max(20, size / 200) - 1)); }));
    touch();
    print(size, figures, "composers_ms", BenchSeed::timeMs([&] { repository.composers(); }));
    touch();
    print(size, figures, "genres_ms", BenchSeed::timeMs([&] { repository.genres(); }));
    touch();
    print(size, figures, "tracks_for_artist_ms", BenchSeed::timeMs([&] { repository.tracksForArtist(QStringLiteral("Artist 7")); }));
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    kavro::setUpProcess();
    QCoreApplication app(argc, argv);
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {5000, 50000, 500000};
    std::map<int, Figures> bySize;
    for (int size : sizes)
        bySize[size] = measureSize(size);
    for (int size : sizes) {
        const auto larger = bySize.find(size * 10);
        if (larger == bySize.end())
            continue;
        for (const auto& [name, value] : bySize[size])
            std::printf("growth_%s_%d_to_%d: %.1f\n", name.c_str(), size, size * 10, larger->second[name] / std::max(value, 0.01));
    }
    return 0;
}
