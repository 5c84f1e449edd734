#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <vector>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Browse/BrowseSearchQueryParts.h"
#include "LibraryCore/BrowseSchemaFixture.h"
#include "LibraryCore/Browse/LibraryBrowseAlbumGrouping.h"
#include "LibraryCore/Browse/SearchResults.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Repository/LibraryRepositoryTypes.h"
#include "Support/QtPrinting.h"
#include "LibraryDatabaseTestSupport.h"

#include <sqlite3.h>

namespace kavro {

static void PrintTo(const AlbumSummary& album, std::ostream* os)
{
    *os << album.toJsonBytes().toStdString();
}

static void PrintTo(const ArtistSummary& artist, std::ostream* os)
{
    *os << artist.toJsonBytes().toStdString();
}

static void PrintTo(LibraryRepository::BrowseQueryForm form, std::ostream* os)
{
    *os << (form == LibraryRepository::BrowseQueryForm::joined ? "joined" : "grouped");
}

namespace {

using Form = LibraryRepository::BrowseQueryForm;

struct Row {
    QString artist;
    QString album;
    std::optional<qint64> folder;
    std::optional<QString> tags; // canonical_tags JSON
    QString title = QStringLiteral("Song");
    std::optional<int> year;
    int plays = 0;
    std::optional<qint64> origin;
    std::optional<QString> path; // made up when absent
};

QString albumArtistTags(const QString& albumArtist, const std::optional<QString>& compiledBy = std::nullopt)
{
    return compiledBy ? QStringLiteral(R"({"album_artist":"%1","compiled_by":"%2"})").arg(albumArtist, *compiledBy)
                      : QStringLiteral(R"({"album_artist":"%1"})").arg(albumArtist);
}

// A library on the real schema; rows go in with SQL and finalize() runs the display-artist refresh
// and the browse-key materialisation the indexer would.
class BrowseLibrary {
public:
    BrowseLibrary() : database(LibraryDatabase::openInMemoryForDiagnostics()), repository(database) {}
    // On a file, for sqlite3 to read.
    explicit BrowseLibrary(const QString& file) : database(LibraryDatabase::open(file)), repository(database) {}

    DatabasePool& pool() { return *database->dbWriter; }

    qint64 addFolder(const QString& prefix, bool visible)
    {
        return test::insertLibraryFolder(pool(), prefix, visible);
    }

    qint64 add(const Row& row)
    {
        const qint64 id = pool().write([&](Connection& db) {
            TrackRecord record;
            record.path = row.path.value_or(QStringLiteral("/music/%1.mp3").arg(++m_nextPath));
            record.title = row.title;
            record.artist = row.artist;
            record.album = row.album;
            record.year = row.year;
            record.playCount = row.plays;
            record.libraryFolderId = row.folder;
            record.canonicalTags = row.tags;
            record.originTrackId = row.origin;
            record.insert(db);
            return *record.id;
        });
        repository.invalidateBrowseForeignKeyCoverageCache(); // as a batch write would
        return id;
    }

    void execute(const QString& sql)
    {
        pool().write([&](Connection& db) { db.execute(sql); });
        repository.invalidateBrowseForeignKeyCoverageCache();
    }

    enum class Materialise { bulk, perTrack };

    void finalize(Materialise path = Materialise::bulk)
    {
        pool().write([&](Connection& db) {
            LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db);
            if (path == Materialise::bulk) {
                LibraryRepository::materializeBrowseForeignKeysBulkSQL(db);
            } else {
                QList<qint64> ids;
                db.fetchAll(QStringLiteral("SELECT id FROM tracks ORDER BY id"), [&](const Statement& r) { ids.append(r.columnInt64(0)); });
                LibraryRepository::materializeBrowseForeignKeys(db, ids);
            }
        });
        repository.invalidateBrowseForeignKeyCoverageCache();
    }

    // Takes the browse keys off one visible track, so the repository falls back to the grouped form
    // (the track itself still groups through its stored headliner).
    void uncover(qint64 trackId)
    {
        execute(QStringLiteral("UPDATE tracks SET browse_album_id = NULL WHERE id = %1").arg(trackId));
    }

    std::shared_ptr<LibraryDatabase> database;
    LibraryRepository repository;

private:
    int m_nextPath = 0;
};

// "headliner|album|tracks|plays|year" per summary, with a check that albumKey follows its texts.
QStringList describe(const QList<AlbumSummary>& albums)
{
    QStringList lines;
    for (const AlbumSummary& a : albums) {
        EXPECT_EQ(a.albumKey, ArtworkKey::storageKey(a.artist, a.album, a.release));
        lines.append(QStringLiteral("%1|%2|%3|%4|%5")
                         .arg(a.artist, a.album)
                         .arg(a.trackCount)
                         .arg(a.playCount)
                         .arg(a.year ? QString::number(*a.year) : QStringLiteral("-"))
                     + (a.release.isEmpty() ? QString() : QStringLiteral(" #") + a.release));
    }
    return lines;
}

QStringList describe(const QList<ArtistSummary>& artists)
{
    QStringList lines;
    for (const ArtistSummary& a : artists)
        lines.append(QStringLiteral("%1|%2|%3").arg(a.artist).arg(a.trackCount).arg(a.playCount));
    return lines;
}

QList<ArtistSummary> withoutBrowseIds(QList<ArtistSummary> artists)
{
    for (ArtistSummary& artist : artists)
        artist.browseArtistId.reset();
    return artists;
}

// --- The two forms over one library ---

// Hidden folders, a Various Artists series, lineage copies, device tracks, blank tags.
class BrowseFormsAgree : public ::testing::Test {
protected:
    void SetUp() override
    {
        music = lib.addFolder(QStringLiteral("/music"), true);
        hidden = lib.addFolder(QStringLiteral("/hidden"), false);
        managed = lib.addFolder(QStringLiteral("/kavro"), true);

        lib.add({"Abba", "Gold", music, albumArtistTags("Abba"), "Dancing Queen", 1992, 3});
        lib.add({"Abba", "Gold", music, albumArtistTags("Abba"), "Waterloo", 1974, 2});
        lib.add({"Abba", "Arrival", music, std::nullopt, "Knowing Me", std::nullopt}); // no tags, no year
        lib.add({"Zed", "Gold", music, albumArtistTags("   "), "Other Gold"});          // blank album artist tag
        lib.add({"Cher", "Believe", hidden, albumArtistTags("Cher")});                  // hidden folder only
        lib.add({"", "", hidden, std::nullopt, ""});                                    // blank, hidden
        // Two volumes of a Various Artists series and a compiled-by name.
        lib.add({"Blur", "Now Hits Vol. 1", music, albumArtistTags("Various Artists", "DJ Mix")});
        lib.add({"Oasis", "Now Hits Vol. 1", music, albumArtistTags("Various Artists", "DJ Mix")});
        lib.add({"Pulp", "Now Hits Vol. 2", music, albumArtistTags("Various Artists")});
        // An original and its managed copy: the copy is hidden behind its visible origin...
        origin = lib.add({"Bowie", "Low", music, albumArtistTags("Bowie"), "Warszawa", 1977, 5});
        copy = lib.add({"Bowie", "Low", managed, albumArtistTags("Bowie"), "Warszawa", 1977, 1, origin});
        // ...while a copy of a hidden original stays.
        const qint64 hiddenOrigin = lib.add({"Eno", "Apollo", hidden, albumArtistTags("Eno")});
        lib.add({"Eno", "Apollo", managed, albumArtistTags("Eno"), "Song", std::nullopt, 0, hiddenOrigin});
        // A device-library track has no folder and is visible.
        lib.add({"Nico", "Chelsea Girl", std::nullopt, std::nullopt, "Song", std::nullopt, 0, std::nullopt,
                 QStringLiteral("kavro-device-library://track/nico-1")});
        lib.finalize();
    }

    BrowseLibrary lib;
    qint64 music = 0, hidden = 0, managed = 0, origin = 0, copy = 0;
};

TEST_F(BrowseFormsAgree, AlbumsAndArtistsMatchInContentAndOrder)
{
    LibraryRepository& repo = lib.repository;
    const QList<AlbumSummary> joined = repo.albums(std::nullopt, Form::joined);
    EXPECT_EQ(joined, repo.albums(std::nullopt, Form::grouped));
    EXPECT_EQ(describe(joined), (QStringList{
                                    "Abba|Arrival|1|0|-",
                                    "Abba|Gold|2|5|1992",
                                    "Bowie|Low|1|5|1977",
                                    "Eno|Apollo|1|0|-",
                                    "Nico|Chelsea Girl|1|0|-",
                                    "V.A · Now Hits|Now Hits Vol. 1|2|0|-",
                                    "V.A · Now Hits|Now Hits Vol. 2|1|0|-",
                                    "Zed|Gold|1|0|-",
                                }));
    EXPECT_EQ(joined[5].representativeCompiledBy, QStringLiteral("DJ Mix"));
    EXPECT_EQ(joined[5].representativeAlbumArtist, QStringLiteral("Various Artists"));
    EXPECT_EQ(joined[1].maxTrackId, 2);
    EXPECT_FALSE(joined[7].representativeAlbumArtist); // blank tag reads as absent

    // The keys cover every visible track, so the plain call takes the joined form.
    EXPECT_EQ(repo.albums(), joined);
    EXPECT_EQ(repo.cachedBrowseForeignKeyCoverage(), true);

    const QList<ArtistSummary> artists = repo.artists(std::nullopt, Form::joined);
    EXPECT_EQ(withoutBrowseIds(artists), repo.artists(std::nullopt, Form::grouped));
    EXPECT_EQ(describe(artists), (QStringList{"Abba|3|5", "Bowie|1|5", "Eno|1|0", "Nico|1|0", "V.A · Now Hits|3|0", "Zed|1|0"}));
    for (const ArtistSummary& artist : artists) {
        EXPECT_EQ(artist.browseArtistId, repo.browseArtistId(artist.artist));
        EXPECT_FALSE(artist.matchesAsTrackPerformer);
    }
    for (const ArtistSummary& artist : repo.artists(std::nullopt, Form::grouped))
        EXPECT_FALSE(artist.browseArtistId);
}

// Two releases of one title by one artist, in folders of their own years, are two albums in both
// forms, each with its own count and year; an album over two disc folders stays one, under its old key.
TEST(BrowseReleases, TwoReleasesOfOneTitleAreTwoAlbums)
{
    BrowseLibrary lib;
    const qint64 music = lib.addFolder(QStringLiteral("/music"), true);
    const auto add = [&](const QString& path, const QString& album, int year) {
        lib.add({"Bruno Okafor", album, music, albumArtistTags("Bruno Okafor"), "Song", year, 0, std::nullopt, path});
    };
    for (int i = 1; i <= 3; ++i)
        add(QStringLiteral("/music/Bruno Okafor/1973 - Velvet/%1.mp3").arg(i), "Velvet", 1973);
    for (int i = 1; i <= 4; ++i)
        add(QStringLiteral("/music/Bruno Okafor/2004 - Velvet/%1.ogg").arg(i), "Velvet", 2004);
    add(QStringLiteral("/music/Bruno Okafor/Double/CD1/1.mp3"), "Double", 2015);
    add(QStringLiteral("/music/Bruno Okafor/Double/Disc 2/1.mp3"), "Double", 2015);
    lib.finalize();

    const QStringList expected = {"Bruno Okafor|Double|2|0|2015", "Bruno Okafor|Velvet|3|0|1973",
                                  "Bruno Okafor|Velvet|4|0|2004 #2004"};
    LibraryRepository& repo = lib.repository;
    EXPECT_EQ(describe(repo.albums(std::nullopt, Form::joined)), expected);
    EXPECT_EQ(describe(repo.albums(std::nullopt, Form::grouped)), expected);
    EXPECT_EQ(repo.albums().at(1).albumKey, ArtworkKey::storageKey(u"Bruno Okafor", u"Velvet"));
}

// Every reader that names one album (its tracks, paths, cover files, draw, counts, plays, search,
// the next album, deletion) takes one release of a shared title and leaves the other, in both forms.
class BrowseReleaseReaders : public ::testing::TestWithParam<Form> {};

TEST_P(BrowseReleaseReaders, EachReaderNamesOneRelease)
{
    BrowseLibrary lib;
    const qint64 music = lib.addFolder(QStringLiteral("/music"), true);
    const auto add = [&](const QString& path, const QString& album, int year, int plays) {
        return lib.add({"Bruno Okafor", album, music, albumArtistTags("Bruno Okafor"), "Song", year, plays, std::nullopt, path});
    };
    QList<qint64> early, late;
    for (int i = 1; i <= 3; ++i)
        early.append(add(QStringLiteral("/music/Bruno Okafor/1973 - Velvet/%1.mp3").arg(i), "Velvet", 1973, 0));
    for (int i = 1; i <= 4; ++i)
        late.append(add(QStringLiteral("/music/Bruno Okafor/2004 - Velvet/%1.ogg").arg(i), "Velvet", 2004, 2));
    const qint64 other = add(QStringLiteral("/music/Bruno Okafor/Zenith/1.mp3"), "Zenith", 2010, 0);
    lib.finalize();
    if (GetParam() == Form::grouped)
        lib.uncover(other);
    LibraryRepository& repo = lib.repository;
    ASSERT_EQ(describe(repo.albums()), (QStringList{"Bruno Okafor|Velvet|3|0|1973", "Bruno Okafor|Velvet|4|8|2004 #2004",
                                                    "Bruno Okafor|Zenith|1|0|2010"}));
    const AlbumSummary first = repo.albums().at(0), second = repo.albums().at(1);
    const ArtworkKey firstKey = ArtworkKey::from(first), secondKey = ArtworkKey::from(second);

    const auto folders = [](const QStringList& paths) {
        QStringList names;
        for (const QString& path : paths)
            names.append(path.section(u'/', 3, 3));
        names.removeDuplicates();
        return names;
    };
    const auto trackFolders = [&](const QList<Track>& tracks) {
        QStringList paths;
        for (const Track& track : tracks)
            paths.append(track.path);
        return QStringList{QString::number(tracks.size())} + folders(paths);
    };
    EXPECT_EQ(trackFolders(repo.tracksForAlbumArtist(firstKey)), (QStringList{"3", "1973 - Velvet"}));
    EXPECT_EQ(trackFolders(repo.tracksForAlbumArtist(secondKey)), (QStringList{"4", "2004 - Velvet"}));
    EXPECT_EQ(trackFolders(repo.randomTracksForAlbums({second}, std::nullopt, 50, {})), (QStringList{"4", "2004 - Velvet"}));
    EXPECT_EQ(trackFolders(repo.tracksOfBrowseAlbumsOf({early.at(1)})), (QStringList{"3", "1973 - Velvet"}));
    EXPECT_EQ(folders(repo.sortedPathsForAlbumArtwork(secondKey)), QStringList{"2004 - Velvet"});
    EXPECT_EQ(repo.allIndexedTrackPathsForBrowseAlbum(firstKey).size(), 3);
    EXPECT_EQ(repo.trackPathsForAlbumArtist(secondKey).size(), 4);
    EXPECT_EQ(repo.artworkBrowseAlbumIdentityByTrackId({late.at(0)}).value(late.at(0)), secondKey);
    EXPECT_EQ(repo.browseAlbumBucketCountForArtist(QStringLiteral("Bruno Okafor")), 3);
    EXPECT_EQ(describe(repo.albumsForArtist(QStringLiteral("Bruno Okafor"), std::nullopt, 10)).size(), 3);
    // "More by" under one release lists the other.
    EXPECT_EQ(describe(repo.albumsForArtist(QStringLiteral("Bruno Okafor"), QStringLiteral("velvet"), 10, firstKey.release)),
              (QStringList{"Bruno Okafor|Velvet|4|8|2004 #2004", "Bruno Okafor|Zenith|1|0|2010"}));
    EXPECT_EQ(describe(repo.albumsForArtist(QStringLiteral("Bruno Okafor"), QStringLiteral("Velvet"), 10, secondKey.release)),
              (QStringList{"Bruno Okafor|Velvet|3|0|1973", "Bruno Okafor|Zenith|1|0|2010"}));
    ASSERT_TRUE(repo.nextAlbum(firstKey));
    EXPECT_EQ(repo.nextAlbum(firstKey)->albumKey, second.albumKey);
    const QList<AlbumSummary> played = repo.mostPlayedAlbums(10);
    ASSERT_EQ(played.size(), 1);
    EXPECT_EQ(played.at(0).albumKey, second.albumKey);
    EXPECT_EQ(played.at(0).trackCount, 4);
    QStringList found;
    for (const AlbumSummary& album : repo.searchGrouped(QStringLiteral("Velvet")).albums)
        found.append(album.albumKey);
    std::sort(found.begin(), found.end());
    QStringList expectedKeys{first.albumKey, second.albumKey};
    std::sort(expectedKeys.begin(), expectedKeys.end());
    EXPECT_EQ(found, expectedKeys);

    EXPECT_EQ(repo.deleteTracksForAlbumArtist(secondKey).size(), 4);
    EXPECT_EQ(describe(repo.albums()), (QStringList{"Bruno Okafor|Velvet|3|0|1973", "Bruno Okafor|Zenith|1|0|2010"}));
}

INSTANTIATE_TEST_SUITE_P(BothForms, BrowseReleaseReaders, ::testing::Values(Form::joined, Form::grouped));

// An import of many titles finalises in bulk, and stores the releases there too.
TEST(BrowseReleases, ABulkFinalizeTellsTheReleasesApart)
{
    BrowseLibrary lib;
    const qint64 music = lib.addFolder(QStringLiteral("/music"), true);
    QSet<QString> titles = {QStringLiteral("Velvet")};
    for (int i = 0; i < 40; ++i) {
        const QString title = QStringLiteral("Filler %1").arg(i);
        titles.insert(title);
        lib.add({"Ada", title, music, std::nullopt, "Song", 2000 + i, 0, std::nullopt, QStringLiteral("/music/Ada/%1/1.mp3").arg(title)});
    }
    lib.add({"Bruno", "Velvet", music, std::nullopt, "Song", 1973, 0, std::nullopt, QStringLiteral("/music/Bruno/1973/1.mp3")});
    lib.add({"Bruno", "Velvet", music, std::nullopt, "Song", 2004, 0, std::nullopt, QStringLiteral("/music/Bruno/2004/1.mp3")});
    lib.repository.finalizeBrowseAlbumFacets(titles);
    EXPECT_EQ(lib.pool().read([](Connection& db) {
        QStringList releases;
        db.fetchAll(QStringLiteral("SELECT browse_album_release FROM tracks WHERE album = 'Velvet' ORDER BY year"),
                    [&](const Statement& row) { releases.append(row.text(0)); });
        return releases;
    }),
              (QStringList{"", "2004"}));
}

TEST_F(BrowseFormsAgree, OneFolderListsItsVisibleTracksWithoutDeduplication)
{
    LibraryRepository& repo = lib.repository;
    for (const auto& [folder, expected] : {std::pair{managed, QStringList{"Bowie|Low|1|1|1977", "Eno|Apollo|1|0|-"}},
                                           std::pair{hidden, QStringList{}}}) {
        EXPECT_EQ(describe(repo.albums(folder)), expected);
        EXPECT_EQ(repo.albums(folder, Form::joined), repo.albums(folder, Form::grouped));
        EXPECT_EQ(withoutBrowseIds(repo.artists(folder, Form::joined)), repo.artists(folder, Form::grouped));
    }
}

TEST_F(BrowseFormsAgree, MalformedCanonicalTagsDoNotFailTheLists)
{
    // Stored headliner and keys as an earlier indexing run left them; only the tags text is broken.
    const qint64 broken = lib.add({"Abba", "Gold", music, QStringLiteral("{not json"), "Broken"});
    lib.execute(QStringLiteral("UPDATE tracks SET browse_album_display_artist = 'Abba',"
                               " browse_artist_id = (SELECT browse_artist_id FROM tracks WHERE id = 1),"
                               " browse_album_id = (SELECT browse_album_id FROM tracks WHERE id = 1) WHERE id = %1")
                    .arg(broken));
    for (Form form : {Form::joined, Form::grouped}) {
        const QList<AlbumSummary> albums = lib.repository.albums(std::nullopt, form);
        ASSERT_EQ(albums.size(), 8);
        EXPECT_EQ(albums[1].trackCount, 3);
        EXPECT_EQ(albums[1].representativeAlbumArtist, QStringLiteral("Abba"));
    }
}

TEST(BrowseForms, BlankAlbumOnAVisibleTrackFallsBackToTheGroupedForm)
{
    BrowseLibrary lib;
    const qint64 music = lib.addFolder(QStringLiteral("/music"), true);
    lib.add({"Abba", "Gold", music});
    lib.add({"Abba", "", music}); // no title: materialisation gives it no keys
    lib.finalize();

    LibraryRepository& repo = lib.repository;
    EXPECT_EQ(describe(repo.albums()), (QStringList{"Abba||1|0|-", "Abba|Gold|1|0|-"}));
    EXPECT_EQ(repo.cachedBrowseForeignKeyCoverage(), false);
    // The track still has its artist key, so the joined form finds it through its raw-title bucket.
    EXPECT_EQ(repo.albums(std::nullopt, Form::joined), repo.albums(std::nullopt, Form::grouped));

    // Once the track has a title and keys, the cache (after invalidation) switches to the joined form.
    lib.execute(QStringLiteral("UPDATE tracks SET album = 'Arrival' WHERE album = ''"));
    lib.finalize();
    EXPECT_EQ(describe(repo.albums()), (QStringList{"Abba|Arrival|1|0|-", "Abba|Gold|1|0|-"}));
    EXPECT_EQ(repo.cachedBrowseForeignKeyCoverage(), true);
}

TEST(BrowseForms, PaddedTitlesShareABrowseAlbumInBothForms)
{
    BrowseLibrary lib;
    const qint64 music = lib.addFolder(QStringLiteral("/music"), true);
    lib.add({"Abba", "Gold", music});
    lib.add({"Abba", "Gold  ", music});
    lib.add({"Abba", "GOLD", music});
    lib.add({"Cher", "Gold", music});
    lib.finalize(BrowseLibrary::Materialise::perTrack);

    LibraryRepository& repo = lib.repository;
    const QList<AlbumSummary> joined = repo.albums();
    ASSERT_EQ(repo.cachedBrowseForeignKeyCoverage(), true);
    EXPECT_EQ(describe(joined), (QStringList{"Abba|Gold|3|0|-", "Cher|Gold|1|0|-"}));
    EXPECT_NE(joined[0].albumKey, joined[1].albumKey); // one title, two headliners, two keys
    EXPECT_EQ(repo.albums(std::nullopt, Form::grouped), joined);
}

// One album whose album artist is spelled in three letter cases, an artist spelled two ways and a
// name in two Unicode forms are one album and one artist in both forms, named as most of their
// tracks spell them. The grouped form answers while any track lacks its keys (a first scan between
// its batches and its finish, a scan killed before its finish): albums(), artists() and the live
// grid's FollowedAlbums then still list what the keyed library lists, and sqlite3 counts.
TEST(BrowseForms, LetterCaseOrFormOfANameSplitsNoAlbumOrArtistInEitherForm)
{
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "sqlite3 CLI not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("library.sqlite"));
    BrowseLibrary lib(file);
    const qint64 music = lib.addFolder(QStringLiteral("/music"), true);
    for (const char* albumArtist : {"ABBA", "Abba", "abba", "ABBA"})
        lib.add({"ABBA", "Gold", music, albumArtistTags(QString::fromUtf8(albumArtist))});
    lib.add({"Mara", "Sea", music});
    lib.add({"Mara", "Sea", music});
    lib.add({"MARA", "Sky", music});
    lib.add({u"\u00c9mile"_qs, u"\u00c9t\u00e9"_qs, music});
    lib.add({u"E\u0301mile"_qs, u"e\u0301te\u0301"_qs, music});
    const qint64 loose = lib.add({"Loose", "Single", music});
    lib.finalize();

    LibraryRepository& repo = lib.repository;
    ASSERT_EQ(repo.albums().size(), 5);
    ASSERT_EQ(repo.cachedBrowseForeignKeyCoverage(), true);
    const QList<AlbumSummary> albums = repo.albums(std::nullopt, Form::joined);
    const QList<ArtistSummary> artists = withoutBrowseIds(repo.artists(std::nullopt, Form::joined));
    const QStringList expectedAlbums{"ABBA|Gold|4|0|-", "Loose|Single|1|0|-", "Mara|Sea|2|0|-", "Mara|Sky|1|0|-",
                                     u"\u00c9mile|\u00c9t\u00e9|2|0|-"_qs};
    EXPECT_EQ(describe(albums), expectedAlbums);
    EXPECT_EQ(describe(artists), (QStringList{"ABBA|4|0", "Loose|1|0", "Mara|3|0", u"\u00c9mile|2|0"_qs}));
    EXPECT_EQ(test::sqliteShell({file, "SELECT COUNT(*) FROM (SELECT 1 FROM tracks GROUP BY browse_album_id, browse_album_release);"
                                       "SELECT group_concat(n, ' ') FROM (SELECT COUNT(*) AS n FROM tracks GROUP BY browse_artist_id ORDER BY n);"})
                  .toStdString(),
              "5\n1 2 3 4\n");
    EXPECT_EQ(repo.albums(std::nullopt, Form::grouped), albums);
    EXPECT_EQ(repo.artists(std::nullopt, Form::grouped), artists);

    // One unrelated track without its keys: every list takes the grouped form.
    lib.execute(QStringLiteral("UPDATE tracks SET browse_artist_id = NULL, browse_album_id = NULL WHERE id = %1").arg(loose));
    EXPECT_EQ(repo.albums(), albums);
    EXPECT_EQ(repo.cachedBrowseForeignKeyCoverage(), false);
    EXPECT_EQ(repo.artists(), artists);
    const std::shared_ptr<LibraryRepository::FollowedAlbums> followed = repo.followAlbums();
    EXPECT_EQ(followed->read().albums, albums);
    // A scan's next batch: the new rows are taken in by their keys too, and a spelling they bring in
    // the majority names the album.
    for (int i = 0; i < 3; ++i)
        lib.add({"ABBA", "Gold", music, albumArtistTags(QStringLiteral("abba"))});
    lib.execute(QStringLiteral("UPDATE tracks SET browse_album_display_artist = 'abba' WHERE browse_album_display_artist IS NULL"));
    const QList<AlbumSummary> grown = followed->read().albums;
    ASSERT_EQ(grown.size(), 5);
    EXPECT_EQ(describe(grown).first(), QStringLiteral("abba|Gold|7|0|-"));
}

// One album in several spellings of its title and its artist is one album wherever it is listed,
// with all its songs, as sqlite3 counts its browse album; and so it stays while a track lacks its
// keys (a first scan between its batches, a killed scan): the artist page, its "More by" and its
// count, the genre page, "compiled by", the albums a guest appears on, and search.
TEST(BrowseForms, AnAlbumInManySpellingsIsOneOnEveryPageInEitherForm)
{
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "sqlite3 CLI not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("library.sqlite"));
    BrowseLibrary lib(file);
    const qint64 music = lib.addFolder(QStringLiteral("/music"), true);
    const QString tags = albumArtistTags(u"Bj\u00f6rk"_qs, u"Benny"_qs);
    for (const QString& title : {u"Caf\u00e9 Noir"_qs, u"Caf\u00e9 Noir"_qs, u"Caf\u00e9 Noir"_qs, u"CAF\u00c9 NOIR"_qs, u"Cafe Noir"_qs,
                                 u"\uff23\uff41\uff46\u00e9 \uff2e\uff4f\uff49\uff52"_qs})
        lib.add({u"Bj\u00f6rk"_qs, title, music, tags});
    lib.add({u"BJ\u00d6RK"_qs, u"Post"_qs, music, albumArtistTags(u"BJ\u00d6RK"_qs)});
    // A guest on the album, credited in two spellings.
    lib.add({u"Thom Yorke"_qs, u"Caf\u00e9 Noir"_qs, music, tags});
    lib.add({u"THOM YORKE"_qs, u"CAF\u00c9 NOIR"_qs, music, albumArtistTags(u"BJ\u00d6RK"_qs, u"BENNY"_qs)});
    const qint64 loose = lib.add({"Loose", "Single", music});
    lib.execute(QStringLiteral("UPDATE tracks SET genre = CASE WHEN album = 'Post' THEN 'Pop' ELSE 'Jazz' END WHERE artist != 'Loose'"));
    lib.finalize();
    EXPECT_EQ(test::sqliteShell({file, "SELECT b.title || '|' || COUNT(*) FROM tracks AS t JOIN browse_albums AS b ON b.id = t.browse_album_id "
                                       "GROUP BY b.id ORDER BY b.title;"})
                  .toStdString(),
              "Caf\u00e9 Noir|8\nPost|1\nSingle|1\n");

    LibraryRepository& repo = lib.repository;
    const auto read = [&] {
        QStringList lines;
        const auto add = [&](const char* what, const QList<AlbumSummary>& albums) {
            for (const AlbumSummary& album : albums)
                lines.append(QStringLiteral("%1: %2|%3|%4").arg(QLatin1String(what), album.artist, album.album).arg(album.trackCount));
        };
        add("artist page", repo.albumsForArtist(u"bj\u00f6rk"_qs, std::nullopt, 50));
        add("more by", repo.albumsForArtist(u"Bj\u00f6rk"_qs, u"caf\u00e9 noir"_qs, 50));
        lines.append(QStringLiteral("count: %1").arg(repo.browseAlbumBucketCountForArtist(u"BJ\u00d6RK"_qs)));
        add("genre", repo.albumsForGenre(QStringLiteral("Jazz")));
        add("compiled by", repo.albumsWhereCompiledBy(QStringLiteral("benny"), 10));
        add("appears on", repo.albumsWhereHotPerformerNotBrowseHeadliner(QStringLiteral("thom yorke"), 10));
        add("search", repo.searchGrouped(QStringLiteral("noir")).albums);
        // The grids' search keeps the tiles a search holds: by the names the tiles show.
        const BrowseSurfaceQueryMatch surface = repo.browseSurfaceQueryMatch(QStringLiteral("post"));
        QList<AlbumSummary> kept;
        for (const AlbumSummary& album : repo.albums())
            if (surface.albumKeys.contains(album.albumKey))
                kept.append(album);
        add("grid search", kept);
        QStringList names(surface.artistNames.begin(), surface.artistNames.end());
        names.sort();
        lines.append(QStringLiteral("grid search artists: ") + names.join(u", "_qs));
        for (const ArtistSummary& artist : repo.searchGrouped(QStringLiteral("bjork")).artists)
            lines.append(QStringLiteral("search artist: %1|%2").arg(artist.artist).arg(artist.trackCount));
        return lines;
    };
    const QStringList keyed = read();
    ASSERT_EQ(repo.cachedBrowseForeignKeyCoverage(), true);
    const QStringList expected{u"artist page: Bj\u00f6rk|Caf\u00e9 Noir|8"_qs, u"artist page: Bj\u00f6rk|Post|1"_qs, u"more by: Bj\u00f6rk|Post|1"_qs,
                               u"count: 2"_qs, u"genre: Bj\u00f6rk|Caf\u00e9 Noir|8"_qs, u"compiled by: Bj\u00f6rk|Caf\u00e9 Noir|8"_qs,
                               u"appears on: Bj\u00f6rk|Caf\u00e9 Noir|2"_qs, u"search: Bj\u00f6rk|Caf\u00e9 Noir|8"_qs,
                               u"grid search: Bj\u00f6rk|Post|1"_qs, u"grid search artists: Bj\u00f6rk"_qs};
    EXPECT_EQ(keyed.mid(0, expected.size()), expected);
    EXPECT_EQ(keyed.filter(QStringLiteral("search artist: ")).size(), 1) << keyed.join(u'\n').toStdString();

    // One unrelated track without its keys: every reader takes the grouped form and lists the same.
    lib.execute(QStringLiteral("UPDATE tracks SET browse_artist_id = NULL, browse_album_id = NULL WHERE id = %1").arg(loose));
    EXPECT_EQ(read(), keyed);
    EXPECT_EQ(repo.cachedBrowseForeignKeyCoverage(), false);
}

// Opening, shuffling and removing the one "Café Noir" tile take every song of it, in each spelling
// of its title and its artist, as sqlite3 counts its browse album, and no song of another album:
// not Bjork's "Café Noir" (the keys keep the two names apart), nor "Café Noir II". So it stays
// while a song lacks its keys (a first scan before its finish), and for a key in another spelling.
TEST(BrowseForms, AnAlbumInManySpellingsIsOpenedShuffledAndRemovedWhole)
{
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "sqlite3 CLI not installed";
    for (const bool keyed : {true, false}) {
        SCOPED_TRACE(keyed ? "every song keyed" : "one song without its keys");
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString file = dir.filePath(QStringLiteral("library.sqlite"));
        BrowseLibrary lib(file);
        const qint64 music = lib.addFolder(QStringLiteral("/music"), true);
        const QString tags = albumArtistTags(u"Bj\u00f6rk"_qs);
        for (const QString& title : {u"Caf\u00e9 Noir"_qs, u"Caf\u00e9 Noir"_qs, u"CAF\u00c9 NOIR"_qs, u"Cafe Noir"_qs, u"caf\u00e9 noir"_qs,
                                     u"\uff23\uff41\uff46\u00e9 \uff2e\uff4f\uff49\uff52"_qs})
            lib.add({u"Bj\u00f6rk"_qs, title, music, tags});
        lib.add({u"THOM YORKE"_qs, u"CAF\u00c9 NOIR"_qs, music, albumArtistTags(u"BJ\u00d6RK"_qs)});
        lib.add({u"Bjork"_qs, u"Caf\u00e9 Noir"_qs, music, albumArtistTags(u"Bjork"_qs)});
        lib.add({u"Bj\u00f6rk"_qs, u"Caf\u00e9 Noir II"_qs, music, tags});
        const qint64 loose = lib.add({"Loose", "Single", music});
        lib.finalize();
        const std::string album = test::sqliteShell({file, u"SELECT group_concat(id, ' ') FROM (SELECT t.id FROM tracks AS t"
                                                           " JOIN browse_albums AS b ON b.id = t.browse_album_id"
                                                           " JOIN browse_artists AS a ON a.id = b.browse_artist_id"
                                                           " WHERE a.name = 'Bj\u00f6rk' AND b.title = 'Caf\u00e9 Noir' ORDER BY t.id);"_qs})
                                      .trimmed()
                                      .toStdString();
        ASSERT_EQ(album, "1 2 3 4 5 6 7");
        if (!keyed)
            lib.uncover(loose);

        LibraryRepository& repo = lib.repository;
        const QList<AlbumSummary> albums = repo.albums();
        ASSERT_EQ(repo.cachedBrowseForeignKeyCoverage(), keyed);
        const auto tile = std::find_if(albums.cbegin(), albums.cend(), [](const AlbumSummary& a) {
            return a.artist == u"Bj\u00f6rk"_qs && a.album == u"Caf\u00e9 Noir"_qs;
        });
        ASSERT_NE(tile, albums.cend()) << describe(albums).join(u'\n').toStdString();
        EXPECT_EQ(tile->trackCount, 7);
        const ArtworkKey key = ArtworkKey::from(*tile);
        const auto ids = [](const QList<Track>& tracks) {
            QList<qint64> list;
            for (const Track& track : tracks)
                list.append(track.id);
            std::sort(list.begin(), list.end());
            QStringList texts;
            for (const qint64 id : list)
                texts.append(QString::number(id));
            return texts.join(u' ').toStdString();
        };
        EXPECT_EQ(ids(repo.tracksForAlbumArtist(key)), album) << "the album page";
        EXPECT_EQ(ids(repo.tracksForAlbumArtist(key, music)), album) << "the album page under its folder";
        EXPECT_EQ(ids(repo.tracksForAlbumArtist(ArtworkKey{u"BJ\u00d6RK"_qs, u"CAFE NOIR"_qs, {}})), album) << "another spelling";
        EXPECT_EQ(ids(repo.randomTracksForAlbums({*tile}, std::nullopt, 100, {})), album) << "shuffle";
        EXPECT_EQ(ids(repo.tracksOfBrowseAlbumsOf({3, 5, 1})), album) << "the albums of three of its songs";
        EXPECT_EQ(repo.sortedPathsForAlbumArtwork(key).size(), 7);
        EXPECT_EQ(repo.allIndexedTrackPathsForBrowseAlbum(key).size(), 7);
        EXPECT_EQ(repo.trackPathsForAlbumArtist(key).size(), 7);
        QStringList moreBy;
        for (const AlbumSummary& other : repo.albumsForArtist(u"Bj\u00f6rk"_qs, u"CAF\u00c9 NOIR"_qs, 10))
            moreBy.append(other.album);
        EXPECT_EQ(moreBy.join(u'|').toStdString(), "Caf\u00e9 Noir II") << "More by, under the album in another spelling";

        EXPECT_EQ(repo.deleteTracksForAlbumArtist(key).size(), 7);
        EXPECT_EQ(test::sqliteShell({file, QStringLiteral("SELECT group_concat(artist || '/' || album, ', ') FROM tracks;")}).trimmed().toStdString(),
                  "Bjork/Caf\u00e9 Noir, Bj\u00f6rk/Caf\u00e9 Noir II, Loose/Single");
    }
}

// An artist's shuffle draws every song of its tile, in each spelling of its name ("BJÖRK", a
// decomposed "Björk"), and no other artist's ("Bjork" is another name to the keys), as sqlite3 keys
// them to the browse artist: with every key made, for a tile without its artist's id, and while a
// song lacks its keys. Each song of an album in several spellings is named by its tile for the
// artwork, in both forms.
TEST(BrowseForms, AnArtistsShuffleAndItsSongsArtworkNamesFollowTheTilesInEitherForm)
{
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "sqlite3 CLI not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("library.sqlite"));
    BrowseLibrary lib(file);
    const qint64 music = lib.addFolder(QStringLiteral("/music"), true);
    for (const QString& title : {u"Caf\u00e9 Noir"_qs, u"Caf\u00e9 Noir"_qs, u"CAF\u00c9 NOIR"_qs, u"Cafe Noir"_qs})
        lib.add({u"Bj\u00f6rk"_qs, title, music});
    lib.add({u"BJ\u00d6RK"_qs, u"Post"_qs, music});
    lib.add({u"Bjo\u0308rk"_qs, u"Post"_qs, music});
    lib.add({u"Bj\u00f6rk"_qs, u"Post"_qs, music});
    lib.add({u"Bjork"_qs, u"Caf\u00e9 Noir"_qs, music});
    const qint64 loose = lib.add({"Loose", "Single", music});
    lib.finalize();
    const QString expected = test::sqliteShell({file, u"SELECT group_concat(id, ' ') FROM (SELECT t.id FROM tracks AS t"
                                                      " JOIN browse_artists AS a ON a.id = t.browse_artist_id"
                                                      " WHERE a.name = 'Bj\u00f6rk' ORDER BY t.id);"_qs})
                                 .trimmed();
    ASSERT_EQ(expected.toStdString(), "1 2 3 4 5 6 7");
    const auto ids = [](const QList<Track>& tracks) {
        QList<qint64> list;
        for (const Track& track : tracks)
            list.append(track.id);
        std::sort(list.begin(), list.end());
        QStringList texts;
        for (const qint64 id : list)
            texts.append(QString::number(id));
        return texts.join(u' ').toStdString();
    };
    LibraryRepository& repo = lib.repository;
    for (const bool keyed : {true, false}) {
        SCOPED_TRACE(keyed ? "every song keyed" : "one song without its keys");
        if (!keyed)
            lib.uncover(loose);
        const QList<ArtistSummary> artists = repo.artists();
        ASSERT_EQ(repo.cachedBrowseForeignKeyCoverage(), keyed);
        const auto tile = std::find_if(artists.cbegin(), artists.cend(), [](const ArtistSummary& a) { return a.artist == u"Bj\u00f6rk"_qs; });
        ASSERT_NE(tile, artists.cend());
        EXPECT_EQ(ids(repo.randomTracksForArtists({*tile}, 100, {})), expected.toStdString());
        ArtistSummary byName = *tile;
        byName.browseArtistId.reset();
        byName.artist = u"BJ\u00d6RK"_qs;
        EXPECT_EQ(ids(repo.randomTracksForArtists({byName}, 100, {})), expected.toStdString()) << "by another spelling, no id";

        const QList<AlbumSummary> albums = repo.albums();
        const auto cafe = std::find_if(albums.cbegin(), albums.cend(), [](const AlbumSummary& a) {
            return a.artist == u"Bj\u00f6rk"_qs && a.album == u"Caf\u00e9 Noir"_qs;
        });
        ASSERT_NE(cafe, albums.cend());
        const QHash<qint64, ArtworkKey> named = repo.artworkBrowseAlbumIdentityByTrackId({1, 2, 3, 4, 8});
        for (const qint64 id : {1, 2, 3, 4})
            EXPECT_EQ(ArtworkKey::storageKey(named.value(id).artist, named.value(id).album, named.value(id).release), cafe->albumKey) << id;
        EXPECT_EQ(named.value(8).artist, u"Bjork"_qs);
    }
}

// A title or a name led by a byte order mark (pasted from a file saved with one) sorts as the text
// it shows, in both forms: "Zebra" after "mango", not after every other title.
TEST(BrowseForms, ALeadingByteOrderMarkSortsAsTheTextWithoutIt)
{
    BrowseLibrary lib;
    const qint64 music = lib.addFolder(QStringLiteral("/music"), true);
    lib.add({"Mara", u"\ufeffZebra"_qs, music});
    lib.add({"Mara", "Apple", music});
    lib.add({"Mara", "mango", music});
    lib.add({u"\ufeffAbe"_qs, "Song", music});
    lib.add({"Zoe", "Song", music});
    const qint64 loose = lib.add({"Loose", "Single", music});
    lib.finalize();
    LibraryRepository& repo = lib.repository;
    for (const bool keyed : {true, false}) {
        SCOPED_TRACE(keyed ? "every song keyed" : "one song without its keys");
        if (!keyed)
            lib.uncover(loose);
        const auto names = [](const QList<AlbumSummary>& albums) {
            QStringList lines;
            for (const AlbumSummary& album : albums)
                lines.append(QStringLiteral("%1|%2").arg(album.artist, album.album).remove(QChar(0xfeff)));
            return lines.join(u", "_qs).toStdString();
        };
        EXPECT_EQ(names(repo.albums()), "Abe|Song, Loose|Single, Mara|Apple, Mara|mango, Mara|Zebra, Zoe|Song");
        ASSERT_EQ(repo.cachedBrowseForeignKeyCoverage(), keyed);
        QStringList artists;
        for (const ArtistSummary& artist : repo.artists())
            artists.append(QString(artist.artist).remove(QChar(0xfeff)));
        EXPECT_EQ(artists.join(u", "_qs).toStdString(), "Abe, Loose, Mara, Zoe");
        EXPECT_EQ(names(repo.albumsForArtist(QStringLiteral("Mara"), std::nullopt, 10)), "Mara|Apple, Mara|mango, Mara|Zebra");
        EXPECT_EQ(names(repo.albumsForArtist(QStringLiteral("Mara"), u"APPLE"_qs, 10)), "Mara|mango, Mara|Zebra") << "More by";
        EXPECT_EQ(names(repo.albumsForGenre(QStringLiteral("Unknown"))),
                  "Abe|Song, Loose|Single, Mara|Apple, Mara|mango, Mara|Zebra, Zoe|Song");
    }
}

TEST(BrowseForms, ArtistsNeverListBareVariousArtists)
{
    BrowseLibrary lib;
    const qint64 music = lib.addFolder(QStringLiteral("/music"), true);
    const QStringList headliners = {"Various Artists", "VA", "various artists 2", "VARIOUS ARTISTS",
                                    "Vanessa", "Va Va Voom", "V.A · Now Hits", "Various Artists Tribute Band"};
    for (const QString& headliner : headliners)
        lib.add({QStringLiteral("Someone"), QStringLiteral("Album ") + headliner, music});
    lib.finalize();
    for (qsizetype i = 0; i < headliners.size(); ++i)
        lib.execute(QStringLiteral("UPDATE tracks SET browse_album_display_artist = '%1' WHERE id = %2").arg(headliners[i]).arg(i + 1));
    lib.execute(QStringLiteral("UPDATE tracks SET browse_artist_id = NULL, browse_album_id = NULL"));
    lib.pool().write([](Connection& db) { LibraryRepository::materializeBrowseForeignKeysBulkSQL(db); });
    lib.repository.invalidateBrowseForeignKeyCoverageCache();

    const QStringList expected = {"V.A · Now Hits|1|0", "Va Va Voom|1|0", "Vanessa|1|0", "Various Artists Tribute Band|1|0"};
    EXPECT_EQ(describe(lib.repository.artists()), expected);
    EXPECT_EQ(lib.repository.cachedBrowseForeignKeyCoverage(), true);
    EXPECT_EQ(describe(lib.repository.artists(std::nullopt, Form::grouped)), expected);

    // A blank headliner has no browse keys (grouped form), and stays listed there.
    lib.add({QString(), QStringLiteral("Untitled"), music});
    EXPECT_EQ(describe(lib.repository.artists()), (QStringList{"|1|0"} + expected));
    EXPECT_EQ(lib.repository.cachedBrowseForeignKeyCoverage(), false);
}

// --- The lists are summed in memory: they must be what SQLite's GROUP BY and ORDER BY give ---

// The album and artist lists as one SQL statement each, with SQLite doing the grouping, the NOCASE
// comparisons and the MAX()es. Joined, the bare columns (headliner, title) come from the bucket's
// newest track; grouped, buckets are of the names' keys, each named by the spelling most of its
// rows carry (ties to the first bytewise): the headliner over the artist key, the title over both.
QList<AlbumSummary> albumsBySqlite(BrowseLibrary& lib, Form form)
{
    const QString source = LibraryRepository::librarySourcePredicate(std::nullopt, QStringLiteral("t")).sql;
    const QString rows = form == Form::joined
        ? QStringLiteral("rows AS (SELECT t.id AS id, ba.name AS h,"
                         " CASE WHEN bal.id IS NOT NULL THEN bal.title ELSE TRIM(COALESCE(t.album, '')) END AS album,"
                         " CASE WHEN bal.id IS NOT NULL THEN 'bal:' || bal.id"
                         "  ELSE 'raw:' || LOWER(TRIM(COALESCE(t.album, ''))) || ':ba:' || ba.id END AS bucket,"
                         " t.play_count AS play_count, t.year AS year, t.canonical_tags AS tags"
                         " FROM tracks AS t INNER JOIN browse_artists AS ba ON t.browse_artist_id = ba.id"
                         " LEFT JOIN browse_albums AS bal ON t.browse_album_id = bal.id WHERE ")
            + source + QStringLiteral(")")
        : QStringLiteral("raw AS (SELECT t.id AS id, ") + LibraryBrowseAlbumGrouping::sqliteBrowseGroupingArtistExpr(QStringLiteral("t"))
            + QStringLiteral(" AS h, t.album AS album, t.play_count AS play_count, t.year AS year, t.canonical_tags AS tags,"
                             " COALESCE(t.browse_album_release, '') AS rel FROM tracks AS t WHERE ")
            + source
            + QStringLiteral("),\nkeyed AS (SELECT raw.*, kavro_artist_key(h) AS ak, kavro_album_key(album) AS lk FROM raw),\n"
                             "hs AS (SELECT ak, s FROM (SELECT ak, s, ROW_NUMBER() OVER (PARTITION BY ak ORDER BY n DESC, kavro_spelling_rank(s), CAST(s AS BLOB)) AS k"
                             " FROM (SELECT ak, TRIM(h) AS s, COUNT(*) AS n FROM keyed GROUP BY ak, TRIM(h))) WHERE k = 1),\n"
                             "ts AS (SELECT ak, lk, s FROM (SELECT ak, lk, s, ROW_NUMBER() OVER (PARTITION BY ak, lk ORDER BY n DESC, kavro_spelling_rank(s), CAST(s AS BLOB)) AS k"
                             " FROM (SELECT ak, lk, TRIM(album) AS s, COUNT(*) AS n FROM keyed GROUP BY ak, lk, TRIM(album))) WHERE k = 1),\n"
                             "rows AS (SELECT keyed.id, hs.s AS h, ts.s AS album, keyed.ak || char(31) || keyed.lk || char(31) || rel AS bucket,"
                             " play_count, year, tags FROM keyed JOIN hs ON hs.ak = keyed.ak JOIN ts ON ts.ak = keyed.ak AND ts.lk = keyed.lk)");
    const QString sql = QStringLiteral("WITH ") + rows
        + QStringLiteral(",\ng AS (SELECT COUNT(*) AS c, COALESCE(SUM(play_count), 0) AS play_sum, MAX(id) AS max_tid,"
                         " MAX(year) AS album_year, MAX(kavro_canonical_tag(tags, 'compiled_by')) AS rep_compiled_by,"
                         " MAX(kavro_canonical_tag(tags, 'album_artist')) AS rep_album_artist FROM rows GROUP BY bucket)"
                         "\nSELECT r.h AS browse_headliner, r.album AS browse_album, g.*, NULL AS genre_concat"
                         " FROM g JOIN rows AS r ON r.id = g.max_tid"
                         " ORDER BY r.h COLLATE NOCASE, r.album COLLATE NOCASE, r.h, r.album, g.max_tid");
    QList<AlbumSummary> albums;
    lib.pool().read([&](Connection& db) {
        db.fetchAll(sql, [&](const Statement& row) { albums.append(LibraryRepository::albumSummaryFromGroupedRow(row)); });
    });
    return albums;
}

QList<ArtistSummary> groupedArtistsBySqlite(BrowseLibrary& lib)
{
    const QString sql = QStringLiteral("WITH rows AS (SELECT t.id AS id, ")
        + LibraryBrowseAlbumGrouping::sqliteBrowseGroupingArtistExpr(QStringLiteral("t"))
        + QStringLiteral(" AS h, t.play_count AS play_count FROM tracks AS t WHERE ")
        + LibraryRepository::librarySourcePredicate(std::nullopt, QStringLiteral("t")).sql
        + QStringLiteral("),\nkeyed AS (SELECT rows.*, kavro_artist_key(h) AS ak FROM rows),\n"
                         "names AS (SELECT ak, s FROM (SELECT ak, s, ROW_NUMBER() OVER (PARTITION BY ak ORDER BY n DESC, kavro_spelling_rank(s), CAST(s AS BLOB)) AS k"
                         " FROM (SELECT ak, TRIM(h) AS s, COUNT(*) AS n FROM keyed GROUP BY ak, TRIM(h))) WHERE k = 1)\n"
                         "SELECT names.s AS h, COUNT(*) AS c, SUM(play_count) AS play_sum, MAX(id) AS max_tid FROM keyed"
                         " JOIN names ON names.ak = keyed.ak GROUP BY keyed.ak ORDER BY h COLLATE NOCASE, h");
    QList<ArtistSummary> artists;
    lib.pool().read([&](Connection& db) {
        db.fetchAll(sql, [&](const Statement& row) {
            const QString name = row.text("h");
            if (!LibraryBrowseAlbumGrouping::isBareVariousArtistsBrowseFacet(name))
                artists.append({name, row.columnInt64("c"), row.columnInt64("play_sum"), row.columnInt64("max_tid")});
        });
    });
    return artists;
}

TEST(BrowseLists, SummedInMemoryAsSqliteGroupsAndOrdersThem)
{
    BrowseLibrary lib;
    const qint64 music = lib.addFolder(QStringLiteral("/music"), true);
    const qint64 hidden = lib.addFolder(QStringLiteral("/hidden"), false);
    // Letter case in ASCII and beyond (NOCASE folds only ASCII), digits, padding, a prefix of another name.
    lib.add({"Abba", "Gold", music, albumArtistTags("Abba"), "1", 1992, 3});
    lib.add({"Abba", "GOLD", music, albumArtistTags("Abba"), "2", std::nullopt, 1});
    lib.add({"abba", "gold ", music, albumArtistTags("abba"), "3", 1974});
    lib.add({"Abba", "Gold Extra", music, albumArtistTags("Abba")});
    lib.add({"Émile", "Été", music, albumArtistTags("Émile"), "4", 2001, 2});
    lib.add({"émile", "été", music, albumArtistTags("émile"), "5", 1999});
    lib.add({"Artist 10", "Zebra", music});
    lib.add({"Artist 9", "zebra", music});
    lib.add({"Zed", "Ångström", music});
    lib.add({"Zed", "angstrom", music});
    // One compilation with differing compiled-by names: MAX() compares bytes ("DJ a" > "DJ B").
    lib.add({"Blur", "Now 1", music, albumArtistTags("Various Artists", "DJ B")});
    lib.add({"Oasis", "Now 1", music, albumArtistTags("Various Artists", "DJ a")});
    lib.add({"", "Now 1", music, QStringLiteral("{broken")}); // names no artist of its own: the compilation's
    lib.add({"Cher", "Believe", hidden, albumArtistTags("Cher")});
    lib.finalize();
    // Tracks whose stored headliner is blank take the full rule; tracks without an album key count
    // into raw-title buckets; a track without an artist key is not listed in the joined form.
    lib.execute(QStringLiteral("UPDATE tracks SET browse_album_display_artist = '  ' WHERE title IN ('2', '5')"));
    lib.execute(QStringLiteral("UPDATE tracks SET browse_album_id = NULL WHERE title IN ('1', '3') OR album = 'angstrom'"));
    lib.execute(QStringLiteral("UPDATE tracks SET browse_artist_id = NULL WHERE artist = 'Artist 9'"));

    for (Form form : {Form::joined, Form::grouped}) {
        const QList<AlbumSummary> expected = albumsBySqlite(lib, form);
        ASSERT_GE(expected.size(), 7); // "Émile" and "émile" are one, and grouped "Ångström" and "angstrom"
        EXPECT_EQ(lib.repository.albums(std::nullopt, form), expected) << (form == Form::joined ? "joined" : "grouped");
    }
    const QList<AlbumSummary> joined = lib.repository.albums(std::nullopt, Form::joined);
    const auto now = std::find_if(joined.begin(), joined.end(), [](const AlbumSummary& a) { return a.album == u"Now 1"; });
    ASSERT_NE(now, joined.end());
    EXPECT_EQ(now->representativeCompiledBy, QStringLiteral("DJ a"));
    EXPECT_EQ(now->trackCount, 3);

    const QList<ArtistSummary> expectedArtists = groupedArtistsBySqlite(lib);
    EXPECT_EQ(lib.repository.artists(std::nullopt, Form::grouped), expectedArtists);
    EXPECT_GE(expectedArtists.size(), 6);
}

// --- One artist's albums, counts and neighbours, in both forms ---

class ArtistAlbums : public ::testing::TestWithParam<Form> {
protected:
    void SetUp() override
    {
        music = lib.addFolder(QStringLiteral("/music"), true);
        const qint64 hidden = lib.addFolder(QStringLiteral("/hidden"), false);
        lib.add({"Abba", "voulez-vous", music, albumArtistTags("Abba")});
        lib.add({"Abba", "Arrival", music, albumArtistTags("Abba")});
        lib.add({"Abba", "Gold", music, albumArtistTags("Abba")});
        lib.add({"Abba", "Gold", music, albumArtistTags("Abba")});
        lib.add({"Abba", "Album 10", music, albumArtistTags("Abba")});
        lib.add({"Abba", "Album 2", music, albumArtistTags("Abba")});
        lib.add({"Abba", "Ring Ring", hidden, albumArtistTags("Abba")});
        // Abba performs on a compilation compiled by Benny.
        lib.add({"Abba", "Hits 1", music, albumArtistTags("Various Artists", "Benny")});
        lib.add({"Cher", "Hits 1", music, albumArtistTags("Various Artists", "Benny")});
        lib.add({"Cher", "Believe", music, albumArtistTags("Cher")});
        extra = lib.add({"Zappa", "Hot Rats", music, albumArtistTags("Zappa")});
        lib.finalize();
        if (GetParam() == Form::grouped)
            lib.uncover(extra);
    }

    void expectForm()
    {
        EXPECT_EQ(lib.repository.cachedBrowseForeignKeyCoverage(), GetParam() == Form::joined);
    }

    static QStringList titles(const QList<AlbumSummary>& albums)
    {
        QStringList list;
        for (const AlbumSummary& a : albums)
            list.append(a.album);
        return list;
    }

    BrowseLibrary lib;
    qint64 music = 0, extra = 0;
};

TEST_P(ArtistAlbums, AlbumsOfAHeadlinerWithExclusionAndLimit)
{
    LibraryRepository& repo = lib.repository;
    struct Case {
        QString name;
        std::optional<QString> excluding;
        int limit;
        QStringList expected;
    };
    const QList<Case> cases = {
        {"Abba", std::nullopt, 50, {"Album 10", "Album 2", "Arrival", "Gold", "voulez-vous"}},
        {"ABBA", std::nullopt, 50, {"Album 10", "Album 2", "Arrival", "Gold", "voulez-vous"}},
        {"Abba", QStringLiteral("gold"), 50, {"Album 10", "Album 2", "Arrival", "voulez-vous"}},
        {"Abba", QStringLiteral("Gold"), 2, {"Album 10", "Album 2"}},
        {"Abba", std::nullopt, 3, {"Album 10", "Album 2", "Arrival"}},
        {"Nobody", std::nullopt, 50, {}},
    };
    for (const Case& c : cases) {
        const QList<AlbumSummary> albums = repo.albumsForArtist(c.name, c.excluding, c.limit);
        EXPECT_EQ(titles(albums), c.expected) << c.name.toStdString() << " " << c.excluding.value_or("-").toStdString();
        for (const AlbumSummary& album : albums)
            EXPECT_EQ(album.artist, QStringLiteral("Abba"));
    }
    expectForm();

    const std::optional<qint64> abbaId = repo.browseArtistId(QStringLiteral("Abba"));
    ASSERT_TRUE(abbaId);
    EXPECT_EQ(repo.albumsForBrowseArtistId(*abbaId, QStringLiteral("GOLD"), 50),
              repo.albumsForArtist(QStringLiteral("Abba"), QStringLiteral("Gold"), 50));
    EXPECT_EQ(titles(repo.albumsForBrowseArtistId(*abbaId, std::nullopt, 1)), QStringList{"Album 10"});
}

TEST_P(ArtistAlbums, CompiledByAndPerformerAlbums)
{
    LibraryRepository& repo = lib.repository;
    EXPECT_TRUE(repo.albumsWhereCompiledBy(QStringLiteral("  \n"), 10).isEmpty());
    EXPECT_EQ(titles(repo.albumsWhereCompiledBy(QStringLiteral(" benny "), 10)), QStringList{"Hits 1"});
    EXPECT_TRUE(repo.albumsWhereCompiledBy(QStringLiteral("Björn"), 10).isEmpty());

    const QList<AlbumSummary> performed = repo.albumsWhereHotPerformerNotBrowseHeadliner(QStringLiteral("abba"), 10);
    EXPECT_EQ(titles(performed), QStringList{"Hits 1"});
    ASSERT_EQ(performed.size(), 1);
    EXPECT_EQ(performed[0].trackCount, 1); // only the performer's own tracks
    EXPECT_EQ(performed[0].artist, QStringLiteral("V.A · Hits"));
    EXPECT_TRUE(repo.albumsWhereHotPerformerNotBrowseHeadliner(QStringLiteral("Zappa"), 10).isEmpty());
    EXPECT_EQ(titles(repo.albumsWhereHotPerformerNotBrowseHeadliner(QStringLiteral(" Abba"), 10)), QStringList{"Hits 1"}); // keyed
    EXPECT_TRUE(repo.albumsWhereHotPerformerNotBrowseHeadliner(QStringLiteral(" "), 10).isEmpty());
    expectForm();
}

// "Compiled by" meets the compiler as the artist lists group the name: another case beyond ASCII, a
// no-break space or an invisible mark at an edge is the same compiler, a name without its accent another one.
TEST_P(ArtistAlbums, CompiledByMeetsTheCompilerByTheNamesKey)
{
    lib.add({"Abba", "Chansons", music, albumArtistTags("Various Artists", u"\u00c9mile Dubois"_qs)});
    lib.add({"Cher", "CHANSONS II", music, albumArtistTags("Various Artists", u"\u00c9MILE\u00a0DUBOIS"_qs)});
    lib.add({"Zappa", "Sans accent", music, albumArtistTags("Various Artists", u"Emile Dubois"_qs)});
    // Invisible marks at the edges, as a paste brings them: a joiner, bidi isolates, an Arabic letter mark.
    lib.add({"Abba", "Joined", music, albumArtistTags("Various Artists", u"\u00c9mile Dubois\u200d"_qs)});
    lib.add({"Abba", "Isolated", music, albumArtistTags("Various Artists", u"\u2068\u00c9mile Dubois\u2069"_qs)});
    lib.add({"Abba", "Marked", music, albumArtistTags("Various Artists", u"\u00c9mile Dubois\u061c"_qs)});
    lib.finalize();
    if (GetParam() == Form::grouped)
        lib.uncover(extra);
    LibraryRepository& repo = lib.repository;
    for (const QString& asked : {u"\u00e9mile dubois"_qs, u"\u00c9MILE DUBOIS"_qs, u" \u00c9mile\u00a0Dubois"_qs, u"\u2068\u00c9mile Dubois\u2069"_qs}) {
        SCOPED_TRACE(asked.toStdString());
        EXPECT_EQ(titles(repo.albumsWhereCompiledBy(asked, 10)),
                  (QStringList{u"Chansons"_qs, u"CHANSONS II"_qs, u"Isolated"_qs, u"Joined"_qs, u"Marked"_qs}));
    }
    EXPECT_EQ(titles(repo.albumsWhereCompiledBy(u"emile dubois"_qs, 10)), QStringList{u"Sans accent"_qs});
    expectForm();
}

// The artist page's reads look rows up through an index instead of scanning every track: on a large
// library a scan costs the page its first frame. The plans are read for the statements the calls
// really ran. In the grouped form (browse keys incomplete) only the name and tag look-ups can.
TEST_P(ArtistAlbums, ArtistPageReadsSearchAnIndex)
{
    // A compiler's tags as some taggers write them, blanks around the colon.
    lib.add({"Cher", "Mixed Up", music, QStringLiteral(R"({ "album_artist" : "Cher", "compiled_by" : " Benny " })")});
    lib.finalize();
    if (GetParam() == Form::grouped)
        lib.uncover(extra);
    LibraryRepository& repo = lib.repository;
    const std::optional<qint64> abbaId = repo.browseArtistId(QStringLiteral("Abba"));
    ASSERT_TRUE(abbaId);
    repo.albums(); // the form is settled before the trace starts

    QStringList statements;
    const auto trace = [](unsigned, void* context, void* statement, void*) {
        const QString sql = QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(statement)));
        if (sql.startsWith(u"SELECT"))
            static_cast<QStringList*>(context)->append(sql);
        return 0;
    };
    lib.pool().writeWithoutTransaction([&](Connection& db) { sqlite3_trace_v2(db.handle(), SQLITE_TRACE_STMT, trace, &statements); });
    EXPECT_EQ(titles(repo.albumsWhereCompiledBy(QStringLiteral("benny"), 120)), (QStringList{"Hits 1", "Mixed Up"}));
    EXPECT_EQ(titles(repo.albumsWhereHotPerformerNotBrowseHeadliner(QStringLiteral("Abba"), 120)), QStringList{"Hits 1"});
    const bool joined = GetParam() == Form::joined;
    if (joined) {
        EXPECT_EQ(repo.albumsForBrowseArtistId(*abbaId, std::nullopt, 500).size(), 5);
        EXPECT_EQ(repo.tracksForBrowseArtistId(*abbaId).size(), 6);
        EXPECT_EQ(repo.browseAlbumBucketCountForBrowseArtistId(*abbaId), 5);
        EXPECT_EQ(repo.albumsForArtist(QStringLiteral("Abba"), std::nullopt, 500).size(), 5);
        EXPECT_EQ(repo.browseAlbumBucketCountForArtist(QStringLiteral("Abba")), 5);
    }
    EXPECT_EQ(repo.tracksForHotPerformer(QStringLiteral("Abba")).size(), 7);
    lib.pool().writeWithoutTransaction([](Connection& db) { sqlite3_trace_v2(db.handle(), 0, nullptr, nullptr); });

    ASSERT_GE(statements.size(), joined ? 8 : 3);
    for (const QString& sql : statements) {
        QStringList plan;
        lib.pool().read([&](Connection& db) { // raw: the parameters stay unbound
            sqlite3_stmt* explain = nullptr;
            ASSERT_EQ(sqlite3_prepare_v2(db.handle(), ("EXPLAIN QUERY PLAN " + sql).toUtf8().constData(), -1, &explain, nullptr),
                      SQLITE_OK);
            while (sqlite3_step(explain) == SQLITE_ROW)
                plan.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(explain, 3))));
            sqlite3_finalize(explain);
        });
        for (const QString& step : plan)
            EXPECT_FALSE(step == u"SCAN t" || step == u"SCAN tracks") << plan.join(u'\n').toStdString() << "\n" << sql.toStdString();
    }
}

TEST_P(ArtistAlbums, BucketCountsAndFacetPresence)
{
    LibraryRepository& repo = lib.repository;
    EXPECT_EQ(repo.browseAlbumBucketCountForArtist(QStringLiteral("abba")), 5); // the hidden album does not count
    EXPECT_EQ(repo.browseAlbumBucketCountForArtist(QStringLiteral("Nobody")), 0);
    EXPECT_TRUE(repo.browseFacetHasIndexedTracks(QStringLiteral("CHER")));
    EXPECT_FALSE(repo.browseFacetHasIndexedTracks(QStringLiteral("Nobody")));
    expectForm();
    const std::optional<qint64> abbaId = repo.browseArtistId(QStringLiteral("Abba"));
    ASSERT_TRUE(abbaId);
    EXPECT_EQ(repo.browseAlbumBucketCountForBrowseArtistId(*abbaId), 5);
    EXPECT_EQ(repo.browseAlbumBucketCountForBrowseArtistId(-1), 0);
}

TEST_P(ArtistAlbums, NextAlbumFollowsTheGridWithoutWrapping)
{
    LibraryRepository& repo = lib.repository;
    struct Case {
        QString artist;
        QString album;
        std::optional<QString> expected; // "artist|album"
    };
    const QList<Case> cases = {
        {"Abba", "Album 10", "Abba|Album 2"},
        {"Abba", "voulez-vous", "Cher|Believe"},
        {"Cher", "Believe", "V.A · Hits|Hits 1"},
        {"Zappa", "Hot Rats", std::nullopt}, // last album
        {"ABBA", "Gold", std::nullopt},      // exact comparison
        {"Abba", "Ring Ring", std::nullopt}, // hidden, not in the grid
    };
    for (const Case& c : cases) {
        const std::optional<AlbumSummary> next = repo.nextAlbum({c.artist, c.album});
        EXPECT_EQ(next ? std::optional(next->artist + u'|' + next->album) : std::nullopt, c.expected)
            << c.artist.toStdString() << " / " << c.album.toStdString();
    }
}

TEST_P(ArtistAlbums, ArtworkPathsPerAlbumInNaturalOrder)
{
    LibraryRepository& repo = lib.repository;
    lib.execute(QStringLiteral("UPDATE tracks SET path = '/music/b.mp3' WHERE id = 3"));
    lib.execute(QStringLiteral("UPDATE tracks SET path = '/music/A.mp3' WHERE id = 4"));
    const QList<std::pair<ArtworkKey, QStringList>> perAlbum = repo.sortedAlbumArtworkPathsPerAlbum();
    QStringList albums;
    for (const auto& [key, paths] : perAlbum)
        albums.append(key.artist + u'|' + key.album + u'|' + QString::number(paths.size()));
    EXPECT_EQ(albums, (QStringList{"Abba|Album 2|1", "Abba|Album 10|1", "Abba|Arrival|1", "Abba|Gold|2", "Abba|voulez-vous|1",
                                   "Cher|Believe|1", "V.A · Hits|Hits 1|2", "Zappa|Hot Rats|1"}));
    EXPECT_EQ(perAlbum[3].second, (QStringList{"/music/A.mp3", "/music/b.mp3"}));

    const QList<std::pair<ArtworkKey, QString>> representatives = repo.representativeTrackPathsPerAlbum();
    ASSERT_EQ(representatives.size(), perAlbum.size());
    for (qsizetype i = 0; i < perAlbum.size(); ++i) {
        EXPECT_EQ(representatives[i].first.storageKey(), perAlbum[i].first.storageKey());
        EXPECT_EQ(representatives[i].second, perAlbum[i].second.front());
    }
    expectForm();

    // Keys line up with the album summaries of the grid.
    QSet<QString> summaryKeys;
    for (const AlbumSummary& album : repo.albums())
        summaryKeys.insert(album.albumKey);
    for (const auto& [key, path] : representatives)
        EXPECT_TRUE(summaryKeys.contains(key.storageKey())) << key.album.toStdString();
}

TEST_P(ArtistAlbums, ArtworkPathsOfOneAlbumAndAlbumIdentityOfTracks)
{
    LibraryRepository& repo = lib.repository;
    lib.execute(QStringLiteral("UPDATE tracks SET path = '/music/b/1.mp3' WHERE id = 3"));
    lib.execute(QStringLiteral("UPDATE tracks SET path = '/music/C/2.mp3' WHERE id = 4"));
    struct Case {
        QString artist, album;
        QStringList paths;
    };
    const QList<Case> cases = {
        {"ABBA", "gold", {"/music/b/1.mp3", "/music/C/2.mp3"}}, // names match ignoring case; paths sorted so too
        {"Abba", "Ring Ring", {}},                               // its folder is hidden
        {"Nobody", "Gold", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(repo.sortedPathsForAlbumArtwork({c.artist, c.album}), c.paths) << c.album.toStdString();
    expectForm();

    // No visibility condition, but the joined form needs browse keys, which hidden tracks lack; unknown
    // ids are absent; ids go 400 to a statement.
    QList<qint64> ids;
    for (qint64 id = 1; id <= 1000; ++id)
        ids.append(id);
    const QHash<qint64, ArtworkKey> identities = repo.artworkBrowseAlbumIdentityByTrackId(ids);
    const bool joined = GetParam() == Form::joined;
    EXPECT_EQ(identities.size(), joined ? 10 : 11);
    EXPECT_EQ(identities.value(3), (ArtworkKey{"Abba", "Gold"}));
    EXPECT_EQ(identities.contains(7), !joined);
    if (!joined)
        EXPECT_EQ(identities.value(7), (ArtworkKey{"Abba", "Ring Ring"}));
    EXPECT_EQ(identities.value(extra), (ArtworkKey{"Zappa", "Hot Rats"}));
    EXPECT_TRUE(repo.artworkBrowseAlbumIdentityByTrackId({}).isEmpty());
}

TEST_P(ArtistAlbums, ImportedCopyIsNoArtworkCandidateWhileItsOriginIsVisible)
{
    const qint64 origin = lib.add({"Cher", "Closer", music, albumArtistTags("Cher"), "Song", {}, 0, {}, "/music/origin.flac"});
    lib.add({"Cher", "Closer", music, albumArtistTags("Cher"), "Song", {}, 0, origin, "/music/Kavro/copy.m4a"});
    lib.finalize();
    if (GetParam() == Form::grouped)
        lib.uncover(extra);
    EXPECT_EQ(lib.repository.sortedPathsForAlbumArtwork({"Cher", "Closer"}), QStringList{"/music/origin.flac"});
    for (const auto& [key, paths] : lib.repository.sortedAlbumArtworkPathsPerAlbum())
        if (key.album == u"Closer")
            EXPECT_EQ(paths, (QStringList{"/music/Kavro/copy.m4a", "/music/origin.flac"}));
    expectForm();
}

INSTANTIATE_TEST_SUITE_P(BothForms, ArtistAlbums, ::testing::Values(Form::joined, Form::grouped),
                         [](const auto& info) { return info.param == Form::joined ? "joined" : "grouped"; });


// --- The album list followed through a scan ---

// A scan's rows: inserted with their stored headliner and no browse keys, so the lists group.
TEST(FollowedAlbums, ReadsOnlyNewRowsAndAllRowsAfterAnyOtherChange)
{
    BrowseLibrary lib;
    const qint64 music = lib.addFolder(QStringLiteral("/music"), true);
    int nextPath = 0;
    const auto insert = [&](const QString& artist, const QString& album, std::optional<QString> headliner) {
        return lib.pool().write([&](Connection& db) {
            TrackRecord record;
            record.path = QStringLiteral("/music/scan%1.mp3").arg(++nextPath);
            record.title = QStringLiteral("Song");
            record.artist = artist;
            record.album = album;
            record.year = 1990 + nextPath;
            record.playCount = nextPath;
            record.libraryFolderId = music;
            record.canonicalTags = albumArtistTags(artist);
            record.browseAlbumDisplayArtist = std::move(headliner);
            record.insert(db);
            return *record.id;
        });
    };
    const qint64 first = insert(QStringLiteral("Abba"), QStringLiteral("Gold"), QStringLiteral("Abba"));
    const std::shared_ptr<LibraryRepository::FollowedAlbums> followed = lib.repository.followAlbums();

    struct Step {
        const char* change;
        std::function<void()> apply;
        int wholeReads; // after this step's read and the one after it
    };
    const std::vector<Step> steps = {
        {"the first read", [] {}, 1},
        {"new rows of an album and of a new one",
         [&] {
             insert(QStringLiteral("Abba"), QStringLiteral("Gold"), QStringLiteral("Abba"));
             insert(QStringLiteral("Blur"), QStringLiteral("Parklife"), QStringLiteral("Blur"));
         },
         1},
        {"a retitled row", [&] { lib.execute(QStringLiteral("UPDATE tracks SET album = 'Arrival' WHERE id = %1").arg(first)); }, 2},
        {"a removed row", [&] { lib.execute(QStringLiteral("DELETE FROM tracks WHERE album = 'Parklife'")); }, 3},
        {"a hidden folder", [&] { lib.execute(QStringLiteral("UPDATE library_folders SET is_visible = 0")); }, 4},
        {"a shown folder and a new row",
         [&] {
             lib.execute(QStringLiteral("UPDATE library_folders SET is_visible = 1"));
             insert(QStringLiteral("Cher"), QStringLiteral("Believe"), QStringLiteral("Cher"));
         },
         5},
        {"more new rows", [&] { insert(QStringLiteral("Cher"), QStringLiteral("Believe"), QStringLiteral("Cher")); }, 5},
        // A headliner by the full rule reads its album's other rows: the read after it reads them all.
        {"a row without a stored headliner", [&] { insert(QStringLiteral("Nico"), QStringLiteral("Chelsea Girl"), std::nullopt); }, 6},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.change);
        step.apply();
        for (const char* read : {"read", "read again unchanged"}) {
            SCOPED_TRACE(read);
            const LibraryRepository::FollowedAlbums::Lists lists = followed->read();
            EXPECT_EQ(lists.albums, lib.repository.albums());
            EXPECT_EQ(lists.trackCount, lib.repository.trackCount());
        }
        EXPECT_EQ(followed->wholeReadsForTesting(), step.wholeReads);
    }
}

} // namespace
} // namespace kavro
