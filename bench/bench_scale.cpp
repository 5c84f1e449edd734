// The library's main figures at several sizes of a synthetic library, and how each grows per 10×:
//   bench_scale [tracks ...]   (default 10000 100000 1000000)
// For each size N, a library of N tracks in albums of 12 (every tenth a compilation) is stored as a
// scan stores it, batch by batch and one finish, and then measured. Prints "N name: value" lines:
//   scan_s, finalize_ms (the scan's finish, the indexes a first scan builds after its rows included), rescan_s (every file again, unchanged);
//   album_list_ms, artist_list_ms (the browse lists, first read after a commit);
//   songs_first_page_ms (first read after a commit), songs_deep_page_ms (the page at 90 %);
//   search_first_ms (after a commit), search_warm_ms;
//   smart_playlist_ms (the count of a genre rule, after a commit);
//   edit_one_ms (one file's title changed and rescanned: the writer's time), remove_one_ms,
//   remove_many_ms (one song of each of N/100 albums in one removal: 10,000 at 1,000,000),
//   remove_folder_ms (a folder of a tenth of the library), remove_folder_longest_write_ms (the longest
//   of its writes, each a bounded number of songs, the last the refresh of their titles).
// Then albums of one title: one_album_M_s and spread_M_s (M tracks in one album against M tracks in
// albums of 20), for M = the sizes up to 100,000, and one_album_edit_ms (one title changed in 200 albums of 12
// by 200 artists all called "Greatest Hits", rescanned).
// Then the shapes whose single writes once grew with the library, at each size up to 100,000:
//   shared_title_* (albums of 12 by N/12 artists, all called "Greatest Hits"), one_artist_* (albums of 12,
//   all by one artist), blank_tags_* (album and artist blank, as files tagged " " once came in);
//   each *_scan_s, *_edit_ms (one title changed and rescanned), *_regroup_edit_ms (one song's artist and
//   album artist changed, or its year where tags are blank, and rescanned) and *_remove_ms (one song removed).
//   bench_scale --shapes [--shape=NAME] N ...: the shapes alone at these sizes (1,000,000 included).
// Last, "growth_<name>: x" for each pair of sizes 10× apart and a verdict line: "verdict: ok", or
// "verdict: FAIL" with each figure that grew more than 12× per 10× (a figure under 5 ms at the
// larger size is noise and passes).
#include "LibraryCore/Support/ProcessStartup.h"
#include "BenchSeed.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Browse/SearchResults.h"
#include "LibraryCore/Playlists/SmartPlaylistRules.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Repository/LibraryRepositoryTypes.h"
#include "LibraryCore/Tags/EmbeddedTagPayload.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace kavro;

namespace {

constexpr int kBatch = 250;

const char* const kWords[] = {"Midnight", "Harbor", "Velvet", "Echoes", "Golden", "River", "Silent", "Thunder",
                              "Paper",    "Moon",   "Electric", "Garden", "Northern", "Lights", "Broken", "Mirror"};

QString word(unsigned n)
{
    return QString::fromLatin1(kWords[n % std::size(kWords)]);
}

// How a library's tracks fall into albums: albumOf(i) and the artist of album a.
struct Layout {
    int albumSize = 12;
    bool oneTitle = false;  // every album has the same title
    int artistCount = 2000;
    bool compilations = true;
    bool blankTags = false; // no album and no artist: every row under the title ''
};

TrackRecord recordOf(int i, const Layout& layout, const QList<qint64>& folders)
{
    const int album = i / layout.albumSize;
    const int number = i % layout.albumSize + 1;
    const bool compilation = layout.compilations && album % 10 == 0;
    const QString albumArtist = QStringLiteral("Artist %1").arg(album % layout.artistCount);
    const QString artist = compilation ? QStringLiteral("Artist %1").arg((i * 7919u) % 5000) : albumArtist;
    const QString albumTitle = layout.oneTitle ? QStringLiteral("Greatest Hits")
                                               : word(album) + u' ' + word(album / 16) + QStringLiteral(" %1").arg(album);
    // Every tenth album lies in a second folder.
    const qint64 folder = folders.value(album % 10 == 5 && folders.size() > 1 ? 1 : 0);
    TrackRecord record;
    record.title = word(i) + u' ' + word(i / 7) + QStringLiteral(" %1").arg(i);
    record.path = QStringLiteral("/music/%1/%2/%3 %4.flac")
                      .arg(folder == folders.value(0) ? QStringLiteral("a") : QStringLiteral("b"))
                      .arg(album, 7, 10, QLatin1Char('0'))
                      .arg(number, 5, 10, QLatin1Char('0'))
                      .arg(record.title);
    record.artist = artist;
    record.album = albumTitle;
    record.durationSeconds = 120 + (i * 37) % 300;
    record.trackNumber = number;
    record.discNumber = 1;
    record.year = 1960 + album % 64;
    record.genre = album % 7 == 0 ? QStringLiteral("Jazz") : QStringLiteral("Rock");
    record.libraryFolderId = folder;
    record.canonicalTags = QStringLiteral(R"({"album_artist":"%1","artists":["%2"],"genres":["Rock"],"performers":[]})")
                               .arg(compilation ? QStringLiteral("Various Artists") : albumArtist, artist);
    if (layout.blankTags) {
        record.album.clear();
        record.artist.clear();
        record.trackNumber = std::nullopt;
        record.year = std::nullopt;
        record.canonicalTags = QStringLiteral(R"({"artists":[],"genres":["Rock"],"performers":[]})");
    }
    return record;
}

struct Library {
    QTemporaryDir dir;
    std::shared_ptr<LibraryDatabase> database;
    std::unique_ptr<LibraryRepository> repository;
    QList<qint64> folders;

    explicit Library(int folderCount)
    {
        database = LibraryDatabase::open(dir.filePath("library.sqlite"));
        database->dbWriter->write([&](Connection& db) {
            for (int f = 0; f < folderCount; ++f) {
                db.run("INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible) VALUES (?, ?, ?, ?, 1)",
                       f == 0 ? QStringLiteral("/music/a") : QStringLiteral("/music/b"), QByteArray("x"),
                       QStringLiteral("Music %1").arg(f), f);
                folders.append(db.lastInsertRowId());
            }
        });
        repository = std::make_unique<LibraryRepository>(database);
    }

    void touchTracks()
    {
        database->dbWriter->write(
            [](Connection& db) { db.run("UPDATE tracks SET play_count = play_count + 1 WHERE id = (SELECT MIN(id) FROM tracks)"); });
    }

    // As the indexer stores them: batch by batch, each but the last with the browse keys its finish
    // would give once that finish is sure to be the bulk one, then the finish of every title it
    // touched; a first scan's rows go in before the tracks' secondary indexes.
    double scanSeconds(int count, const Layout& layout, double* finalizeMs = nullptr)
    {
        return BenchSeed::timeMs([&] {
                   std::optional<LibraryRepository::TrackBulkLoad> bulkLoad;
                   const auto [inFolders, stored] = repository->storedRowsForBulkLoad(std::nullopt);
                   if (LibraryRepository::TrackBulkLoad::pays(count - inFolders, stored))
                       bulkLoad.emplace(*repository);
                   QSet<QString> touched;
                   QList<qint64> keysPending;
                   std::optional<LibraryRepository::BrowseEntityIds> keysAhead;
                   QList<TrackRecord> batch;
                   QList<EmbeddedFileFingerprint> files;
                   for (int i = 0; i < count; ++i) {
                       batch.append(recordOf(i, layout, folders));
                       files.append(EmbeddedFileFingerprint::fromFilePath(batch.last().path));
                       if (batch.size() < kBatch && i + 1 < count)
                           continue;
                       LibraryRepository::BatchWithKeysAhead written;
                       if (i + 1 < count)
                           written = repository->upsertTracksBatchWithKeysAhead(batch, files, touched, keysPending);
                       else
                           written.written = repository->upsertTracksBatch(batch, files, false, true);
                       touched.unite(written.written.touchedAlbumTitles);
                       keysPending.append(written.written.keylessTrackIds);
                       if (written.keysAheadBefore) {
                           if (!keysAhead)
                               keysAhead = written.keysAheadBefore;
                           keysPending.clear();
                       }
                       batch.clear();
                       files.clear();
                   }
                   const double ms = BenchSeed::timeMs([&] {
                       if (bulkLoad)
                           bulkLoad->finish();
                       repository->finalizeBrowseAlbumFacets(touched, keysAhead);
                   });
                   if (finalizeMs)
                       *finalizeMs = ms;
               })
            / 1000.0;
    }
};

using Figures = std::map<std::string, double>;

void print(int size, Figures& figures, const std::string& name, double value)
{
    figures[name] = value;
    std::printf("%d %s: %.2f\n", size, name.c_str(), value);
    std::fflush(stdout);
}

qint64 idOfPath(Library& library, const QString& path)
{
    return library.database->dbWriter->read(
        [&](Connection& db) { return db.fetchOneInt64("SELECT id FROM tracks WHERE path = ?", path).value_or(0); });
}

Figures measureSize(int size)
{
    Figures figures;
    Library library(2);
    const Layout layout;
    double finalizeMs = 0;
    print(size, figures, "scan_s", library.scanSeconds(size, layout, &finalizeMs));
    print(size, figures, "finalize_ms", finalizeMs);
    print(size, figures, "rescan_s", library.scanSeconds(size, layout));
    LibraryRepository& repository = *library.repository;

    using Form = LibraryRepository::BrowseQueryForm;
    library.touchTracks();
    print(size, figures, "album_list_ms", BenchSeed::timeMs([&] { repository.albums(std::nullopt, Form::joined); }));
    library.touchTracks();
    print(size, figures, "artist_list_ms", BenchSeed::timeMs([&] { repository.artists(std::nullopt, Form::joined); }));
    library.touchTracks();
    print(size, figures, "songs_first_page_ms", BenchSeed::timeMs([&] { repository.tracksPage(0, 200, SongsSortKey::title, true); }));
    print(size, figures, "songs_deep_page_ms",
          BenchSeed::timeMs([&] { repository.tracksPage(size * 9 / 10, 200, SongsSortKey::title, true); }));
    library.touchTracks();
    print(size, figures, "search_first_ms", BenchSeed::timeMs([&] { repository.searchGrouped(QStringLiteral("velvet moon")); }));
    print(size, figures, "search_warm_ms", BenchSeed::timeMs([&] { repository.searchGrouped(QStringLiteral("velvet moon")); }));
    library.touchTracks();
    const SmartPlaylistRules rules{1, SmartPlaylistMatch::all,
                                   {{QUuid::createUuid(), SmartPlaylistRuleField::genre, SmartPlaylistRuleOperator::equals,
                                     SmartPlaylistRuleValue::string(QStringLiteral("Jazz"))}},
                                   {SmartPlaylistRuleField::title, true},
                                   std::nullopt};
    print(size, figures, "smart_playlist_ms", BenchSeed::timeMs([&] { repository.matchCount(rules, {}); }));

    // One file retagged and found again by a scan: its batch and the finish of its title.
    const int edited = size / 2 + 3;
    TrackRecord changed = recordOf(edited, layout, library.folders);
    changed.title += QStringLiteral(" (edit)");
    print(size, figures, "edit_one_ms", BenchSeed::timeMs([&] {
              const QSet<QString> touched = repository.upsertTracksBatch({changed}, false, true).touchedAlbumTitles;
              repository.finalizeBrowseAlbumFacets(touched);
          }));
    const qint64 oneId = idOfPath(library, recordOf(size / 3 + 1, layout, library.folders).path);
    print(size, figures, "remove_one_ms", BenchSeed::timeMs([&] { repository.deleteTrack(oneId); }));
    QList<qint64> many;
    for (int album = 0; album < size / layout.albumSize && many.size() < size / 100; album += 1) {
        if (album % 10 == 5)
            continue; // the second folder's, removed whole below
        many.append(idOfPath(library, recordOf(album * layout.albumSize + 4, layout, library.folders).path));
    }
    print(size, figures, "remove_many_ms", BenchSeed::timeMs([&] { repository.deleteTracks(many); }));
    // The writer is taken a bounded number of songs at a time: the longest time between two reports.
    QElapsedTimer sinceReport;
    double longestWriteMs = 0;
    print(size, figures, "remove_folder_ms", BenchSeed::timeMs([&] {
              sinceReport.start();
              repository.deleteLibraryFolder(library.folders.value(1), [&](qint64, qint64) {
                  longestWriteMs = std::max(longestWriteMs, sinceReport.nsecsElapsed() / 1e6);
                  sinceReport.restart();
              });
          }));
    print(size, figures, "remove_folder_longest_write_ms", longestWriteMs);
    return figures;
}

// M tracks under one title against M tracks in albums of 20.
void measureOneTitle(int size, Figures& figures)
{
    {
        Library library(1);
        print(size, figures, "one_album_s", library.scanSeconds(size, {.albumSize = size, .compilations = false}));
    }
    {
        Library library(1);
        print(size, figures, "spread_s", library.scanSeconds(size, {.albumSize = 20, .compilations = false}));
    }
}

// 200 albums of 12 by 200 artists, every one called "Greatest Hits": one title changed, rescanned.
double greatestHitsEditMs()
{
    Library library(1);
    const Layout layout{.albumSize = 12, .oneTitle = true, .artistCount = 200, .compilations = false};
    library.scanSeconds(2400, layout);
    TrackRecord changed = recordOf(1234, layout, library.folders);
    changed.title += QStringLiteral(" (edit)");
    return BenchSeed::timeMs([&] {
        QSet<QString> touched;
        for (int start = 0; start < 2400; start += kBatch) {
            QList<TrackRecord> batch;
            for (int i = start; i < std::min(2400, start + kBatch); ++i)
                batch.append(i == 1234 ? changed : recordOf(i, layout, library.folders));
            touched.unite(library.repository->upsertTracksBatch(batch, false, true).touchedAlbumTitles);
        }
        library.repository->finalizeBrowseAlbumFacets(touched);
    });
}

struct Shape {
    const char* name;
    Layout (*layout)(int size);
};

const Shape kShapes[] = {
    {"shared_title", [](int size) { return Layout{.albumSize = 12, .oneTitle = true, .artistCount = std::max(1, size / 12), .compilations = false}; }},
    {"one_artist", [](int) { return Layout{.albumSize = 12, .artistCount = 1, .compilations = false}; }},
    {"blank_tags", [](int) { return Layout{.albumSize = 12, .compilations = false, .blankTags = true}; }},
};

// A library of one shape: its scan, then one title changed and rescanned, then one song removed.
void measureShape(int size, const Shape& shape, Figures& figures)
{
    Library library(1);
    const Layout layout = shape.layout(size);
    const std::string name = shape.name;
    print(size, figures, name + "_scan_s", library.scanSeconds(size, layout));
    LibraryRepository& repository = *library.repository;
    TrackRecord changed = recordOf(size / 2 + 3, layout, library.folders);
    changed.title += QStringLiteral(" (edit)");
    print(size, figures, name + "_edit_ms", BenchSeed::timeMs([&] {
              const QSet<QString> touched = repository.upsertTracksBatch({changed}, false, true).touchedAlbumTitles;
              repository.finalizeBrowseAlbumFacets(touched);
          }));
    // A field the album is grouped by: the song's artist and album artist, as a retag of both reads.
    TrackRecord moved = recordOf(size / 4 + 5, layout, library.folders);
    if (!layout.blankTags) {
        moved.artist = QStringLiteral("Artist Moved");
        moved.canonicalTags = QStringLiteral(R"({"album_artist":"Artist Moved","artists":["Artist Moved"],"genres":["Rock"],"performers":[]})");
    } else {
        moved.year = 1999;
    }
    print(size, figures, name + "_regroup_edit_ms", BenchSeed::timeMs([&] {
              const QSet<QString> touched = repository.upsertTracksBatch({moved}, false, true).touchedAlbumTitles;
              repository.finalizeBrowseAlbumFacets(touched);
          }));
    const qint64 oneId = idOfPath(library, recordOf(size / 3 + 1, layout, library.folders).path);
    print(size, figures, name + "_remove_ms", BenchSeed::timeMs([&] { repository.deleteTrack(oneId); }));
}

} // namespace

int main(int argc, char** argv)
{
    kavro::setUpProcess(); // as the application does
    QCoreApplication app(argc, argv);
    std::vector<int> sizes;
    bool shapesOnly = false;
    std::string onlyShape;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--shapes")
            shapesOnly = true;
        else if (arg.starts_with("--shape="))
            onlyShape = arg.substr(8);
        else
            sizes.push_back(std::atoi(argv[i]));
    }
    if (sizes.empty())
        sizes = {10000, 100000, 1000000};

    std::map<int, Figures> bySize;
    if (!shapesOnly) {
        for (int size : sizes)
            bySize[size] = measureSize(size);
        for (int size : sizes)
            if (size <= 100000)
                measureOneTitle(size, bySize[size]);
    }
    for (int size : sizes)
        if (shapesOnly || size <= 100000)
            for (const Shape& shape : kShapes)
                if (onlyShape.empty() || onlyShape == shape.name)
                    measureShape(size, shape, bySize[size]);
    if (!shapesOnly)
        std::printf("one_album_edit_ms: %.1f\n", greatestHitsEditMs());

    QStringList failed;
    for (int size : sizes) {
        const auto larger = bySize.find(size * 10);
        if (larger == bySize.end())
            continue;
        for (const auto& [name, value] : bySize[size]) {
            const auto grown = larger->second.find(name);
            if (grown == larger->second.end())
                continue;
            const double growth = grown->second / std::max(value, 0.01);
            std::printf("growth_%s_%d_to_%d: %.1f\n", name.c_str(), size, size * 10, growth);
            const double ms = name.ends_with("_s") ? grown->second * 1000 : grown->second;
            if (growth > 12 && ms >= 5)
                failed.append(QString::fromStdString(name) + QStringLiteral(" (%1 to %2)").arg(size).arg(size * 10));
        }
    }
    if (failed.isEmpty())
        std::printf("verdict: ok\n");
    else
        std::printf("verdict: FAIL %s\n", qPrintable(failed.join(QStringLiteral(", "))));
    return 0;
}
