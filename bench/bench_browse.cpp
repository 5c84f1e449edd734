// Times the album and artist browse lists in their two SQL forms and the genre list over a generated
// library, and checks that the forms agree:
//   bench_browse [tracks]   (default 100000)
// The library has a hidden folder, Various Artists compilations, managed copies of visible and of
// hidden originals, tracks without year or tags, and genres in several spellings or none. Prints one
// "name: value" line per figure.
#include "LibraryCore/Support/ProcessStartup.h"
#include "LibraryCore/Browse/GenreVocabulary.h"
#include "LibraryCore/Browse/PreferredGenreStore.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Repository/LibraryRepositoryTypes.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>

using namespace kavro;

namespace {

using Form = LibraryRepository::BrowseQueryForm;

// The prefix doubles as the label. The returned row id is what seed() stores in each track's
// library_folder_id, so it is read straight after the insert on the same connection.
qint64 addFolder(Connection& db, const QString& prefix, bool visible)
{
    db.run(QStringLiteral("INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible) VALUES (?, x'00', ?, 0, ?)"),
           prefix, prefix, visible);
    return db.lastInsertRowId();
}

// A genre per album: the two Hip Hop spellings merge under the stored preference; every 50th
// album has none.
std::optional<QString> genreOfAlbum(int album)
{
    static const QStringList genres{QStringLiteral("Rock"), QStringLiteral("Hip-Hop"), QStringLiteral("Hip Hop"),
                                    QStringLiteral("Jazz"), QStringLiteral("rock"), QStringLiteral("Electronic"),
                                    QStringLiteral("Soul"), QStringLiteral("Folk"), QStringLiteral("Ambient")};
    // Tested first, so it wins over the rule below: album 57 would also match album % 4 == 1, yet
    // gets no genre.
    if (album % 50 == 7)
        return std::nullopt;
    // Gives a long tail of genres. 300 is a multiple of 4, so names repeat after 300 albums:
    // albums 1 and 301 are both "Genre 1".
    if (album % 4 == 1)
        return QStringLiteral("Genre %1").arg(album % 300);
    return genres[album % genres.size()];
}

// Expects a database without these folders and tracks, since paths and prefixes are the same on
// each call. A count of 0 adds just the three folders.
void seed(Connection& db, int trackCount)
{
    const qint64 music = addFolder(db, QStringLiteral("/music"), true);
    const qint64 hidden = addFolder(db, QStringLiteral("/hidden"), false);
    const qint64 managed = addFolder(db, QStringLiteral("/kavro"), true);
    // A fixed seed, so runs with the same track count get the same library and their figures can
    // be compared.
    std::mt19937 random(42);
    const int albumSize = 12;
    Statement insert = db.prepare(QStringLiteral(
        "INSERT INTO tracks (path, title, artist, album, duration_seconds, track_number, year, genre, play_count,"
        " library_folder_id, canonical_tags, origin_track_id) VALUES (?, ?, ?, ?, 200.0, ?, ?, ?, ?, ?, ?, ?)"));
    for (int i = 0; i < trackCount; ++i) {
        // Tracks 0 to 11 form album 0, 12 to 23 album 1. The default 100000 tracks make 8334
        // albums, the last with 4 tracks.
        const int album = i / albumSize;
        const bool compilation = album % 10 == 0;
        const bool copyOfPrevious = album % 25 == 3 && i % albumSize == 0; // copy of the album's first track
        // A copy's folder takes precedence over the hidden one: in album 328 the first track is
        // managed while the other eleven are hidden.
        const qint64 folder = copyOfPrevious ? managed : (album % 17 == 5 ? hidden : music);
        // A compilation draws an artist per track. Other albums share one artist, and numbers wrap
        // at 4000, so albums 1 and 4001 are both by "Artist 1".
        const QString artist = compilation ? QStringLiteral("Artist %1").arg(random() % 5000) : QStringLiteral("Artist %1").arg(album % 4000);
        // The volume number keeps titles distinct within a series: albums 0 and 40 become "Hits 0
        // Vol. 0" and "Hits 0 Vol. 40".
        const QString albumTitle = compilation ? QStringLiteral("Hits %1 Vol. %2").arg(album % 40).arg(album) : QStringLiteral("Album %1").arg(album);
        std::optional<QString> tags;
        if (compilation)
            tags = QStringLiteral(R"({"album_artist":"Various Artists","compiled_by":"DJ %1"})").arg(album % 7);
        else if (album % 3 != 0)
            tags = QStringLiteral(R"({"album_artist":"%1"})").arg(artist);
        std::optional<qint64> origin;
        // Must be read before this track's own insert changes it. It names the track inserted just
        // before, the last of the preceding album: for album 278 that one lies in the hidden
        // folder. Before the first track it would be a folder's id.
        if (copyOfPrevious && i > 0)
            origin = db.lastInsertRowId();
        // The path starts with the folder's row id, not its prefix, and i makes it unique. Years
        // run from 1991 to 2019, as album % 30 is 0 only for albums that get no year.
        insert.bindAll(QStringLiteral("/%1/%2/%3.mp3").arg(folder).arg(album).arg(i), QStringLiteral("Song %1").arg(i), artist,
                       albumTitle, i % albumSize + 1, album % 5 == 0 ? std::nullopt : std::optional<int>(1990 + album % 30),
                       genreOfAlbum(album), static_cast<int>(random() % 20), folder, tags, origin);
        insert.run();
        // SQLite refuses new bindings on a statement that has run and not been reset.
        insert.reset();
    }
}

// Keeps the fastest run, since other load on the machine can only lengthen one. Steps that write
// pass 1, because a repeat would start from a database already changed.
template <typename F>
double bestMs(F&& f, int runs = 3)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        f();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    kavro::setUpProcess(); // as the application does
    QCoreApplication app(argc, argv);
    const int trackCount = argc > 1 ? std::atoi(argv[1]) : 100000;
    // Declared before the database, so the folder is removed after the database handle is
    // released.
    QTemporaryDir dir;
    const auto database = LibraryDatabase::open(dir.filePath(QStringLiteral("library.sqlite")));
    auto& pool = *database->dbWriter;
    const double seedMs = bestMs([&] { pool.write([&](Connection& db) { seed(db, trackCount); }); }, 1);
    const double headlinersMs =
        bestMs([&] {
            // The indexer's whole-library path: fast backfill of the stored headliners, then the
            // Various Artists series.
            pool.write([](Connection& db) {
                LibraryRepository::backfillEmptyBrowseAlbumDisplayArtistsFast(db);
                LibraryRepository::refreshVASeriesBrowseHeadliners(db, true);
            });
        }, 1);
    const double materialiseMs =
        bestMs([&] { pool.write([](Connection& db) { LibraryRepository::materializeBrowseForeignKeysBulkSQL(db); }); }, 1);
    LibraryRepository repository(database);

    QList<AlbumSummary> albumsJoined, albumsGrouped;
    QList<ArtistSummary> artistsJoined, artistsGrouped;
    // Each run overwrites the list, so the comparison below sees the last run's result.
    const double albumsJoinedMs = bestMs([&] { albumsJoined = repository.albums(std::nullopt, Form::joined); });
    const double albumsGroupedMs = bestMs([&] { albumsGrouped = repository.albums(std::nullopt, Form::grouped); });
    const double artistsJoinedMs = bestMs([&] { artistsJoined = repository.artists(std::nullopt, Form::joined); });
    const double artistsGroupedMs = bestMs([&] { artistsGrouped = repository.artists(std::nullopt, Form::grouped); });

    InMemorySettingsStore settings;
    // The standard store points at a local, so it is cleared again once the genre list is timed.
    // The preferred spelling is saved before that timing, so the merge is part of it.
    SettingsStore::setStandard(&settings);
    PreferredGenreStore preferred;
    preferred.registerPreferredSpelling(QStringLiteral("Hip-Hop"), QStringLiteral("Hip-Hop"), GenreVocabulary::shared());
    preferred.save();
    QList<BrowseTagSummary> genres;
    const double genreListMs = bestMs([&] { genres = repository.genres(); });
    SettingsStore::setStandard(nullptr);

    for (ArtistSummary& artist : artistsJoined)
        artist.browseArtistId.reset(); // only the joined form knows the entity ids
    // albums() without a form has to match the joined result. It is evaluated first, so the cached
    // coverage is read after that call.
    const bool covers = repository.albums() == albumsJoined && repository.cachedBrowseForeignKeyCoverage() == true;
    // List equality is by position, so a different sort order counts as disagreement too.
    const bool agree = covers && albumsJoined == albumsGrouped && artistsJoined == artistsGrouped;

    std::printf("tracks: %d\n", trackCount);
    std::printf("seed_ms: %.1f\n", seedMs);
    std::printf("refresh_headliners_ms: %.1f\n", headlinersMs);
    std::printf("materialise_keys_ms: %.1f\n", materialiseMs);
    std::printf("albums: %lld\n", static_cast<long long>(albumsJoined.size()));
    std::printf("artists: %lld\n", static_cast<long long>(artistsJoined.size()));
    std::printf("albums_joined_ms: %.1f\n", albumsJoinedMs);
    std::printf("albums_grouped_ms: %.1f\n", albumsGroupedMs);
    std::printf("artists_joined_ms: %.1f\n", artistsJoinedMs);
    std::printf("artists_grouped_ms: %.1f\n", artistsGroupedMs);
    std::printf("genres: %lld\n", static_cast<long long>(genres.size()));
    std::printf("genre_list_ms: %.1f\n", genreListMs);
    std::printf("forms_agree: %d\n", agree ? 1 : 0);
    // The figures are printed either way; the exit code lets a script notice that the forms
    // differ.
    return agree ? 0 : 1;
}
