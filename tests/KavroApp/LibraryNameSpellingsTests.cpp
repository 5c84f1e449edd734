// One name however a song spells it: a composed or decomposed accent and a stray blank name one album
// and one artist in the grid, on their pages and to sqlite3; a year edit re-works an album's releases;
// a fix of a name's case reaches the tile and the page. Driven on the window's router, read back with
// sqlite3.
#include "KavroApp/AlbumDetail/AlbumDetailView.h"
#include "KavroApp/AlbumGrid/AlbumGridState.h"
#include "KavroApp/AlbumGrid/AlbumGridView.h"
#include "KavroApp/AlbumGrid/PagedAlbumGridSection.h"
#include "KavroApp/Artists/ArtistDetailView.h"
#include "KavroApp/LibraryWindowTest.h"
#include "KavroApp/Songs/SongsListView.h"
#include "KavroApp/Tags/GenreDetailView.h"
#include "KavroApp/TrackList/TrackListView.h"
#include "LibraryCore/Artwork/ArtworkCache.h"
#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Metadata/MetadataPatchItem.h"
#include "LibraryCore/Model/TrackCanonicalTagPatch.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "Support/NameKeyPython.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace kavro;
using Section = LibraryNavigation::Section;
using Presentation = LibraryModel::MetadataFindingsScanPresentation;

namespace {

const QString kComposedCafe = u"Caf\u00e9 Noir"_qs;
const QString kDecomposedCafe = u"Cafe\u0301 Noir"_qs;

class LibraryNameSpellingsTest : public test::LibraryWindowTest {
protected:
    // A song under /m/<folder>/, its album's keys and headliner made as a scan's finish makes them.
    qint64 seed(const QString& folder, const QString& title, const QString& artist, const QString& album,
                std::optional<int> year = std::nullopt)
    {
        qint64 id = 0;
        model->db()->dbWriter->write([&](Connection& db) {
            TrackRecord track;
            track.path = u"/m/%1/%2.mp3"_qs.arg(folder, title);
            track.title = title;
            track.artist = artist;
            track.album = album;
            track.year = year;
            track.durationSeconds = 60;
            track.libraryFolderId = *db.fetchOneInt64(u"SELECT id FROM library_folders WHERE path_prefix = '/m'"_qs);
            track.insert(db);
            id = *track.id;
        });
        model->repository()->finalizeBrowseAlbumFacets({album});
        return id;
    }
    // One save over the songs selected together, as Get Info's Save to Library applies it; edit sets
    // each song's patch by its index.
    void save(const QList<qint64>& ids, const std::function<void(qsizetype, TrackMetadataPatch&)>& edit)
    {
        QList<MetadataPatchItem> items;
        for (qsizetype i = 0; i < ids.size(); ++i) {
            MetadataPatchItem item{ids[i], {}, std::nullopt};
            edit(i, item.patch);
            items.append(item);
        }
        const QFuture<bool> done = model->applyMetadataPatchesAwaitable(items, false, std::nullopt, u"manual"_qs, Presentation::skip);
        ASSERT_TRUE(settle([&] { return done.isFinished(); }));
        ASSERT_TRUE(done.result());
    }
    // One save that sets the album-artist tag of each song, as Get Info's Album artist field saves it.
    void saveAlbumArtists(const QList<qint64>& ids, const QStringList& albumArtists)
    {
        QList<MetadataPatchItem> items;
        for (qsizetype i = 0; i < ids.size(); ++i) {
            TrackCanonicalTagPatch canonical;
            canonical.albumArtist = albumArtists.at(i);
            items.append(MetadataPatchItem{ids[i], {}, canonical});
        }
        const QFuture<bool> done = model->applyMetadataPatchesAwaitable(items, false, std::nullopt, u"manual"_qs, Presentation::skip);
        ASSERT_TRUE(settle([&] { return done.isFinished(); }));
        ASSERT_TRUE(done.result());
    }
    AlbumGridView* showAlbums()
    {
        model->selectSection(Section::albums, true);
        AlbumGridView* grid = nullptr;
        settle([&] { return (grid = router->findChild<AlbumGridView*>()) && grid->isVisible(); });
        return grid;
    }
    // The grid's tiles of this title (any spelling of it), as "artist/album/year/tracks".
    static QStringList tiles(const AlbumGridView* grid, const QString& title)
    {
        QStringList found;
        for (const AlbumSummary& album : grid->state().gridAlbums())
            if (Text::canonicallyEqual(album.album.toLower(), title.toLower()))
                found.append(u"%1/%2/%3/%4"_qs.arg(album.artist, album.album).arg(album.year.value_or(0)).arg(album.trackCount));
        found.sort();
        return found;
    }
    static qsizetype songsShown(const AlbumDetailView* page)
    {
        return page && page->trackList() ? page->trackList()->inputs().tracks.size() : -1;
    }
};

// An album page whose songs all took a new title, or its title's case fixed, heads the page with it.
TEST_F(LibraryNameSpellingsTest, AnAlbumPagesHeadlineFollowsItsTitlesEdit)
{
    const struct {
        const char* name;
        QString from;
        QString to;
    } cases[] = {
        {"renamed", u"Dusk"_qs, u"Dawn"_qs},
        {"case fixed", u"velvet hours"_qs, u"Velvet Hours"_qs},
    };
    QList<QList<qint64>> songs;
    for (const auto& c : cases)
        songs.append({seed(c.from, c.from + u" One"_qs, u"Band"_qs, c.from), seed(c.from, c.from + u" Two"_qs, u"Band"_qs, c.from)});
    model->loadBrowseContentFromDatabase();
    showRouter();
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<qint64> ids = songs[n++];
        model->openAlbumDetail(ArtworkKey{u"Band"_qs, c.from});
        AlbumDetailView* page = nullptr;
        ASSERT_TRUE(settle([&] {
            page = qobject_cast<AlbumDetailView*>(router->drillPage());
            return page && page->isVisible() && songsShown(page) == 2 && page->titleLabel()->text() == c.from;
        }));
        save(ids, [&](qsizetype, TrackMetadataPatch& patch) { patch.album = c.to; });
        EXPECT_TRUE(settle([&] {
            page = qobject_cast<AlbumDetailView*>(router->drillPage());
            return page && page->isVisible() && songsShown(page) == 2 && page->titleLabel()->text() == c.to;
        })) << "the page is headed " << (page ? page->titleLabel()->text().toStdString() : std::string("(none)"));
        EXPECT_EQ(sqlite(u"SELECT title FROM browse_albums WHERE id = (SELECT browse_album_id FROM tracks WHERE id = %1)"_qs.arg(ids[0])), c.to);
        EXPECT_FALSE(model->lastError()) << model->lastError().value_or(QString()).toStdString();
        model->closeDrill();
    }
}

// A genre page follows its songs to the genre they all took; when they parted it stays on its name
// and says that no songs are left there.
TEST_F(LibraryNameSpellingsTest, AGenrePageFollowsItsSongsToTheirNewGenre)
{
    const struct {
        const char* name;
        QString from;
        QStringList to; // per song
        QString shown;
        qsizetype albums;
        bool saysEmptied;
    } cases[] = {
        {"renamed", u"Rock"_qs, {u"Rock & Roll"_qs, u"Rock & Roll"_qs}, u"Rock & Roll"_qs, 1, false},
        {"parted", u"Soul"_qs, {u"Blues"_qs, u"Jazz"_qs}, u"Soul"_qs, 0, true},
    };
    QList<QList<qint64>> songs;
    for (const auto& c : cases) {
        QList<qint64> ids{seed(c.from, u"First"_qs, u"Band"_qs, c.from), seed(c.from, u"Second"_qs, u"Band"_qs, c.from)};
        for (const qint64 id : ids)
            sqlite(u"UPDATE tracks SET genre = '%1' WHERE id = %2"_qs.arg(c.from).arg(id));
        songs.append(ids);
    }
    model->loadBrowseContentFromDatabase();
    showRouter();
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<qint64> ids = songs[n++];
        model->setLastError(std::nullopt);
        model->drillToGenre(c.from);
        GenreDetailView* page = nullptr;
        ASSERT_TRUE(settle([&] {
            page = qobject_cast<GenreDetailView*>(router->drillPage());
            const auto& context = model->navigation.drillContext();
            return page && page->isVisible() && page->drillAlbums().size() == 1 && context && context->tracks.size() == 2;
        }));
        save(ids, [&](qsizetype i, TrackMetadataPatch& patch) { patch.genre = c.to[i]; });
        EXPECT_TRUE(settle([&] {
            page = qobject_cast<GenreDetailView*>(router->drillPage());
            return page && page->isVisible() && page->tagName() == c.shown && !page->isLoading()
                && page->drillAlbums().size() == c.albums && bool(model->lastError()) == c.saysEmptied;
        })) << "the page shows " << (page ? page->tagName().toStdString() : std::string("(none)")) << " with "
            << (page ? page->drillAlbums().size() : -1) << " albums; " << model->lastError().value_or(QString()).toStdString();
        if (c.saysEmptied)
            EXPECT_EQ(model->lastError(), u"No songs are left in \u201c%1\u201d: the library changed."_qs.arg(c.from));
        EXPECT_EQ(sqlite(u"SELECT COUNT(*) FROM tracks WHERE genre = '%1'"_qs.arg(c.shown)), QString::number(c.albums ? 2 : 0));
        model->closeDrill();
    }
}

// A second song spelling its album or artist another way (the accent decomposed, a trailing blank
// or an invisible mark at an edge, as Get Info may take it from a pasted text) stays on the page opened from the first's tile, and the
// grid keeps one tile of both songs.
TEST_F(LibraryNameSpellingsTest, AnotherSpellingOfTheAlbumOrArtistStaysOneAlbumOnItsPageAndInTheGrid)
{
    const struct {
        const char* name;
        bool artistField;
        QString first;
        QString second;
        QString stored; // what sqlite3 finds both under
    } cases[] = {
        {"decomposed album", false, kComposedCafe, kDecomposedCafe, kComposedCafe},
        {"album with a trailing blank", false, u"Velvet"_qs, u"Velvet "_qs, u"Velvet"_qs},
        {"decomposed artist", true, u"Zo\u00eb Vance"_qs, u"Zoe\u0308 Vance"_qs, u"Zo\u00eb Vance"_qs},
        {"artist with a trailing blank", true, u"Orbit"_qs, u"Orbit "_qs, u"Orbit"_qs},
        {"album with a zero-width space", false, u"Mirror"_qs, u"Mirror\u200b"_qs, u"Mirror"_qs},
        {"album after a byte order mark", false, u"Bolero"_qs, u"\ufeffBolero"_qs, u"Bolero"_qs},
        {"artist after a direction mark", true, u"\u05e9\u05dc\u05d5\u05dd"_qs, u"\u200f\u05e9\u05dc\u05d5\u05dd\u200e"_qs,
         u"\u05e9\u05dc\u05d5\u05dd"_qs},
        {"a mark inside stays", false, u"Gla\u200bss"_qs, u"Gla\u200bss\u200b"_qs, u"Gla\u200bss"_qs},
    };
    QList<QList<qint64>> songs;
    int n = 0;
    for (const auto& c : cases) {
        const QString artist = c.artistField ? c.first : u"Band"_qs;
        const QString album = c.artistField ? u"Album %1"_qs.arg(n) : c.first;
        songs.append({seed(u"A%1"_qs.arg(n), u"One %1"_qs.arg(n), artist, album), seed(u"A%1"_qs.arg(n), u"Two %1"_qs.arg(n), artist, album)});
        ++n;
    }
    model->loadBrowseContentFromDatabase();
    showRouter();
    n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<qint64> ids = songs[n];
        const QString album = c.artistField ? u"Album %1"_qs.arg(n) : c.stored;
        const QString artist = c.artistField ? c.stored : u"Band"_qs;
        ++n;
        AlbumGridView* grid = showAlbums();
        ASSERT_TRUE(grid);
        const QStringList one{u"%1/%2/0/2"_qs.arg(artist, album)};
        ASSERT_TRUE(settle([&] { return tiles(grid, album) == one; })) << tiles(grid, album).join(u", "_qs).toStdString();

        model->setLastError(std::nullopt);
        model->openAlbumDetail(ArtworkKey{artist, album});
        AlbumDetailView* page = nullptr;
        ASSERT_TRUE(settle([&] {
            page = qobject_cast<AlbumDetailView*>(router->drillPage());
            return page && page->isVisible() && songsShown(page) == 2;
        }));
        save({ids[1]}, [&](qsizetype, TrackMetadataPatch& patch) {
            patch.title = u"Edited %1"_qs.arg(n); // shows when the page has read the save
            if (c.artistField)
                patch.artist = c.second;
            else
                patch.album = c.second;
        });
        EXPECT_EQ(sqlite(u"SELECT COUNT(*) FROM tracks WHERE %1 = '%2'"_qs.arg(c.artistField ? u"artist"_qs : u"album"_qs, c.stored)), u"2"_qs);
        EXPECT_EQ(sqlite(u"SELECT COUNT(DISTINCT browse_album_id) || '/' || COUNT(DISTINCT browse_artist_id) FROM tracks WHERE id IN (%1, %2)"_qs
                             .arg(ids[0])
                             .arg(ids[1])),
                  u"1/1"_qs);
        // The page read again after the save still holds both songs.
        EXPECT_TRUE(settle([&] {
            page = qobject_cast<AlbumDetailView*>(router->drillPage());
            if (!page || !page->isVisible() || songsShown(page) != 2)
                return false;
            const QList<Track>& shown = page->trackList()->inputs().tracks;
            return std::any_of(shown.cbegin(), shown.cend(), [&](const Track& t) { return t.title == u"Edited %1"_qs.arg(n); });
        })) << "the page shows " << songsShown(page) << " songs";
        EXPECT_FALSE(model->lastError()) << model->lastError().value_or(QString()).toStdString();

        // The artist's page, opened by either spelling, lists both songs.
        for (const QString& spelling : {c.first, c.second}) {
            if (!c.artistField)
                break;
            model->openArtistDetail(spelling);
            ArtistDetailView* artistPage = nullptr;
            EXPECT_TRUE(settle([&] {
                artistPage = qobject_cast<ArtistDetailView*>(router->drillPage());
                return artistPage && artistPage->isVisible() && artistPage->drillTracks().size() == 2;
            })) << "the artist page shows " << (artistPage ? artistPage->drillTracks().size() : -1) << " songs";
            model->closeDrill();
        }
        model->closeDrill();
        grid = showAlbums();
        EXPECT_TRUE(settle([&] { return tiles(grid, album) == one; })) << tiles(grid, album).join(u", "_qs).toStdString();
    }
}

// Two folders of one artist and title are two releases once their years differ: a year edit alone
// splits the tile, and the edit back joins it again.
TEST_F(LibraryNameSpellingsTest, AYearEditAloneSplitsAndJoinsAnAlbumsReleases)
{
    const qint64 early = seed(u"Band/1973 - Velvet"_qs, u"Early"_qs, u"Band"_qs, u"Velvet"_qs, 1973);
    const qint64 late = seed(u"Band/2004 - Velvet"_qs, u"Late"_qs, u"Band"_qs, u"Velvet"_qs, 1973);
    model->loadBrowseContentFromDatabase();
    showRouter();
    AlbumGridView* grid = showAlbums();
    ASSERT_TRUE(grid);
    const QStringList joined{u"Band/Velvet/1973/2"_qs};
    ASSERT_TRUE(settle([&] { return tiles(grid, u"Velvet"_qs) == joined; })) << tiles(grid, u"Velvet"_qs).join(u", "_qs).toStdString();
    const auto releases = [&] { return sqlite(u"SELECT COUNT(DISTINCT browse_album_release) FROM tracks WHERE album = 'Velvet'"_qs); };

    save({late}, [](qsizetype, TrackMetadataPatch& patch) { patch.year = 2004; });
    EXPECT_TRUE(settle([&] { return tiles(grid, u"Velvet"_qs) == QStringList{u"Band/Velvet/1973/1"_qs, u"Band/Velvet/2004/1"_qs}; }))
        << tiles(grid, u"Velvet"_qs).join(u", "_qs).toStdString();
    EXPECT_EQ(releases(), u"2"_qs);

    save({late}, [](qsizetype, TrackMetadataPatch& patch) { patch.year = 1973; });
    EXPECT_TRUE(settle([&] { return tiles(grid, u"Velvet"_qs) == joined; })) << tiles(grid, u"Velvet"_qs).join(u", "_qs).toStdString();
    EXPECT_EQ(releases(), u"1"_qs);
    EXPECT_EQ(sqlite(u"SELECT COUNT(*) FROM tracks WHERE id IN (%1, %2) AND year = 1973"_qs.arg(early).arg(late)), u"2"_qs);
}

// A fix of an artist's case renames the artist once most of its songs carry it: the grid's tiles,
// the artist page's headline and the browse tables say the new spelling.
TEST_F(LibraryNameSpellingsTest, AFixOfAnArtistsCaseReachesTheTilesAndThePage)
{
    const QList<qint64> preludes{seed(u"bachmann/Preludes"_qs, u"Prelude One"_qs, u"bachmann"_qs, u"Preludes"_qs),
                                 seed(u"bachmann/Preludes"_qs, u"Prelude Two"_qs, u"bachmann"_qs, u"Preludes"_qs)};
    const qint64 fugue = seed(u"bachmann/Fugues"_qs, u"Fugue"_qs, u"bachmann"_qs, u"Fugues"_qs);
    model->loadBrowseContentFromDatabase();
    showRouter();
    AlbumGridView* grid = showAlbums();
    ASSERT_TRUE(grid);
    const auto both = [&] { return tiles(grid, u"Preludes"_qs) + tiles(grid, u"Fugues"_qs); };
    ASSERT_TRUE(settle([&] { return both() == QStringList{u"bachmann/Preludes/0/2"_qs, u"bachmann/Fugues/0/1"_qs}; }))
        << both().join(u", "_qs).toStdString();
    const QString id = sqlite(u"SELECT browse_artist_id FROM tracks WHERE id = %1"_qs.arg(fugue));
    const auto name = [&] { return sqlite(u"SELECT name FROM browse_artists WHERE id = %1"_qs.arg(id)); };

    save(preludes, [](qsizetype, TrackMetadataPatch& patch) { patch.artist = u"Bachmann"_qs; });
    EXPECT_EQ(name(), u"Bachmann"_qs) << "two songs of three say Bachmann";

    model->openArtistDetailFromBrowseFacet(QString(), id.toLongLong());
    ArtistDetailView* page = nullptr;
    ASSERT_TRUE(settle([&] {
        page = qobject_cast<ArtistDetailView*>(router->drillPage());
        return page && page->isVisible() && page->drillTracks().size() == 3;
    }));
    save({fugue}, [](qsizetype, TrackMetadataPatch& patch) { patch.artist = u"Bachmann"_qs; });
    EXPECT_EQ(name(), u"Bachmann"_qs);
    EXPECT_EQ(sqlite(u"SELECT COUNT(*) FROM tracks WHERE browse_artist_id = %1 AND browse_album_display_artist = 'Bachmann'"_qs.arg(id)), u"3"_qs);
    EXPECT_TRUE(settle([&] {
        page = qobject_cast<ArtistDetailView*>(router->drillPage());
        return page && page->isVisible() && page->headlineLabel()->text() == u"Bachmann"_qs && page->drillTracks().size() == 3;
    })) << (page ? page->headlineLabel()->text().toStdString() : std::string("no page"));
    model->closeDrill();
    grid = showAlbums();
    EXPECT_TRUE(settle([&] { return both() == QStringList{u"Bachmann/Preludes/0/2"_qs, u"Bachmann/Fugues/0/1"_qs}; }))
        << both().join(u", "_qs).toStdString();
}

// An artist written with a no-break space or two spaces on some of its songs is one tile and one
// artist, shown as most of its songs spell it; an edit that makes another spelling the most common
// renames the tile and the artist page's headline.
TEST_F(LibraryNameSpellingsTest, ANameWrittenWithOtherBlanksIsOneTileSpelledAsMostOfItsSongs)
{
    const QString plain = u"Daft Punk"_qs;
    const QString noBreak = u"Daft\u00a0Punk"_qs;
    const QList<qint64> songs{seed(u"dp"_qs, u"One"_qs, plain, u"Discovery"_qs), seed(u"dp"_qs, u"Two"_qs, plain, u"Discovery"_qs),
                              seed(u"dp"_qs, u"Three"_qs, noBreak, u"Discovery"_qs),
                              seed(u"dp"_qs, u"Four"_qs, u"Daft  Punk"_qs, u"Discovery"_qs)};
    model->loadBrowseContentFromDatabase();
    showRouter();
    AlbumGridView* grid = showAlbums();
    ASSERT_TRUE(grid);
    EXPECT_TRUE(settle([&] { return tiles(grid, u"Discovery"_qs) == QStringList{plain + u"/Discovery/0/4"_qs}; }))
        << tiles(grid, u"Discovery"_qs).join(u", "_qs).toStdString();
    EXPECT_EQ(sqlite(u"SELECT COUNT(DISTINCT browse_artist_id) || '/' || COUNT(DISTINCT browse_album_id) FROM tracks"_qs), u"1/1"_qs);
    const QString id = sqlite(u"SELECT browse_artist_id FROM tracks WHERE id = %1"_qs.arg(songs[0]));

    save({songs[0]}, [&](qsizetype, TrackMetadataPatch& patch) { patch.artist = noBreak; });
    EXPECT_EQ(sqlite(u"SELECT hex(name) FROM browse_artists WHERE id = %1"_qs.arg(id)), QString::fromLatin1(noBreak.toUtf8().toHex().toUpper()))
        << "two songs of four spell it with a no-break space, one plainly";
    model->openArtistDetailFromBrowseFacet(QString(), id.toLongLong());
    ArtistDetailView* page = nullptr;
    EXPECT_TRUE(settle([&] {
        page = qobject_cast<ArtistDetailView*>(router->drillPage());
        return page && page->isVisible() && page->headlineLabel()->text() == noBreak && page->drillTracks().size() == 4;
    })) << (page ? page->headlineLabel()->text().toStdString() : std::string("no page"));
    model->closeDrill();
    grid = showAlbums();
    EXPECT_TRUE(settle([&] { return tiles(grid, u"Discovery"_qs) == QStringList{noBreak + u"/Discovery/0/4"_qs}; }))
        << tiles(grid, u"Discovery"_qs).join(u", "_qs).toStdString();
}

// An album's tiles as the grid shows them: the album artist who sings one of its two songs heads it
// (not the guest who sings the other), and a name and title spelled two ways once each show the
// spelling without the tab and in mixed case; sqlite3 holds the same.
TEST_F(LibraryNameSpellingsTest, TheAlbumArtistHeadsTheAlbumAndATieShowsTheCleanerSpelling)
{
    const auto add = [&](const QString& title, const QString& artist, const QString& album, const std::optional<QString>& albumArtist) {
        model->db()->dbWriter->write([&](Connection& db) {
            TrackRecord track;
            track.path = u"/m/%1/%2.mp3"_qs.arg(album, title);
            track.title = title;
            track.artist = artist;
            track.album = album;
            track.durationSeconds = 60;
            if (albumArtist)
                track.canonicalTags = QString::fromUtf8(QJsonDocument(QJsonObject{{u"album_artist"_qs, *albumArtist}}).toJson(QJsonDocument::Compact));
            track.libraryFolderId = *db.fetchOneInt64(u"SELECT id FROM library_folders WHERE path_prefix = '/m'"_qs);
            track.insert(db);
        });
    };
    add(u"One"_qs, u"Bj\u00f6rk"_qs, u"Other Guest"_qs, u"PJ Harvey"_qs);
    add(u"Two"_qs, u"PJ Harvey"_qs, u"Other Guest"_qs, u"PJ Harvey"_qs);
    add(u"Three"_qs, u"Daft\tPunk"_qs, u"HOMEWORK"_qs, std::nullopt);
    add(u"Four"_qs, u"Daft Punk"_qs, u"Homework"_qs, std::nullopt);
    model->repository()->finalizeBrowseAlbumFacets({u"Other Guest"_qs, u"HOMEWORK"_qs, u"Homework"_qs});
    model->loadBrowseContentFromDatabase();
    showRouter();
    AlbumGridView* grid = showAlbums();
    ASSERT_TRUE(grid);
    EXPECT_TRUE(settle([&] {
        return tiles(grid, u"Other Guest"_qs) == QStringList{u"PJ Harvey/Other Guest/0/2"_qs}
            && tiles(grid, u"Homework"_qs) == QStringList{u"Daft Punk/Homework/0/2"_qs};
    })) << (tiles(grid, u"Other Guest"_qs) + tiles(grid, u"Homework"_qs)).join(u", "_qs).toStdString();
    EXPECT_EQ(sqlite(u"SELECT group_concat(name, '|') FROM (SELECT name FROM browse_artists ORDER BY name)"_qs), u"Daft Punk|PJ Harvey"_qs);
}

// An artist page opened by a song's plain name ("Nina Simone", as the playing bar opens it) holds the
// songs and albums spelled with a no-break space, two blanks or a tab too, and so does a page opened
// by any of those spellings.
TEST_F(LibraryNameSpellingsTest, AnArtistPageByAPlainNameHoldsTheSongsSpelledWithOtherBlanks)
{
    const QString noBreak = u"Nina\u00a0Simone"_qs;
    seed(u"ns"_qs, u"One"_qs, noBreak, u"Pastel Blues"_qs);
    seed(u"ns"_qs, u"Two"_qs, noBreak, u"Pastel Blues"_qs);
    seed(u"ns"_qs, u"Three"_qs, u"Nina Simone"_qs, u"Pastel Blues"_qs);
    seed(u"ns2"_qs, u"Four"_qs, u"Nina  Simone"_qs, u"Wild Is the Wind"_qs);
    seed(u"ns2"_qs, u"Five"_qs, u"nina\tsimone"_qs, u"Wild Is the Wind"_qs);
    seed(u"other"_qs, u"Six"_qs, u"Nina Simons"_qs, u"Elsewhere"_qs);
    // The independent reader: five songs whose artist is the name once blanks fold and case is set aside.
    ASSERT_EQ(sqlite(u"SELECT COUNT(*) FROM tracks WHERE lower(replace(replace(replace(artist, char(160), ' '), char(9), ' '),"
                     " '  ', ' ')) = 'nina simone'"_qs),
              u"5"_qs);
    model->loadBrowseContentFromDatabase();
    showRouter();
    for (const QString& asked : {u"Nina Simone"_qs, u"NINA SIMONE"_qs, noBreak, u"Nina  Simone"_qs}) {
        SCOPED_TRACE(asked.toStdString());
        model->openArtistDetail(asked);
        ArtistDetailView* page = nullptr;
        QStringList albums;
        EXPECT_TRUE(settle([&] {
            page = qobject_cast<ArtistDetailView*>(router->drillPage());
            if (!page || !page->isVisible())
                return false;
            albums.clear();
            for (const AlbumSummary& album : page->albumSection(ArtistDetailView::AlbumSection::albums)->pageItems())
                albums.append(u"%1/%2"_qs.arg(album.album).arg(album.trackCount));
            albums.sort();
            return page->drillTracks().size() == 5 && albums == QStringList{u"Pastel Blues/3"_qs, u"Wild Is the Wind/2"_qs};
        })) << "the page shows " << (page ? page->drillTracks().size() : -1) << " songs, albums "
            << albums.join(u", "_qs).toStdString();
        model->closeDrill();
    }
}

// Case beyond ASCII is case too: one song's edit to another capitalisation of its artist and album
// ("BEYONCÉ" to "Beyoncé", "ÉTÉ INDIEN" to "été Indien") keeps the album the scan made one, an
// artist page opened by any spelling holds all its songs, and no emptied browse artist is left.
TEST_F(LibraryNameSpellingsTest, AnEditToAnotherCaseOfAnAccentedNameKeepsOneAlbum)
{
    QList<qint64> ids;
    model->db()->dbWriter->write([&](Connection& db) {
        const struct {
            QString title, artist, album;
        } songs[] = {
            {u"Un"_qs, u"BEYONC\u00c9"_qs, u"\u00c9T\u00c9 INDIEN"_qs},
            {u"Deux"_qs, u"Beyonc\u00e9"_qs, u"\u00c9t\u00e9 Indien"_qs},
            {u"Trois"_qs, u"beyonc\u00e9"_qs, u"\u00e9t\u00e9 indien"_qs},
        };
        for (const auto& song : songs) {
            TrackRecord track;
            track.path = u"/m/B/%1.flac"_qs.arg(song.title);
            track.title = song.title;
            track.artist = song.artist;
            track.album = song.album;
            track.durationSeconds = 60;
            track.libraryFolderId = *db.fetchOneInt64(u"SELECT id FROM library_folders WHERE path_prefix = '/m'"_qs);
            track.insert(db);
            ids.append(*track.id);
        }
    });
    model->repository()->finalizeBrowseAlbumFacets({u"\u00c9T\u00c9 INDIEN"_qs, u"\u00c9t\u00e9 Indien"_qs, u"\u00e9t\u00e9 indien"_qs});
    const auto keys = [&] {
        return sqlite(u"SELECT COUNT(DISTINCT browse_album_id) || '/' || COUNT(DISTINCT browse_artist_id) FROM tracks"_qs);
    };
    const auto emptyArtists = [&] {
        return sqlite(u"SELECT COUNT(*) FROM browse_artists WHERE id NOT IN (SELECT browse_artist_id FROM tracks WHERE browse_artist_id IS NOT NULL)"_qs);
    };
    ASSERT_EQ(keys(), u"1/1"_qs);
    model->loadBrowseContentFromDatabase();
    showRouter();
    AlbumGridView* grid = showAlbums();
    ASSERT_TRUE(grid);
    const auto tileCount = [&] { return grid->state().gridAlbums().size(); };
    ASSERT_TRUE(settle([&] { return tileCount() == 1; }));

    save({ids[0]}, [](qsizetype, TrackMetadataPatch& patch) {
        patch.title = u"E\u0301dit"_qs; // stored composed, as a scan stores it
        patch.artist = u"Beyonc\u00e9"_qs;
        patch.album = u"\u00e9t\u00e9 Indien"_qs;
    });
    EXPECT_EQ(keys(), u"1/1"_qs);
    EXPECT_EQ(emptyArtists(), u"0"_qs);
    EXPECT_EQ(sqlite(u"SELECT COUNT(*) FROM browse_albums"_qs), u"1"_qs);
    EXPECT_EQ(sqlite(u"SELECT hex(title) FROM tracks WHERE id = %1"_qs.arg(ids[0])), u"C389646974"_qs);
    EXPECT_TRUE(settle([&] { return tileCount() == 1; })) << tileCount() << " tiles";

    // Every song moved to a new name leaves no artist behind.
    save(ids, [](qsizetype, TrackMetadataPatch& patch) { patch.artist = u"Beyonc\u00e9 Knowles"_qs; });
    EXPECT_EQ(keys(), u"1/1"_qs);
    EXPECT_EQ(emptyArtists(), u"0"_qs);
    EXPECT_EQ(sqlite(u"SELECT name FROM browse_artists"_qs), u"Beyonc\u00e9 Knowles"_qs);

    for (const QString& spelling : {u"BEYONC\u00c9 KNOWLES"_qs, u"beyonc\u00e9 knowles"_qs}) {
        SCOPED_TRACE(spelling.toStdString());
        model->openArtistDetail(spelling);
        ArtistDetailView* page = nullptr;
        EXPECT_TRUE(settle([&] {
            page = qobject_cast<ArtistDetailView*>(router->drillPage());
            return page && page->isVisible() && page->drillTracks().size() == 3;
        })) << "the artist page shows " << (page ? page->drillTracks().size() : -1) << " songs";
        model->closeDrill();
    }
}

// An edit of one song's album artist to another case beyond ASCII ("Ólafur" to "ólafur") keeps the
// album one tile under its album artist, though one of its songs is by another artist.
TEST_F(LibraryNameSpellingsTest, AnAlbumArtistsCaseEditBeyondAsciiKeepsOneTile)
{
    const QList<qint64> ids{seed(u"O"_qs, u"One"_qs, u"Dee"_qs, u"Eulogy"_qs), seed(u"O"_qs, u"Two"_qs, u"\u00d3lafur"_qs, u"Eulogy"_qs),
                            seed(u"O"_qs, u"Three"_qs, u"\u00d3lafur"_qs, u"Eulogy"_qs)};
    saveAlbumArtists(ids, {u"\u00d3lafur"_qs, u"\u00d3lafur"_qs, u"\u00d3lafur"_qs});
    model->loadBrowseContentFromDatabase();
    showRouter();
    AlbumGridView* grid = showAlbums();
    ASSERT_TRUE(grid);
    ASSERT_TRUE(settle([&] { return tiles(grid, u"Eulogy"_qs) == QStringList{u"\u00d3lafur/Eulogy/0/3"_qs}; }))
        << tiles(grid, u"Eulogy"_qs).join(u", "_qs).toStdString();

    saveAlbumArtists({ids[0]}, {u"\u00f3lafur"_qs});
    EXPECT_EQ(sqlite(u"SELECT COUNT(DISTINCT browse_album_id) || '/' || COUNT(DISTINCT browse_artist_id) FROM tracks"_qs), u"1/1"_qs);
    EXPECT_TRUE(settle([&] {
        const QStringList shown = tiles(grid, u"Eulogy"_qs);
        return shown.size() == 1 && shown.at(0).endsWith(u"/Eulogy/0/3"_qs);
    })) << tiles(grid, u"Eulogy"_qs).join(u", "_qs).toStdString();
    EXPECT_FALSE(model->lastError()) << model->lastError().value_or(QString()).toStdString();
}

// A name written in capitals and in small letters is one tile and one artist whatever its letters:
// a capital sigma before a dot ("ΟΔΟΣ.COM") and the final one ("Οδος.com"), the micro sign and the
// Greek mu ("µ-Ziq", "μ-Ziq"), "STRASSE" and "Straße". The grid shows the groups Python's case fold
// makes of sqlite3's rows, where the lower case made two of each, and the artist page opened by
// either spelling holds every song.
TEST_F(LibraryNameSpellingsTest, ANameInCapitalsAndInSmallLettersIsOneTileWhateverItsLetters)
{
    const QString micro = u"\u00b5-Ziq"_qs;
    const QString odosCaps = u"\u039f\u0394\u039f\u03a3.COM"_qs;
    const QString odos = u"\u039f\u03b4\u03bf\u03c2.com"_qs;
    const QString night = u"\u039d\u03cd\u03c7\u03c4\u03b1"_qs;
    seed(u"mz"_qs, u"One"_qs, micro, u"Lunatic Harness"_qs);
    seed(u"mz"_qs, u"Two"_qs, micro, u"Lunatic Harness"_qs);
    seed(u"mz"_qs, u"Three"_qs, u"\u03bc-Ziq"_qs, u"Lunatic Harness"_qs);
    seed(u"kw"_qs, u"Eins"_qs, u"Kraftwerk"_qs, u"Die Stra\u00dfe"_qs);
    seed(u"kw"_qs, u"Zwei"_qs, u"Kraftwerk"_qs, u"Die Stra\u00dfe"_qs);
    seed(u"kw"_qs, u"Drei"_qs, u"KRAFTWERK"_qs, u"DIE STRASSE"_qs);
    seed(u"od"_qs, u"Ena"_qs, odosCaps, night.toUpper());
    seed(u"od"_qs, u"Dio"_qs, odos, night);
    seed(u"od"_qs, u"Tria"_qs, odos, night);
    QString error;
    const QStringList groups = test::runNameKeyPython(
        u"rows = list(sqlite3.connect(sys.argv[1]).execute('SELECT artist, album FROM tracks'))\n"
        "print(len({(artist(a), album(b)) for a, b in rows}), len({(artist(a, True), album(b, True)) for a, b in rows}))\n"_qs,
        {databasePath()}, error);
    ASSERT_EQ(groups, QStringList{u"3 6"_qs}) << error.toStdString();

    model->loadBrowseContentFromDatabase();
    showRouter();
    AlbumGridView* grid = showAlbums();
    ASSERT_TRUE(grid);
    QStringList shown;
    EXPECT_TRUE(settle([&] {
        shown.clear();
        for (const AlbumSummary& album : grid->state().gridAlbums())
            shown.append(u"%1/%2/%3"_qs.arg(album.artist, album.album).arg(album.trackCount));
        shown.sort();
        return shown == QStringList{u"Kraftwerk/Die Stra\u00dfe/3"_qs, micro + u"/Lunatic Harness/3"_qs, odos + u"/"_qs + night + u"/3"_qs};
    })) << shown.join(u", "_qs).toStdString();
    EXPECT_EQ(sqlite(u"SELECT COUNT(*) || '/' || (SELECT COUNT(*) FROM browse_albums) FROM browse_artists"_qs), u"3/3"_qs);

    for (const QString& asked : {odosCaps, odos, u"\u03bc-ZIQ"_qs}) {
        SCOPED_TRACE(asked.toStdString());
        model->openArtistDetail(asked);
        ArtistDetailView* page = nullptr;
        EXPECT_TRUE(settle([&] {
            page = qobject_cast<ArtistDetailView*>(router->drillPage());
            return page && page->isVisible() && page->drillTracks().size() == 3;
        })) << "the artist page shows " << (page ? page->drillTracks().size() : -1) << " songs";
        model->closeDrill();
    }
}

// A name as its capitals write it is the name: Turkish "İLHAN ŞEN" (the capital of i keeps its dot)
// and "ilhan şen", Greek "ΟΔΟΣ" (capitals without the tonos) and "Οδός", half-width "ｶﾗｵｹﾊﾞﾝﾄﾞ"
// and "カラオケバンド" are one artist each, whose page opened by any spelling lists every song of
// it: as many artists (sqlite3) and songs as Python's fold of the rows finds.
TEST_F(LibraryNameSpellingsTest, ANameAsItsCapitalsWriteItIsOneArtist)
{
    const QStringList spellings{u"\u0130lhan \u015een"_qs, u"ilhan \u015fen"_qs, u"\u0130LHAN \u015eEN"_qs,
                                u"\u039f\u03b4\u03cc\u03c2"_qs, u"\u039f\u0394\u039f\u03a3"_qs,
                                u"\uff76\uff97\uff75\uff79\uff8a\uff9e\uff9d\uff84\uff9e"_qs, u"\u30ab\u30e9\u30aa\u30b1\u30d0\u30f3\u30c9"_qs};
    int n = 0;
    for (const QString& artist : spellings) {
        seed(u"f%1"_qs.arg(n), u"Song %1"_qs.arg(n), artist, u"Album %1"_qs.arg(n));
        ++n;
    }
    QString error;
    const QStringList oracle = test::runNameKeyPython(
        u"rows = [r[0] for r in sqlite3.connect(sys.argv[1]).execute('SELECT artist FROM tracks')]\n"
        "print(len({artist(a) for a in rows}), len({artist(a, True) for a in rows}))\n"
        "for asked in json.loads(sys.argv[2]): print(sum(1 for a in rows if artist(a) == artist(asked)))\n"_qs,
        {databasePath(), QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(spellings)).toJson(QJsonDocument::Compact))}, error);
    ASSERT_EQ(oracle.size(), spellings.size() + 1) << error.toStdString();
    EXPECT_EQ(oracle[0], u"3 5"_qs) << "artists by the fold, by the lower case";

    model->loadBrowseContentFromDatabase();
    showRouter();
    EXPECT_EQ(sqlite(u"SELECT COUNT(*) FROM browse_artists"_qs), oracle[0].split(u' ').first());
    for (qsizetype i = 0; i < spellings.size(); ++i) {
        SCOPED_TRACE(spellings[i].toStdString());
        model->openArtistDetail(spellings[i]);
        ArtistDetailView* page = nullptr;
        EXPECT_TRUE(settle([&] {
            page = qobject_cast<ArtistDetailView*>(router->drillPage());
            return page && page->isVisible() && page->drillTracks().size() == oracle[i + 1].toInt();
        })) << "the artist page shows " << (page ? page->drillTracks().size() : -1) << " songs, Python " << oracle[i + 1].toStdString();
        model->closeDrill();
    }
}

// "Appears in" on an artist page lists the albums another artist heads where the name performs,
// spelled however the songs spell it ("Daft\u00a0Punk" on a page opened as "Daft Punk", the mu of
// "μ-Ziq" on the page of "µ-Ziq"), and never the artist's own album spelled otherwise: the albums
// Python's fold finds in sqlite3's rows.
TEST_F(LibraryNameSpellingsTest, AppearsInMeetsTheNameAsTheRestOfTheLibraryDoes)
{
    const QString noBreak = u"Daft\u00a0Punk"_qs;
    const QString micro = u"\u00b5-Ziq"_qs;
    seed(u"dp"_qs, u"One"_qs, noBreak, u"Discovery"_qs);
    seed(u"dp"_qs, u"Two"_qs, noBreak, u"Discovery"_qs);
    seed(u"dp"_qs, u"Three"_qs, u"Daft Punk"_qs, u"Discovery"_qs);
    seed(u"mz"_qs, u"Four"_qs, micro, u"Lunatic Harness"_qs);
    const QList<qint64> night{seed(u"gn"_qs, u"Five"_qs, u"Host Band"_qs, u"Guest Night"_qs),
                              seed(u"gn"_qs, u"Six"_qs, u"Host Band"_qs, u"Guest Night"_qs),
                              seed(u"gn"_qs, u"Seven"_qs, noBreak, u"Guest Night"_qs),
                              seed(u"gn"_qs, u"Eight"_qs, u"\u03bc-Ziq"_qs, u"Guest Night"_qs)};
    saveAlbumArtists(night, {u"Host Band"_qs, u"Host Band"_qs, u"Host Band"_qs, u"Host Band"_qs});
    model->loadBrowseContentFromDatabase();
    showRouter();
    for (const QString& asked : {u"Daft Punk"_qs, micro}) {
        SCOPED_TRACE(asked.toStdString());
        QString error;
        QStringList expected = test::runNameKeyPython(
            u"n = artist(sys.argv[2])\n"
            "found = {}\n"
            "for a, b, h in sqlite3.connect(sys.argv[1]).execute('SELECT artist, album, browse_album_display_artist FROM tracks'):\n"
            "    if artist(a) == n and artist(h) != n: found[b] = found.get(b, 0) + 1\n"
            "print(' '.join(sorted(f'{b}/{c}' for b, c in found.items())))\n"_qs,
            {databasePath(), asked}, error);
        ASSERT_EQ(expected, QStringList{u"Guest Night/1"_qs}) << error.toStdString();
        model->openArtistDetail(asked);
        ArtistDetailView* page = nullptr;
        QStringList appearances;
        EXPECT_TRUE(settle([&] {
            page = qobject_cast<ArtistDetailView*>(router->drillPage());
            if (!page || !page->isVisible())
                return false;
            appearances.clear();
            for (const AlbumSummary& album : page->albumSection(ArtistDetailView::AlbumSection::appearances)->pageItems())
                appearances.append(u"%1/%2"_qs.arg(album.album).arg(album.trackCount));
            return appearances == expected;
        })) << "Appears in: " << appearances.join(u", "_qs).toStdString();
        model->closeDrill();
    }
}

// Songs search finds a Greek word however its capitals, accents (monotonic or polytonic) or final
// sigma are written: capitals carry no tonos ("ΟΔΟΣ"), and the full-text index keeps the Greek marks
// it folds for Latin letters.
TEST_F(LibraryNameSpellingsTest, SongsSearchFindsAGreekWordWithOrWithoutItsAccent)
{
    for (const QString& title : {u"ΟΔΟΣ 0"_qs, u"ΟΔΟΣ 1"_qs, u"Οδός 0"_qs, u"Οδός 1"_qs, u"Σίσυφος"_qs, u"ΣΊΣΥΦΟΣ ΙΙ"_qs,
                                 u"Προϊόν"_qs, u"Ὁδὸς"_qs, u"Nuît"_qs, u"odos"_qs, u"ΠΡΟΪΟΝ"_qs, u"Πρωτεΐνη"_qs,
                                 u"ΠΡΩΤΕΪΝΗ"_qs, u"Ταΰγετος"_qs})
        seed(u"greek"_qs, title, u"Band"_qs, u"Album"_qs);
    model->loadBrowseContentFromDatabase();
    showRouter();
    model->selectSection(Section::songs, true);
    SongsListView* songs = nullptr;
    ASSERT_TRUE(settle([&] { return (songs = router->findChild<SongsListView*>()) && songs->isVisible(); }));
    const struct {
        QString typed;
        QStringList found;
    } cases[] = {
        {u"ΟΔΟΣ"_qs, {u"ΟΔΟΣ 0"_qs, u"ΟΔΟΣ 1"_qs, u"Οδός 0"_qs, u"Οδός 1"_qs, u"Ὁδὸς"_qs}},
        {u"οδός"_qs, {u"ΟΔΟΣ 0"_qs, u"ΟΔΟΣ 1"_qs, u"Οδός 0"_qs, u"Οδός 1"_qs, u"Ὁδὸς"_qs}},
        {u"Οδοσ 1"_qs, {u"ΟΔΟΣ 1"_qs, u"Οδός 1"_qs}},
        // Two letters fold as four do: they start every spelling of the word.
        {u"οδ"_qs, {u"ΟΔΟΣ 0"_qs, u"ΟΔΟΣ 1"_qs, u"Οδός 0"_qs, u"Οδός 1"_qs, u"Ὁδὸς"_qs}},
        {u"οδο"_qs, {u"ΟΔΟΣ 0"_qs, u"ΟΔΟΣ 1"_qs, u"Οδός 0"_qs, u"Οδός 1"_qs, u"Ὁδὸς"_qs}},
        {u"σισυφος"_qs, {u"ΣΊΣΥΦΟΣ ΙΙ"_qs, u"Σίσυφος"_qs}},
        // Two marks on one word, or both on one letter (ΐ, ΰ): found bare, in capitals and as written.
        {u"ΠΡΟΪΌΝ"_qs, {u"ΠΡΟΪΟΝ"_qs, u"Προϊόν"_qs}},
        {u"προιον"_qs, {u"ΠΡΟΪΟΝ"_qs, u"Προϊόν"_qs}},
        {u"ΠΡΟΪΟΝ"_qs, {u"ΠΡΟΪΟΝ"_qs, u"Προϊόν"_qs}},
        {u"πρωτεινη"_qs, {u"ΠΡΩΤΕΪΝΗ"_qs, u"Πρωτεΐνη"_qs}},
        {u"ΠΡΩΤΕΪΝΗ"_qs, {u"ΠΡΩΤΕΪΝΗ"_qs, u"Πρωτεΐνη"_qs}},
        {u"ταυγετος"_qs, {u"Ταΰγετος"_qs}},
        {u"nuit"_qs, {u"Nuît"_qs}},
    };
    // Each list of titles in code-point order, as the shown titles are sorted.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Emptied as the user does, back to the whole list before the next word.
        songs->searchField().selectAll();
        QTest::keyClick(&songs->searchField(), Qt::Key_Backspace);
        ASSERT_TRUE(settle([&] {
            scheduler.advance(0.1);
            return model->songsBrowse.filterQuery().isEmpty() && !model->songsBrowse.isLoading()
                && model->songsBrowse.tracks().size() == 14;
        }));
        // Typed a character at a time; QTest's key names stop at ASCII.
        for (const QChar ch : c.typed)
            QTest::sendKeyEvent(QTest::Click, &songs->searchField(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
        scheduler.advance(1); // past the field's pause before it searches
        QStringList shown;
        const bool settled = settle([&] {
            scheduler.advance(0.1); // the list's own pauses run on the window's clock
            if (model->songsBrowse.filterQuery() != c.typed || model->songsBrowse.isLoading())
                return false;
            shown.clear();
            for (const Track& track : model->songsBrowse.tracks())
                shown.append(track.title);
            shown.sort();
            return shown == c.found;
        });
        EXPECT_TRUE(settled) << "shown: " << shown.join(u", "_qs).toStdString() << "; field: " << songs->searchField().text().toStdString()
                             << "; filter: " << model->songsBrowse.filterQuery().toStdString() << "; error: " << model->lastError().value_or(QString()).toStdString();
        // sqlite3 holds each title the list shows once, so the count is the file's too.
        if (!c.found.isEmpty()) {
            QStringList quoted;
            for (const QString& title : c.found)
                quoted.append(u"'"_qs + title + u"'"_qs);
            EXPECT_EQ(sqlite(u"SELECT COUNT(*) FROM tracks WHERE title IN (%1)"_qs.arg(quoted.join(u", "_qs))).toLongLong(),
                      model->songsBrowse.totalCount());
        }
    }
}

// A search of one or two letters beyond ASCII folds as a longer one does: "é" finds "Été" and
// "Ete", "ß" finds "STRASSE", "øl" finds "Øl", typed into the live Songs field; each answer is the
// titles Python's search fold finds among sqlite3's rows (a title, artist or album starting with
// the folded text, or a word of it doing so), and the headline counts them.
TEST_F(LibraryNameSpellingsTest, ASearchOfOneOrTwoLettersFoldsAsALongerOne)
{
    const QStringList titles{u"\u00c9t\u00e9 indien"_qs, u"Le \u00e9t\u00e9"_qs, u"Ete"_qs, u"Eagle"_qs, u"\u00d8l"_qs,
                             u"\u00f8l hunden"_qs, u"\u00d8LSTUE"_qs, u"Stra\u00dfe"_qs, u"STRASSE"_qs, u"\u1e9ee"_qs,
                             u"\u65e5\u672c"_qs, u"\u65e5\u672c\u306e\u6b4c"_qs, u"\uff25\uff58\uff54\uff52\uff41"_qs,
                             u"\u00c5sk"_qs, u"Zebra"_qs};
    for (const QString& title : titles)
        seed(u"short"_qs, title, u"Band"_qs, u"Record"_qs);
    const QStringList typed{u"\u00e9"_qs, u"\u00c9"_qs, u"\u00df"_qs, u"ss"_qs, u"\u00f8"_qs, u"\u00d8l"_qs, u"\u00f8l"_qs,
                            u"\u65e5\u672c"_qs, u"\u00e5"_qs, u"\uff45"_qs, u"ete"_qs};
    QString error;
    const QStringList expected = test::runNameKeyPython(
        u"def sfold(t):\n"
        "    out, over = [], False\n"
        "    for c in u.normalize('NFD', u.normalize('NFKC', t).casefold()):\n"
        "        if u.category(c) == 'Mn':\n"
        "            if not over: out.append(c)\n"
        "            continue\n"
        "        over = u.name(c, '').startswith(('LATIN', 'GREEK'))\n"
        "        out.append(c)\n"
        "    return u.normalize('NFC', ''.join(out))\n"
        "rows = list(sqlite3.connect(sys.argv[1]).execute('SELECT title, artist, album FROM tracks'))\n"
        "for q in json.loads(sys.argv[2]):\n"
        "    f = sfold(q)\n"
        "    hit = lambda v: sfold(v).startswith(f) or (' ' + f) in sfold(v)\n"
        "    print(json.dumps(sorted(r[0] for r in rows if any(hit(v) for v in r))))\n"_qs,
        {databasePath(), QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(typed)).toJson(QJsonDocument::Compact))}, error);
    ASSERT_EQ(expected.size(), typed.size()) << error.toStdString();

    model->loadBrowseContentFromDatabase();
    showRouter();
    model->selectSection(Section::songs, true);
    SongsListView* songs = nullptr;
    ASSERT_TRUE(settle([&] { return (songs = router->findChild<SongsListView*>()) && songs->isVisible(); }));
    for (qsizetype i = 0; i < typed.size(); ++i) {
        SCOPED_TRACE(typed[i].toStdString());
        QStringList wanted;
        for (const QJsonValue& title : QJsonDocument::fromJson(expected[i].toUtf8()).array())
            wanted.append(title.toString());
        ASSERT_FALSE(wanted.isEmpty()) << "each text finds something";
        songs->searchField().selectAll();
        QTest::keyClick(&songs->searchField(), Qt::Key_Backspace);
        ASSERT_TRUE(settle([&] {
            scheduler.advance(0.1);
            return model->songsBrowse.filterQuery().isEmpty() && !model->songsBrowse.isLoading()
                && model->songsBrowse.tracks().size() == titles.size();
        }));
        for (const QChar ch : typed[i])
            QTest::sendKeyEvent(QTest::Click, &songs->searchField(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
        scheduler.advance(1);
        QStringList shown;
        EXPECT_TRUE(settle([&] {
            scheduler.advance(0.1);
            if (model->songsBrowse.filterQuery() != typed[i] || model->songsBrowse.isLoading())
                return false;
            shown.clear();
            for (const Track& track : model->songsBrowse.tracks())
                shown.append(track.title);
            std::sort(shown.begin(), shown.end(), [](const QString& a, const QString& b) { return a.toUcs4() < b.toUcs4(); });
            return shown == wanted && model->songsBrowse.totalCount() == wanted.size();
        })) << "shown: " << shown.join(u", "_qs).toStdString() << "; Python: " << wanted.join(u", "_qs).toStdString();
    }
}

// A library grouped before two spellings of a name were one ("BJÖRK" an artist of its own, its
// album's cover cached under "CAFÉ NOIR" by "BJÖRK", a picture set on that artist) keeps both once
// they merge: the one tile's cover is the cached one and the artist's picture the one set (cmp),
// where the cover's row kept pointing at the gone spelling and the picture at the gone artist.
TEST_F(LibraryNameSpellingsTest, AMergedAlbumKeepsItsCoverAndAMergedArtistItsPicture)
{
    seed(u"cn"_qs, u"Un"_qs, u"Bj\u00f6rk"_qs, u"Caf\u00e9 Noir"_qs);
    seed(u"cn"_qs, u"Deux"_qs, u"Bj\u00f6rk"_qs, u"Caf\u00e9 Noir"_qs);
    const qint64 apart = seed(u"cn"_qs, u"Trois"_qs, u"BJ\u00d6RK"_qs, u"CAF\u00c9 NOIR"_qs);
    // As an earlier grouping left it: the capitals their own artist.
    qint64 gone = 0;
    model->db()->dbWriter->write([&](Connection& db) {
        db.run(u"INSERT INTO browse_artists (name) VALUES (?)"_qs, u"BJ\u00d6RK"_qs);
        gone = db.lastInsertRowId();
        db.run(u"UPDATE tracks SET browse_artist_id = ?, browse_album_display_artist = ? WHERE id = ?"_qs, gone, u"BJ\u00d6RK"_qs, apart);
    });
    const auto jpegOf = [](QColor color) {
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(color);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        EXPECT_TRUE(image.save(&buffer, "JPEG"));
        return bytes;
    };
    const QByteArray cover = jpegOf(QColor(220, 20, 20));
    ASSERT_TRUE(model->artworkCache()->storeJPEG(cover, ArtworkKey{u"BJ\u00d6RK"_qs, u"CAF\u00c9 NOIR"_qs}, u"/m/cn/Trois.mp3"_qs));
    const QString pictures = supportFolder() + u"/ArtistCustomArt"_qs;
    ASSERT_TRUE(QDir().mkpath(pictures));
    const QString setPicture = pictures + u"/artist-%1.jpg"_qs.arg(gone);
    {
        QFile file(setPicture);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(jpegOf(QColor(20, 20, 220)));
    }

    model->db()->dbWriter->write([](Connection& db) { LibraryRepository::materializeBrowseForeignKeysBulkSQL(db); });
    model->loadBrowseContentFromDatabase();
    showRouter();
    AlbumGridView* grid = showAlbums();
    ASSERT_TRUE(grid);
    ASSERT_TRUE(settle([&] { return tiles(grid, u"Caf\u00e9 Noir"_qs) == QStringList{u"Bj\u00f6rk/Caf\u00e9 Noir/0/3"_qs}; }))
        << tiles(grid, u"Caf\u00e9 Noir"_qs).join(u", "_qs).toStdString();
    EXPECT_EQ(sqlite(u"SELECT group_concat(id || ':' || name) FROM browse_artists"_qs).count(u':'), 1);
    const qint64 kept = sqlite(u"SELECT id FROM browse_artists"_qs).toLongLong();
    AlbumSummary tile;
    for (const AlbumSummary& album : grid->state().gridAlbums())
        if (album.album == u"Caf\u00e9 Noir"_qs)
            tile = album;

    // The cover: the row names the tile's album (sqlite3) and its file is the one cached (cmp).
    EXPECT_TRUE(settle([&] { return sqlite(u"SELECT album FROM artwork_cache WHERE album_key = '%1'"_qs.arg(tile.albumKey)) == tile.album; }))
        << sqlite(u"SELECT album_key || ' ' || album FROM artwork_cache"_qs).toStdString();
    const QString coverFile = sqlite(u"SELECT cache_path FROM artwork_cache WHERE album_key = '%1'"_qs.arg(tile.albumKey));
    const auto sameBytes = [](const QString& a, const QByteArray& bytes) {
        QTemporaryFile expected;
        if (!expected.open())
            return false;
        expected.write(bytes);
        expected.flush();
        return QProcess::execute(u"cmp"_qs, {u"-s"_qs, a, expected.fileName()}) == 0;
    };
    EXPECT_TRUE(sameBytes(coverFile, cover)) << coverFile.toStdString();
    EXPECT_EQ(model->artworkCache()->cachedImageData(tile.albumKey).value_or(QByteArray()), cover);

    // The picture: the artist kept has the one set on the spelling merged into it.
    QFile set(setPicture);
    ASSERT_TRUE(set.open(QIODevice::ReadOnly));
    EXPECT_TRUE(sameBytes(pictures + u"/artist-%1.jpg"_qs.arg(kept), set.readAll())) << "artist " << kept << ", merged " << gone;
}

} // namespace
