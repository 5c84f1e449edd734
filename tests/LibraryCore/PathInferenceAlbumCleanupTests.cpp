/*
 * Runs tables of album texts through the cleanup functions and compares what is left of each
 * title, along with any year or credit taken from it. Results are turned into text by the show
 * overloads, so that an absent value can be told from an empty one and a failure prints readably.
 * The rows share no state and can be reordered or extended freely. Many come in pairs, one text
 * that must be cut beside a similar one that must stay, so a change to one rule can be checked
 * against its neighbours.
 */
#include <gtest/gtest.h>

#include "LibraryCore/PathInference/PathInferenceAlbumCleanup.h"
#include "PathInferenceTestPrinting.h"

using namespace kavro::PathMetadataInference;
using kavro::PathMetadataInference::testing::kNone;
using kavro::PathMetadataInference::testing::show;

namespace {

// Puts the three fields into one string, so that a single comparison covers them all and a failure
// shows the whole result. An absent year prints as kNone and cannot be mistaken for a number.
std::string show(const PeeledCatalogueDecorations& p)
{
    return show(p.album) + " / " + (p.catalogueYear ? std::to_string(*p.catalogueYear) : std::string(kNone)) + " / "
        + show(p.compiledBy);
}

// The same layout for the other result type; here the middle value is leadingCatalogueYear.
std::string show(const CatalogueReleaseAlbumPresentation& p)
{
    return show(p.album) + " / "
        + (p.leadingCatalogueYear ? std::to_string(*p.leadingCatalogueYear) : std::string(kNone)) + " / "
        + show(p.compiledBy);
}

// The tables hold UTF-8 bytes, including accented letters and stars, which a Latin-1 conversion
// would break into several characters.
QString q(const char* utf8) { return QString::fromUtf8(utf8); }

} // namespace

// The order of the steps shows in the results. "Album [MP3] (1999)" loses its year but keeps
// [MP3]: the bracket was not at the end when formats were stripped, and that step is not repeated.
// "Artist - Album (2001)" keeps the year that the same text with [FLAC] loses.
TEST(PathInferenceAlbumCleanupTest, NormalizeAlbumPresentation)
{
    // A text that is nothing but decoration, such as "[FLAC]" or "2004", is kept rather than
    // emptied. Suffixes after a hyphen are judged by shape alone: "Sky-Lark" is cut to "Sky",
    // while the single letter in "Kay-Q" is too short to count. A range of years goes when it is
    // in parentheses and stays when it is part of the plain title.
    const struct { const char* input; const char* expected; } cases[] = {
        // Years next to a format: the bracket goes first, the year only because the input names a format.
        {"Artist - Album (2001) [FLAC]", "Artist - Album"},
        {"Artist - Album (2001)", "Artist - Album (2001)"},
        {"Album (2001) [MP3 320]", "Album"},
        {"Album (1999) FLAC", "Album"},
        {"Album [MP3] (1999)", "Album [MP3]"},
        // Format and quality.
        {"Album [FLAC 24-96]", "Album"},
        {"Album (24bit)", "Album"},
        {"Album (128)", "Album"},
        {"Album [mp3-320]", "Album"},
        {"Album (2CD)", "Album"},
        {"Album [2003] [FLAC]", "Album"},
        {"[FLAC]", "[FLAC]"},
        // Editions and scene notes.
        {"Album [Deluxe Edition]", "Album"},
        {"Album (Deluxe Edition)", "Album"},
        {"Album (Mini LP)", "Album"},
        {"Album (2 CDs)", "Album"},
        {"Album (2001 Rock)", "Album"},
        {"Album (1997/2003)", "Album"},
        {"Album (1999-2001)", "Album"},
        {"Album Hi-Res", "Album"},
        {"Album CD\u2B50FLAC", "Album"},
        {"Album, 1987 Japan", "Album"},
        {"Album \u2605 FLAC", "Album \u2605"},
        // Uploaders.
        {"Album [JohnDoe]", "Album"},
        {"Album [John Doe]", "Album"},
        {"Album [THE RIPPER CREW]", "Album"},
        {"Album (Bonus Tracks Edition) [JohnDoe]", "Album"},
        {"Album [JohnDoe] [FLAC]", "Album"},
        {"Album (Live)", "Album (Live)"},
        {"Album [Remastered]", "Album [Remastered]"},
        {"Album (feat. X)", "Album (feat. X)"},
        {"Album (Compiled by X)", "Album (Compiled by X)"},
        // Hyphen suffixes and years.
        {"Album-WEB-2019", "Album"},
        {"Album-GRP", "Album"},
        {"Album [WEB]-GROUPNAME", "Album"},
        {"Album-Compiled By DJ X", "Album"},
        {"Album - 2004", "Album"},
        {"Album 2004", "Album"},
        {"Best Of 1990-1995", "Best Of 1990-1995"},
        {"Sky-Lark", "Sky"},
        {"Kay-Q", "Kay-Q"},
        // Discs.
        {"Album (Disc 2)", "Album"},
        {"Album [CD Two]", "Album"},
        // Nothing to keep.
        {"", ""},
        {"   ", ""},
        {"2004", "2004"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(show(normalizeAlbumPresentation(q(c.input))), show(q(c.expected))) << c.input;
}

// The function sees the text without its brackets. Almost any short name could be an uploader, so
// the refusals matter most: versions, credits, years, editions and formats must not be taken for a
// person. Length is limited too, with 60 characters accepted and 65 refused, and five words are
// too many.
TEST(PathInferenceAlbumCleanupTest, LooksLikeTorrentUploaderCredit)
{
    const struct { const char* inner; bool expected; } cases[] = {
        {"JohnDoe", true},
        {"John Doe", true},
        {"THE RIPPER CREW", true},
        {"X Y", false},        // one-letter words are neither names nor a handle
        {"Live", false},       // version descriptor
        {"Extended Mix", false},
        {"Remastered", false},
        {"Compiled by X", false},
        {"feat. X", false},
        {"2001", false},
        {"Deluxe Edition", false},
        {"FLAC", false},
        {"Side One Two Three Four", false}, // five words
        {"", false},
        {"Abcdefghijklmnopqrstuvwxyz Abcdefghijklmnopqrstuvwxyz Abcdef", true}, // 60 characters
        {"Abcdefghijklmnopqrstuvwxyz Abcdefghijklmnopqrstuvwxyz Abcdefghijk", false}, // 65: too long
    };
    for (const auto& c : cases)
        EXPECT_EQ(looksLikeTorrentUploaderCredit(q(c.inner)), c.expected) << c.inner;
}

// A lone year is not enough. It takes a pair of years, a year followed by a word, an edition or a
// disc count, so "Album (1999)" is not stripped on this ground.
TEST(PathInferenceAlbumCleanupTest, LooksLikeSceneReleaseMetadataParen)
{
    const struct { const char* inner; bool expected; } cases[] = {
        {"1997/2003", true},  {"1999-2001", true},       {"2001 rock", true},  {"Deluxe Edition", true},
        {"Mini LP", true},    {"2 CDs", true},           {"3cd", true},        {"with Strings", false},
        {"Live", false},      {"1999", false},           {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(looksLikeSceneReleaseMetadataParen(q(c.inner)), c.expected) << c.inner;
}

TEST(PathInferenceAlbumCleanupTest, TrailingStrippers)
{
    // Each stripper removes its own kind of trailing decoration and stops at anything else.
    const struct { const char* input; const char* uploader; const char* format; const char* scene; const char* words; } cases[] = {
        {"Album [JohnDoe] [JaneRoe]", "Album", "Album [JohnDoe] [JaneRoe]", "Album [JohnDoe] [JaneRoe]", "Album [JohnDoe] [JaneRoe]"},
        {"Album (Live) [FLAC] [320kbps]", "Album (Live) [FLAC] [320kbps]", "Album (Live)", "Album (Live) [FLAC] [320kbps]", "Album (Live) [FLAC] [320kbps]"},
        {"Album (2 CDs) (Deluxe Edition)", "Album (2 CDs) (Deluxe Edition)", "Album (2 CDs) (Deluxe Edition)", "Album", "Album (2 CDs) (Deluxe Edition)"},
        {"Album (1999) FLAC Hi-Res", "Album (1999) FLAC Hi-Res", "Album (1999) FLAC Hi-Res", "Album (1999) FLAC Hi-Res", "Album"},
        {"Hi-Res", "Hi-Res", "Hi-Res", "Hi-Res", "Hi-Res"},
        {"  ", "", "", "", ""},
    };
    // Each input goes through all four strippers. Where an expected column repeats the input, the
    // row asserts that this stripper leaves the other kinds alone.
    for (const auto& c : cases) {
        // Works repeatedly from the end: both names go in "Album [JohnDoe] [JaneRoe]".
        EXPECT_EQ(show(stripTrailingTorrentUploaderAnnotations(q(c.input))), show(q(c.uploader))) << c.input;
        // Removes [320kbps], then [FLAC], and stops at "(Live)", which is part of the title.
        EXPECT_EQ(show(stripTrailingFormatBrackets(q(c.input))), show(q(c.format))) << c.input;
        EXPECT_EQ(show(stripTrailingSceneReleaseParentheticals(q(c.input))), show(q(c.scene))) << c.input;
        // Takes Hi-Res, then FLAC, and the year in front of them as well, leaving "Album". A text
        // made only of such a word stays whole.
        EXPECT_EQ(show(stripTrailingFormatAndSceneWords(q(c.input))), show(q(c.words))) << c.input;
    }
}

// Peeling runs from the right and the first value met is the one kept: of (1999) (2000) (2001) all
// three are removed and 2001 is reported, and of two credits the last one, B, wins. Anything
// unrecognised, such as (Live), ends the peeling.
TEST(PathInferenceAlbumCleanupTest, PeelTrailingCatalogueDecorations)
{
    // The row with seven years shows the limit of six rounds: 1997 back to 1992 are removed and
    // (1991) stays in the title. "Compiled and Mixed by" is recognised where "Compiled & Mixed by"
    // is not, and a stray "&" before the name is dropped from the credit.
    const struct { const char* input; PeeledCatalogueDecorations expected; } cases[] = {
        {"Album (Compiled by A) (Mixed by B)", {q("Album"), std::nullopt, q("B")}},
        {"Album (1999) (2000) (2001)", {q("Album"), 2001, std::nullopt}},
        {"Album (Live) (1999)", {q("Album (Live)"), 1999, std::nullopt}},
        {"Album (Compiled & Mixed by A)", {q("Album (Compiled & Mixed by A)"), std::nullopt, std::nullopt}},
        {"Album (Compiled and Mixed by & A)", {q("Album"), std::nullopt, q("A")}},
        {"Album (1991) (1992) (1993) (1994) (1995) (1996) (1997)", {q("Album (1991)"), 1997, std::nullopt}},
        {"  Album  ", {q("Album"), std::nullopt, std::nullopt}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(show(peelTrailingCatalogueDecorations(q(c.input))), show(c.expected)) << c.input;
}

// A year in front wins over one at the end: "2001 - Album (1998)" reports 2001, though both are
// removed. The folder can suppress the year: with "Artist - Album (1998)" the matching 1998 is cut
// from the title but not reported, while a folder naming 2003, or a blank one, leaves it reported.
TEST(PathInferenceAlbumCleanupTest, CatalogueReleaseAlbumPresentation)
{
    // In the last row only the credit is peeled. The [FLAC] behind it then stands at the end and
    // stops the peeling, so (2001) stays in the title and no year is reported.
    const struct { const char* album; std::optional<QString> folder; CatalogueReleaseAlbumPresentation expected; } cases[] = {
        {"1999 - Album (Compiled by DJ X)", std::nullopt, {q("Album"), 1999, q("DJ X")}},
        {"Album (1998) (Mixed by Y)", q("Album (1998)"), {q("Album"), 1998, q("Y")}},
        {"Album (1998)", q("Artist - Album (1998)"), {q("Album"), std::nullopt, std::nullopt}},
        {"Album (1998)", q("Artist - Album (2003)"), {q("Album"), 1998, std::nullopt}},
        {"Album (1998)", q("   "), {q("Album"), 1998, std::nullopt}},
        {"2001 - Album (1998)", std::nullopt, {q("Album"), 2001, std::nullopt}},
        {"Artist - Album (2001) [FLAC] (Compiled by Z)", std::nullopt, {q("Artist - Album (2001) [FLAC]"), std::nullopt, q("Z")}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(show(catalogueReleaseAlbumPresentation(q(c.album), c.folder)), show(c.expected)) << c.album;
        // The shorter call must agree with the album field of the full result, so both are held to
        // the same expectation.
        EXPECT_EQ(show(normalizedReleaseAlbumPresentation(q(c.album), c.folder)), show(c.expected.album)) << c.album;
    }
}

// The artist is compared without regard to case or accents: "artist" matches "Artist", and
// "Arvore" matches its accented form. Only the part before the first separator is removed, so
// "Artist - Album - Live" keeps "Album - Live".
TEST(PathInferenceAlbumCleanupTest, AlbumNameStrippingKnownArtistPrefix)
{
    // An unset result means that nothing was stripped, and the caller still has the original text.
    // It is also the answer when stripping would leave nothing, as with "Artist - ", so an empty
    // title is not returned for it. Separators inside parentheses are passed over.
    const struct { const char* album; const char* artist; std::optional<QString> expected; } cases[] = {
        {"Artist - Album", "artist", q("Album")},
        {"\u00C1rvore - Album", "Arvore", q("Album")},
        {"Artist - Album - Live", "Artist", q("Album - Live")},
        {"Other - Album", "Artist", std::nullopt},
        {"Album (Artist - Remix)", "Album", std::nullopt},
        {"Artist  -  Album", "Artist", q("Album")},
        {"(X - Y) Artist - Album", "Artist", std::nullopt}, // the first depth-0 separator's left part is "(X - Y) Artist"
        {"Artist - ", "Artist", std::nullopt},
        {"Artist - Album", "  ", std::nullopt},
        {"", "Artist", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(show(albumNameStrippingKnownArtistPrefix(q(c.album), q(c.artist))), show(c.expected))
            << c.album << " | " << c.artist;
}

// Unlike the trailing strippers, this removes square brackets wherever they stand and then closes
// up the blanks: "[VA]  Hits   2" becomes "Hits 2". An empty pair of brackets is left in place,
// and a text that is only a bracket becomes empty, which callers have to expect.
TEST(PathInferenceAlbumCleanupTest, StripBracketAnnotations)
{
    const struct { const char* input; const char* expected; } cases[] = {
        {"Artist [FLAC] [2001]", "Artist"},
        {"Artist [] x", "Artist [] x"},
        {"[VA]  Hits   2", "Hits 2"},
        {"[x]", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(show(stripBracketAnnotations(q(c.input))), show(q(c.expected))) << c.input;
}
