// Every tile of the Albums grid stands for the songs stored under its browse album: its count, its
// page's rows, the page's Play and Shuffle, the tile's own Play and Remove Album take those songs,
// read back with sqlite3. Driven on the window's router.
#include "KavroApp/AlbumDetail/AlbumDetailView.h"
#include "KavroApp/AlbumGrid/AlbumGridState.h"
#include "KavroApp/AlbumGrid/AlbumGridView.h"
#include "KavroApp/LibraryWindowTest.h"
#include "KavroApp/Model/LibraryRemovalCoordinator.h"
#include "KavroApp/TrackList/TrackListView.h"
#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Repository/LibraryRepository.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QTest>

using namespace kavro;
using Section = LibraryNavigation::Section;

namespace {

class AlbumTileSongsTest : public test::LibraryWindowTest {
protected:
    struct Song {
        const char* path; // under /m
        const char* title;
        const char* artist;
        const char* album;
        int number;
        std::optional<int> year;
        const char* albumArtist; // "" for none
        bool compilation;
        int disc = 0; // 0 for none
    };
    void seed(const QList<Song>& songs)
    {
        QSet<QString> albums;
        model->db()->dbWriter->write([&](Connection& db) {
            const qint64 folder = *db.fetchOneInt64(u"SELECT id FROM library_folders WHERE path_prefix = '/m'"_qs);
            for (const Song& song : songs) {
                TrackRecord track;
                track.path = u"/m/"_qs + QString::fromUtf8(song.path);
                track.title = QString::fromUtf8(song.title);
                track.artist = QString::fromUtf8(song.artist);
                track.album = QString::fromUtf8(song.album);
                track.trackNumber = song.number;
                if (song.disc)
                    track.discNumber = song.disc;
                track.year = song.year;
                track.durationSeconds = 60;
                track.libraryFolderId = folder;
                CanonicalTrackTags tags;
                if (*song.albumArtist)
                    tags.albumArtist = QString::fromUtf8(song.albumArtist);
                if (song.compilation)
                    tags.isCompilation = true;
                track.canonicalTags = QString::fromUtf8(tags.jsonString());
                track.insert(db);
                albums.insert(track.album);
            }
        });
        model->repository()->finalizeBrowseAlbumFacets(albums);
    }
    AlbumGridView* showAlbums()
    {
        model->selectSection(Section::albums, true);
        AlbumGridView* grid = nullptr;
        settle([&] { return (grid = router->findChild<AlbumGridView*>()) && grid->isVisible() && !grid->state().gridAlbums().isEmpty(); });
        return grid;
    }
    // The titles sqlite3 files under the tile's browse album and release, sorted.
    QStringList storedTitles(const AlbumSummary& album)
    {
        const QString quotedArtist = QString(album.artist).replace(u'\'', u"''"_qs);
        const QString quotedAlbum = QString(album.album).replace(u'\'', u"''"_qs);
        const QString quotedRelease = QString(album.release).replace(u'\'', u"''"_qs);
        const QString titles = sqlite(u"SELECT group_concat(title, '|') FROM (SELECT t.title FROM tracks AS t"
                                      " JOIN browse_albums AS b ON b.id = t.browse_album_id"
                                      " JOIN browse_artists AS a ON a.id = b.browse_artist_id"
                                      " WHERE a.name = '%1' AND b.title = '%2' AND t.browse_album_release = '%3' ORDER BY t.title)"_qs
                                          .arg(quotedArtist, quotedAlbum, quotedRelease));
        return titles.isEmpty() ? QStringList{} : titles.split(u'|');
    }
    static QStringList sortedTitles(const QList<Track>& tracks)
    {
        QStringList titles;
        for (const Track& track : tracks)
            titles.append(track.title);
        titles.sort();
        return titles;
    }
    static QStringList rowTitles(const AlbumDetailView* page)
    {
        QList<Track> shown;
        if (page && page->trackList())
            for (const TrackRowView& row : page->trackList()->rowViews())
                shown.append(row.track);
        return sortedTitles(shown);
    }
};

// A Various Artists "Greatest Hits" gathers the first songs of several folders, each file named
// "01.flac" by its number alone: the page lists every one of them, as the removal takes them. Before,
// the page and its Play took them for copies of one song and showed two of the five songs Remove
// Album deleted. An ordinary band's album, a title of two releases and one band's album in two
// folders numbered from 1 in each ("Alpha/01.flac", "Beta/01.flac", each song its own title) read
// the same way: before, the last one's page and Play took two of the four songs Remove deleted. So
// do untagged "Alpha/01.flac" and "Beta/01.flac" (titles from the file names), "CD1/01.flac" and
// "CD2/01.flac" with no disc read, "Intro" beside "Intro (Reprise)" and "Suite Part 1" beside
// "Suite Part 2" at one number: before, each page showed one song of the two Remove took. Untagged
// "Alpha/01 Intro.flac" and "Beta/01 Intro.flac" are two songs too (the scan reads the title
// "Intro" from the name without its number); and an unnumbered "Intro" beside the two discs'
// "Intro" is a copy of one of them, not the link that made the three one song. A rip in two formats
// whose disc only one format's tags give is one song, as Remove takes it.
TEST_F(AlbumTileSongsTest, EveryTilesPagePlayAndRemovalTakeTheSongsStoredUnderIt)
{
    seed({
        {"Comp/01.flac", "Comp 1", "Delta", "Greatest Hits", 1, 2010, "Various Artists", true},
        {"Comp/02.flac", "Comp 2", "Epsilon", "Greatest Hits", 2, 2010, "Various Artists", true},
        {"VALive/01.flac", "VALive 1", "VA - Live", "Greatest Hits", 1, 2010, "", false},
        {"Zeta/01.flac", "Zeta 1", "Zeta", "Greatest Hits", 1, 2010, "Various Artists", true},
        {"Eta/01.flac", "Eta 1", "Eta", "Greatest Hits", 1, 2010, "Various Artists", true},
        {"Orbit/Velvet/01.flac", "Velvet One", "Orbit", "Velvet", 1, 1999, "", false},
        {"Orbit/Velvet/02.flac", "Velvet Two", "Orbit", "Velvet", 2, 1999, "", false},
        {"Orbit/1973 - Dusk/01.flac", "Dusk Early", "Orbit", "Dusk", 1, 1973, "", false},
        {"Orbit/2004 - Dusk/01.flac", "Dusk Late One", "Orbit", "Dusk", 1, 2004, "", false},
        {"Orbit/2004 - Dusk/02.flac", "Dusk Late Two", "Orbit", "Dusk", 2, 2004, "", false},
        {"BandX/Alpha/01.flac", "Road Alpha 1", "Band X", "Road Songs", 1, 2010, "", false},
        {"BandX/Alpha/02.flac", "Road Alpha 2", "Band X", "Road Songs", 2, 2010, "", false},
        {"BandX/Beta/01.flac", "Road Beta 1", "Band X", "Road Songs", 1, 2010, "", false},
        {"BandX/Beta/02.flac", "Road Beta 2", "Band X", "Road Songs", 2, 2010, "", false},
        // Untagged: each title is the file's name, and no disc was read from "CD1", "CD2".
        {"BandY/Alpha/01.flac", "01", "Band Y", "Tour", 1, 2011, "", false},
        {"BandY/Beta/01.flac", "01", "Band Y", "Tour", 1, 2011, "", false},
        {"BandZ/CD1/01.flac", "01", "Band Z", "Double", 1, 2012, "", false},
        {"BandZ/CD2/01.flac", "01", "Band Z", "Double", 1, 2012, "", false},
        {"Quill/Part One/01.flac", "Intro", "Quill", "Suite", 1, 2013, "", false},
        {"Quill/Part Two/01.flac", "Intro (Reprise)", "Quill", "Suite", 1, 2013, "", false},
        // Parts of one work at one number, their titles apart by the number alone.
        {"Opus/One/01.flac", "Suite Part 1", "Opus", "Works", 1, 2014, "", false},
        {"Opus/Two/01.flac", "Suite Part 2", "Opus", "Works", 1, 2014, "", false},
        // Untagged, titles and numbers read from the file names.
        {"Harrow/Alpha/01 Intro.flac", "Intro", "Harrow Lane", "Road Atlas", 1, 2015, "", false},
        {"Harrow/Beta/01 Intro.flac", "Intro", "Harrow Lane", "Road Atlas", 1, 2015, "", false},
        {"Harrow/Alpha/02 - Outro.mp3", "Outro", "Harrow Lane", "Road Atlas", 2, 2015, "", false},
        {"Harrow/Beta/02 - Outro.mp3", "Outro", "Harrow Lane", "Road Atlas", 2, 2015, "", false},
        // Tagged: two discs' "Intro" and an unnumbered one.
        {"Dune/Twin/CD1/01.flac", "Intro", "Dune Harbour", "Twin", 1, 2016, "", false, 1},
        {"Dune/Twin/CD2/01.flac", "Intro", "Dune Harbour", "Twin", 1, 2016, "", false, 2},
        {"Dune/Twin/bonus.flac", "Intro", "Dune Harbour", "Twin", 0, 2016, "", false},
        // One rip in two formats, the disc read from one format's tags only.
        {"Lumen/Harbour/FLAC/01.flac", "Lantern", "Lumen", "Harbour", 1, 2017, "", false, 1},
        {"Lumen/Harbour/MP3/01.mp3", "Lantern", "Lumen", "Harbour", 1, 2017, "", false},
    });
    model->loadBrowseContentFromDatabase();
    showRouter();
    AlbumGridView* grid = showAlbums();
    ASSERT_TRUE(grid);
    const QList<AlbumSummary> tiles = grid->state().gridAlbums();
    ASSERT_EQ(tiles.size(), 12);

    for (const AlbumSummary& album : tiles) {
        SCOPED_TRACE((album.artist + u" / "_qs + album.album + u" "_qs + QString::number(album.year.value_or(0))).toStdString());
        const QStringList all = storedTitles(album);
        ASSERT_FALSE(all.isEmpty());
        EXPECT_EQ(album.trackCount, all.size());
        // The loose "Intro" is a second file of one disc's song: two songs, three files; "Lantern" is
        // one song in two files.
        const QStringList stored = album.album == u"Twin" ? QStringList{u"Intro"_qs, u"Intro"_qs}
            : album.album == u"Harbour"                   ? QStringList{u"Lantern"_qs}
                                                          : all;

        model->openAlbumDetail(ArtworkKey::from(album));
        AlbumDetailView* page = nullptr;
        EXPECT_TRUE(settle([&] {
            page = qobject_cast<AlbumDetailView*>(router->drillPage());
            return page && page->isVisible() && rowTitles(page) == stored;
        })) << "the page lists " << rowTitles(page).join(u", "_qs).toStdString() << "; sqlite3 "
            << stored.join(u", "_qs).toStdString();
        ASSERT_TRUE(page);
        EXPECT_EQ(page->tracksSummaryLine().section(u' ', 0, 0), QString::number(stored.size()));

        QTest::mouseClick(page->playButton(), Qt::LeftButton);
        EXPECT_TRUE(settle([&] { return sortedTitles(engine->queue()) == stored; }))
            << "Play queued " << sortedTitles(engine->queue()).join(u", "_qs).toStdString();
        ASSERT_TRUE(page->shuffleAllButton()->isEnabled());
        QTest::mouseClick(page->shuffleAllButton(), Qt::LeftButton);
        EXPECT_TRUE(settle([&] { return sortedTitles(engine->queue()) == stored; }))
            << "Shuffle queued " << sortedTitles(engine->queue()).join(u", "_qs).toStdString();

        const QFuture<QList<Track>> tilePlay = model->resolveTracksForAlbumPlayback(ArtworkKey::from(album));
        ASSERT_TRUE(settle([&] { return tilePlay.isFinished(); }));
        EXPECT_EQ(sortedTitles(tilePlay.result()), stored);

        const LibraryRemovalRequest request = model->buildRemovalRequest(
            LibraryRemovalRequest::Album{album.artist, album.album, int(album.trackCount), album.release});
        EXPECT_EQ(request.provenancePlan.deviceLocalTrackCount, all.size());
        model->closeDrill();
    }

    // The compilation's removal takes exactly the five songs its page listed.
    const auto compilation = std::find_if(tiles.cbegin(), tiles.cend(), [](const AlbumSummary& a) { return a.album == u"Greatest Hits"; });
    ASSERT_NE(compilation, tiles.cend());
    const QStringList listed = storedTitles(*compilation);
    const LibraryRemovalRequest request = model->buildRemovalRequest(
        LibraryRemovalRequest::Album{compilation->artist, compilation->album, int(compilation->trackCount), compilation->release});
    model->presentRemovalRequest(request);
    bool finished = false;
    std::optional<QString> failure;
    model->performLibraryRemoval(request, model->libraryRemovalCoordinator, [&](std::optional<QString> sentence) {
        failure = sentence;
        finished = true;
    });
    ASSERT_TRUE(settle([&] { return finished; }));
    EXPECT_FALSE(failure) << failure.value_or(QString()).toStdString();
    EXPECT_EQ(sqlite(u"SELECT COUNT(*) FROM tracks"_qs), u"26"_qs);
    EXPECT_EQ(sqlite(u"SELECT COUNT(*) FROM tracks WHERE album = 'Greatest Hits'"_qs), u"0"_qs) << listed.join(u", "_qs).toStdString();
}

} // namespace
