/*
 * Checks the value semantics the library navigation code relies on: section names, drill routes,
 * drill contexts, album expansions and page arithmetic. Most tests run a table of inputs with
 * expected results through one loop, and failure messages name the row or its values. The tests
 * share no mutable state, so they can run in any order. Equality is tested from both sides: equal
 * values built separately must match, and a change to a single part must break the match.
 */
#include <gtest/gtest.h>

#include <QSet>

#include "LibraryCore/Browse/LibraryNavigation.h"
#include "LibraryCore/Browse/LibraryPage.h"

using namespace kavro;
using LibraryNavigation::DrillContext;
using LibraryNavigation::DrillRoute;
using LibraryNavigation::Section;

namespace {

// Artist and album are fixed and the path is derived from the id (id 1 gives /music/1.mp3), so two
// calls with the same arguments build tracks with the same content.
Track track(qint64 id, const char* title)
{
    Track t;
    t.id = id;
    t.path = QStringLiteral("/music/%1.mp3").arg(id);
    t.title = QString::fromUtf8(title);
    t.artist = QStringLiteral("Unknown Artist");
    t.album = QStringLiteral("Unknown Album");
    return t;
}

} // namespace

TEST(LibraryNavigationModel, SectionNamesAreExactAndRoundTrip)
{
    // Rows must stay in the order of allSections(), because the loop below reads both with the
    // same index.
    const struct {
        Section section;
        const char* name;
        bool sandbox;
    } table[] = {
        {Section::library, "Library", false},   {Section::search, "Search", false},
        {Section::home, "Home", false},         {Section::songs, "Songs", false},
        {Section::artists, "Artists", false},   {Section::albums, "Albums", false},
        {Section::genres, "Genres", false},     {Section::composers, "Composers", false},
        {Section::favourites, "Favourites", false}, {Section::playlists, "Playlists", false},
        {Section::test, "Test", true},          {Section::test3, "Test3", true},
        {Section::test4, "Test4", true},        {Section::deviceLibrary, "Device Library", false},
    };
    const QList<Section>& all = LibraryNavigation::allSections();
    // A fatal assertion, since the loop runs to all.size() and would read past the 14 table rows
    // if a section were added without a row here.
    ASSERT_EQ(all.size(), 14);
    for (qsizetype i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i], table[i].section) << i;
        EXPECT_EQ(toText(table[i].section), QString::fromUtf8(table[i].name));
        EXPECT_EQ(fromText<Section>(QString::fromUtf8(table[i].name)), table[i].section);
        EXPECT_EQ(LibraryNavigation::isDevOnlyResizeSandbox(table[i].section), table[i].sandbox);
    }
    // Lookup is exact: wrong case, a missing or leading space, the empty string and other
    // spellings all give nullopt instead of a nearest match.
    for (const char* unknown : {"albums", "Device library", "DeviceLibrary", "deviceLibrary", "", " Albums", "Test2", "Favorites"})
        EXPECT_EQ(fromText<Section>(QString::fromUtf8(unknown)), std::nullopt) << unknown;
    // The hash of a section must equal the hash of its name, not of its enum value.
    EXPECT_EQ(qHash(Section::albums), qHash(QStringLiteral("Albums")));
    EXPECT_EQ(QSet<Section>({Section::albums, Section::albums, Section::songs}).size(), 2);
}

TEST(LibraryNavigationModel, DrillRoutesAreEqualOnlyForTheSameCaseAndValues)
{
    Playlist mix;
    mix.id = 5;
    mix.name = QStringLiteral("Mix");
    // Keeps id 5 and changes only the name, so the unequal playlist case below fails if routes
    // compare ids alone.
    Playlist renamed = mix;
    renamed.name = QStringLiteral("Mix 2");

    const struct {
        DrillRoute a;
        DrillRoute b;
        bool equal;
    } cases[] = {
        {DrillRoute::artist("Foo"), DrillRoute::artist("Foo"), true},
        {DrillRoute::artist("Foo"), DrillRoute::artist("foo"), false},
        {DrillRoute::artist("Foo"), DrillRoute::genre("Foo"), false},
        {DrillRoute::genre("Foo"), DrillRoute::composer("Foo"), false},
        {DrillRoute::browseArtist(3), DrillRoute::browseArtist(3), true},
        {DrillRoute::browseArtist(3), DrillRoute::browseArtist(4), false},
        {DrillRoute::album({"A", "B"}), DrillRoute::album({"A", "B"}), true},
        {DrillRoute::album({"A", "B"}), DrillRoute::album({"B", "A"}), false},
        {DrillRoute::playlist(mix), DrillRoute::playlist(mix), true},
        {DrillRoute::playlist(mix), DrillRoute::playlist(renamed), false},
        {DrillRoute::smartPlaylistComposer(), DrillRoute::smartPlaylistComposer(), true},
        {DrillRoute::smartPlaylistComposer(), DrillRoute::artist(""), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.a == c.b, c.equal) << c.a.value().index() << " vs " << c.b.value().index();

    const DrillRoute album = DrillRoute::album({"A", "B"});
    // Fatal because the next line dereferences the pointer. Asking for a kind the route does not
    // hold yields null, as the Artist check shows.
    ASSERT_NE(album.as<DrillRoute::Album>(), nullptr);
    EXPECT_EQ(album.as<DrillRoute::Album>()->artist, QStringLiteral("A"));
    EXPECT_EQ(album.as<DrillRoute::Artist>(), nullptr);
}

TEST(LibraryNavigationModel, DrillContextsAndExpansionsCompareByValue)
{
    const DrillContext base{DrillRoute::genre("Jazz"), {track(1, "a"), track(2, "b")}};
    // Each variant starts as a copy of base and differs in one respect. Changing a copied QList
    // detaches it, so base keeps its own tracks.
    DrillContext reordered = base;
    std::swap(reordered.tracks[0], reordered.tracks[1]);
    DrillContext shorter = base;
    shorter.tracks.removeLast();
    DrillContext changedTrack = base;
    changedTrack.tracks[1].playCount = 1;
    DrillContext otherRoute = base;
    otherRoute.route = DrillRoute::composer("Jazz");

    // The extra parentheses keep the commas inside the braces from being read as macro argument
    // separators.
    EXPECT_EQ(base, (DrillContext{DrillRoute::genre("Jazz"), {track(1, "a"), track(2, "b")}}));
    EXPECT_NE(base, reordered);
    EXPECT_NE(base, shorter);
    EXPECT_NE(base, changedTrack);
    EXPECT_NE(base, otherRoute);

    using LibraryNavigation::AlbumsExpansion;
    EXPECT_EQ((AlbumsExpansion{"A", "B"}), (AlbumsExpansion{"A", "B"}));
    EXPECT_NE((AlbumsExpansion{"A", "B"}), (AlbumsExpansion{"B", "A"}));
    EXPECT_NE((AlbumsExpansion{"A", "B"}), (AlbumsExpansion{"A", "B "}));
}

TEST(LibraryNavigationModel, PageHasMoreIgnoresLimit)
{
    // The expected values follow offset + tracks.size() < totalCount. With three tracks of 10,
    // offset 7 reaches 10 and nothing is left, while offset 6 reaches 9 and one remains. An offset
    // beyond the total, 200 of 150, also reports no more, and a limit of 0 changes nothing.
    const QList<Track> three{track(1, "a"), track(2, "b"), track(3, "c")};
    const struct {
        QList<Track> tracks;
        qint64 totalCount;
        qint64 offset;
        qint64 limit;
        bool hasMore;
    } cases[] = {
        {three, 3, 0, 100, false},
        {three, 4, 0, 3, true},
        {three, 4, 0, 0, true},
        {{}, 0, 0, 50, false},
        {{}, 150, 200, 50, false},
        {three, 10, 7, 3, false},
        {three, 10, 6, 3, true},
    };
    for (const auto& c : cases) {
        const LibraryPage page{c.tracks, c.totalCount, c.offset, c.limit};
        EXPECT_EQ(page.hasMore(), c.hasMore) << c.offset << "+" << c.tracks.size() << " of " << c.totalCount;
    }
}

// Texts are equal by canonical equivalence: composed and decomposed spellings are the same name,
// while case still counts.
TEST(LibraryNavigationModel, RoutesAndExpansionsCompareTextByCanonicalEquivalence)
{
    const QString composed = QStringLiteral("Ren\u00E9e");
    const QString decomposed = QStringLiteral("Rene\u0301e");
    // QString compares code units, so the two spellings differ here. Without that difference the
    // equal cases below would pass even under plain string comparison.
    ASSERT_NE(composed, decomposed);
    struct Case {
        const char* name;
        DrillRoute a;
        DrillRoute b;
        bool equal;
    };
    const Case cases[] = {
        {"artist", DrillRoute::artist(composed), DrillRoute::artist(decomposed), true},
        {"album artist", DrillRoute::album({composed, "X"}), DrillRoute::album({decomposed, "X"}), true},
        {"album title", DrillRoute::album({"X", composed}), DrillRoute::album({"X", decomposed}), true},
        {"genre", DrillRoute::genre(composed), DrillRoute::genre(decomposed), true},
        {"composer", DrillRoute::composer(composed), DrillRoute::composer(decomposed), true},
        {"case counts", DrillRoute::artist(composed), DrillRoute::artist(composed.toUpper()), false},
        {"kinds differ", DrillRoute::artist(composed), DrillRoute::genre(decomposed), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.name;
        // Both track lists are empty, so the result depends on the route alone and must agree with
        // the line above.
        EXPECT_EQ((DrillContext{c.a, {}} == DrillContext{c.b, {}}), c.equal) << c.name;
    }
    using LibraryNavigation::AlbumsExpansion;
    // Each field pairs one spelling with the other, so both artist and title must be compared by
    // equivalence. The next check shows that case still separates titles when the artists are
    // equivalent.
    EXPECT_EQ((AlbumsExpansion{composed, decomposed}), (AlbumsExpansion{decomposed, composed}));
    EXPECT_NE((AlbumsExpansion{composed, "A"}), (AlbumsExpansion{decomposed, "a"}));
}
