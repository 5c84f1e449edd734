// Times the library-wide browse maintenance over a seeded library, then indexes a second library
// through the batch upsert and times the Songs and artist track lists over it (the Songs count and
// length of the whole list too, plain and filtered, first read after a commit):
//   bench_library [tracks]   (default 100000)
// Prints one "name: value" line per figure.
#include "LibraryCore/Support/ProcessStartup.h"
#include "BenchSeed.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Repository/LibraryRepositoryTypes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <random>

using namespace kavro;

namespace {

// Album-folder consensus for one 21-file folder in the seeded library: one track spells the artist
// with a hyphen for its space, one spells the album in lower case, so two tracks are patched and two
// albums re-faceted. (A name with other letters is another credit, which the consensus keeps.)
double consensusPatchSeconds(const std::shared_ptr<LibraryDatabase>& database)
{
    LibraryRepository repository(database);
    const qint64 folderId = database->dbWriter->write([](Connection& db) {
        // The seed must already have put at least one row in library_folders, since the new tracks
        // hang on its first folder. The id goes back out of the write because the consensus pass
        // needs it too.
        const qint64 folder = *db.fetchOneInt64("SELECT id FROM library_folders ORDER BY id LIMIT 1");
        for (int i = 1; i <= 21; ++i) {
            // Numbers are padded to two digits, so track 3 is 03.mp3. It alone has the hyphenated
            // artist and track 5 alone the lower-case album, which leaves a clear majority for
            // each spelling.
            db.run("INSERT INTO tracks (path, title, artist, album, duration_seconds, track_number, genre, library_folder_id)"
                   " VALUES (?, ?, ?, ?, 200.0, ?, 'Rock', ?)",
                   QStringLiteral("/music/consensus/Folder/%1.mp3").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("Tune %1").arg(i),
                   i == 3 ? QStringLiteral("Consensus-Band") : QStringLiteral("Consensus Band"),
                   i == 5 ? QStringLiteral("consensus album") : QStringLiteral("Consensus Album"), i, folder);
        }
        return folder;
    });
    // Rows now exist under both spellings of the album, so both titles are passed. This runs
    // before the clock starts, to keep its cost out of the consensus figure.
    repository.finalizeBrowseAlbumFacets({QStringLiteral("Consensus Album"), QStringLiteral("consensus album")});
    int patched = 0;
    const double ms = BenchSeed::timeMs([&] { patched = repository.reconcileAlbumFolderMetadataConsensus(QStringLiteral("/music/consensus"), folderId); });
    // A wrong count goes to stderr only: the time is still returned and printed, so a changed
    // consensus rule shows up here and not in the figure.
    if (patched != 2)
        std::fprintf(stderr, "consensus patched %d tracks, expected 2\n", patched);
    return ms / 1000.0;
}


// --- Indexing through the upsert ---

const QStringList kWords = {
    QStringLiteral("Midnight"), QStringLiteral("Harbor"),  QStringLiteral("Velvet"),  QStringLiteral("Echoes"),
    QStringLiteral("Golden"),   QStringLiteral("River"),   QStringLiteral("Silent"),  QStringLiteral("Thunder"),
    QStringLiteral("Paper"),    QStringLiteral("Moon"),    QStringLiteral("Electric"), QStringLiteral("Garden"),
    QStringLiteral("Northern"), QStringLiteral("Lights"),  QStringLiteral("Broken"),  QStringLiteral("Mirror"),
    QStringLiteral("Summer"),   QStringLiteral("Rain"),    QStringLiteral("Crystal"), QStringLiteral("Highway"),
    QStringLiteral("Neon"),     QStringLiteral("Shadows"), QStringLiteral("Wild"),    QStringLiteral("Hearts"),
    QStringLiteral("Distant"),  QStringLiteral("Fire"),    QStringLiteral("Ocean"),   QStringLiteral("Avenue"),
    QStringLiteral("Hollow"),   QStringLiteral("Signal"),  QStringLiteral("Copper"),  QStringLiteral("Sky"),
};

// Draws between minWords and maxWords words, both included; maxWords must not be below minWords.
// With 1 and 3 the remainder is 0 to 2, so the count is 1 to 3. Words may repeat. Remainders of
// the raw mt19937 output give the same phrases with every standard library, which the standard
// distributions do not promise.
QString phrase(std::mt19937& random, int minWords, int maxWords)
{
    const int count = minWords + static_cast<int>(random() % static_cast<unsigned>(maxWords - minWords + 1));
    QStringList words;
    for (int i = 0; i < count; ++i)
        words.append(kWords.at(static_cast<qsizetype>(random() % kWords.size())));
    return words.join(u' ');
}

// The generated tracks, sorted by path, together with the artist names by index, so that a later
// query can ask for an artist known to have tracks.
struct IndexedLibrary {
    QList<TrackRecord> records;
    QStringList artists;
};

// About 8,000 albums of 12 or 13 tracks by 2,000 artists, every tenth album a compilation, handed
// over in path order as a folder walk finds them.
IndexedLibrary indexedLibrary(int trackCount, qint64 folderId)
{
    // The fixed seed makes the same library on each run for a given track count. An added, dropped
    // or reordered draw changes everything generated after it, and figures from before and after
    // are then not comparable.
    std::mt19937 random(7);
    IndexedLibrary library;
    // With only 32 words the phrases collide, so the index at the end is what keeps artist names
    // distinct; album titles below use the same device.
    for (int i = 0; i < 2000; ++i)
        library.artists.append(phrase(random, 1, 3) + QStringLiteral(" %1").arg(i));
    // Eight albums per hundred tracks: 100,000 tracks give 8,000. A count under 13 would round
    // down to none, hence the floor of one album.
    const int albumCount = std::max(1, trackCount * 8 / 100);
    library.records.reserve(trackCount);
    for (int album = 0, next = 0; album < albumCount; ++album) {
        const bool compilation = album % 10 == 0;
        // Artists are taken in turn, so with 8,000 albums artist 1 gets albums 1, 2001, 4001 and
        // 6001. As 2,000 is a multiple of ten, artists 0, 10, 20 and so on land only on
        // compilations and get their tracks just from the random draw below.
        const QString& albumArtist = library.artists.at(album % library.artists.size());
        const QString albumTitle = phrase(random, 1, 4) + QStringLiteral(" %1").arg(album);
        // The end is a running total, not a size per album, so rounding never loses a track: for
        // 100,000 tracks album 0 ends at 12, album 1 at 25, and the last exactly at trackCount.
        // The product needs 64 bits: 200,000 tracks times 16,000 albums is 3.2 billion.
        const int end = static_cast<int>(static_cast<qint64>(trackCount) * (album + 1) / albumCount);
        // Drawn once per album so that its tracks agree. About one album in eight has no year; the
        // others fall between 1960 and 2023.
        const std::optional<int> year = random() % 8 != 0 ? std::optional<int>(1960 + static_cast<int>(random() % 64)) : std::nullopt;
        for (int number = 1; next < end; ++next, ++number) {
            const QString artist = compilation ? library.artists.at(static_cast<qsizetype>(random() % library.artists.size())) : albumArtist;
            TrackRecord record;
            record.title = phrase(random, 1, 5);
            // Gives paths such as /music/Velvet Moon 1/Silent Rain 1/03 Echoes.flac. The two-digit
            // number makes path order agree with track order within an album.
            record.path = QStringLiteral("/music/%1/%2/%3 %4.flac")
                              .arg(compilation ? QStringLiteral("Various Artists") : albumArtist, albumTitle)
                              .arg(number, 2, 10, QLatin1Char('0'))
                              .arg(record.title);
            record.artist = artist;
            record.album = albumTitle;
            record.durationSeconds = 120 + static_cast<int>(random() % 300);
            record.trackNumber = number;
            record.discNumber = 1;
            record.year = year;
            record.genre = QStringLiteral("Rock");
            record.libraryFolderId = folderId;
            // The names go into the JSON unescaped, which works because they hold only letters,
            // digits and spaces. A word with a quote or backslash in kWords would break these
            // tags.
            record.canonicalTags = QStringLiteral(R"({"album_artist":"%1","artists":["%2"],"genres":["Rock"],"performers":[]})")
                                       .arg(compilation ? QStringLiteral("Various Artists") : albumArtist, artist);
            library.records.append(std::move(record));
        }
    }
    // The loop builds albums by number, while a folder walk meets them by artist and title, so the
    // order has to be made here, outside any timing.
    std::sort(library.records.begin(), library.records.end(),
              [](const TrackRecord& a, const TrackRecord& b) { return a.path < b.path; });
    return library;
}

// The steps build on one another: the first upsert fills the library, the rescan and the reads
// need it whole, and the album removals come last because they take rows away.
void benchIndexedLibrary(int trackCount)
{
    // Declared before the database and the repository, so it is destroyed after them and the
    // folder is deleted only once they have let go of the file.
    QTemporaryDir dir;
    const auto database = LibraryDatabase::open(dir.filePath("indexed.sqlite"));
    const qint64 folderId = database->dbWriter->write([](Connection& db) {
        db.run("INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible) VALUES (?, ?, ?, 0, 1)",
               QStringLiteral("/music"), QByteArray("x"), QStringLiteral("Music"));
        return db.lastInsertRowId();
    });
    LibraryRepository repository(database);
    const IndexedLibrary library = indexedLibrary(trackCount, folderId);

    QSet<QString> touched;
    // Batches of 250 make 400 calls for 100,000 tracks, and mid() shortens the last one if needed.
    // The touched titles are gathered in a set, so an album split across two batches is finalized
    // once. The figure keeps its 100k name whatever track count is given.
    std::printf("upsert_100k_s: %.2f\n", BenchSeed::timeMs([&] {
                    for (qsizetype start = 0; start < library.records.size(); start += 250)
                        touched.unite(repository.upsertTracksBatch(library.records.mid(start, 250), false).touchedAlbumTitles);
                }) / 1000.0);
    std::printf("finalize_facets_ms: %.1f\n", BenchSeed::timeMs([&] { repository.finalizeBrowseAlbumFacets(touched); }));
    // The same records go in again in the same batches, so no row has new content. The touched
    // titles are dropped, as no facet pass follows.
    std::printf("rescan_unchanged_100k_s: %.2f\n", BenchSeed::timeMs([&] {
                    for (qsizetype start = 0; start < library.records.size(); start += 250)
                        repository.upsertTracksBatch(library.records.mid(start, 250), false);
                }) / 1000.0);

    // The first page after a commit orders the whole list once; later pages reuse that ordering.
    std::printf("songs_first_page_after_commit_ms: %.2f\n",
                BenchSeed::timeMs([&] { repository.tracksPage(0, 200, SongsSortKey::title, true); }));
    std::printf("songs_first_page_ms: %.2f\n", BenchSeed::timeMs([&] { repository.tracksPage(0, 200, SongsSortKey::title, true); }));
    // Row 90,000 is deep in the default library; with 90,000 tracks or fewer the offset lies past
    // the end and the figure says little.
    std::printf("songs_deep_page_ms: %.2f\n", BenchSeed::timeMs([&] { repository.tracksPage(90000, 200, SongsSortKey::title, true); }));
    double worstFirst = 0;
    double worstDeep = 0;
    for (SongsSortKey key : allSongsSortKeys()) {
        for (bool ascending : {true, false}) {
            // This untimed read pays for ordering the list by the new key and direction, so both
            // worst figures measure pages taken from an ordering already made.
            repository.tracksPage(0, 200, key, ascending);
            worstFirst = std::max(worstFirst, BenchSeed::timeMs([&] { repository.tracksPage(0, 200, key, ascending); }));
            worstDeep = std::max(worstDeep, BenchSeed::timeMs([&] { repository.tracksPage(90000, 200, key, ascending); }));
        }
    }
    std::printf("songs_first_page_worst_key_ms: %.2f\n", worstFirst);
    std::printf("songs_deep_page_worst_key_ms: %.2f\n", worstDeep);

    // The Songs title's count and length of the whole list, plain and filtered, as the first read
    // after a commit gives them (a listen stored on one track drops every cached ordering); each
    // count must be the one the list's pages give.
    const QString filter = QStringLiteral("Midnight");
    // The filter is one of the words in kWords, so it has matches in a library of ordinary size;
    // the check below reports a count of zero.
    repository.searchTracksPage(filter, 0, 200, SongsSortKey::title, true); // a filter typed before
    const auto firstAfterCommit = [&](const QString& query) {
        database->dbWriter->write([](Connection& db) {
            db.run("UPDATE tracks SET play_count = play_count + 1 WHERE id = (SELECT MIN(id) FROM tracks)");
        });
        TrackListTotals totals;
        // The totals must be read before the page. The other way round, the page would do the
        // first work after the commit and the timing would miss it.
        const double ms = BenchSeed::timeMs([&] { totals = repository.trackTotals(query); });
        const LibraryPage page = repository.searchTracksPage(query, 0, 200, SongsSortKey::title, true);
        // Writing the test as !(seconds > 0) also catches a NaN, which seconds <= 0 would let
        // through.
        if (totals.count <= 0 || totals.count != page.totalCount || !(totals.seconds > 0))
            std::fprintf(stderr, "totals of '%s': %lld tracks of %.0f s, its pages %lld\n", qPrintable(query),
                         static_cast<long long>(totals.count), totals.seconds, static_cast<long long>(page.totalCount));
        return ms;
    };
    // Each call makes its own commit first, so the filtered reading gains nothing from the
    // orderings the plain one left behind.
    const double plainTotal = firstAfterCommit(QString());
    const double filteredTotal = firstAfterCommit(filter);
    std::printf("songs_total_plain_after_commit_ms: %.2f\n", plainTotal);
    std::printf("songs_total_filtered_after_commit_ms: %.2f\n", filteredTotal);
    std::printf("songs_total_after_commit_ms: %.2f\n", std::max(plainTotal, filteredTotal));
    // Artist 1 and not 0, since artist 0 heads only compilations. In the default library artist 1
    // has four albums of 13 tracks, 52 in all, plus any drawn for compilations.
    const QString& artist = library.artists.at(1);
    repository.tracksForArtist(artist);
    std::printf("artist_tracks_ms: %.2f\n", BenchSeed::timeMs([&] { repository.tracksForArtist(artist); }));

    using Form = LibraryRepository::BrowseQueryForm;
    // An untimed read comes before the joined album list only; the three list figures after it
    // each time the first call of their kind here.
    repository.albums(std::nullopt, Form::joined);
    std::printf("album_list_ms: %.2f\n", BenchSeed::timeMs([&] { repository.albums(std::nullopt, Form::joined); }));
    std::printf("album_list_grouped_ms: %.2f\n", BenchSeed::timeMs([&] { repository.albums(std::nullopt, Form::grouped); }));
    std::printf("artist_list_ms: %.2f\n", BenchSeed::timeMs([&] { repository.artists(std::nullopt, Form::joined); }));
    std::printf("artist_list_grouped_ms: %.2f\n", BenchSeed::timeMs([&] { repository.artists(std::nullopt, Form::grouped); }));

    // One album's page, a shuffle over 50 albums and an album's removal, with every key made and
    // then with one track left without its keys (a first scan before its finish).
    const auto albumReaders = [&](const char* suffix) {
        // Read afresh on each run, because the previous run removed an album.
        const QList<AlbumSummary> albums = repository.albums();
        // The positions used below need a list of some length: with 120 albums the page is album
        // 60, the shuffle takes 40 to 89 and the removal album 30. A shorter list prints no
        // figures for this run.
        if (albums.size() < 120) {
            std::fprintf(stderr, "too few albums: %lld\n", static_cast<long long>(albums.size()));
            return;
        }
        const ArtworkKey page = ArtworkKey::from(albums.at(albums.size() / 2));
        repository.tracksForAlbumArtist(page);
        std::printf("album_tracks%s_ms: %.2f\n", suffix, BenchSeed::timeMs([&] { repository.tracksForAlbumArtist(page); }));
        const QList<AlbumSummary> shuffled = albums.mid(albums.size() / 3, 50);
        std::printf("album_shuffle%s_ms: %.2f\n", suffix,
                    BenchSeed::timeMs([&] { repository.randomTracksForAlbums(shuffled, std::nullopt, 500, {}); }));
        // The empty suffix of the first run adds nothing, the second run's suffix adds one. From
        // 8,000 albums the first run removes index 2000; with 7,999 left the second takes 1999 +
        // 1, again index 2000 but another album.
        const ArtworkKey removed = ArtworkKey::from(albums.at(albums.size() / 4 + (suffix[0] ? 1 : 0)));
        QStringList paths;
        std::printf("album_remove%s_ms: %.2f\n", suffix, BenchSeed::timeMs([&] { paths = repository.deleteTracksForAlbumArtist(removed); }));
        if (paths.isEmpty())
            std::fprintf(stderr, "the removal of %s took no track\n", qPrintable(removed.album));
    };
    albumReaders("");
    // Plain SQL clears one key behind the repository's back, so the cached key coverage must be
    // dropped afterwards; otherwise the second run could still go by the answer from when every
    // key was made.
    database->dbWriter->write([](Connection& db) {
        db.run("UPDATE tracks SET browse_album_id = NULL WHERE id = (SELECT MAX(id) FROM tracks)");
    });
    repository.invalidateBrowseForeignKeyCoverageCache();
    albumReaders("_grouped");

    // For looking at query plans by hand: KAVRO_BENCH_KEEP_DB=/path/copy.sqlite
    if (const QString keep = qEnvironmentVariable("KAVRO_BENCH_KEEP_DB"); !keep.isEmpty())
        database->dbWriter->writeWithoutTransaction([&](Connection& db) { db.run("VACUUM INTO ?", keep); });
}

} // namespace

int main(int argc, char** argv)
{
    kavro::setUpProcess(); // as the application does
    QCoreApplication app(argc, argv);
    const int trackCount = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir dir;
    const auto database = LibraryDatabase::open(dir.filePath("library.sqlite"));
    auto& pool = *database->dbWriter;
    // The timer wraps the whole write, here and in the next three figures, so each includes its
    // commit and not just the statements.
    std::printf("seed_ms: %.1f\n", BenchSeed::timeMs([&] { pool.write([&](Connection& db) { BenchSeed::seed(db, trackCount); }); }));
    std::printf("refresh_all_headliners_ms: %.1f\n",
                BenchSeed::timeMs([&] { pool.write([](Connection& db) { LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db); }); }));
    std::printf("materialize_browse_keys_bulk_ms: %.1f\n",
                BenchSeed::timeMs([&] { pool.write([](Connection& db) { LibraryRepository::materializeBrowseForeignKeysBulkSQL(db); }); }));
    // Runs after the full refresh above, so it times the fast pass over a library whose display
    // artists have just been worked out. Moving it up would measure something else.
    std::printf("fast_backfill_ms: %.1f\n",
                BenchSeed::timeMs([&] { pool.write([](Connection& db) { LibraryRepository::backfillEmptyBrowseAlbumDisplayArtistsFast(db); }); }));
    // Works on the seeded library and adds 21 tracks to it, so it follows the maintenance figures,
    // which are then taken on the seed alone.
    std::printf("consensus_patch_small_folder_s: %.2f\n", consensusPatchSeconds(database));
    benchIndexedLibrary(trackCount);
    return 0;
}
