/*
 * Checks the navigation decisions for the main surface: what a section switch triggers, whether a
 * requested drill page is already open, and which identity string a surface gets. The tests pass
 * plain values and compare results, with no window or database involved. Most are tables whose
 * rows carry a name that is printed on failure. For section switches, setFields flattens the
 * returned effects into a list of names, so a row can state its whole expectation, including what
 * must stay unset, as one string.
 */
#include <gtest/gtest.h>

#include "LibraryCore/Browse/MainSurfaceNavigationPolicy.h"

using namespace kavro;
using namespace kavro::MainSurfaceNavigationPolicy;
using LibraryNavigation::DrillRoute;
using LibraryNavigation::Section;

namespace {

// The names of the fields that are set, in declaration order: a failing case prints what differs.
QStringList setFields(const SelectSectionEffects& fx)
{
    // The order here fixes the word order of the expected strings in the switch table. A flag
    // added to SelectSectionEffects has to be listed here too, or no row would notice it being
    // set.
    const std::pair<const char*, bool> fields[] = {
        {"isNoop", fx.isNoop},
        {"sectionChanged", fx.sectionChanged},
        {"closingDrill", fx.closingDrill},
        {"clearSearchLeavingSearch", fx.clearSearchLeavingSearch},
        {"clearGenreListLeavingGenres", fx.clearGenreListLeavingGenres},
        {"collapseAlbumExpansionLeavingAlbums", fx.collapseAlbumExpansionLeavingAlbums},
        {"reapplyGenreListWithoutSectionChange", fx.reapplyGenreListWithoutSectionChange},
        {"applyGenreListAfterSectionChange", fx.applyGenreListAfterSectionChange},
        {"suppressEntranceWhenEnteringSearch", fx.suppressEntranceWhenEnteringSearch},
        {"suppressEntranceOnSectionChange", fx.suppressEntranceOnSectionChange},
        {"deferGroupedSearch", fx.deferGroupedSearch},
        {"deferHomeHighlights", fx.deferHomeHighlights},
        {"deferLibrarySourceData", fx.deferLibrarySourceData},
    };
    QStringList names;
    for (const auto& [name, set] : fields)
        if (set)
            names.append(QString::fromLatin1(name));
    return names;
}

// Fills in only the id and name, which is enough here: the drill check is given just an id, and
// the identity has to ignore the name.
Playlist playlist(qint64 id, const char* name)
{
    Playlist p;
    p.id = id;
    p.name = QString::fromUtf8(name);
    return p;
}

} // namespace

TEST(MainSurfaceNavigationPolicy, SectionSwitchEffects)
{
    // The two flags that every real section change in the table sets. Rows that trigger more spell
    // out the full list.
    const QString changed = QStringLiteral("sectionChanged suppressEntranceOnSectionChange");
    // Some flags depend on combinations. Entering genres from home applies the genre list, but
    // with a drill open the drill closes and the list is not applied. Staying on genres with a
    // drill open closes it and reapplies the list. An expanded album stays expanded when the next
    // section is albums, test3 or test4, but collapses on the way to test. Selecting songs again
    // with an expansion gives isNoop together with the collapse flag, so isNoop does not mean that
    // nothing else is set. Leaving search for home sets only the two common flags.
    const struct {
        const char* name;
        Section current;
        Section next;
        bool drill;
        bool expanded;
        QString expected; // the set fields, blank separated, in declaration order
    } cases[] = {
        {"same albums, expanded", Section::albums, Section::albums, false, true, u"isNoop"_qs},
        {"same songs, expanded", Section::songs, Section::songs, false, true, u"isNoop collapseAlbumExpansionLeavingAlbums"_qs},
        {"same genres, drill", Section::genres, Section::genres, true, false,
         u"closingDrill reapplyGenreListWithoutSectionChange"_qs},
        {"same home, drill", Section::home, Section::home, true, false, u"closingDrill"_qs},
        {"genres to songs", Section::genres, Section::songs, false, false,
         u"sectionChanged clearGenreListLeavingGenres suppressEntranceOnSectionChange"_qs},
        {"home to genres, drill", Section::home, Section::genres, true, false,
         u"sectionChanged closingDrill suppressEntranceOnSectionChange"_qs},
        {"home to genres", Section::home, Section::genres, false, false,
         u"sectionChanged applyGenreListAfterSectionChange suppressEntranceOnSectionChange"_qs},
        {"home to search", Section::home, Section::search, false, false,
         u"sectionChanged suppressEntranceWhenEnteringSearch suppressEntranceOnSectionChange"_qs},
        {"home to library", Section::home, Section::library, false, false,
         u"sectionChanged suppressEntranceOnSectionChange deferLibrarySourceData"_qs},
        {"albums to test3, expanded", Section::albums, Section::test3, false, true, changed},
        {"albums to test4, expanded", Section::albums, Section::test4, false, true, changed},
        {"songs to albums, expanded", Section::songs, Section::albums, false, true, changed},
        {"albums to test, expanded", Section::albums, Section::test, false, true,
         u"sectionChanged collapseAlbumExpansionLeavingAlbums suppressEntranceOnSectionChange"_qs},
        {"search to home", Section::search, Section::home, false, false, changed},
    };
    for (const auto& c : cases) {
        // Each row runs with both guide values against the same expectation, which pins that the
        // flag makes no difference to these switches.
        for (const bool guide : {false, true}) {
            const auto fx = selectSectionEffects(c.current, c.next, c.drill, c.expanded, guide);
            EXPECT_EQ(setFields(fx).join(u' '), c.expected) << c.name << " guide=" << guide;
        }
    }
}

// A drill request is redundant when the open route has the same kind and the same key. A genre
// named Nina does not make a request for the artist Nina redundant, and with no drill open nothing
// is.
TEST(MainSurfaceNavigationPolicy, RedundantDrills)
{
    const auto albumAB = std::optional(DrillRoute::album({u"A"_qs, u"B"_qs}));
    const auto artist = std::optional(DrillRoute::artist(u"Nina"_qs));
    const auto genre = std::optional(DrillRoute::genre(u"Jazz"_qs));
    const auto list = std::optional(DrillRoute::playlist(playlist(7, "Road")));
    const std::optional<DrillRoute> none;
    // Keys are compared closely: swapping the two album texts, changing the case of an artist or
    // adding a trailing blank to a genre makes a different page. Canonically equal Unicode still
    // matches for artists, so é as one code point equals e followed by the combining accent
    // U+0301. The headline flag turns an otherwise identical artist request into one that is not
    // redundant.
    const struct {
        const char* name;
        // Computed while the table is being built, so the loop below only compares and reports.
        bool got;
        bool expected;
    } cases[] = {
        {"album same", isRedundantAlbumDrill(albumAB, {u"A"_qs, u"B"_qs}), true},
        {"album swapped", isRedundantAlbumDrill(albumAB, {u"B"_qs, u"A"_qs}), false},
        {"album none open", isRedundantAlbumDrill(none, {u"A"_qs, u"B"_qs}), false},
        {"album over artist drill", isRedundantAlbumDrill(artist, {u"Nina"_qs, u"B"_qs}), false},
        {"artist same", isRedundantArtistDrill(artist, u"Nina"_qs, false), true},
        {"artist with headline", isRedundantArtistDrill(artist, u"Nina"_qs, true), false},
        {"artist case differs", isRedundantArtistDrill(artist, u"nina"_qs, false), false},
        {"artist decomposed accent", isRedundantArtistDrill(std::optional(DrillRoute::artist(u"Caf\u00e9"_qs)), u"Cafe\u0301"_qs, false), true},
        {"artist over genre of same name", isRedundantArtistDrill(std::optional(DrillRoute::genre(u"Nina"_qs)), u"Nina"_qs, false), false},
        {"browse artist same", isRedundantBrowseArtistDrill(std::optional(DrillRoute::browseArtist(42)), 42), true},
        {"browse artist other", isRedundantBrowseArtistDrill(std::optional(DrillRoute::browseArtist(42)), 43), false},
        {"genre same", isRedundantGenreDrill(genre, u"Jazz"_qs), true},
        {"genre blank differs", isRedundantGenreDrill(genre, u"Jazz "_qs), false},
        {"composer same", isRedundantComposerDrill(std::optional(DrillRoute::composer(u"Bach"_qs)), u"Bach"_qs), true},
        {"composer over genre", isRedundantComposerDrill(genre, u"Jazz"_qs), false},
        {"playlist same id", isRedundantPlaylistDrill(list, 7), true},
        {"playlist other id", isRedundantPlaylistDrill(list, 8), false},
        {"playlist none open", isRedundantPlaylistDrill(none, 7), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.name;
}

TEST(MainSurfaceNavigationPolicy, SurfaceIdentities)
{
    // The identity is a fixed prefix, the route kind and the unchanged key: blanks around Nina
    // stay, and -5 keeps its sign. Album texts are joined by U+001E instead of a colon, so a colon
    // inside a text cannot be taken for the boundary: A:B with an empty second text ends in the
    // separator.
    const struct {
        const char* name;
        DrillRoute route;
        QString expected;
    } cases[] = {
        {"artist", DrillRoute::artist(u" Nina "_qs), u"surface:drill:artist: Nina "_qs},
        {"browse artist", DrillRoute::browseArtist(42), u"surface:drill:browseArtist:42"_qs},
        {"negative browse artist", DrillRoute::browseArtist(-5), u"surface:drill:browseArtist:-5"_qs},
        {"album", DrillRoute::album({u"A"_qs, u"B"_qs}), u"surface:drill:album:A\u001EB"_qs},
        {"album with colons", DrillRoute::album({u"A:B"_qs, u""_qs}), u"surface:drill:album:A:B\u001E"_qs},
        {"genre", DrillRoute::genre(u"Hip-Hop"_qs), u"surface:drill:genre:Hip-Hop"_qs},
        {"composer", DrillRoute::composer(u"Bach"_qs), u"surface:drill:composer:Bach"_qs},
        {"playlist", DrillRoute::playlist(playlist(7, "Road")), u"surface:drill:playlist:7"_qs},
        {"smart composer", DrillRoute::smartPlaylistComposer(), u"surface:drill:smartPlaylistComposer"_qs},
    };
    for (const auto& c : cases)
        EXPECT_EQ(drillSurfaceIdentity(c.route), c.expected) << c.name;

    // The album identity holds exactly one separator between its two texts.
    const QString album = drillSurfaceIdentity(DrillRoute::album({u"A"_qs, u"B"_qs}));
    EXPECT_EQ(album.count(QChar(0x1E)), 1);
    // The three characters after the prefix are A, the separator and B.
    EXPECT_EQ(album.size(), QStringLiteral("surface:drill:album:").size() + 3);
    // One playlist renamed keeps its page's identity.
    EXPECT_EQ(drillSurfaceIdentity(DrillRoute::playlist(playlist(7, "Road"))),
              drillSurfaceIdentity(DrillRoute::playlist(playlist(7, "Home"))));

    // With the first argument true, neither the section nor the number 3 shows up in the identity,
    // so the shell keeps one identity across such changes.
    EXPECT_EQ(mainSurfaceShellIdentity(true, Section::songs, 3), u"surface:main"_qs);
    EXPECT_EQ(mainSurfaceShellIdentity(false, Section::library, std::nullopt), u"surface:boot"_qs);
    // With the first three flags off, the last one alone decides whether the drill closes.
    EXPECT_TRUE(shouldCloseDrill(false, false, false, true));
    EXPECT_FALSE(shouldCloseDrill(false, false, false, false));
    EXPECT_TRUE(showsBrowseToolbarSearch(false));
}
