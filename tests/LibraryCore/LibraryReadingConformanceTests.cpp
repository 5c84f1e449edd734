// The repository as the library's read interface, over a temporary library file: every operation
// the repository has answers as its own query does, the Songs count agrees with sqlite3, and the
// operations without storage fail with their error and write nothing.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include "LibraryCore/Browse/BrowseGenrePolicy.h"
#include "LibraryCore/Browse/SearchResults.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Playlists/Playlist.h"
#include "LibraryCore/Repository/LibraryRepositoryError.h"
#include "LibraryCore/Repository/LibraryRepositoryReading.h"
#include "LibraryCore/Repository/LibraryRepositoryTypes.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "Support/QtPrinting.h"
#include "Support/SqliteShell.h"

namespace kavro {
namespace {

// The fixture's seven tracks cover the rules for what is listed: five plain ones in a visible
// folder, one in a hidden folder, and one copy whose origin is listed. Tests put the same question
// to reading and to repository, or to the sqlite3 program, which uses none of the repository's
// queries. Changing a row in SetUp shifts the literal counts in the tests below.
class LibraryReadingConformance : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here ends SetUp; gtest then skips the test body but still runs TearDown,
        // which needs nothing that SetUp builds.
        ASSERT_TRUE(dir.isValid());
        // Set before the library opens, so that code asking for the standard store from here on
        // gets this test's own.
        SettingsStore::setStandard(&settings);
        database = LibraryDatabase::open(path());
        repository = std::make_shared<LibraryRepository>(database);
        reading = std::make_unique<LibraryRepositoryReading>(repository);

        const qint64 shown = folder(u"/shown"_qs, true);
        const qint64 hidden = folder(u"/hidden"_qs, false);
        const qint64 original = add(shown, u"Abba"_qs, u"Arrival"_qs, u"Pop"_qs, u"Andersson"_qs);
        add(shown, u"Abba"_qs, u"Arrival"_qs, u"Pop"_qs, u"Ulvaeus"_qs);
        add(shown, u"Abba"_qs, u"Voulez-Vous"_qs, u"Disco"_qs);
        add(shown, u"Blondie"_qs, u"Parallel Lines"_qs, std::nullopt);
        add(shown, u"Blondie"_qs, u"Parallel Lines"_qs, u"Rock"_qs);
        add(hidden, u"Cream"_qs, u"Disraeli Gears"_qs, u"Rock"_qs);
        add(shown, u"Abba"_qs, u"Arrival"_qs, u"Pop"_qs, std::nullopt, original); // an imported copy
        // Both bulk passes come after the last add so that they cover all seven rows; a track
        // added after this block would not be covered by them.
        database->dbWriter->write([](Connection& db) {
            LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db);
            LibraryRepository::materializeBrowseForeignKeysBulkSQL(db);
        });
        // Has to follow the write: coverage remembered from before it would describe the rows as
        // they were.
        repository->invalidateBrowseForeignKeyCoverageCache();
    }
    // Runs before the fixture's members are destroyed, so the global pointer is cleared while
    // settings still exists and cannot dangle into the next test.
    void TearDown() override { SettingsStore::setStandard(nullptr); }

    QString path() const { return dir.filePath(u"library.sqlite"_qs); }

    // The row id is read inside the same write as the insert, before another insert on that
    // connection could replace it.
    qint64 folder(const QString& prefix, bool visible)
    {
        return database->dbWriter->write([&](Connection& db) {
            db.run(u"INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible)"
                   " VALUES (?, x'00', ?, 0, ?)"_qs,
                   prefix, prefix, visible);
            return db.lastInsertRowId();
        });
    }

    // nextPath goes up once, in the path, and the later lines reuse it, so the path line has to
    // stay first. The third call gives /t/3.mp3, Song 3, track number 3 and 180.75 seconds.
    // Multiples of 60.25 are exact in binary, so their sums do not depend on the order of adding.
    qint64 add(qint64 folderId, const QString& artist, const QString& album, std::optional<QString> genre,
               std::optional<QString> composer = std::nullopt, std::optional<qint64> origin = std::nullopt)
    {
        return database->dbWriter->write([&](Connection& db) {
            TrackRecord record;
            record.path = QStringLiteral("/t/%1.mp3").arg(++nextPath);
            record.title = QStringLiteral("Song %1").arg(nextPath);
            record.artist = artist;
            record.album = album;
            record.genre = genre;
            record.composer = composer;
            record.trackNumber = nextPath;
            record.durationSeconds = 60.25 * nextPath;
            record.libraryFolderId = folderId;
            record.originTrackId = origin;
            record.insert(db);
            // The optional is dereferenced without a check, so this relies on insert having filled
            // in the id.
            return *record.id;
        });
    }

    // Returns what the sqlite3 program prints: columns parted by a bar, rows by a line break,
    // outer whitespace trimmed. As a separate process it sees committed data only. The checks use
    // EXPECT_ because gtest's fatal ASSERT_ macros need a function that returns void; after a
    // failure the caller still gets whatever was printed.
    QString sqlite(const QString& sql) const
    {
        QProcess process;
        test::startSqliteShell(process, {u"-batch"_qs, path(), sql});
        EXPECT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    // Members are destroyed in reverse order, so the fixture gives up reading, repository and
    // database before the directory is removed. Keep dir ahead of them.
    QTemporaryDir dir;
    InMemorySettingsStore settings;
    std::shared_ptr<LibraryDatabase> database;
    std::shared_ptr<LibraryRepository> repository;
    std::unique_ptr<LibraryReading> reading;
    int nextPath = 0;
};

// Listed tracks as sqlite3 sees them: a visible folder, and no imported copy whose origin is listed.
const QString kVisibleTracksSql =
    u"SELECT count(*) FROM tracks t JOIN library_folders f ON f.id = t.library_folder_id WHERE f.is_visible = 1"
    " AND NOT EXISTS (SELECT 1 FROM tracks o JOIN library_folders g ON g.id = o.library_folder_id"
    " WHERE o.id = t.origin_track_id AND g.is_visible = 1);"_qs;

TEST_F(LibraryReadingConformance, CountsAndPagesTheListedTracksAsSqliteCountsThem)
{
    // Pins the SQL to a literal before it serves as the yardstick: of seven rows, the hidden one
    // and the copy drop out.
    EXPECT_EQ(sqlite(kVisibleTracksSql), u"5"_qs);
    EXPECT_EQ(QString::number(reading->trackCount()), sqlite(kVisibleTracksSql));

    // Offset, then limit: five tracks in pages of three give three rows and then two, while
    // totalCount stays at five on both pages.
    const LibraryPage first = reading->tracksPage(0, 3, SongsSortKey::title, true);
    const LibraryPage rest = reading->tracksPage(3, 3, SongsSortKey::title, true);
    EXPECT_EQ(first, repository->tracksPage(0, 3, SongsSortKey::title, true));
    EXPECT_EQ((std::pair{first.totalCount, rest.totalCount}), (std::pair{qint64(5), qint64(5)}));
    EXPECT_EQ((std::pair{first.tracks.size(), rest.tracks.size()}), (std::pair{qsizetype(3), qsizetype(2)}));
    EXPECT_TRUE(first.hasMore());
    EXPECT_FALSE(rest.hasMore());

    // The whole list's count and length, without a row.
    const QString totalsSql = QString(kVisibleTracksSql).replace(u"SELECT count(*)"_qs, u"SELECT count(*) || '|' || printf('%.2f', total(t.duration_seconds))"_qs);
    // An empty text means no filter, so this covers the five listed tracks: 60.25 times 1+2+3+4+5
    // is 903.75, and both sides should read 5|903.75. SQLite's total gives 0.0 over no rows, where
    // sum would give NULL.
    const TrackListTotals totals = reading->trackTotals(QString());
    EXPECT_EQ(QString::number(totals.count) + u'|' + QString::number(totals.seconds, 'f', 2), sqlite(totalsSql));
    EXPECT_EQ(totals.count, first.totalCount);
}

TEST_F(LibraryReadingConformance, EveryOperationWithAQueryAnswersAsTheRepositoryDoesWithNoFolder)
{
    const auto albums = repository->albums(std::nullopt);
    const auto artists = repository->artists(std::nullopt);
    // Fatal checks, because the table below indexes albums up to 2. Cream is only in the hidden
    // folder, so it adds neither an album nor an artist.
    ASSERT_EQ(albums.size(), 3);
    ASSERT_EQ(artists.size(), 2);
    const auto abbaTracks = repository->tracksForArtist(u"Abba"_qs);
    const auto genres = repository->genres(std::nullopt);
    // Guards last(). The bucket for tracks without a genre comes at the end, filled here by one
    // Blondie track, and its name is passed back in as a genre below.
    ASSERT_FALSE(genres.isEmpty());
    EXPECT_TRUE(BrowseGenrePolicy::isUnknownGenreBucket(genres.last().name)) << genres.last().name.toStdString();

    // Some rows give lower-case names to the interface and capitalised ones to the repository, so
    // equality also shows that the lookup ignores case. The limit row has no comparison and rests
    // on its size: Abba has two albums, and a limit of 1 returns one. The nextAlbum rows carry a
    // fixed 1, as their answer is an album or nothing.
    const struct {
        const char* name;
        bool same;
        qsizetype size; // of the interface's answer: a row compared over nothing proves nothing
    } rows[] = {
        {"artists", reading->artists() == artists, reading->artists().size()},
        {"albums", reading->albums() == albums, reading->albums().size()},
        {"genres", reading->genres() == genres, reading->genres().size()},
        {"composers", reading->composers() == repository->composers(), reading->composers().size()},
        {"tracksForArtist", reading->tracksForArtist(u"abba"_qs) == abbaTracks, reading->tracksForArtist(u"abba"_qs).size()},
        {"albumsForArtist", reading->albumsForArtist(u"Abba"_qs, u"Arrival"_qs, 5) == repository->albumsForArtist(u"Abba"_qs, u"Arrival"_qs, 5),
         reading->albumsForArtist(u"Abba"_qs, u"Arrival"_qs, 5).size()},
        {"albumsForArtist limit", true, reading->albumsForArtist(u"Abba"_qs, std::nullopt, 1).size()},
        {"albumsForGenre", reading->albumsForGenre(u"Rock"_qs) == repository->albumsForGenre(u"Rock"_qs),
         reading->albumsForGenre(u"Rock"_qs).size()},
        {"albumsForGenre no genre", reading->albumsForGenre(genres.last().name) == repository->albumsForGenre(genres.last().name),
         reading->albumsForGenre(genres.last().name).size()},
        {"tracksForGenre", reading->tracksForGenre(u"Pop"_qs) == repository->tracksForGenre(u"Pop"_qs),
         reading->tracksForGenre(u"Pop"_qs).size()},
        {"tracksForComposer", reading->tracksForComposer(u"Ulvaeus"_qs) == repository->tracksForComposer(u"Ulvaeus"_qs),
         reading->tracksForComposer(u"Ulvaeus"_qs).size()},
        {"tracksForAlbumArtist", reading->tracksForAlbumArtist({u"abba"_qs, u"arrival"_qs}) == repository->tracksForAlbumArtist({u"Abba"_qs, u"Arrival"_qs}),
         reading->tracksForAlbumArtist({u"abba"_qs, u"arrival"_qs}).size()},
        {"nextAlbum", reading->nextAlbum({albums[0].artist, albums[0].album}) == std::optional(albums[1]), 1},
        {"nextAlbum after last", !reading->nextAlbum({albums[2].artist, albums[2].album}), 1},
        {"representativeTrackPathsPerAlbum", reading->representativeTrackPathsPerAlbum() == repository->representativeTrackPathsPerAlbum(),
         reading->representativeTrackPathsPerAlbum().size()},
        {"sortedAlbumArtworkPathsPerAlbum", reading->sortedAlbumArtworkPathsPerAlbum() == repository->sortedAlbumArtworkPathsPerAlbum(),
         reading->sortedAlbumArtworkPathsPerAlbum().size()},
    };
    // Pop gives three tracks because the genre query also returns the imported copy, whereas
    // artist Abba gives three and the album Arrival two, both without it. Rock gives one album,
    // since Cream's is hidden.
    const QHash<QString, qsizetype> expectedSizes = {
        {u"artists"_qs, 2}, {u"albums"_qs, 3}, {u"composers"_qs, 2}, {u"tracksForArtist"_qs, 3}, {u"albumsForArtist"_qs, 1},
        {u"albumsForArtist limit"_qs, 1}, {u"albumsForGenre"_qs, 1}, {u"albumsForGenre no genre"_qs, 1}, {u"tracksForGenre"_qs, 3},
        {u"tracksForComposer"_qs, 1}, {u"tracksForAlbumArtist"_qs, 2}, {u"representativeTrackPathsPerAlbum"_qs, 3},
        {u"sortedAlbumArtworkPathsPerAlbum"_qs, 3},
    };
    for (const auto& row : rows) {
        EXPECT_TRUE(row.same) << row.name;
        const QString name = QString::fromUtf8(row.name);
        // Names tie the two tables together. The genres row and both nextAlbum rows have no entry:
        // genres was found non-empty above, and nextAlbum rests on its comparison. A row renamed
        // above has to be renamed in the map too, or its size goes unchecked.
        if (expectedSizes.contains(name))
            EXPECT_EQ(row.size, expectedSizes.value(name)) << row.name;
    }
}

// The draws are random, so the test checks what must hold for any outcome: the exact number of
// tracks and the set they come from.
TEST_F(LibraryReadingConformance, RandomDrawsKeepToTheirScopeLimitAndExclusions)
{
    const auto albums = repository->albums(std::nullopt);
    const auto artists = repository->artists(std::nullopt);
    const QList<Track> all = repository->tracksPage(0, 100, SongsSortKey::title, true).tracks;
    // In title order all[0] is Song 1, which leaves four of the five listed tracks for the draws
    // that exclude it.
    const QSet<qint64> excluded = {all[0].id};
    const auto ids = [](const QList<Track>& tracks) {
        QSet<qint64> result;
        for (const Track& t : tracks)
            result.insert(t.id);
        return result;
    };
    // Holds the imported copy as well, so it is not a subset of listed; genre draws need this
    // scope of their own.
    QSet<qint64> pop;
    for (const Track& t : repository->tracksForGenre(u"Pop"_qs))
        pop.insert(t.id);
    QSet<qint64> listed = ids(all);

    // The size is the smaller of the limit and the tracks available: a limit of 10 gives four
    // after the exclusion, and Pop gives three for 10 but one for 1.
    const struct {
        const char* name;
        QList<Track> drawn;
        QSet<qint64> scope;
        qsizetype size;
    } draws[] = {
        {"genre", reading->randomTracksForGenre(u"Pop"_qs, 10, {}), pop, 3},
        {"genre limited", reading->randomTracksForGenre(u"Pop"_qs, 1, {}), pop, 1},
        {"browse", reading->randomBrowseTracks(10, excluded, std::nullopt), listed - excluded, 4},
        {"albums", reading->randomTracksForAlbums(albums, std::nullopt, 3, excluded), listed - excluded, 3},
        {"artists", reading->randomTracksForArtists(artists, 10, excluded), listed - excluded, 4},
    };
    for (const auto& draw : draws) {
        EXPECT_EQ(draw.drawn.size(), draw.size) << draw.name;
        // QSet::contains with a set asks for a subset, so one track from outside the scope fails
        // the row.
        EXPECT_TRUE(draw.scope.contains(ids(draw.drawn))) << draw.name;
    }
}

// The Songs filter narrows the listed tracks: its count is sqlite3's count of listed matches.
TEST_F(LibraryReadingConformance, SongsFilterAndGroupedSearchAnswerFromTheLibrary)
{
    // Only the outer condition uses the alias f, so the replacement leaves the origin subquery as
    // it was. The count is 3: Abba's four rows less the copy.
    const QString listedAbba = QString(kVisibleTracksSql).replace(u"WHERE f.is_visible = 1"_qs, u"WHERE f.is_visible = 1 AND t.artist = 'Abba'"_qs);
    const LibraryPage first = reading->searchTracksPage(u"abba"_qs, 0, 2, SongsSortKey::title, true);
    const LibraryPage rest = reading->searchTracksPage(u"abba"_qs, 2, 2, SongsSortKey::title, true);
    EXPECT_EQ(QString::number(first.totalCount), sqlite(listedAbba));
    // Three matches with a limit of 2 come as two rows and then one.
    EXPECT_EQ(first.tracks.size() + rest.tracks.size(), first.totalCount);
    EXPECT_EQ(first, repository->searchTracksPage(u"abba"_qs, 0, 2, SongsSortKey::title, true));
    EXPECT_EQ(reading->searchTracksPage(u"zzz"_qs, 0, 2, SongsSortKey::title, true).totalCount, 0);
    // Tracks 1, 2 and 3 last 60.25 times 6, so both sides should read 3|361.50.
    const QString listedAbbaTotals = QString(listedAbba).replace(u"SELECT count(*)"_qs, u"SELECT count(*) || '|' || printf('%.2f', total(t.duration_seconds))"_qs);
    const TrackListTotals abba = reading->trackTotals(u"abba"_qs);
    EXPECT_EQ(QString::number(abba.count) + u'|' + QString::number(abba.seconds, 'f', 2), sqlite(listedAbbaTotals));
    EXPECT_EQ(abba.count, first.totalCount);
    EXPECT_EQ(reading->trackTotals(u"zzz"_qs), TrackListTotals{});
    const SearchResults grouped = reading->searchGrouped(u"abba"_qs);
    EXPECT_EQ(grouped, repository->searchGrouped(u"abba"_qs));
    // Holds the grouped search to the same listing rules: the copy must not turn up as a fourth
    // top track.
    EXPECT_EQ(grouped.topTracks.size(), first.totalCount);
}

// The playlist operations reach the playlist tables: sqlite3 sees the row and the entry, and the
// interface reads them back.
TEST_F(LibraryReadingConformance, PlaylistOperationsWriteAndReadThePlaylistTables)
{
    // Taken from the file, so the test does not rely on ids starting at 1.
    const qint64 trackId = sqlite(u"SELECT min(id) FROM tracks;"_qs).toLongLong();
    const qint64 id = reading->createPlaylist(u"Mix"_qs);
    reading->addTrackToPlaylist(id, trackId);
    // Two statements in one run print one line each. A first playlist gets sort order 1, while
    // positions inside a playlist start at 0.
    EXPECT_EQ(sqlite(u"SELECT name, kind, sort_order FROM playlists; SELECT track_id, position FROM playlist_tracks;"_qs),
              u"Mix|manual|1\n%1|0"_qs.arg(trackId));
    const QList<Playlist> listed = reading->playlists();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed.first().id, id);
    const QList<Track> tracks = reading->tracksInPlaylist(id);
    ASSERT_EQ(tracks.size(), 1);
    EXPECT_EQ(tracks.first().id, trackId);
    // The library has a single playlist, so id + 1 names none; that must raise an error and not
    // read as an empty playlist.
    EXPECT_THROW(reading->tracksInPlaylist(id + 1), LibraryRepositoryError);
}

} // namespace
} // namespace kavro
