#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "LibraryCore/PathInference/PathInferenceCollaborationCredits.h"
#include "PathInferenceTestPrinting.h"

using namespace kavro::PathMetadataInference;
using kavro::PathMetadataInference::testing::show;

namespace {

// The expected side is the printed form, not a list, so the same row type serves parsers that
// return a list and parsers that return an optional value.
struct TitleNamesRow {
    QString input;
    std::string expected;
};

// Runs one table against any parser with this exact signature. Parsers that return an optional,
// such as featuredNamesAfterLeadIn, do not fit the function pointer and loop over their own rows.
// The view passed in points into the row, which lives until the call to this helper ends.
void expectNames(QStringList (*function)(QStringView), std::initializer_list<TitleNamesRow> rows)
{
    // A failure is reported at this line whichever test called the helper, so the printed input is
    // what leads back to the table row.
    for (const TitleNamesRow& row : rows)
        EXPECT_EQ(show(function(row.input)), row.expected) << show(row.input);
}

// Merge rows: primary (or release) artist, existing list, title or partners, expected list.
struct MergeRow {
    QString artist;
    QStringList existing;
    QString title;
    std::string expected;
};

} // namespace

// The tail is returned as one piece of text, so "Artist B & Artist C" is not split at this stage.
// Case is ignored and both the dot and the blank after the lead-in are optional, which is why
// "ftArtist" gives "Artist". A lead-in with nothing behind it gives no value, not an empty text.
TEST(PathInferenceCollaborationCreditsTest, FeaturedNamesAfterLeadIn)
{
    const TitleNamesRow cases[] = {
        {QStringLiteral("feat. Artist B & Artist C"), "\"Artist B & Artist C\""},
        {QStringLiteral("FT.Artist B"), "\"Artist B\""},
        {QStringLiteral("ftArtist"), "\"Artist\""},
        {QStringLiteral(" featuring  Artist B "), "\"Artist B\""},
        {QStringLiteral("feat."), "<none>"},
        {QStringLiteral("with Artist B"), "<none>"},
        {QStringLiteral("Artist feat. B"), "<none>"},  // the lead-in must open the text
        {QString(), "<none>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(show(featuredNamesAfterLeadIn(c.input)), c.expected) << show(c.input);
}

// This step needs a bracket at the end of the title and splits its names at "&" and "and". Names
// that differ only in case count once and the first spelling stays, so "Artist B and artist b"
// gives one entry.
TEST(PathInferenceCollaborationCreditsTest, FeaturedPerformerNames)
{
    expectNames(featuredPerformerNames, {
        {QStringLiteral("Song (feat. Artist B & Artist C)"), "[Artist B|Artist C]"},
        {QStringLiteral("Song [ft. Artist B and artist b]"), "[Artist B]"},
        {QStringLiteral("Song (feat. B) (Original Mix)"), "[]"},  // only the trailing bracket is read
        {QStringLiteral("Song feat. Artist B"), "[]"},
        {QStringLiteral("Song (Artist B)"), "[]"},
    });
}

// The bracket must open with an ampersand. The leading run of ampersands and blanks is dropped and
// the rest is taken whole. "(Artist A & Artist B)" gives nothing because its ampersand stands
// between names.
TEST(PathInferenceCollaborationCreditsTest, AmpersandParentheticalGuestNames)
{
    expectNames(ampersandParentheticalGuestNames, {
        {QStringLiteral("Song (& Artist B)"), "[Artist B]"},
        {QStringLiteral("Song ( && Artist B & Artist C )"), "[Artist B & Artist C]"},  // kept as one name
        {QStringLiteral("Song (&)"), "[]"},
        {QStringLiteral("Song (Artist A & Artist B)"), "[]"},
    });
}

// Works on the credit text itself, without brackets. Only the side after the versus word is
// returned, so "Artist A vs. Artist B" gives just Artist B, and that side is then split at "&".
// The versus word must stand as a word, otherwise "Vsevolod" would yield a partner.
TEST(PathInferenceCollaborationCreditsTest, ParseVsCollaborationPartners)
{
    expectNames(parseVsCollaborationPartners, {
        {QStringLiteral("Artist A vs. Artist B"), "[Artist B]"},
        {QStringLiteral("vs Artist B & Artist C"), "[Artist B|Artist C]"},
        {QStringLiteral("VS. Artist B"), "[Artist B]"},
        {QStringLiteral("vs/ Artist B"), "[Artist B]"},
        {QStringLiteral("v/s Artist B"), "[Artist B]"},
        {QStringLiteral("versus Artist B"), "[Artist B]"},
        {QStringLiteral("v. Artist B"), "[Artist B]"},
        {QStringLiteral("Artist A versus Artist B"), "[Artist B]"},
        {QStringLiteral("with Artist B"), "[]"},        // a collaboration, but not a versus credit
        {QStringLiteral("Artist A and Artist B"), "[]"},
        {QStringLiteral("Vsevolod"), "[]"},
    });
}

// Accepts the featured, ampersand and versus forms through one function. A plain "and" between two
// names is not enough, and a remix credit gives no partner.
TEST(PathInferenceCollaborationCreditsTest, TitleCollaborationPartnerNames)
{
    expectNames(titleCollaborationPartnerNames, {
        {QStringLiteral("Song (feat. Artist B & Artist C)"), "[Artist B|Artist C]"},
        {QStringLiteral("Song (& Artist B)"), "[Artist B]"},
        {QStringLiteral("Song (Artist A vs. Artist B)"), "[Artist B]"},
        {QStringLiteral("Song (vs Artist B)"), "[Artist B]"},
        {QStringLiteral("Song (Artist A and Artist B)"), "[]"},
        {QStringLiteral("Song (Artist B Remix)"), "[]"},
        {QStringLiteral("Song"), "[]"},
    });
    // Takes a whole title and finds the bracket itself, square ones included, whereas
    // parseVsCollaborationPartners is given the bare credit.
    EXPECT_EQ(show(vsCollaborationPartnerNames(QStringLiteral("Song [A vs B]"))), "[B]");
}

// The complement of the collaboration parsers: a bracket holding plain names counts, while one
// with a "feat." lead-in gives nothing. A leading "&" or "-" is removed before the names are
// split, so "(--)" ends up with no name at all. Mix labels and years are not taken as guests.
TEST(PathInferenceCollaborationCreditsTest, AlbumGuestPerformerNames)
{
    expectNames(albumGuestPerformerNames, {
        {QStringLiteral("Song (Artist B)"), "[Artist B]"},
        {QStringLiteral("Song [& Artist B and Artist C]"), "[Artist B|Artist C]"},
        {QStringLiteral("Song (- Artist B)"), "[Artist B]"},
        {QStringLiteral("Song (feat. Artist B)"), "[]"},
        {QStringLiteral("Song (Original Mix)"), "[]"},
        {QStringLiteral("Song (1999)"), "[]"},
        {QStringLiteral("Song (--)"), "[]"},
    });
}

// The primary artist is only a starting point for an empty list: with Artist X already present,
// Artist A is not added. A blank or "Unknown Artist" primary is left out too. Matching ignores
// case and keeps the spelling already in the list, as with "artist b". When no partner is new the
// result is no value, so callers can tell "leave as is" from a changed list.
TEST(PathInferenceCollaborationCreditsTest, ArtistsMultisetIncludingPartnerNames)
{
    const QStringList partnersBC{QStringLiteral("Artist B"), QStringLiteral("Artist C")};
    const struct { QString primary; QStringList existing; QStringList partners; std::string expected; } cases[] = {
        {QStringLiteral("Artist A"), {}, partnersBC, "[Artist A|Artist B|Artist C]"},
        {QStringLiteral("Artist A"), {QStringLiteral("Artist A"), QStringLiteral("artist b")}, partnersBC,
         "[Artist A|artist b|Artist C]"},
        {QStringLiteral("Artist A"), {QStringLiteral("Artist A"), QStringLiteral("Artist B"), QStringLiteral("Artist C")},
         partnersBC, "<none>"},
        {QStringLiteral("Artist A"), {QStringLiteral(" Artist X "), QStringLiteral("  ")}, {QStringLiteral("Artist B")},
         "[Artist X|Artist B]"},  // existing entries trimmed, blanks dropped; the primary is not added
        {QStringLiteral("Unknown Artist"), {}, {QStringLiteral("Artist B")}, "[Artist B]"},
        {QStringLiteral("  "), {QStringLiteral("")}, partnersBC, "[Artist B|Artist C]"},
        {QStringLiteral("Artist B"), {}, {QStringLiteral("artist b")}, "<none>"},
        {QStringLiteral("Artist A"), {}, {}, "<none>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(show(artistsMultisetIncludingPartnerNames(c.primary, c.existing, c.partners)), c.expected)
            << show(c.primary) << " " << show(c.existing) << " " << show(c.partners);
}

// Three merge functions read the same kinds of title but accept different credits. The first table
// takes featured, ampersand and versus credits and ignores a bracket with a plain name.
TEST(PathInferenceCollaborationCreditsTest, ArtistsMultisetFromTitles)
{
    const QString artistA = QStringLiteral("Artist A");
    const MergeRow collaboration[] = {
        {artistA, {}, QStringLiteral("Song (feat. Artist B & Artist C)"), "[Artist A|Artist B|Artist C]"},
        {artistA, {}, QStringLiteral("Song (& Artist B)"), "[Artist A|Artist B]"},
        {artistA, {}, QStringLiteral("Song (Artist A vs. Artist B)"), "[Artist A|Artist B]"},
        {artistA, {}, QStringLiteral("Song (Artist B)"), "<none>"},
    };
    for (const auto& c : collaboration)
        EXPECT_EQ(show(artistsMultisetIncludingCollaborationPartners(c.artist, c.existing, c.title)), c.expected)
            << show(c.title);

    // Only a featured lead-in counts here; "(& Artist B)", accepted by the table above, leaves the
    // list alone.
    const MergeRow featured[] = {
        {artistA, {}, QStringLiteral("Song (ft. Artist B)"), "[Artist A|Artist B]"},
        {artistA, {}, QStringLiteral("Song (& Artist B)"), "<none>"},
    };
    for (const auto& c : featured)
        EXPECT_EQ(show(artistsMultisetIncludingFeatured(c.artist, c.existing, c.title)), c.expected) << show(c.title);

    // Plain bracketed names are added, and "feat." credits are left to the other merges. The
    // second row finds its guest already listed, hence no value.
    const MergeRow guests[] = {
        {artistA, {}, QStringLiteral("Song [Artist B & Artist C]"), "[Artist A|Artist B|Artist C]"},
        {artistA, {artistA, QStringLiteral("Artist B")}, QStringLiteral("Song (Artist B)"), "<none>"},
        {artistA, {}, QStringLiteral("Song (feat. Artist B)"), "<none>"},
    };
    for (const auto& c : guests)
        EXPECT_EQ(show(artistsMultisetIncludingAlbumGuests(c.artist, c.existing, c.title)), c.expected) << show(c.title);
}

// Builds the list afresh as release artist followed by guests, then compares it with the existing
// one. It can therefore reorder entries and drop extra ones such as Artist X. The comparison
// ignores case, outer blanks and empty entries, so the second row needs no change. A guest equal
// to the release artist is not repeated, and without a usable release artist there is no result.
TEST(PathInferenceCollaborationCreditsTest, AlbumGuestArtistsMultiset)
{
    const QString artistA = QStringLiteral("Artist A");
    const QString artistB = QStringLiteral("Artist B");
    const QString song = QStringLiteral("Song (Artist B)");
    const MergeRow cases[] = {
        {artistA, {artistA, artistB}, song, "<none>"},
        {artistA, {QStringLiteral(" artist a "), QStringLiteral("ARTIST B"), QString()}, song, "<none>"},
        {artistA, {artistB}, song, "[Artist A|Artist B]"},
        {artistA, {artistB, artistA}, song, "[Artist A|Artist B]"},  // order counts
        {artistA, {artistA, artistB, QStringLiteral("Artist X")}, song, "[Artist A|Artist B]"},  // replaces the list
        {artistA, {}, QStringLiteral("Song (artist a & Artist C)"), "[Artist A|Artist C]"},
        {QStringLiteral("Unknown Artist"), {}, song, "<none>"},
        {QStringLiteral("  "), {}, song, "<none>"},
        {artistA, {}, QStringLiteral("Song (Original Mix)"), "<none>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(show(albumGuestArtistsMultiset(c.artist, c.existing, c.title)), c.expected)
            << show(c.artist) << " " << show(c.existing) << " " << show(c.title);
}

// An ampersand has to be present before anything is split, but then "and" separates names as well:
// the second row gives three. At least two different names must remain, so "A & a" and "Artist A
// &" give no value. The various-artists forms are refused even with doubled or missing blanks, yet
// only as whole words, so "Vanessa" passes.
TEST(PathInferenceCollaborationCreditsTest, CollaborationNamesFromAmpersandArtist)
{
    const TitleNamesRow cases[] = {
        {QStringLiteral("Artist A & Artist B"), "[Artist A|Artist B]"},
        {QStringLiteral(" Artist A and Artist B & Artist C "), "[Artist A|Artist B|Artist C]"},
        {QStringLiteral("Various Artists & DJ X"), "<none>"},
        {QStringLiteral("VA & DJ X"), "<none>"},
        {QStringLiteral("va& DJ X"), "<none>"},
        {QStringLiteral("Various  Artists& DJ X"), "<none>"},
        {QStringLiteral("A & a"), "<none>"},
        {QStringLiteral("Artist A and Artist B"), "<none>"},  // no "&"
        {QStringLiteral("Artist A &"), "<none>"},
        {QStringLiteral("Vanessa & B"), "[Vanessa|B]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(show(collaborationNamesFromAmpersandArtist(c.input)), c.expected) << show(c.input);
}

// Order, case, accents, outer blanks and empty entries do not matter, but the remaining names must
// correspond one to one. An extra Artist C fails, and so does Artist A listed twice against two
// different billed names. A billing that does not split into names, such as "Artist A" or "VA & DJ
// X", is false even when the list holds the same words.
TEST(PathInferenceCollaborationCreditsTest, BilledAmpersandArtistMatchesArtistsMultiset)
{
    const struct { QString artist; QStringList artists; bool expected; } cases[] = {
        {QStringLiteral("Artist B & Artist A"), {QStringLiteral("Artist A"), QStringLiteral(" Artist B ")}, true},
        {QStringLiteral("Artist B & Artist A"),
         {QStringLiteral("Artist A"), QStringLiteral("Artist B"), QStringLiteral("Artist C")}, false},
        {QStringLiteral("Artist \u00C9 & Artist A"), {QStringLiteral("Artist E"), QStringLiteral("artist a")}, true},
        {QStringLiteral("Artist B & Artist A"), {QStringLiteral("Artist A"), QStringLiteral("Artist A")}, false},
        {QStringLiteral("Artist B & Artist A"), {QStringLiteral("Artist A"), QStringLiteral(""), QStringLiteral("Artist B")}, true},
        {QStringLiteral("Artist A"), {QStringLiteral("Artist A")}, false},
        {QStringLiteral("VA & DJ X"), {QStringLiteral("VA"), QStringLiteral("DJ X")}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(billedAmpersandArtistMatchesArtistsMultiset(c.artist, c.artists), c.expected)
            << show(c.artist) << " " << show(c.artists);
}
