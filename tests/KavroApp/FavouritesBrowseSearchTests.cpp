// The Favourites surface's lists, worked out without a widget: filtering, the frozen lists while the
// model answers a refined text, the album and song orders, the title and the kind alignment.
#include <gtest/gtest.h>

#include "KavroApp/Favourites/FavouritesBrowseSearch.h"
#include "LibraryCore/Browse/ArtworkKey.h"

using namespace kavro;
using namespace kavro::FavouritesBrowseSearch;

namespace {

AlbumSummary album(const QString& title, const QString& artist)
{
    AlbumSummary a;
    a.albumKey = ArtworkKey::storageKey(artist, title);
    a.album = title;
    a.artist = artist;
    a.trackCount = 8;
    return a;
}

Track track(qint64 id, const QString& title, const QString& artist = {}, const QString& album = {})
{
    Track t;
    t.id = id;
    t.title = title;
    t.artist = artist;
    t.album = album;
    return t;
}

// Three favourite albums and five favourite songs, newest favourite first.
FavouritesBrowseInput favourites()
{
    FavouritesBrowseInput in;
    in.albums = {album(u"Kind of Blue"_qs, u"Miles Davis"_qs), album(u"Blue Train"_qs, u"John Coltrane"_qs),
                 album(u"Giant Steps"_qs, u"John Coltrane"_qs)};
    in.tracks = {track(5, u"So What"_qs, u"Miles Davis"_qs, u"Kind of Blue"_qs),
                 track(2, u"Moment's Notice"_qs, u"John Coltrane"_qs, u"Blue Train"_qs),
                 track(9, u"Naima"_qs, u"John Coltrane"_qs, u"Giant Steps"_qs),
                 track(4, u"Teardrop"_qs, u"Massive Attack"_qs, u"Mezzanine"_qs),
                 track(7, u"Blue in Green"_qs, u"Miles Davis"_qs, u"Kind of Blue"_qs)};
    in.albumSortRaw = u"recentlyFavourited"_qs;
    in.kindRaw = u"albums"_qs;
    return in;
}

QStringList titles(const QList<AlbumSummary>& albums)
{
    QStringList out;
    for (const AlbumSummary& a : albums)
        out.append(a.album);
    return out;
}

QList<qint64> ids(const QList<Track>& tracks)
{
    QList<qint64> out;
    for (const Track& t : tracks)
        out.append(t.id);
    return out;
}

// The surface's reading of its lists after a sync, as the view does on each token change.
struct Shown {
    QList<AlbumSummary> albums;
    QList<Track> tracks;
};
Shown syncAndShow(FavouritesSearchStabilizers& stabilizers, const FavouritesBrowseInput& in)
{
    const FavouritesLiveLists live = liveLists(in);
    stabilizers.sync(in, live);
    return {stabilizers.filteredSortedAlbums(in, live), stabilizers.filteredSortedTracks(in, live)};
}

} // namespace

TEST(FavouritesBrowseSearchTest, TitleCountsBothKindsUnlessASearchNarrowsTheSelectedOne)
{
    BrowseSurfaceQueryMatch everyAlbum;
    for (const AlbumSummary& a : favourites().albums)
        everyAlbum.albumKeys.insert(a.albumKey);
    const struct {
        const char* label;
        QString kind;
        QString query;
        QString matched;
        std::optional<BrowseSurfaceQueryMatch> match;
        QString title;
    } cases[] = {
        {"no search: 3 albums and 5 songs", u"albums"_qs, {}, {}, {}, u"Favourites (8)"_qs},
        {"blank search is no search", u"albums"_qs, u"  \n"_qs, {}, {}, u"Favourites (8)"_qs},
        {"narrowing to 2 of 3 albums", u"albums"_qs, u"john"_qs, {}, {}, u"Favourites (2)"_qs},
        {"the answer names all 3 albums", u"albums"_qs, u"jazz"_qs, u"jazz"_qs, everyAlbum, u"Favourites (8)"_qs},
        {"songs by title, artist or album", u"songs"_qs, u"blue"_qs, {}, {}, u"Favourites (3)"_qs},
    };
    for (const auto& c : cases) {
        FavouritesBrowseInput in = favourites();
        in.kindRaw = c.kind;
        in.query = c.query;
        in.matchedText = c.matched;
        in.surfaceMatch = c.match;
        const FavouritesLiveLists live = liveLists(in);
        const qsizetype shown = in.kind() == FavouritesBrowseKind::songs ? live.tracks.size() : live.albums.size();
        EXPECT_EQ(title(in, shown), c.title) << c.label;
    }

    FavouritesBrowseInput none;
    EXPECT_EQ(title(none, 0), u"Favourites"_qs);
    EXPECT_FALSE(hasAnyFavourites(none));
    EXPECT_FALSE(searchMissesResults(none, 0)); // the empty state, not the search miss
}

TEST(FavouritesBrowseSearchTest, TheSurfaceMatchCountsOnlyForTheTextItAnswers)
{
    FavouritesBrowseInput in = favourites();
    BrowseSurfaceQueryMatch trip;
    trip.artistNames = {u"Massive Attack"_qs};
    trip.albumKeys = {ArtworkKey::storageKey(u"John Coltrane"_qs, u"Giant Steps"_qs)};
    in.surfaceMatch = trip;

    // First keystroke: nothing answered yet, so nothing waits and field text alone decides.
    in.query = u"trip"_qs;
    EXPECT_FALSE(isAwaitingSurface(in));
    EXPECT_TRUE(liveFilteredSortedTracks(in).isEmpty());
    EXPECT_TRUE(searchMissesResults(in, 0));

    // The answer for this very text (the field may keep spaces around it) adds what it names.
    in.query = u" trip "_qs;
    in.matchedText = u"trip"_qs;
    EXPECT_EQ(ids(liveFilteredSortedTracks(in)), (QList<qint64>{9, 4}));
    EXPECT_EQ(titles(liveFilteredSortedAlbums(in)), QStringList{u"Giant Steps"_qs});

    // An answer to an older text is never used, and the text is waiting for its own.
    in.query = u"tripx"_qs;
    EXPECT_TRUE(isAwaitingSurface(in));
    EXPECT_FALSE(activeSurfaceMatch(in));
    EXPECT_TRUE(liveFilteredSortedTracks(in).isEmpty());
    EXPECT_FALSE(searchMissesResults(in, 0)); // no "No matching" while the answer is on its way
}

TEST(FavouritesBrowseSearchTest, ListsStayFrozenWhileTheRefinedTextWaitsForItsAnswer)
{
    FavouritesSearchStabilizers stabilizers;
    FavouritesBrowseInput in = favourites();

    Shown shown = syncAndShow(stabilizers, in);
    EXPECT_EQ(shown.albums.size(), 3);
    EXPECT_EQ(shown.tracks.size(), 5);

    in.query = in.matchedText = u"blue"_qs;
    in.surfaceMatch = BrowseSurfaceQueryMatch();
    shown = syncAndShow(stabilizers, in);
    EXPECT_EQ(titles(shown.albums), (QStringList{u"Kind of Blue"_qs, u"Blue Train"_qs}));
    EXPECT_EQ(ids(shown.tracks), (QList<qint64>{5, 2, 7}));

    // Typing on while the model still answers "blue": the live lists shrink, the shown ones hold.
    const QString before = stabilityToken(in, liveLists(in));
    in.query = u"blue t"_qs;
    EXPECT_NE(stabilityToken(in, liveLists(in)), before);
    EXPECT_EQ(titles(liveFilteredSortedAlbums(in)), QStringList{u"Blue Train"_qs});
    shown = syncAndShow(stabilizers, in);
    EXPECT_EQ(titles(shown.albums), (QStringList{u"Kind of Blue"_qs, u"Blue Train"_qs}));
    EXPECT_EQ(ids(shown.tracks), (QList<qint64>{5, 2, 7}));
    in.query = u"blue tx"_qs;
    shown = syncAndShow(stabilizers, in);
    EXPECT_EQ(shown.albums.size(), 2); // still the last answered list, not the one before it
    EXPECT_EQ(stabilizers.albums().lastReady.size(), 2);

    // The answer arrives: the live lists show, and an empty one is a search miss.
    in.matchedText = u"blue tx"_qs;
    shown = syncAndShow(stabilizers, in);
    EXPECT_TRUE(shown.albums.isEmpty());
    EXPECT_TRUE(shown.tracks.isEmpty());
    EXPECT_FALSE(stabilizers.albums().frozen);
    EXPECT_TRUE(searchMissesResults(in, shown.albums.size()));

    // Emptying the field shows everything again at once.
    in.query.clear();
    shown = syncAndShow(stabilizers, in);
    EXPECT_EQ(shown.albums.size(), 3);
    EXPECT_EQ(shown.tracks.size(), 5);
}

TEST(FavouritesBrowseSearchTest, AlbumsFollowTheStoredSortStably)
{
    FavouritesBrowseInput in;
    // Newest favourite first; two titles differ in letter case only.
    in.albums = {album(u"gold"_qs, u"ABBA"_qs), album(u"Parklife"_qs, u"Blur"_qs), album(u"Gold"_qs, u"ABBA"_qs),
                 album(u"Arrival"_qs, u"ABBA"_qs)};
    const struct {
        QString sortRaw;
        QStringList expected;
    } cases[] = {
        {u"recentlyFavourited"_qs, {u"gold"_qs, u"Parklife"_qs, u"Gold"_qs, u"Arrival"_qs}},
        {u"no such sort"_qs, {u"gold"_qs, u"Parklife"_qs, u"Gold"_qs, u"Arrival"_qs}},
        {u"albumTitle"_qs, {u"Arrival"_qs, u"gold"_qs, u"Gold"_qs, u"Parklife"_qs}},
        {u"albumTitleDescending"_qs, {u"Parklife"_qs, u"gold"_qs, u"Gold"_qs, u"Arrival"_qs}},
        {u"artistAlbum"_qs, {u"Arrival"_qs, u"gold"_qs, u"Gold"_qs, u"Parklife"_qs}},
        {u"artistAlbumDescending"_qs, {u"Parklife"_qs, u"gold"_qs, u"Gold"_qs, u"Arrival"_qs}},
    };
    for (const auto& c : cases) {
        in.albumSortRaw = c.sortRaw;
        EXPECT_EQ(titles(liveFilteredSortedAlbums(in)), c.expected) << c.sortRaw.toStdString();
    }
}

TEST(FavouritesBrowseSearchTest, TheAlbumIndexKeepsWhatThePlainFilterKeeps)
{
    FavouritesBrowseInput in = favourites();
    in.albums[0].year = 1959;
    in.albums[1].year = 1957;
    in.albums[2].year = 1960;
    in.albums.append(album(u"AC/DC Live"_qs, u"AC/DC"_qs));
    const QList<AlbumSummary> sorted = liveFilteredSortedAlbums(in);
    FavouriteAlbumSearchIndex index;
    index.rebuild(sorted);
    BrowseSurfaceQueryMatch match;
    match.albumKeys.insert(sorted[3].albumKey); // the model lists AC/DC Live for "mezzanine"
    const struct {
        QString query;
        QString matchedText;
        QStringList expected;
    } cases[] = {
        {u"blue"_qs, {}, {u"Kind of Blue"_qs, u"Blue Train"_qs}},
        {u"  JOHN "_qs, {}, {u"Blue Train"_qs, u"Giant Steps"_qs}},
        {u"coltrane 1957"_qs, {}, {u"Blue Train"_qs}},  // a text hit in another year is out
        {u"1960"_qs, {}, {u"Giant Steps"_qs}},          // a year alone
        {u"acdc"_qs, {}, {u"AC/DC Live"_qs}},           // the compact keys alike
        {u"lue"_qs, {}, {}},                            // short text inside a word: no hit
        {u"mezzanine"_qs, u"mezzanine"_qs, {u"AC/DC Live"_qs}}, // the model's answer
        {u"mezzanine"_qs, u"mezz"_qs, {}},              // its answer to an older text waits
    };
    for (const auto& c : cases) {
        in.query = c.query;
        in.matchedText = c.matchedText;
        in.surfaceMatch = match;
        const QStringList plain = titles(liveFilteredSortedAlbums(in));
        EXPECT_EQ(titles(liveFilteredSortedAlbums(in, sorted, index)), plain) << c.query.toStdString();
        EXPECT_EQ(plain, c.expected) << c.query.toStdString();
    }
}

TEST(FavouritesBrowseSearchTest, SongTableOrdersByColumnWithAbsentValuesLastAndTiesById)
{
    const auto dated = [](qint64 id, std::optional<int> year, std::optional<int> rating, double seconds) {
        Track t = track(id, u"Intro"_qs);
        t.year = year;
        t.rating = rating;
        t.durationSeconds = seconds;
        return t;
    };
    // Model order; every title is "Intro" so text sorts fall back to the id.
    const QList<Track> years = {dated(8, 1999, 3, 200), dated(2, std::nullopt, std::nullopt, 100),
                                dated(5, 1985, 5, 300), dated(1, 1999, std::nullopt, 100)};
    QList<Track> named = {track(8, u"intro"_qs), track(3, u"Intro"_qs), track(6, u"Ballad"_qs)};
    using C = TrackListColumnID;
    const struct {
        const char* label;
        QList<Track> tracks;
        std::optional<TrackListColumnSort> sort;
        QList<qint64> expected;
    } cases[] = {
        {"no column keeps the model order", years, std::nullopt, {8, 2, 5, 1}},
        {"year ascending: 1985, 1999, absent", years, TrackListColumnSort{C::year, true}, {5, 1, 8, 2}},
        {"year descending: 1999, 1985, absent", years, TrackListColumnSort{C::year, false}, {1, 8, 5, 2}},
        {"rating descending, unrated last", years, TrackListColumnSort{C::rating, false}, {5, 8, 1, 2}},
        {"duration ascending", years, TrackListColumnSort{C::duration, true}, {1, 2, 8, 5}},
        {"a column without a rule: ids", years, TrackListColumnSort{C::genre, false}, {1, 2, 5, 8}},
        {"equal titles ignoring case, descending: smaller id first", named, TrackListColumnSort{C::title, false}, {3, 8, 6}},
        {"title ascending", named, TrackListColumnSort{C::title, true}, {6, 3, 8}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ids(tracksForTable(c.tracks, c.sort)), c.expected) << c.label;

    // The pairwise rules the table order is built from.
    EXPECT_TRUE(favouriteTracksTie(named[0], named[1], C::title));
    EXPECT_TRUE(favouriteTracksTie(years[1], years[3], C::rating)); // both unrated
    EXPECT_FALSE(favouriteTrackIsBefore(years[1], years[0], {C::year, false})); // absent is never before
    EXPECT_TRUE(favouriteTrackIsBefore(years[0], years[1], {C::year, false}));
}

TEST(FavouritesBrowseSearchTest, KindSwitchesToTheCollectionWithFavouritesOnlyWhenACountChanges)
{
    const struct {
        QString kind;
        qsizetype albums;
        qsizetype tracks;
        std::optional<QString> expected;
    } onAppear[] = {
        {u"albums"_qs, 0, 5, u"songs"_qs},
        {u"not a kind"_qs, 0, 5, u"songs"_qs},
        {u"songs"_qs, 3, 0, u"albums"_qs},
        {u"songs"_qs, 3, 5, std::nullopt},
        {u"albums"_qs, 0, 0, std::nullopt},
    };
    for (const auto& c : onAppear) {
        FavouritesKindAligner aligner;
        EXPECT_EQ(aligner.appeared(c.kind, c.albums, c.tracks), c.expected) << c.kind.toStdString() << c.albums << c.tracks;
    }

    FavouritesKindAligner aligner;
    EXPECT_FALSE(aligner.appeared(u"albums"_qs, 3, 1));
    EXPECT_FALSE(aligner.observed(u"albums"_qs, 3, 0)); // the last song went; albums stay shown
    // The user picks the empty songs kind: no count changed, so the choice stands.
    EXPECT_FALSE(aligner.observed(u"songs"_qs, 3, 0));
    EXPECT_FALSE(aligner.observed(u"songs"_qs, 3, 0));
    // A favourite album goes: that count change moves the kind to what has favourites.
    EXPECT_EQ(aligner.observed(u"songs"_qs, 2, 0), u"albums"_qs);
}

TEST(FavouritesBrowseSearchTest, HeadlineSubtitlesCountTheShownList)
{
    EXPECT_EQ(albumHeadlineSubtitle(1), u"1 album"_qs);
    EXPECT_EQ(albumHeadlineSubtitle(0), u"0 albums"_qs);
    EXPECT_EQ(songHeadlineSubtitle(1), u"1 song"_qs);
    EXPECT_EQ(songHeadlineSubtitle(0), u"0 songs"_qs);
    EXPECT_EQ(songHeadlineSubtitle(10000), u"10000 songs"_qs);
    EXPECT_EQ(favouritesBrowseKindFromStoredText(u"Songs"), FavouritesBrowseKind::albums); // exact names only
}
