// The browse catalog: a reload that fails part-way, the guards before a reader is bound, and the
// preview mode's sample reads (genre matching, playlist appends, removals) and tag summaries.
#include "LibraryCore/Browse/LibraryBrowseCatalog.h"
#include "Support/FakeLibraryReading.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace kavro {
namespace {

// The title follows from the id, so track 1 is "Song 1". Genre and composer stay optional:
// std::nullopt is a track without the tag, distinct here from a tag of spaces, though tagSummaries
// drops both.
Track track(qint64 id, std::optional<QString> genre, std::optional<QString> composer = std::nullopt)
{
    Track t;
    t.id = id;
    t.title = u"Song %1"_qs.arg(id);
    t.artist = u"Band"_qs;
    t.genre = std::move(genre);
    t.composer = std::move(composer);
    return t;
}

AlbumSummary album(const QString& title, std::optional<QString> genre)
{
    AlbumSummary a;
    a.artist = u"Band"_qs;
    a.album = title;
    a.albumKey = u"key-"_qs + title;
    a.representativeGenre = std::move(genre);
    return a;
}

// Reader whose answers a test can change between reloads. reads counts the calls of artists()
// alone, so zero there means that a reload did not get as far as the artists.
class CountingReading : public test::FakeLibraryReading {
public:
    QList<AlbumSummary> albums() override { return albumList; }
    QList<ArtistSummary> artists() override
    {
        // Counted ahead of the throw, so a failing read counts as well.
        ++reads;
        if (failArtists)
            throw std::runtime_error("disk I/O error");
        return {{u"Band"_qs, 3}};
    }
    QList<BrowseTagSummary> genres() override { return {{u"Rock"_qs, 3, 3}}; }
    QList<Track> tracksForAlbumArtist(const ArtworkKey& album) override
    {
        // One track whose id is made from the lengths of the key's texts: "Band" and "Rock Album"
        // give 4 + 10 = 14, which collides with none of the preview's ids 1 to 3.
        return {track(album.artist.size() + album.album.size(), u"Rock"_qs)};
    }
    QList<AlbumSummary> albumList{album(u"One"_qs, u"Rock"_qs)};
    bool failArtists = false;
    int reads = 0;
};

TEST(LibraryBrowseCatalog, ReloadWithoutAReaderChangesNothingAndAFailureKeepsWhatCameBefore)
{
    LibraryBrowseCatalog catalog;
    int loading = 0;
    QObject::connect(&catalog, &LibraryBrowseCatalog::isLoadingChanged, [&] { ++loading; });
    catalog.reload();
    EXPECT_EQ(loading, 0);
    EXPECT_TRUE(catalog.tracksFor(album(u"One"_qs, {})).isEmpty()) << "no reader: empty, nothing read";

    auto reading = std::make_shared<CountingReading>();
    catalog.bind(reading);
    catalog.reload();
    ASSERT_EQ(catalog.artists().size(), 1);
    ASSERT_EQ(catalog.genres().size(), 1);

    reading->failArtists = true;
    // A second title shows how far the reload got: albums are read ahead of the throwing artists,
    // so the new list arrives while the artists keep the one entry of the earlier reload.
    reading->albumList = {album(u"Two"_qs, {})};
    catalog.reload();
    EXPECT_EQ(catalog.albums(), reading->albumList) << "read before the failure: new";
    EXPECT_EQ(catalog.artists().size(), 1) << "the failing read and those after it keep their content";
    EXPECT_EQ(catalog.genres().size(), 1);
    EXPECT_EQ(catalog.lastError(), u"disk I/O error"_qs);
    EXPECT_FALSE(catalog.isLoading());
    EXPECT_EQ(loading, 4) << "up and down around each reload";

    reading->failArtists = false;
    int albums = 0;
    QObject::connect(&catalog, &LibraryBrowseCatalog::albumsChanged, [&] { ++albums; });
    catalog.reload();
    EXPECT_EQ(catalog.lastError(), std::nullopt);
    EXPECT_EQ(albums, 0) << "the same albums again redraw nothing";
}

TEST(LibraryBrowseCatalog, PreviewReadsTheSamplesWithTheirOwnGenreRules)
{
    auto reading = std::make_shared<CountingReading>();
    LibraryBrowseCatalog catalog;
    catalog.bind(reading);
    const AlbumSummary rock = album(u"Rock Album"_qs, u"Rock"_qs);
    const AlbumSummary untagged = album(u"Plain"_qs, std::nullopt);
    // The spaces matter: track 1 stores " Rock" and track 3 " Bach ", so the matches and counts
    // below hold only if stored tags are trimmed before they are compared or grouped.
    const QList<Track> all{track(1, u" Rock"_qs, u"Bach"_qs), track(2, u"Jazz"_qs), track(3, std::nullopt, u" Bach "_qs)};
    catalog.applyPreview({rock, untagged}, {}, {}, {{rock.albumKey, {all[0]}}}, {}, all);

    catalog.reload();
    EXPECT_EQ(reading->reads, 0) << "a reload in preview reads nothing";
    EXPECT_TRUE(catalog.tracksFor(album(u"Missing"_qs, {})).isEmpty());
    EXPECT_EQ(catalog.albumsForGenre(u"  rock "_qs), QList<AlbumSummary>{rock}) << "albums: trimmed, any case";
    EXPECT_TRUE(catalog.tracksForGenre(u"  rock "_qs).isEmpty()) << "tracks: the name exactly";
    EXPECT_EQ(catalog.tracksForGenre(u"Rock"_qs).size(), 1) << "against the stored genre trimmed";
    EXPECT_EQ(catalog.albumsForGenre(u""_qs), QList<AlbumSummary>{untagged});
    EXPECT_EQ(catalog.tracksForComposer(u"Bach"_qs).size(), 2);
    EXPECT_EQ(catalog.composers().size(), 1);

    catalog.appendPreviewTrack(all[1], 7);
    catalog.appendPreviewTrack(all[1], 7);
    EXPECT_EQ(catalog.tracksInPlaylist(7).size(), 1) << "one copy; a playlist without samples gets its list";

    catalog.removePreviewTrack(2);
    EXPECT_EQ(catalog.genres().size(), 1) << "Jazz had only that track";
    EXPECT_EQ(catalog.genres().first().name, u"Rock"_qs);
    EXPECT_TRUE(catalog.tracksInPlaylist(7).isEmpty());
    catalog.removePreviewTrack(1);
    EXPECT_EQ(catalog.albums().size(), 2) << "albums stay";
    EXPECT_TRUE(catalog.tracksFor(rock).isEmpty()) << "with an empty sample list";

    catalog.clearPreview();
    EXPECT_TRUE(catalog.allPreviewTracks().isEmpty());
    EXPECT_EQ(catalog.tracksFor(rock).size(), 1) << "live again: the reader answers";
    LibraryBrowseCatalog unbound;
    // Once the samples are gone and no reader is bound, nothing can answer, so a composer that two
    // of these samples carry gives an empty list.
    unbound.applyPreview({}, {}, {}, {}, {}, all);
    unbound.clearPreview();
    EXPECT_TRUE(unbound.tracksForComposer(u"Bach"_qs).isEmpty());
}

TEST(LibraryBrowseCatalog, TagSummariesTrimCountAndKeepFirstSeenOrderAmongCaseTwins)
{
    const QList<Track> tracks{track(4, u"Rock"_qs), track(9, u" Rock"_qs), track(2, u"rock"_qs), track(5, std::nullopt),
                              track(6, u"  "_qs), track(1, u"Ambient"_qs)};
    // Tracks 4 and 9 both trim to "Rock" and give count 2 with id 9; "rock" stays a summary of its
    // own with id 2. The missing and the blank genre yield no entry. Ambient sorts first, and the
    // tie between Rock and rock goes to the one met first.
    const QList<BrowseTagSummary> summaries = LibraryBrowseCatalog::tagSummaries(tracks, &Track::genre);
    const QList<BrowseTagSummary> expected{{u"Ambient"_qs, 1, 1}, {u"Rock"_qs, 2, 9}, {u"rock"_qs, 1, 2}};
    EXPECT_EQ(summaries, expected);
}

} // namespace
} // namespace kavro
