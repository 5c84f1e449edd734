// The browse chrome: the search filter and relevance order, the artist and tag sort keys, the sort
// menus' transitions, the toolbar's colours and widths, and the toolbar cluster Songs puts into the
// real window's strip (typed into, collapsed and dismissed with real events).
#include "KavroApp/AlbumGrid/AlbumBrowseSortMenu.h"
#include "KavroApp/AlbumGrid/BrowseSurfaceFilter.h"
#include "KavroApp/Browse/ArtistBrowseSortKey.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/BrowseSortMenu.h"
#include "KavroApp/Browse/BrowseToolbarHost.h"
#include "KavroApp/Browse/BrowseToolbarIconButton.h"
#include "KavroApp/Browse/BrowseToolbarPrimaryActions.h"
#include "KavroApp/Browse/BrowseWindowLiveResizeGate.h"
#include "KavroApp/Browse/TagBrowseSortKey.h"
#include "KavroApp/Model/BrowseSectionRegistries.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Shell/RootView.h"
#include "KavroApp/Songs/SongsListView.h"
#include "KavroApp/Theme/ThemeController.h"
#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/Audio/AudioOutput.h"
#include "Playback/NowPlaying/SystemPlaybackIntegration.h"
#include "Playback/PlaybackEngineHarness.h"

#include <gtest/gtest.h>
#include <functional>
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QTest>
#include <QToolButton>

using namespace kavro;

namespace browse_toolbar_tests {

// Builds an album with just the fields that filtering and sorting are tested on. The key is
// derived from artist and then title, in that order, so a test can put it into a
// BrowseSurfaceQueryMatch and have it name exactly this album. Without a year the album has
// nullopt, which is not the same as a year that fails to match.
AlbumSummary albumOf(QString title, QString artist, std::optional<qint64> year = std::nullopt, qint64 tracks = 10,
                     qint64 maxId = 1)
{
    AlbumSummary album;
    album.album = title;
    album.artist = artist;
    album.albumKey = ArtworkKey::storageKey(artist, title);
    album.year = year;
    album.trackCount = tracks;
    album.maxTrackId = maxId;
    return album;
}

// Keeps the input order, so comparing the result with a QStringList checks the sort order as well
// as the content.
QStringList titlesOf(const QList<AlbumSummary>& albums)
{
    QStringList titles;
    for (const AlbumSummary& album : albums)
        titles.append(album.album);
    return titles;
}

TEST(BrowseSurfaceFilterRules, FieldHits)
{
    struct Case {
        const char* field;
        const char* text;
        bool hit;
    };
    // The length of the text decides how strict the test is. Short texts have to start the field
    // or a word, so "old" misses "Abba Gold" and the five letters of "atest" miss "Greatest Hits",
    // while the six letters of "eatest" hit in the middle of a word. When that fails, both sides
    // are compared without separators, which is how "acdc" finds "AC/DC".
    const Case cases[] = {
        {"Abba Gold", "ab", true},             // prefix
        {"Abba Gold", "go", true},             // a word's prefix
        {"Abba Gold", "old", false},           // inside a word, short, compact keys differ
        {"ABBA-Gold", "abba gold", true},      // loose: no substring, compact keys alike
        {"Rock'n'Roll", "roll", true},         // the apostrophe separates words
        {"Blue_Train", "tr", true},            // so does the low line
        {"Some—Thing", "th", true},            // and the em dash
        {"Abba Gold", "g", true},              // one letter at a word start
        {"Abba Gold", "l", false},             // one letter elsewhere: its compact key is too short
        {"Greatest Hits", "atest", false},     // five letters: strict
        {"Greatest Hits", "eatest", true},     // six: anywhere
        {"Greatest Hits", "GREAT", true},      // letter case is ignored
        {"AC/DC", "acdc", true},               // compact fallback on a single word
        {"Beyoncé", "beyonce", false},         // accents are not folded
    };
    // The table holds plain char literals with an em dash and an accented letter, so they must be
    // decoded as UTF-8 or those rows would test other characters.
    for (const Case& c : cases)
        EXPECT_EQ(BrowseSurfaceFilter::fieldTextHit(QString::fromUtf8(c.field), QString::fromUtf8(c.text)), c.hit)
            << c.field << " / " << c.text;
}

TEST(BrowseSurfaceFilterRules, AlbumMatchAndRank)
{
    const AlbumSummary abba1980 = albumOf(u"Super Trouper"_qs, u"ABBA"_qs, 1980);
    const AlbumSummary abbaNoYear = albumOf(u"Gold"_qs, u"ABBA"_qs);
    const AlbumSummary title1999 = albumOf(u"1999"_qs, u"Prince"_qs, 1982);
    const AlbumSummary from1999 = albumOf(u"Play"_qs, u"Moby"_qs, 1999);
    const AlbumSummary title2001 = albumOf(u"2001"_qs, u"Dr. Dre"_qs, 1999);
    const AlbumSummary title2001Other = albumOf(u"2001"_qs, u"Someone"_qs, 1970);
    // The surface's answer names just two of the albums by key. The rows that pass it therefore
    // show both sides: abba1980 can be let in by it, abbaNoYear cannot.
    BrowseSurfaceQueryMatch names;
    names.albumKeys = {abba1980.albumKey, from1999.albumKey};

    // Here `match` is what the surface found for the query, with nullopt for no answer, and
    // `pending` says that its answer is not to be used yet. `rank` is the relevance tier, where a
    // lower number sorts earlier.
    struct Case {
        const char* name;
        AlbumSummary album;
        QString query;
        std::optional<BrowseSurfaceQueryMatch> match;
        bool pending;
        bool matches;
        int rank;
    };
    // For a text, rank 0 is a whole title or artist, 1 a prefix, 2 a later word and 3 no text hit.
    // For years alone, 0 is a title equal to the first year, 3 an album from that year and 4
    // neither. With "1999 2001" the album titled 2001 from 1970 is kept because of the second
    // year, but gets rank 4 because neither its title nor its year is 1999.
    const Case cases[] = {
        {"blank query keeps all", abba1980, u"  \n "_qs, std::nullopt, false, true, 0},
        {"text and year that fits", abba1980, u"abba 1980"_qs, std::nullopt, false, true, 0},
        {"text in another year is out, whatever the match says", abba1980, u"abba 1979"_qs, names, false, false, 3},
        {"text with a year, album without one", abbaNoYear, u"abba 1979"_qs, names, false, false, 3},
        {"year-only: the year alone matches", from1999, u"1999"_qs, std::nullopt, false, true, 3},
        {"year-only: the title is the year", title1999, u"1999"_qs, std::nullopt, false, true, 0},
        {"every year is tried, rank looks at the first", title2001Other, u"1999 2001"_qs, std::nullopt, false, true, 4},
        {"second year in its year: rank 3", title2001, u"1999 2001"_qs, std::nullopt, false, true, 3},
        {"only the surface names it", abba1980, u"dancing"_qs, names, false, true, 3},
        {"... not while pending", abba1980, u"dancing"_qs, names, true, false, 3},
        {"no match at all", abbaNoYear, u"dancing"_qs, names, false, false, 3},
        {"artist prefix", abbaNoYear, u"ab"_qs, std::nullopt, true, true, 1},
        {"word inside the title", abba1980, u"troup"_qs, std::nullopt, false, true, 2},
    };
    for (const Case& c : cases) {
        // The two functions are checked side by side because they answer different questions. The
        // rank never sees the surface's match, so an album let in by the surface alone has rank 3,
        // the same as one that is filtered out. A rank must not be read as a verdict on whether
        // the album is shown.
        EXPECT_EQ(BrowseSurfaceFilter::matchesAlbum(c.album, c.query, c.match, c.pending), c.matches) << c.name;
        EXPECT_EQ(BrowseSurfaceFilter::albumSearchRelevanceRank(c.album, c.query), c.rank) << c.name;
    }
}

TEST(BrowseSurfaceFilterRules, SearchOrderPutsTiersFirstAndSortsEachByTheKey)
{
    // For "gold" the tiers are: Gold (title) and Other (artist) at 0, Golden at 1, Age of Gold and
    // Zebra Gold at 2, Nothing at 3. Inside each tier the album title decides, which puts Gold
    // before Other. Nothing matches no text but is still in the result: this function orders and
    // does not filter.
    const QList<AlbumSummary> albums{albumOf(u"Zebra Gold"_qs, u"Zed"_qs), albumOf(u"Other"_qs, u"Gold"_qs),
                                     albumOf(u"Golden"_qs, u"Band"_qs), albumOf(u"Gold"_qs, u"ABBA"_qs),
                                     albumOf(u"Nothing"_qs, u"None"_qs), albumOf(u"Age of Gold"_qs, u"Ace"_qs)};
    EXPECT_EQ(titlesOf(BrowseSurfaceFilter::albumsSortedForBrowseSearch(albums, u"gold"_qs, AlbumBrowseSortKey::albumTitle)),
              (QStringList{u"Gold"_qs, u"Other"_qs, u"Golden"_qs, u"Age of Gold"_qs, u"Zebra Gold"_qs, u"Nothing"_qs}));
    // A blank query is the plain key order.
    EXPECT_EQ(titlesOf(BrowseSurfaceFilter::albumsSortedForBrowseSearch(albums, u" "_qs, AlbumBrowseSortKey::albumTitle)),
              (QStringList{u"Age of Gold"_qs, u"Gold"_qs, u"Golden"_qs, u"Nothing"_qs, u"Other"_qs, u"Zebra Gold"_qs}));
}

TEST(BrowseSurfaceFilterRules, TrackMatchLocalFirstThenTheSurface)
{
    // The track has no composer, which the composer row below relies on. Each of the four matches
    // fills one set only, so a hit can be traced to that set.
    Track track;
    track.title = u"Waterloo"_qs;
    track.artist = u"ABBA"_qs;
    track.album = u"Waterloo"_qs;
    track.genre = u"Pop"_qs;
    BrowseSurfaceQueryMatch byArtist;
    byArtist.artistNames = {u"abba"_qs};
    BrowseSurfaceQueryMatch byAlbum;
    // The key is built from the artist and album of the track, the same way albumOf() builds the
    // key of an album.
    byAlbum.albumKeys = {ArtworkKey::storageKey(u"ABBA", u"Waterloo")};
    BrowseSurfaceQueryMatch byGenre;
    byGenre.genreNames = {u"POP"_qs};
    BrowseSurfaceQueryMatch byComposer;
    byComposer.composerNames = {u"Benny"_qs};
    struct Case {
        const char* name;
        QString query;
        std::optional<BrowseSurfaceQueryMatch> match;
        bool pending, matches;
    };
    // "zzz" occurs in no field of the track, so those rows depend on the surface's answer alone.
    // The "po" row is the opposite: it is pending and has no answer, yet matches, since the
    // track's own fields are read first and need no surface.
    const Case cases[] = {
        {"blank", u" "_qs, std::nullopt, false, true},
        {"local genre word", u"po"_qs, std::nullopt, true, true},
        {"artist named by the surface, ignoring case", u"zzz"_qs, byArtist, false, true},
        {"album key named by the surface", u"zzz"_qs, byAlbum, false, true},
        {"genre named by the surface", u"zzz"_qs, byGenre, false, true},
        {"composer named, track has none", u"zzz"_qs, byComposer, false, false},
        {"pending: the surface is not read", u"zzz"_qs, byArtist, true, false},
        {"no surface answer yet", u"zzz"_qs, std::nullopt, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BrowseSurfaceFilter::matchesTrack(track, c.query, c.match, c.pending), c.matches) << c.name;
}

// The numbers come in the order tracks, plays, highest track id. The id stands in for the time of
// adding: a higher one counts as added more recently.
ArtistSummary artistOf(QString name, qint64 tracks = 1, qint64 plays = 0, qint64 maxId = 1)
{
    ArtistSummary artist;
    artist.artist = name;
    artist.trackCount = tracks;
    artist.playCount = plays;
    artist.maxTrackId = maxId;
    return artist;
}

// Joins the names in list order, so one string compare checks the whole order. An empty list gives
// an empty string, which the "empty" row expects.
QString names(const QList<ArtistSummary>& artists)
{
    QStringList list;
    for (const ArtistSummary& a : artists)
        list.append(a.artist);
    return list.join(u',');
}

TEST(BrowseSortKeyRules, ArtistOrders)
{
    // Three spellings of one name compare equal when case is ignored, so they have to stay in
    // input order in both directions. Sorting ascending and reversing the result would give
    // "Cher,Abba,ABBA,abba" and fail the descending row.
    const QList<ArtistSummary> caseEqual{artistOf(u"abba"_qs), artistOf(u"Cher"_qs), artistOf(u"ABBA"_qs), artistOf(u"Abba"_qs)};
    // Zed and Amy tie in all three numbers, and Zed comes first in the input. Amy before Zed in
    // each expected order therefore shows that ties go by ascending name, even where the count
    // itself runs downwards. By id the list reads 90, 40, 40, 12, which makes recentlyAdded
    // "Bjork,Amy,Zed,Moby".
    const QList<ArtistSummary> counts{artistOf(u"Zed"_qs, 5, 3, 40), artistOf(u"Amy"_qs, 5, 3, 40), artistOf(u"Moby"_qs, 9, 0, 12),
                                      artistOf(u"Bjork"_qs, 1, 7, 90)};
    struct Case {
        const char* name;
        QList<ArtistSummary> input;
        ArtistBrowseSortKey key;
        const char* expected;
    };
    const Case cases[] = {
        {"case-equal names keep input order", caseEqual, ArtistBrowseSortKey::nameAscending, "abba,ABBA,Abba,Cher"},
        {"descending keeps ties in input order", caseEqual, ArtistBrowseSortKey::nameDescending, "Cher,abba,ABBA,Abba"},
        {"recentlyAdded ties by ascending name", counts, ArtistBrowseSortKey::recentlyAdded, "Bjork,Amy,Zed,Moby"},
        {"oldestAdded", counts, ArtistBrowseSortKey::oldestAdded, "Moby,Amy,Zed,Bjork"},
        {"more tracks first, ties by name", counts, ArtistBrowseSortKey::trackCountDescending, "Moby,Amy,Zed,Bjork"},
        {"fewer tracks first", counts, ArtistBrowseSortKey::trackCountAscending, "Bjork,Amy,Zed,Moby"},
        {"most played", counts, ArtistBrowseSortKey::mostPlayed, "Bjork,Amy,Zed,Moby"},
        {"least played", counts, ArtistBrowseSortKey::leastPlayed, "Moby,Amy,Zed,Bjork"},
        {"empty", {}, ArtistBrowseSortKey::mostPlayed, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(names(ArtistBrowseSort::sorted(c.input, c.key)), QString::fromUtf8(c.expected)) << c.name;

    // Stored text is compared with its exact letter case, so "NameDescending" is as unknown as
    // "bogus". Unknown and empty text fall back to nameAscending instead of failing.
    for (const char* stored : {"NameDescending", "", "bogus"})
        EXPECT_EQ(ArtistBrowseSort::keyFromStoredText(QString::fromUtf8(stored)), ArtistBrowseSortKey::nameAscending) << stored;
    EXPECT_EQ(ArtistBrowseSort::keyFromStoredText(u"leastPlayed"), ArtistBrowseSortKey::leastPlayed);
}

// The name ranks of recent lists are kept: a list of the same length, the same names in another
// order or another list sorted in between never lends its ranks.
TEST(BrowseSortKeyRules, ArtistOrderOfEachListAmongOthers)
{
    const auto list = [](std::initializer_list<const char16_t*> names) {
        QList<ArtistSummary> artists;
        for (const char16_t* name : names)
            artists.append(artistOf(QString::fromUtf16(name)));
        return artists;
    };
    // All four lists have three names, so their length cannot tell them apart, and the first two
    // even hold the same names. If the ranks of `first` (Zed 2, Amy 0, Moby 1) were applied by
    // position to `reordered`, Moby would get 2, Zed 0 and Amy 1, and the result would be
    // "Zed,Amy,Moby".
    const QList<ArtistSummary> first = list({u"Zed", u"Amy", u"Moby"});
    const QList<ArtistSummary> reordered = list({u"Moby", u"Zed", u"Amy"});
    const QList<ArtistSummary> other = list({u"Cher", u"bjork", u"Abba"});
    const QList<ArtistSummary> fourth = list({u"Yes", u"Xtc", u"Wire"});
    // The sequence is the test: the turns run one after another with nothing reset between them,
    // and lists come back after others were sorted. `first` returns with the opposite key,
    // `reordered` returns after a fourth list has been added. Changing the order of the rows
    // changes what is covered.
    const struct {
        const QList<ArtistSummary>* input;
        ArtistBrowseSortKey key;
        const char* expected;
    } turns[] = {
        {&first, ArtistBrowseSortKey::nameAscending, "Amy,Moby,Zed"},
        {&reordered, ArtistBrowseSortKey::nameAscending, "Amy,Moby,Zed"},
        {&other, ArtistBrowseSortKey::nameDescending, "Cher,bjork,Abba"},
        {&first, ArtistBrowseSortKey::nameDescending, "Zed,Moby,Amy"},
        {&fourth, ArtistBrowseSortKey::nameAscending, "Wire,Xtc,Yes"},
        {&reordered, ArtistBrowseSortKey::nameDescending, "Zed,Moby,Amy"},
        {&other, ArtistBrowseSortKey::nameAscending, "Abba,bjork,Cher"},
    };
    // The turn number goes into the message because the same list appears in several rows and its
    // names alone would not show which one failed.
    for (size_t i = 0; i < std::size(turns); ++i)
        EXPECT_EQ(names(ArtistBrowseSort::sorted(*turns[i].input, turns[i].key)), QString::fromUtf8(turns[i].expected)) << "turn " << i;
}

TEST(BrowseSortKeyRules, TagOrdersAndSearchRelevance)
{
    // The highest track id defaults to 1, but every tag below passes its own, since recentlyAdded
    // and oldestAdded read it.
    const auto tag = [](QString name, qint64 tracks, qint64 maxId = 1) {
        BrowseTagSummary summary;
        summary.name = name;
        summary.trackCount = tracks;
        summary.maxTrackId = maxId;
        return summary;
    };
    const auto names = [](const QList<BrowseTagSummary>& tags) {
        QStringList list;
        for (const BrowseTagSummary& t : tags)
            list.append(t.name);
        return list.join(u',');
    };
    // Pop Rock and Krautrock share a count of 8 and differ in id (2 and 5), so the key can only
    // show its effect between them. Jazz has by far the most tracks but does not contain "rock",
    // so it must come last in each search order.
    const QList<BrowseTagSummary> tags{tag(u"Rock"_qs, 3, 9), tag(u"Pop Rock"_qs, 8, 2), tag(u"Jazz"_qs, 50, 9),
                                       tag(u"Krautrock"_qs, 8, 5)};
    struct Case {
        const char* name;
        QStringList ranked;
        TagBrowseSortKey key;
        const char* expected;
    };
    // The order of the tests is containment, place in `ranked`, track count, then the key. In the
    // second row Rock is ranked first and Pop Rock later, so both come before Krautrock, which is
    // not ranked, although Rock has 3 tracks and Krautrock 8. Jazz is ranked second there and
    // still ends last, because containment is decided before the ranking.
    const Case cases[] = {
        // Containment beats track count; among containing tags more tracks come first, even by name.
        {"no ranking", {}, TagBrowseSortKey::nameAscending, "Krautrock,Pop Rock,Rock,Jazz"},
        {"ranking before count", {u"rock"_qs, u"Jazz"_qs, u"ROCK"_qs, u"Pop Rock"_qs}, TagBrowseSortKey::nameAscending,
         "Rock,Pop Rock,Krautrock,Jazz"},
        {"a name listed twice keeps its first place", {u"Jazz"_qs, u"Krautrock"_qs, u"jazz"_qs}, TagBrowseSortKey::nameAscending,
         "Krautrock,Pop Rock,Rock,Jazz"},
        {"key breaks the count tie", {}, TagBrowseSortKey::recentlyAdded, "Krautrock,Pop Rock,Rock,Jazz"},
        {"key breaks the count tie the other way", {}, TagBrowseSortKey::oldestAdded, "Pop Rock,Krautrock,Rock,Jazz"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(names(TagBrowseSort::sortedWithSearchRelevance(tags, u"rock", c.key, c.ranked)), QString::fromUtf8(c.expected))
            << c.name;
    // The index has lower-case names as keys and the place in the list as value. "a" at place 2
    // does not overwrite "A" at place 0, so a repeated name keeps its better rank.
    EXPECT_EQ(TagBrowseSort::searchRelevanceRankIndex({u"A"_qs, u"b"_qs, u"a"_qs}), (QHash<QString, int>{{u"a"_qs, 0}, {u"b"_qs, 1}}));
    // Without a search the key alone leads and the name settles ties: Krautrock and Pop Rock at 8
    // tracks here, Jazz and Rock at id 9 in the next check.
    EXPECT_EQ(names(TagBrowseSort::sorted(tags, TagBrowseSortKey::trackCountDescending)), u"Jazz,Krautrock,Pop Rock,Rock"_qs);
    EXPECT_EQ(names(TagBrowseSort::sorted(tags, TagBrowseSortKey::recentlyAdded)), u"Jazz,Rock,Krautrock,Pop Rock"_qs);
    EXPECT_TRUE(TagBrowseSort::sortedWithSearchRelevance({}, u"rock", TagBrowseSortKey::nameAscending, {}).isEmpty());
}

// What the menu shows checked, and what choosing a title writes.
struct MenuState {
    QStringList checked;
    QString written;
};

// Plays one use of a sort menu: `items` builds the entries for the stored key `raw`, and the entry
// called `title` is then chosen. The writer given to `items` stores the new key in `state.written`
// instead of in the settings. An unknown title runs no action and leaves `written` empty.
MenuState choose(const std::function<QList<TrackListMenuItem>(const QString&, const BrowseSortSelectionWriter&)>& items,
                 const QString& raw, const QString& title)
{
    MenuState state;
    const QList<TrackListMenuItem> list = items(raw, [&](const QString& value) { state.written = value; });
    // The check marks are read before the action runs, so they describe the stored key and not the
    // one being chosen.
    for (const TrackListMenuItem& item : list)
        if (item.checked)
            state.checked.append(item.title);
    if (const TrackListMenuItem* item = TrackListMenuItem::find(list, {title}))
        item->action();
    return state;
}

TEST(BrowseSortMenuRules, TransitionsAndCheckMarks)
{
    // `checked` belongs to `stored`, and `written` is the key that `choice` leads to.
    struct Case {
        const char* menu;
        const char* stored;
        const char* choice;
        QStringList checked;
        const char* written;
    };
    // Choosing a field keeps the direction: recentlyAdded is shown as Descending, so Tracks gives
    // trackCountDescending, while albumTitle is Ascending, so Added to library gives oldestAdded.
    // Choosing a direction keeps the field, and picking the current one writes the same key again.
    // "nonsense" shows each menu's fallback. The favourites menu has whole orders as entries, so
    // one mark is set there instead of two.
    const Case cases[] = {
        {"album", "recentlyAdded", "Tracks", {u"Added to library"_qs, u"Descending"_qs}, "trackCountDescending"},
        {"album", "trackCountDescending", "Ascending", {u"Tracks"_qs, u"Descending"_qs}, "trackCountAscending"},
        {"album", "nonsense", "Year", {u"Artist"_qs, u"Ascending"_qs}, "yearAscending"},
        {"album", "yearAscending", "Descending", {u"Year"_qs, u"Ascending"_qs}, "yearDescending"},
        {"album", "albumTitle", "Added to library", {u"Album title"_qs, u"Ascending"_qs}, "oldestAdded"},
        {"album", "mostPlayed", "Descending", {u"Plays"_qs, u"Descending"_qs}, "mostPlayed"},
        {"artist", "nonsense", "Descending", {u"Name"_qs, u"Ascending"_qs}, "nameDescending"},
        {"artist", "mostPlayed", "Added to library", {u"Plays"_qs, u"Descending"_qs}, "recentlyAdded"},
        {"artist", "oldestAdded", "Tracks", {u"Added to library"_qs, u"Ascending"_qs}, "trackCountAscending"},
        {"favourites", "nonsense", "Album title Z \u2192 A", {u"Recently favourited"_qs}, "albumTitleDescending"},
        {"favourites", "artistAlbum", "Recently favourited", {u"Artist A \u2192 Z"_qs}, "recentlyFavourited"},
    };
    for (const Case& c : cases) {
        const QString menu = QString::fromUtf8(c.menu);
        // The three functions must share one signature, because the conditional expression needs a
        // single pointer type. Any menu name other than "album" and "artist" ends up at the
        // favourites menu.
        const auto items = menu == u"album" ? &AlbumBrowseSortMenu::items
                         : menu == u"artist" ? &ArtistBrowseSortMenu::items
                                             : &FavouritesAlbumBrowseSortMenu::items;
        const MenuState state = choose(items, QString::fromUtf8(c.stored), QString::fromUtf8(c.choice));
        EXPECT_EQ(state.checked, c.checked) << c.menu << " " << c.stored;
        EXPECT_EQ(state.written, QString::fromUtf8(c.written)) << c.menu << " " << c.stored << " -> " << c.choice;
    }
}

TEST(BrowseToolbarRules, CompactFieldWidthsAndIconColours)
{
    // `content` is the measured width of the content, if there is one, and `environment` the width
    // used in its place.
    struct Width {
        std::optional<double> content;
        double environment, field;
    };
    // The field takes the width less 80, kept between 160 and 280: 300 gives 220, 200 gives 120
    // and is raised to 160, 400 gives 320 and is cut to 280. A missing, zero or negative content
    // width falls back to the environment, so {0, 300} gives 220 and {-5, 200} gives 160.
    const Width widths[] = {{300, 1200, 220}, {200, 1200, 160}, {400, 1200, 280}, {std::nullopt, 1200, 280},
                            {0, 300, 220},    {-5, 200, 160}};
    for (const Width& w : widths)
        EXPECT_DOUBLE_EQ(BrowseToolbarPrimaryActions::compactActiveSearchFieldWidth(
                             BrowseToolbarPrimaryActions::layoutWidth(w.content, w.environment)),
                         w.field)
            << w.content.value_or(-1) << " " << w.environment;
    // The limit of 640 is exclusive: 640 itself is wide and 639.5 is compact. A width of 0 also
    // counts as wide, although it lies below the limit.
    for (double width : {0.0, 640.0, 1200.0})
        EXPECT_FALSE(BrowseToolbarPrimaryActions::usesCompactLayoutFor(width)) << width;
    EXPECT_TRUE(BrowseToolbarPrimaryActions::usesCompactLayoutFor(639.5));

    // The border has alpha 128, which is 0.502 as a fraction. This is the factor in the neutral
    // fill checks below.
    ThemeTokens theme;
    theme.border = QColor(0, 0, 0, 128);
    theme.foreground = QColor(10, 20, 30);
    theme.muted = QColor(100, 100, 100);
    theme.destructive = QColor(200, 0, 0);
    theme.destructiveBackground = QColor(200, 0, 0, 100);
    using BrowseToolbarIconLabel::colors;
    // Rounds the alpha to three decimals. The checks still need a tolerance, because a QColor
    // stores its channels as integers and 0.1406 cannot be held exactly.
    const auto alpha = [](const QColor& c) { return std::round(c.alphaF() * 1000) / 1000; };
    // Destructive and hovered are passed as well, to show that the disabled state wins over both:
    // fill and border are fully transparent and just a faint symbol is left.
    const BrowseToolbarIconColors disabled = colors(theme, false, BrowseToolbarIconAccent::destructive, true);
    EXPECT_EQ(disabled.backgroundFill.alpha(), 0);
    EXPECT_EQ(disabled.borderColor.alpha(), 0);
    EXPECT_NEAR(disabled.foregroundColor.alphaF(), 0.35, 0.01);
    const BrowseToolbarIconColors plain = colors(theme, true, BrowseToolbarIconAccent::neutral, false);
    const BrowseToolbarIconColors hovered = colors(theme, true, BrowseToolbarIconAccent::neutral, true);
    // The expected alphas are about 0.141 at rest and 0.171 under the pointer. They lie 0.03
    // apart, so with a tolerance of 0.01 one value cannot pass for the other.
    EXPECT_NEAR(alpha(plain.backgroundFill), 0.502 * 0.28, 0.01);
    EXPECT_NEAR(alpha(hovered.backgroundFill), 0.502 * 0.34, 0.01) << "hover strengthens the fill";
    EXPECT_EQ(plain.borderColor, hovered.borderColor) << "the border stays";
    EXPECT_NEAR(alpha(hovered.foregroundColor), 0.76, 0.01) << "and lightens the symbol";
    const BrowseToolbarIconColors red = colors(theme, true, BrowseToolbarIconAccent::destructive, true);
    // The destructive fill starts from its own background colour: 100 / 255 is 0.392, and hovering
    // multiplies it by 1.35 to about 0.529.
    EXPECT_NEAR(alpha(red.backgroundFill), 100 / 255.0 * 1.35, 0.01);
    // Offsets are in widget coordinates, where a negative y moves up: the play symbol goes half a
    // point to the right, shuffle a quarter point up, and a symbol without an entry of its own
    // stays in place.
    EXPECT_EQ(BrowseToolbarIconLabel::symbolOffset(u"play.fill"_qs), QPointF(0.5, 0));
    EXPECT_EQ(BrowseToolbarIconLabel::symbolOffset(u"shuffle"_qs), QPointF(0, -0.25));
    EXPECT_EQ(BrowseToolbarIconLabel::symbolOffset(u"magnifyingglass"_qs), QPointF(0, 0));
}

// ---- The real window ----

class ToolbarSources final : public RootModelSources {
public:
    // The one piece of state in this class. It is public so that showSongs() can set it directly;
    // selectSection() writes the same field, and sidebarSelection() reads it back.
    LibraryNavigation::Section selection = LibraryNavigation::Section::home;
    LibraryNavigation::Section sidebarSelection() const override { return selection; }
    // The remaining answers are empty: no status line, a default hub and no selected device, so
    // none of them adds content to the window.
    QString browseStatusLine() const override { return {}; }
    LanHub lanHub() const override { return {}; }
    std::optional<QString> selectedDeviceLibraryDeviceId() const override { return std::nullopt; }
    void selectSection(LibraryNavigation::Section section) override { selection = section; }
};

// Builds the real model, engine, theme and environment for each test, with settings held in
// memory. A test that needs the window calls showSongs() first, since until then the four widget
// pointers are null.
class BrowseToolbarWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The standard settings, the resize gate and both registries are shared by the whole
        // process. They are pointed at this fixture or reset here, so that no page or pending
        // resize from an earlier test leaks in.
        SettingsStore::setStandard(&settings);
        BrowseWindowLiveResizeGate::setSchedulerForTesting(&scheduler);
        BrowseWindowLiveResizeGate::resetForTesting();
        BrowseKeepAliveRegistry::resetForTesting();
        BrowseEphemeralParkRegistry::resetForTesting();
    }
    void TearDown() override
    {
        // The window goes first, while the environment, system, sources and settings handed to its
        // RootView still exist, as the members are destroyed only after TearDown(). In a test that
        // never called showSongs() the pointer is null and the delete does nothing.
        delete window;
        // The gate is reset while this fixture's scheduler is still set, and only then let go of
        // it. The scheduler and the settings store die with the fixture, so the shared pointers to
        // them must be cleared here.
        BrowseWindowLiveResizeGate::resetForTesting();
        BrowseWindowLiveResizeGate::setSchedulerForTesting(nullptr);
        SettingsStore::setStandard(nullptr);
    }
    // The main window with Songs shown; the detail column `detailWidth` wide.
    void showSongs(int detailWidth)
    {
        window = new QMainWindow;
        window->setWindowFlag(Qt::FramelessWindowHint);
        // The window is one pixel wider than the two split sizes together. For a detail column of
        // 900 that makes 1131 with a split of 230 and 900, the same numbers the compact test uses
        // when it widens the window.
        window->resize(231 + detailWidth, 700);
        root = new RootView(environment, system, sources, settings);
        // The window takes ownership of the root view here, so deleting the window in TearDown()
        // deletes the view too.
        window->setCentralWidget(root);
        root->setSizes({230, detailWidth});
        window->show();
        // Both sides have to be told: ToolbarSources has no link to the model, so choosing the
        // section in one does not change the other.
        sources.selection = LibraryNavigation::Section::songs;
        model.selectSection(LibraryNavigation::Section::songs, true);
        // The page hands over its toolbar only once the event loop has run, so this waits up to
        // five seconds and goes on as soon as the content is there.
        ASSERT_TRUE(QTest::qWaitFor([&] { return environment.toolbar().currentContent() != nullptr; }, 5000));
        // The cast gives null if some other widget is in the toolbar, which the next line turns
        // into a failure before the pointer is used.
        cluster = qobject_cast<BrowseToolbarPrimaryActions*>(environment.toolbar().currentContent());
        ASSERT_TRUE(cluster);
        songs = root->findChild<SongsListView*>();
        ASSERT_TRUE(songs);
        ASSERT_TRUE(QTest::qWaitFor([&] { return cluster->isVisible() && root->toolbarStrip()->isVisible(); }, 5000));
    }
    // `at` is in the widget's own coordinates. Events posted by the click are handled before
    // returning, so the caller can check the result at once.
    void click(QWidget* widget, QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(widget, button, Qt::NoModifier, at);
        QCoreApplication::processEvents();
    }

    // The order of these members matters. They are constructed from top to bottom, and the
    // initializers refer to earlier ones: the engine to output, scheduler and settings, the
    // environment to model, engine and theme. Destruction runs the other way round.
    InMemorySettingsStore settings;
    ManualScheduler scheduler;
    OfflineOutput output;
    PlaybackEngine engine{output, scheduler, settings};
    LibraryModel model{scheduler};
    FixedColorSchemeSource scheme;
    ThemeController theme{settings, scheme};
    BrowseEnvironment environment{model, engine, theme};
    SystemPlaybackIntegration system;
    ToolbarSources sources;
    // Only `window` is deleted by the fixture. The others point to widgets found through the root
    // view or the toolbar and must not be used once the window is gone.
    QMainWindow* window = nullptr;
    RootView* root = nullptr;
    BrowseToolbarPrimaryActions* cluster = nullptr;
    SongsListView* songs = nullptr;
};

// Wide: the strip over the content holds Songs' cluster with one search field (none left in the
// page); typing filters through the model, the save action shows with a search, Escape in the list
// empties it, and the strip hides when another section or a drill takes the chrome.
TEST_F(BrowseToolbarWindowTest, SongsToolbarInTheStripSearchesAndFollowsTheChrome)
{
    showSongs(900);
    EXPECT_TRUE(root->toolbarStrip()->isAncestorOf(cluster));
    // QRect::bottom() is the last row inside the rectangle, so a strip that touches the content
    // directly still passes.
    EXPECT_LT(root->toolbarStrip()->geometry().bottom(), root->detailContent()->geometry().top());
    EXPECT_EQ(songs->findChildren<QLineEdit*>().size(), 0) << "one field: the toolbar's";
    QLineEdit& field = cluster->wideSearchField().field();
    EXPECT_TRUE(field.isVisible());
    EXPECT_FALSE(cluster->compactSearchButton().isVisible());
    EXPECT_EQ(field.placeholderText(), u"Search in Songs"_qs);
    EXPECT_FALSE(songs->saveSmartPlaylistButton().isVisible());
    EXPECT_FALSE(songs->toolbarPlayButton().isEnabled()) << "nothing loaded";
    EXPECT_EQ(songs->toolbarPlayButton().toolTip(), u"Play"_qs);

    // The keys go straight to the field and the model is checked without waiting, so each
    // keystroke has to reach the filter within its own event.
    QTest::keyClicks(&field, u"beat"_qs);
    EXPECT_EQ(model.songsFilterQuery(), u"beat"_qs);
    EXPECT_TRUE(songs->saveSmartPlaylistButton().isVisible());
    EXPECT_TRUE(songs->saveSmartPlaylistButton().isEnabled()) << "the window's Songs saves into the composer";
    // The trailing button belongs to the field and is kept as a pointer, as its visibility is
    // checked again after the search is emptied and after blanks are typed.
    QToolButton* clear = &cluster->wideSearchField().trailingButton();
    EXPECT_TRUE(clear->isVisible());
    EXPECT_EQ(clear->toolTip(), u"Clear search"_qs);

    // Escape reaching the page (the focus outside the toolbar) empties the search.
    QTest::keyClick(songs, Qt::Key_Escape);
    EXPECT_EQ(model.songsFilterQuery(), QString());
    EXPECT_EQ(field.text(), QString());
    EXPECT_FALSE(clear->isVisible());
    // A blank text is no search: no clear button, Escape in the field is left alone.
    QTest::keyClicks(&field, u"  "_qs);
    EXPECT_FALSE(clear->isVisible());

    model.selectSection(LibraryNavigation::Section::home, true); // Home has no toolbar items
    ASSERT_TRUE(QTest::qWaitFor([&] { return !root->toolbarStrip()->isVisible(); }, 5000));
    EXPECT_EQ(environment.toolbar().currentContent(), nullptr);
    model.selectSection(LibraryNavigation::Section::songs, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return root->toolbarStrip()->isVisible(); }, 5000));
    // The very same cluster comes back after the visit to Home. The page was kept and not rebuilt,
    // so the pointers taken in showSongs() still hold.
    EXPECT_EQ(environment.toolbar().currentContent(), cluster);
    // Unlike the section changes above there is no wait here: the strip has to hide and come back
    // within the setDrill() call itself.
    model.navigation.setDrill(LibraryNavigation::DrillRoute::album({u"A"_qs, u"B"_qs}));
    EXPECT_FALSE(root->toolbarStrip()->isVisible()) << "a drill page owns the chrome";
    model.navigation.setDrill(std::nullopt);
    EXPECT_TRUE(root->toolbarStrip()->isVisible());
}

// Compact (a 600-point column): the magnifying glass expands a field that stands alone and takes the
// focus; clicks inside it keep it, a right click outside collapses it and still reaches its target;
// the text stays; Escape empties, then collapses; no outside-click monitor outlives the field.
TEST_F(BrowseToolbarWindowTest, CompactSearchExpandsAndIsDismissedFromOutside)
{
    showSongs(600);
    // 600 lies below the limit of 640, but the cluster switches layout only once the column's
    // width has reached it, so the test waits for the button.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cluster->compactSearchButton().isVisible(); }, 5000));
    // A screen reader tells the magnifying glass from the sidebar's Search row: one button of the
    // window is named "Search", and the glass is named after the field it opens.
    QStringList searchButtons;
    // Walks the accessibility tree depth first. It is a std::function because a lambda held in
    // `auto` cannot call itself by name. An invisible node ends its branch, so buttons inside
    // hidden pages are not counted.
    std::function<void(QAccessibleInterface*)> collect = [&](QAccessibleInterface* node) {
        if (!node || node->state().invisible)
            return;
        // Collects the class name and not the accessible name, which is "Search" for each hit. If
        // the count is wrong, the message then shows which widgets share the name.
        if (node->role() == QAccessible::Button && node->text(QAccessible::Name) == u"Search")
            searchButtons.append(QString::fromLatin1(node->object() ? node->object()->metaObject()->className() : "?"));
        for (int i = 0; i < node->childCount(); ++i)
            collect(node->child(i));
    };
    collect(QAccessible::queryAccessibleInterface(window));
    EXPECT_EQ(searchButtons.size(), 1) << searchButtons.join(u", "_qs).toStdString();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&cluster->compactSearchButton())->text(QAccessible::Name), u"Search in Songs"_qs);
    EXPECT_FALSE(cluster->wideSearchField().isVisible());
    QWidget* play = &songs->toolbarPlayButton();
    EXPECT_TRUE(play->isVisible());

    click(&cluster->compactSearchButton(), QPoint(13, 13));
    QLineEdit& field = cluster->compactSearchField().field();
    // Focus arrives through the event loop, so it is awaited before the state around the field is
    // checked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return field.hasFocus(); }, 5000));
    EXPECT_TRUE(cluster->isSearchActive());
    // The monitor for clicks outside exists only while the field is expanded. The test asks for it
    // again after each way of closing: an outside click, Escape and a wider layout.
    EXPECT_TRUE(cluster->hasOutsideClickMonitor());
    EXPECT_FALSE(play->isVisible()) << "the field stands alone";
    EXPECT_FALSE(cluster->compactSearchButton().isVisible());
    EXPECT_EQ(field.width(), 280) << "a 600-point column: min(max(600 - 80, 160), 280)";
    EXPECT_EQ(cluster->compactSearchField().trailingButton().toolTip(), u"Close search"_qs);

    QTest::keyClicks(&field, u"abba"_qs);
    EXPECT_EQ(model.songsFilterQuery(), u"abba"_qs);
    click(&field, QPoint(5, field.height() / 2));
    EXPECT_TRUE(cluster->isSearchActive()) << "a click inside keeps it";

    // A right click on the page: the field collapses and the page still gets the click.
    QWidget* target = songs;
    bool reached = false;
    // Notes a mouse press on the page and returns false, so the event travels on as if nobody had
    // watched it. Returning true would swallow the click and change what is being tested.
    struct Watch final : QObject {
        bool* reached;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::MouseButtonPress)
                *reached = true;
            return false;
        }
    } watch;
    watch.reached = &reached;
    target->installEventFilter(&watch);
    click(target, QPoint(40, 40), Qt::RightButton);
    // The filter is taken off right after the one click it is meant for, so later presses on the
    // page cannot touch `reached`.
    target->removeEventFilter(&watch);
    EXPECT_TRUE(reached);
    EXPECT_FALSE(cluster->isSearchActive());
    EXPECT_FALSE(cluster->hasOutsideClickMonitor());
    EXPECT_EQ(model.songsFilterQuery(), u"abba"_qs) << "collapsing keeps the search";
    EXPECT_TRUE(play->isVisible());

    // Expanded again: Escape with text empties and keeps the focus; a second Escape collapses the
    // field and hands the keys to the page.
    click(&cluster->compactSearchButton(), QPoint(13, 13));
    ASSERT_TRUE(QTest::qWaitFor([&] { return field.hasFocus(); }, 5000));
    // The field still holds "abba", as collapsing kept it. The first Escape therefore has
    // something to empty and leaves the field open; the second finds it blank and closes it.
    QTest::keyClick(&field, Qt::Key_Escape);
    EXPECT_EQ(model.songsFilterQuery(), QString());
    EXPECT_TRUE(cluster->isSearchActive());
    EXPECT_TRUE(field.hasFocus());
    QTest::keyClick(&field, Qt::Key_Escape);
    EXPECT_FALSE(cluster->isSearchActive());
    // Expanded with blank text: Escape collapses; the button toggles an expanded blank field shut.
    click(&cluster->compactSearchButton(), QPoint(13, 13));
    ASSERT_TRUE(QTest::qWaitFor([&] { return field.hasFocus(); }, 5000));
    // One Escape is enough this time, because the field is opened with no text left to empty.
    QTest::keyClick(&field, Qt::Key_Escape);
    EXPECT_FALSE(cluster->isSearchActive());
    EXPECT_FALSE(cluster->hasOutsideClickMonitor());
    // Called directly, without a click, to check the toggle on its own: the first call expands the
    // blank field and the second collapses it.
    cluster->toggleCompactSearch();
    EXPECT_TRUE(cluster->isSearchActive());
    cluster->toggleCompactSearch();
    EXPECT_FALSE(cluster->isSearchActive());

    // Widening the column brings the wide field back with the text the compact one had.
    click(&cluster->compactSearchButton(), QPoint(13, 13));
    ASSERT_TRUE(QTest::qWaitFor([&] { return field.hasFocus(); }, 5000));
    QTest::keyClicks(&field, u"x"_qs);
    // Both calls are needed: resizing the window makes room, and setSizes() gives that room to the
    // detail column instead of leaving the split to decide. 900 is past the limit of 640, so the
    // layout turns wide.
    window->resize(1131, 700);
    root->setSizes({230, 900});
    // On a timeout the message shows the width the environment was told and the real width of the
    // column, which separates a width that never arrived from a layout that did not react.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cluster->wideSearchField().isVisible(); }, 5000))
        << environment.browseDetailContentWidth() << " " << root->detailColumn()->width();
    EXPECT_EQ(cluster->wideSearchField().field().text(), u"x"_qs);
    // Here the compact field goes away through the layout change while it is still expanded, so
    // the monitor has to be removed on that path too.
    EXPECT_FALSE(cluster->hasOutsideClickMonitor());
}

// The sort button opens its menu filled from the stored key at that moment.
TEST_F(BrowseToolbarWindowTest, SortMenuButtonFillsOnOpening)
{
    // Stands in for the stored setting. The button's callback reads it by reference each time it
    // runs, and the writer changes it, so a choice made in the menu shows up the next time the
    // menu is filled.
    QString stored = u"recentlyAdded"_qs;
    BrowseToolbarSortMenuButton button(AlbumBrowseSortMenu::help, [&] {
        return AlbumBrowseSortMenu::items(stored, [&](const QString& raw) { stored = raw; });
    });
    EXPECT_EQ(button.size(), QSize(32, 26));
    EXPECT_EQ(button.toolTip(), u"Sort albums"_qs);
    // Emitting the signal by hand fills the menu as opening it would, without putting a popup on
    // the screen that would wait for input.
    Q_EMIT button.sortMenu().aboutToShow();
    QStringList titles;
    QAction* tracks = nullptr;
    // Separators have no title and are listed as "-", so their place is checked together with the
    // order of the entries. The Tracks action is picked up on the way.
    for (QAction* action : button.sortMenu().actions()) {
        titles.append(action->isSeparator() ? u"-"_qs : action->text());
        if (action->text() == u"Tracks")
            tracks = action;
    }
    EXPECT_EQ(titles, (QStringList{u"Album title"_qs, u"Artist"_qs, u"Year"_qs, u"Added to library"_qs, u"Tracks"_qs,
                                   u"Plays"_qs, u"-"_qs, u"Ascending"_qs, u"Descending"_qs}));
    ASSERT_TRUE(tracks);
    // recentlyAdded runs downwards and choosing a field keeps the direction, so the stored key
    // becomes trackCountDescending.
    tracks->trigger();
    EXPECT_EQ(stored, u"trackCountDescending"_qs);
    Q_EMIT button.sortMenu().aboutToShow(); // rebuilt from the new key
    // Nine is six fields, one separator and two directions. A refill that did not clear the menu
    // first would give 18. `tracks` belongs to the earlier filling and is not used after this
    // point.
    EXPECT_EQ(button.sortMenu().actions().size(), 9);
}

} // namespace browse_toolbar_tests
