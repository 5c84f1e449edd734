/*
 * Checks how file name stems are split into track number, artist, album and title. Small parsers
 * for a leading index, a vinyl side or an "Artist - Title" tail are tested first or on their own,
 * followed by functions that handle whole stems. Many of the tables turn on the same question:
 * whether a leading number is a track index or part of the name. Results are compared as text,
 * with kNone for a stem that does not fit the pattern.
 */
#include <gtest/gtest.h>

#include "LibraryCore/PathInference/PathInferenceStems.h"
#include "PathInferenceTestPrinting.h"

using namespace kavro::PathMetadataInference;
using kavro::PathMetadataInference::testing::kNone;
using kavro::PathMetadataInference::testing::show;

namespace {

// Prints through IndexedArtistTitle, so a row can state an expected artist and title in the form
// the shared printer gives for the parsers' results.
std::string showPair(const char* artist, const char* title)
{
    return show(IndexedArtistTitle{QString::fromUtf8(artist), QString::fromUtf8(title)});
}

// Puts the expected text through the same printer as the result, so that rows need not know how
// strings are quoted.
std::string showText(const char* text) { return show(QString::fromUtf8(text)); }

// All four fields go into one text, so a title that ends up in the album field fails the
// comparison.
std::string show(const ArtistAlbumTrackTitleStem& p)
{
    return show(p.artist) + " / " + show(p.album) + " / "
        + (p.trackNumber ? std::to_string(*p.trackNumber) : std::string(kNone)) + " / " + show(p.title);
}

std::string show(const std::optional<ArtistAlbumTrackTitleStem>& p) { return p ? show(*p) : std::string(kNone); }

} // namespace

// Reads the number at the very start of a stem. A space, dot or hyphen has to follow it; an
// underscore or the end of the text does not count.
TEST(PathInferenceStemsTest, LeadingIndex)
{
    // Up to three digits are read and zero is refused, so 1 to 999 is the possible range. In "1-01
    // Song" the hyphen ends the number and the result is 1, not the 01 after it.
    const struct { QString stem; std::optional<int> expected; } cases[] = {
        {QStringLiteral("07 Song"), 7},
        {QStringLiteral("7.Song"), 7},
        {QStringLiteral("12-Song"), 12},        // no index rule here
        {QStringLiteral("1-01 Song"), 1},       // the first number
        {QStringLiteral("999 Song"), 999},
        {QStringLiteral("0 Song"), std::nullopt},
        {QStringLiteral("1000 Song"), std::nullopt}, // a fourth digit follows
        {QStringLiteral("12"), std::nullopt},        // nothing follows
        {QStringLiteral("12_Song"), std::nullopt},
        {QStringLiteral("A1 Song"), std::nullopt},
        {QStringLiteral(" 07 Song"), std::nullopt},  // not trimmed
    };
    for (const auto& c : cases)
        EXPECT_EQ(leadingIndex(c.stem), c.expected) << c.stem.toStdString();
}

// Only the file name without its extension is examined. "03.flac" therefore becomes the stem "03",
// which has nothing after the digits and gives no number.
TEST(PathInferenceStemsTest, IndexerLeadingStemTrackNumberFromPath)
{
    const struct { QString path; std::optional<int> expected; } cases[] = {
        {QStringLiteral("/Music/Album/03 Song.flac"), 3},
        {QStringLiteral("/Music/Album/ 03 Song.flac"), 3}, // the stem is trimmed here
        {QStringLiteral("/Music/Album/03.flac"), std::nullopt},
        {QStringLiteral("/Music/01 Album/Song.flac"), std::nullopt}, // folders do not count
    };
    for (const auto& c : cases)
        EXPECT_EQ(indexerLeadingStemTrackNumberIfEligible(c.path), c.expected) << c.path.toStdString();
}

TEST(PathInferenceStemsTest, OrdinalWordToInt)
{
    // Case is ignored but spaces are not, so callers have to pass a trimmed word. The words end at
    // ten.
    const struct { QString word; std::optional<int> expected; } cases[] = {
        {QStringLiteral("one"), 1}, {QStringLiteral("Two"), 2}, {QStringLiteral("TEN"), 10},
        {QStringLiteral("eleven"), std::nullopt}, {QStringLiteral(" one"), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ordinalWordToInt(c.word), c.expected) << c.word.toStdString();
}

// The index rule seen in these rows takes a single digit or a number with a leading zero: "3 Song"
// and "007 Song" lose their index, while "12. Song" and "10 Song" are refused.
TEST(PathInferenceStemsTest, StemTailAfterLeadingTrackIndexPrefix)
{
    // A dot, a hyphen or white space can separate index and title, and the tail is trimmed. Two
    // different separators in a row, as in "01. - Song", are refused, and so is an index with
    // nothing after it.
    const struct { QString stem; std::string expected; } cases[] = {
        {QStringLiteral("01 - Song"), showText("Song")},
        {QStringLiteral("01. Song"), showText("Song")},
        {QStringLiteral("1.Song"), showText("Song")},
        {QStringLiteral("007 Song"), showText("Song")},
        {QStringLiteral("3 Song"), showText("Song")},
        {QStringLiteral(" 01-Song "), showText("Song")},
        {QStringLiteral("12. Song"), kNone},   // index rule
        {QStringLiteral("12 - Song"), kNone},
        {QStringLiteral("10 Song"), kNone},
        {QStringLiteral("01"), kNone},
        {QStringLiteral("01."), kNone},
        {QStringLiteral("01. - Song"), kNone},
        {QStringLiteral("Song"), kNone},
        {QString(), kNone},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(show(stemTailAfterLeadingTrackIndexPrefix(c.stem)), c.expected) << c.stem.toStdString();
        // titledStripLeadingIndex is held to the same expectations, so changing the result of just
        // one of the two functions breaks this test.
        EXPECT_EQ(show(titledStripLeadingIndex(c.stem)), c.expected) << c.stem.toStdString();
    }
    // The narrower form accepts only a hyphen with spaces. "01. Song" passes the general function
    // above but fails here, and the index rule still applies.
    EXPECT_EQ(show(indexedTitleTailAfterSpacedHyphenTrackIndex(QStringLiteral("01 - Song"))), showText("Song"));
    EXPECT_EQ(show(indexedTitleTailAfterSpacedHyphenTrackIndex(QStringLiteral("01. Song"))), kNone);
    EXPECT_EQ(show(indexedTitleTailAfterSpacedHyphenTrackIndex(QStringLiteral("12 - Song"))), kNone);
}

TEST(PathInferenceStemsTest, ArtistSlotAfterLeadingTrackIndexPrefix)
{
    // Only white space may separate the index from the artist, so the dot in "01. Artist" is
    // refused. The index rule holds here as well, which is why 12 is turned away.
    const struct { QString stem; std::string expected; } cases[] = {
        {QStringLiteral("01 Artist"), showText("Artist")},
        {QStringLiteral("7   Artist "), showText("Artist")},
        {QStringLiteral("01. Artist"), kNone},
        {QStringLiteral("12 Artist"), kNone},
        {QStringLiteral("01 "), kNone},
    };
    for (const auto& c : cases)
        EXPECT_EQ(show(artistSlotAfterLeadingTrackIndexPrefix(c.stem)), c.expected) << c.stem.toStdString();
}

// Returns the number along with the title and does not apply the index rule, so "12 Title" gives
// 12.
TEST(PathInferenceStemsTest, ParseLeadingTrackIndexTitleTail)
{
    // Only one separator is used up. In "03 - Title" that is the space, so the hyphen stays and
    // the title reads "- Title"; stemTailAfterLeadingTrackIndexPrefix would remove the whole " -
    // ". Digits that touch the title, as in "03Title", are no index.
    const struct { QString text; std::string expected; } cases[] = {
        {QStringLiteral("03. Title"), show(LeadingTrackIndexTitle{3, QStringLiteral("Title")})},
        {QStringLiteral("03-Title"), show(LeadingTrackIndexTitle{3, QStringLiteral("Title")})},
        {QStringLiteral("03 Title"), show(LeadingTrackIndexTitle{3, QStringLiteral("Title")})},
        {QStringLiteral("12 Title"), show(LeadingTrackIndexTitle{12, QStringLiteral("Title")})},
        {QStringLiteral("03 - Title"), show(LeadingTrackIndexTitle{3, QStringLiteral("- Title")})},
        {QStringLiteral("03."), kNone},
        {QStringLiteral("03Title"), kNone},
        {QStringLiteral("0 Title"), kNone},
    };
    for (const auto& c : cases)
        EXPECT_EQ(show(parseLeadingTrackIndexTitleTail(c.text)), c.expected) << c.text.toStdString();
}

// Lists the readings of a stem: the trimmed stem first, then the text without its index if there
// is one. The order is checked too, since the printed lists are compared.
TEST(PathInferenceStemsTest, LeadingTrackIndexStemBodies)
{
    // "01 - - Artist" gives "Artist", so dashes left over behind the index are removed as well.
    // "12 Song" yields only itself because of the index rule, and a blank stem yields an empty
    // list.
    const struct { QString stem; QStringList expected; } cases[] = {
        {QStringLiteral(" 01 - Song "), {QStringLiteral("01 - Song"), QStringLiteral("Song")}},
        {QStringLiteral("01 - - Artist"), {QStringLiteral("01 - - Artist"), QStringLiteral("Artist")}},
        {QStringLiteral("Song"), {QStringLiteral("Song")}},
        {QStringLiteral("12 Song"), {QStringLiteral("12 Song")}},
        {QStringLiteral("  "), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(show(leadingTrackIndexStemBodies(c.stem)), show(c.expected)) << c.stem.toStdString();
}

TEST(PathInferenceStemsTest, NormalizedArtistSlotFromPathStem)
{
    // A leading hyphen is dropped only if white space follows it, and this repeats. "- -" loses
    // the first hyphen; the second has nothing after it and stays. "-Artist" is left alone.
    const struct { QString text; QString expected; } cases[] = {
        {QStringLiteral("- - Artist"), QStringLiteral("Artist")},
        {QStringLiteral("-Artist"), QStringLiteral("-Artist")},
        {QStringLiteral("  -   Artist  "), QStringLiteral("Artist")},
        {QStringLiteral("- -"), QStringLiteral("-")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(normalizedArtistSlotFromPathStem(c.text), c.expected) << c.text.toStdString();
}

// A hyphen with spaces is preferred and the first one outside brackets splits the text. A tight
// hyphen is used when there is no spaced one.
TEST(PathInferenceStemsTest, SplitArtistTitleTail)
{
    // Underscores around the hyphen count as spaces, and a "-FLAC" at the end is dropped from the
    // title. For "A1 - Title-Song" the spaced hyphen gives the artist "A1", which is refused; the
    // tight hyphen further on is then not tried, since it would give "A1 - Title" as the artist.
    const struct { QString text; std::string expected; } cases[] = {
        {QStringLiteral("Artist - Title"), showPair("Artist", "Title")},
        {QStringLiteral("Artist_-_Title"), showPair("Artist", "Title")},
        {QStringLiteral("Artist  -\tTitle"), showPair("Artist", "Title")},
        {QStringLiteral("Artist - Title - Extra"), showPair("Artist", "Title - Extra")},
        {QStringLiteral("Artist - Title-FLAC"), showPair("Artist", "Title")},
        {QStringLiteral("Artist (A - B) - Title"), showPair("Artist (A - B)", "Title")},
        {QStringLiteral("Song (Live - 1999)"), kNone}, // the only separator is inside brackets
        {QStringLiteral("AB-CD"), kNone},              // tight hyphen, short artist
        {QStringLiteral("Artist-Title"), showPair("Artist", "Title")},
        {QStringLiteral("Artist (x-y)-Title"), showPair("Artist (x-y)", "Title")},
        {QStringLiteral("A1 - Title"), kNone},         // no other separator is tried
        {QStringLiteral("Artist - II"), kNone},
        {QStringLiteral("A1 - Title-Song"), kNone},
        {QStringLiteral(" - Title"), kNone},
        {QStringLiteral("Title"), kNone},
    };
    for (const auto& c : cases)
        EXPECT_EQ(show(splitArtistTitleTail(c.text)), c.expected) << c.text.toStdString();
}

// Joins the index rule with the artist and title split: "01 Artist - Title" loses "01 " and the
// rest is split at the hyphen.
TEST(PathInferenceStemsTest, IndexedArtistTitleWithSpaceSeparator)
{
    // Both the stem and the parts are trimmed. Without a hyphen behind the index, as in "01
    // Title", there is no artist and so no result.
    const struct { QString stem; std::string expected; } cases[] = {
        {QStringLiteral("01 Artist - Title"), showPair("Artist", "Title")},
        {QStringLiteral(" 7  Artist - Title "), showPair("Artist", "Title")},
        {QStringLiteral("12 Artist - Title"), kNone},  // index rule
        {QStringLiteral("01.Artist - Title"), kNone},  // no white space after the digits
        {QStringLiteral("01 Title"), kNone},
        {QStringLiteral("0 Artist - Title"), kNone},
    };
    for (const auto& c : cases)
        EXPECT_EQ(show(parseIndexedArtistTitleStemWithSpaceSeparator(c.stem)), c.expected) << c.stem.toStdString();
}

// Runs five functions on each stem, because they have to agree on whether an index is present and
// whether the text before the dash is an artist.
TEST(PathInferenceStemsTest, ArtistTitleStemSplitters)
{
    // Each row: oriented indexed, oriented unindexed, raw hypothesis, any shape, has indexed prefix.
    const struct {
        QString stem;
        // At most one of this and the unindexed column is filled in a row: a stem either starts
        // with an index or it does not.
        std::string indexed;
        std::string unindexed;
        // Filled only for stems with an index. For "01-- Artist - Title" it holds "- Artist",
        // while the other columns have "Artist".
        std::string hypothesis;
        // Equals whichever of the two oriented columns holds a pair, and is kNone if neither does.
        std::string any;
        // True in exactly the rows that have a hypothesis. "01 Song" has an index but no artist
        // and title pair, so it is false.
        bool hasIndexedPrefix;
    } cases[] = {
        {QStringLiteral("Artist - Title"), kNone, showPair("Artist", "Title"), kNone, showPair("Artist", "Title"), false},
        {QStringLiteral("01. Artist - Title"), showPair("Artist", "Title"), kNone,
         show(StemArtistTitleHypothesis{QStringLiteral("Artist"), QStringLiteral("Title")}), showPair("Artist", "Title"), true},
        {QStringLiteral("01 Artist - Title"), showPair("Artist", "Title"), kNone,
         show(StemArtistTitleHypothesis{QStringLiteral("Artist"), QStringLiteral("Title")}), showPair("Artist", "Title"), true},
        // The indexed stem pattern has no index rule.
        {QStringLiteral("12. Artist - Title"), showPair("Artist", "Title"), kNone,
         show(StemArtistTitleHypothesis{QStringLiteral("Artist"), QStringLiteral("Title")}), showPair("Artist", "Title"), true},
        // The hypothesis keeps the raw artist slot; the oriented and any-shape forms clean it.
        {QStringLiteral("01-- Artist - Title"), showPair("Artist", "Title"), kNone,
         show(StemArtistTitleHypothesis{QStringLiteral("- Artist"), QStringLiteral("Title")}), showPair("Artist", "Title"), true},
        {QStringLiteral("01 Song"), kNone, kNone, kNone, kNone, false},
        // The part after the dash notes the recording: a title, no artist before it.
        {QStringLiteral("Bohemian Rhapsody - Remastered 2011"), kNone, kNone, kNone, kNone, false},
        {QStringLiteral("Song - 2009 Remaster"), kNone, kNone, kNone, kNone, false},
        {QStringLiteral("Song - Radio Edit"), kNone, kNone, kNone, kNone, false},
        {QStringLiteral("Song - Live at Wembley"), kNone, kNone, kNone, kNone, false},
        {QStringLiteral("Pearl Jam - Alive"), kNone, showPair("Pearl Jam", "Alive"), kNone, showPair("Pearl Jam", "Alive"), false},
        {QStringLiteral("Song"), kNone, kNone, kNone, kNone, false},
    };
    for (const auto& c : cases) {
        // Adds the stem to the message of any check that fails in this pass of the loop, so the
        // five lines below need not stream it themselves.
        SCOPED_TRACE(c.stem.toStdString());
        EXPECT_EQ(show(orientedIndexedStemForVAStyleMerge(c.stem)), c.indexed);
        EXPECT_EQ(show(orientedUnindexedStemForVAStyleMerge(c.stem)), c.unindexed);
        EXPECT_EQ(show(indexedStemArtistThenTitleHypothesis(c.stem)), c.hypothesis);
        EXPECT_EQ(show(splitArtistTitleStem(c.stem)), c.any);
        EXPECT_EQ(hasIndexedTrackArtistTitleStemPrefix(c.stem), c.hasIndexedPrefix);
    }
}

// Needs an artist, an album and a numbered title, separated by spaced hyphens.
TEST(PathInferenceStemsTest, ParseArtistAlbumTrackTitleStem)
{
    // The track is a plain int although the field is optional, because a stem without a track
    // number gives no result at all.
    const auto result = [](const char* artist, const char* album, int track, const char* title) {
        return show(ArtistAlbumTrackTitleStem{QString::fromUtf8(artist), QString::fromUtf8(album), track, QString::fromUtf8(title)});
    };
    // An index before the artist is dropped, so "01 Artist" becomes "Artist" and the track is the
    // later 03. The number may also be a piece of its own: "01 - So What" gives track 1 and "So
    // What". Further hyphens belong to the title, as in "Title - Live". If the title or the artist
    // is blank, the stem is refused.
    const struct { QString stem; std::string expected; } cases[] = {
        {QStringLiteral("Artist - Album - 03 Title"), result("Artist", "Album", 3, "Title")},
        {QStringLiteral("01 Artist - Album - 03. Title"), result("Artist", "Album", 3, "Title")},
        {QStringLiteral("Artist - Album - 03 Title - Live"), result("Artist", "Album", 3, "Title - Live")},
        {QStringLiteral("Miles Davis - Kind of Blue - 01 - So What"), result("Miles Davis", "Kind of Blue", 1, "So What")},
        {QStringLiteral("Artist - Album - 03 - "), kNone},
        {QStringLiteral("Artist - Album"), kNone},           // two pieces
        {QStringLiteral("Artist - Album - Title"), kNone},   // no track number
        {QStringLiteral(" - Album - 03 Title"), kNone},
    };
    for (const auto& c : cases)
        EXPECT_EQ(show(parseArtistAlbumTrackTitleStem(c.stem)), c.expected) << c.stem.toStdString();
}

TEST(PathInferenceStemsTest, ParseVinylSideIndexedTitleStem)
{
    // Sides A and B are accepted in either case and the side text is returned as written, so "b2"
    // stays lower case. E and a three-digit number are refused. In "(A1 - x) - Title" the first
    // piece is "(A1 - x)", which is no side index.
    const struct { QString stem; std::string expected; } cases[] = {
        {QStringLiteral("b2 - Title"), show(VinylSideIndexedTitle{QStringLiteral("b2"), QStringLiteral("Title")})},
        {QStringLiteral("A1 - Title - Live"), show(VinylSideIndexedTitle{QStringLiteral("A1"), QStringLiteral("Title - Live")})},
        {QStringLiteral("E1 - Title"), kNone},
        {QStringLiteral("A100 - Title"), kNone},
        {QStringLiteral("A1 - "), kNone},
        {QStringLiteral("(A1 - x) - Title"), kNone}, // the first separator outside brackets decides
    };
    for (const auto& c : cases)
        EXPECT_EQ(show(parseVinylSideIndexedTitleStem(c.stem)), c.expected) << c.stem.toStdString();
}

// Detects titles that repeat the album name and then give only a part, so the text before the
// hyphen is the album and not an artist.
TEST(PathInferenceStemsTest, AlbumPrefixedSuitePartTitle)
{
    // The part can be a Roman numeral, a digit or "Part" with a number, after a spaced or a tight
    // hyphen. Case and accents are ignored, and "[24 bit]" is removed from the album before
    // comparing. "Suite II" fails because there is no hyphen, and "Finale" because it is no part
    // number.
    const struct { QString title; QString album; bool expected; } cases[] = {
        {QStringLiteral("Suite - Part II"), QStringLiteral("Suite"), true},
        {QStringLiteral("suite-3"), QStringLiteral("Suite"), true},
        {QStringLiteral("Su\u00EFte - IV"), QStringLiteral("Suite [24 bit]"), true}, // folded, album core
        {QStringLiteral("Suite - Finale"), QStringLiteral("Suite"), false},
        {QStringLiteral("Suite-"), QStringLiteral("Suite"), false},
        {QStringLiteral("Suite II"), QStringLiteral("Suite"), false},
        {QStringLiteral("Suite - II"), QStringLiteral(""), false},
    };
    // The answer depends on the title and the album together, so both are printed on failure.
    for (const auto& c : cases)
        EXPECT_EQ(looksLikeAlbumPrefixedSuitePartTitle(c.title, c.album), c.expected)
            << c.title.toStdString() << " / " << c.album.toStdString();
}
