/*
 * Table-driven checks of the text rules for brackets, separators, track-index shapes and format or
 * genre words. A test keeps its inputs and expected results in a local array, and one loop passes
 * the rows to the function under test. EXPECT_EQ records a failure and carries on, so one run can
 * show several broken rows, and the streamed input says which row it was. The tests share no state
 * and may run in any order. Expected empty texts are written as QString(), which Qt compares equal
 * to an empty non-null string.
 */
#include <gtest/gtest.h>

#include "LibraryCore/PathInference/PathInferenceBrackets.h"
#include "LibraryCore/PathInference/PathInferenceFormatWords.h"
#include "PathInferenceTestPrinting.h"

using namespace kavro::PathMetadataInference;
using kavro::PathMetadataInference::testing::show;

namespace {

// Gives the empty result the exact type of the expected column, so a row without a match is
// written like a row with a position.
std::optional<qint64> none() { return std::nullopt; }

} // namespace

// The depth is taken at the index where the first " - " starts, so only the text before the
// separator is counted. In "[a (b - c" the separator starts at 5, after two openers, which gives
// 2. In "(a) (b) - c" both openers are closed again before the separator, which gives 0.
TEST(PathInferenceBracketsTest, BracketDepthAtFirstSpacedHyphen)
{
    const struct { QString text; int expected; } cases[] = {
        {QStringLiteral("Song (Live - 1999)"), 1},
        {QStringLiteral("a) - b"), 0},                      // a stray closer does not go negative
        {QStringLiteral("\uFF08Live - Remix\uFF09"), 1},    // full-width brackets count
        {QStringLiteral("\u3010Live - Remix\u3011 x"), 1},
        {QStringLiteral("(a] - b"), 0},                     // kinds are not paired
        {QStringLiteral("[a (b - c"), 2},
        {QStringLiteral("(a) (b) - c"), 0},
    };
    for (const auto& c : cases) {
        const qsizetype at = c.text.indexOf(QStringLiteral(" - "));
        // indexOf returns -1 when a row has no spaced hyphen. The ASSERT leaves the test at that
        // point, so a badly written row is never passed on as a negative position.
        ASSERT_GE(at, 0);
        EXPECT_EQ(bracketDepth(c.text, at), c.expected) << c.text.toStdString();
    }
    // Nothing lies before position 0, so the result is 0 although the character at 0 is itself an
    // opener: the character at the given position is not counted.
    EXPECT_EQ(bracketDepth(QStringLiteral("(a"), 0), 0);
    EXPECT_EQ(bracketDepth(QStringLiteral("(a"), 99), 1); // past the end: the whole text
}

// Unlike the depth above, this result can go below zero. In "a)(b" the closer arrives with nothing
// open, the answer is -1 at once, and the later opener does not bring it back to 0. In "((a]" one
// closer of the other kind cancels one of two openers and leaves 1. Null text counts as balanced.
TEST(PathInferenceBracketsTest, BracketDepthImbalance)
{
    const struct { QString text; int expected; } cases[] = {
        {QStringLiteral("a)(b"), -1}, // stops at the first excess closer
        {QStringLiteral("(a"), 1},
        {QStringLiteral("(a)"), 0},
        {QStringLiteral("((a]"), 1},
        {QStringLiteral("\uFF5Ba"), 1},
        {QString(), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bracketDepthImbalance(c.text), c.expected) << c.text.toStdString();
}

// The position is an index in UTF-16 units of the whole text. In "(a-b)-c" the hyphen at 2 lies
// inside parentheses and is passed over, so the answer is 5. An opener that is never closed hides
// the hyphens after it, which is why "(a-b" has no result.
TEST(PathInferenceBracketsTest, FirstHyphenOutsideParentheses)
{
    const struct { QString text; std::optional<qint64> expected; } cases[] = {
        {QStringLiteral("(a-b)-c"), 5},
        {QStringLiteral("[a-b]"), 2},                // square brackets do not count here
        {QStringLiteral("a)-b"), 2},                 // a stray closer does not go negative
        {QStringLiteral("(a-b"), none()},
        {QStringLiteral("a\u2013b"), none()},        // an en dash is not a hyphen
        {QStringLiteral("e\u0301-x"), 2},            // position after a two-unit character
    };
    for (const auto& c : cases)
        EXPECT_EQ(show(firstHyphenIndexOutsideBalancedParentheses(c.text)), show(c.expected)) << c.text.toStdString();
}

// Trimming comes before the search and changes the answer: "  - Title" becomes "- Title", which no
// longer holds a hyphen with a space on both sides. In "(Live - 1999) - Song" the first separator
// is at depth 1 and is skipped, while the second is at depth 0 and decides the result.
TEST(PathInferenceBracketsTest, ContainsArtistTitleSpacedSeparator)
{
    const struct { QString text; bool expected; } cases[] = {
        {QStringLiteral("Artist - Title"), true},
        {QStringLiteral("Song (Live - 1999)"), false},
        {QStringLiteral("(Live - 1999) - Song"), true}, // a later occurrence outside brackets counts
        {QStringLiteral("  - Title"), false},          // trimmed first
        {QStringLiteral("Artist-Title"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(containsArtistTitleSpacedSeparator(c.text), c.expected) << c.text.toStdString();
}

// A tag is a hyphen and a short run of letters in a single case at the very end of the text. The
// rows accept two to four letters and reject one and seven. A space before the hyphen is removed
// with the tag, so "Song -MP" becomes "Song". When no tag is found the text comes back unchanged,
// including the trailing blank of the last row.
TEST(PathInferenceBracketsTest, StripTrailingSceneTag)
{
    const struct { QString text; QString expected; } cases[] = {
        {QStringLiteral("Song-FLAC"), QStringLiteral("Song")},
        {QStringLiteral("Song-web"), QStringLiteral("Song")},
        {QStringLiteral("Song -MP"), QStringLiteral("Song")},
        {QStringLiteral("Song-Live"), QStringLiteral("Song-Live")},     // mixed case
        {QStringLiteral("Song-A"), QStringLiteral("Song-A")},           // one letter
        {QStringLiteral("Song-ABCDEFG"), QStringLiteral("Song-ABCDEFG")}, // seven letters
        {QStringLiteral("-FLAC"), QStringLiteral("-FLAC")},             // nothing before
        {QStringLiteral("Song-FLAC "), QStringLiteral("Song-FLAC ")},   // not at the very end
    };
    for (const auto& c : cases)
        EXPECT_EQ(stripTrailingSceneTag(c.text), c.expected) << c.text.toStdString();
}

// The accepted rows are a single digit, or two or three digits starting with zero, with outer
// blanks ignored. 12 and 311 fail for want of a leading zero, and 0123 fails because it has four
// digits.
TEST(PathInferenceBracketsTest, BareTrackIndexArtistSlot)
{
    const struct { QString text; bool expected; } cases[] = {
        {QStringLiteral("7"), true}, {QStringLiteral("07"), true}, {QStringLiteral(" 012 "), true},
        {QStringLiteral("12"), false}, {QStringLiteral("311"), false}, {QStringLiteral("1234"), false},
        {QStringLiteral("0123"), false}, {QStringLiteral(""), false}, {QStringLiteral("7a"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(looksLikeBareTrackIndexArtistSlot(c.text), c.expected) << c.text.toStdString();
}

// One letter followed by one or two digits, in either case and with outer blanks ignored. E1 fails
// on its letter, A100 on its third digit and a lone A on having no digit, so both the letter range
// and the digit count are pinned.
TEST(PathInferenceBracketsTest, VinylSideOrDiscTrackIndex)
{
    const struct { QString text; bool expected; } cases[] = {
        {QStringLiteral("A1"), true}, {QStringLiteral(" d12 "), true}, {QStringLiteral("b2"), true},
        {QStringLiteral("E1"), false}, {QStringLiteral("A100"), false}, {QStringLiteral("A"), false},
        {QStringLiteral(""), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(looksLikeVinylSideOrDiscTrackIndex(c.text), c.expected) << c.text.toStdString();
}

// The number may stand alone or follow "Part" or "Pt", in any case and with an optional dot. XX
// passes and XXI does not, and 12 passes where 123 does not, so both notations have an upper
// limit. The whole text has to fit: "Part 1 of 2" fails on what follows the number, and "Partial
// 2" fails because the prefix must be a complete word.
TEST(PathInferenceBracketsTest, RomanNumeralOrAlbumPartTitle)
{
    const struct { QString text; bool expected; } cases[] = {
        {QStringLiteral("II"), true},         {QStringLiteral("xiv"), true},
        {QStringLiteral("12"), true},         {QStringLiteral("Part 3"), true},
        {QStringLiteral("pt. IV"), true},     {QStringLiteral("PART ii"), true},
        {QStringLiteral("Pt 2"), true},       {QStringLiteral(" XX "), true},
        {QStringLiteral("Part Two"), false},  {QStringLiteral("XXI"), false},
        {QStringLiteral("123"), false},       {QStringLiteral("Part 1 of 2"), false},
        {QStringLiteral(""), false},          {QStringLiteral("Partial 2"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(looksLikeRomanNumeralOrAlbumPartTitle(c.text), c.expected) << c.text.toStdString();
}

// Artist texts such as "A1" and "07" and the title "II" are refused here, in line with the three
// shape tests above. The third column marks a split at a hyphen without spaces, where stricter
// rules come on top: at least four characters for the artist, at least three for the title, and an
// artist that is not all digits. "1999" with "Song" therefore passes when spaced and fails when
// tight, and "Joy" passes at exactly three characters.
TEST(PathInferenceBracketsTest, PlausibleArtistTitleStemSplit)
{
    const struct { QString artist; QString title; bool tight; bool expected; } cases[] = {
        {QStringLiteral("Artist"), QStringLiteral("Title"), false, true},
        {QStringLiteral("ABC"), QStringLiteral("Hi"), false, true},     // spaced split: no length rule
        {QStringLiteral("A1"), QStringLiteral("Title"), false, false},  // vinyl side
        {QStringLiteral("07"), QStringLiteral("Title"), false, false},  // track index
        {QStringLiteral("Artist"), QStringLiteral("II"), false, false}, // album part
        {QStringLiteral(" "), QStringLiteral("Title"), false, false},
        {QStringLiteral("ABC"), QStringLiteral("Song"), true, false},   // artist shorter than 4
        {QStringLiteral("Band"), QStringLiteral("Hi"), true, false},    // title shorter than 3
        {QStringLiteral("1999"), QStringLiteral("Song"), true, false},  // digits only
        {QStringLiteral("1999"), QStringLiteral("Song"), false, true},
        {QStringLiteral("Band"), QStringLiteral("Song"), true, true},
        {QStringLiteral("Bj\u00F6rk"), QStringLiteral("Joy"), true, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isPlausibleArtistTitleStemSplit(c.artist, c.title, c.tight), c.expected)
            << c.artist.toStdString() << " / " << c.title.toStdString() << " tight " << c.tight;
}

// The input is the text between the brackets, without the brackets themselves. Bare numbers are
// judged by value or shape, since "128" passes and "1999" does not. Format words must be whole
// words, so "Flacid" is not taken for a format although it starts with one.
TEST(PathInferenceFormatWordsTest, FormatOrQualityBracket)
{
    const struct { QString inner; bool expected; } cases[] = {
        {QStringLiteral("FLAC 24-96"), true}, {QStringLiteral("MP3 320"), true},
        {QStringLiteral("mp3@320"), true},    {QStringLiteral("24bit"), true},
        {QStringLiteral("128"), true},        {QStringLiteral("2CD"), true},
        {QStringLiteral("Vinyl Rip"), true},  {QStringLiteral("320kbps"), true},
        {QStringLiteral(" WV "), true},       {QStringLiteral("16-44"), true},
        {QStringLiteral("Deluxe"), false},    {QStringLiteral("1999"), false},
        {QStringLiteral("Live"), false},      {QStringLiteral(""), false},
        {QStringLiteral("Flacid"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(looksLikeFormatOrQualityBracket(c.inner), c.expected) << c.inner.toStdString();
}

// Here the whole text must be made of tags and the separators between them. "WEB-FLAC" and "CD,
// FLAC" pass, but "FLAC Attack" fails because a word is left over. "LP" and "Opus" are refused
// even alone, and " - " fails because separators without a tag are not enough.
TEST(PathInferenceFormatWordsTest, FormatOrQualityTagOnly)
{
    const struct { QString inner; bool expected; } cases[] = {
        {QStringLiteral("FLAC"), true},          {QStringLiteral(" mp3 "), true},
        {QStringLiteral("WEB"), true},           {QStringLiteral("WEB-FLAC"), true},
        {QStringLiteral("CD, FLAC"), true},      {QStringLiteral("320kbps"), true},
        {QStringLiteral("320 kbps"), true},      {QStringLiteral("MP3 V0"), true},
        {QStringLiteral("24-96"), true},         {QStringLiteral("16/44.1"), true},
        {QStringLiteral("24bit 96kHz"), true},   {QStringLiteral("24 Bit / 192 kHz"), true},
        {QStringLiteral("Hi-Res"), true},        {QStringLiteral("Vinyl Rip"), true},
        {QStringLiteral("Vinyl Williams"), false}, {QStringLiteral("FLAC Attack"), false},
        {QStringLiteral("LP"), false},           {QStringLiteral("Opus"), false},
        {QStringLiteral("1999"), false},         {QStringLiteral("Flacid"), false},
        {QString(), false},                      {QStringLiteral(" - "), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isFormatOrQualityTagOnly(c.inner), c.expected) << c.inner.toStdString();
}

// A text can qualify through a genre word, a comma or a second word, but a format tag overrides
// these. The last two rows fix the length limit: "aaaa " is 5 characters, so 75 more make 80,
// which passes, and 76 more make 81, which fails.
TEST(PathInferenceFormatWordsTest, GenreSceneBracketPrefix)
{
    const struct { QString inner; bool expected; } cases[] = {
        {QStringLiteral("Jazz, Fusion"), true},
        {QStringLiteral("Deep House"), true},
        {QStringLiteral("Rock"), true},
        {QStringLiteral("hip-hop"), true},
        {QStringLiteral("Limited Edition"), true},   // two words, short
        {QStringLiteral("FLAC"), false},             // a format is never a genre prefix
        {QStringLiteral("Limited"), false},          // one word, no genre word, no comma
        {QStringLiteral("  "), false},
        {QStringLiteral("Poppy"), false},            // genre words are whole words
        {QStringLiteral("aaaa ") + QString(75, u'b'), true},  // 80 characters
        {QStringLiteral("aaaa ") + QString(76, u'b'), false}, // 81 characters
    };
    for (const auto& c : cases)
        EXPECT_EQ(looksLikeGenreSceneBracketPrefix(c.inner), c.expected) << c.inner.toStdString();
}

// Genre prefixes are removed repeatedly until one does not qualify: "[Rock] [Pop] Album" loses
// both brackets, while "[Rock] [FLAC] Album" stops at the format bracket and keeps it. The result
// is trimmed even when no bracket is removed. "[Rock]" alone leaves an empty text, so callers
// can't count on a name being left.
TEST(PathInferenceFormatWordsTest, LeadingFolderCleanUp)
{
    const struct { QString text; QString expected; } cases[] = {
        {QStringLiteral("[Jazz, Fusion] Some Album"), QStringLiteral("Some Album")},
        {QStringLiteral("[Deep House] Album"), QStringLiteral("Album")},
        {QStringLiteral("[FLAC] Album"), QStringLiteral("[FLAC] Album")},
        {QStringLiteral("[Limited] Album"), QStringLiteral("[Limited] Album")},
        {QStringLiteral("[Rock] [Pop] Album"), QStringLiteral("Album")},
        {QStringLiteral("[Rock] [FLAC] Album"), QStringLiteral("[FLAC] Album")},
        {QStringLiteral("[Rock]"), QString()},
        {QStringLiteral("[Rock Album"), QStringLiteral("[Rock Album")}, // no closer
        {QStringLiteral("  Album  "), QStringLiteral("Album")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stripLeadingGenreBracketPrefixes(c.text), c.expected) << c.text.toStdString();

    // The whole run of leading closers goes, together with the blank behind it.
    EXPECT_EQ(stripMalformedLeadingBracketGarbage(QStringLiteral("]] Album")), QStringLiteral("Album"));
    EXPECT_EQ(stripMalformedLeadingBracketGarbage(QStringLiteral("]]")), QString());
    // The leading blank shields the closer. The closers are looked for at the first character
    // before the text is trimmed, so only the blank disappears. Trimming first would give "Album"
    // instead.
    EXPECT_EQ(stripMalformedLeadingBracketGarbage(QStringLiteral(" ] Album")), QStringLiteral("] Album"));
}

// Both bracket kinds are recognised, and several annotations can go in one call: "Album [24 bits]
// (16bit)" loses two. The match is narrow, as the uppercase hyphenated "(24-BIT)", the "(320)" and
// the "[2005]" all stay in the name. A folder that is nothing but an annotation yields an empty
// text.
TEST(PathInferenceFormatWordsTest, AlbumCoreNameStrippingFormatAnnotations)
{
    const struct { QString text; QString expected; } cases[] = {
        {QStringLiteral("Album (24 bit)"), QStringLiteral("Album")},
        {QStringLiteral("Album [24]"), QStringLiteral("Album")},
        {QStringLiteral("Album [24 bits] (16bit)"), QStringLiteral("Album")},
        {QStringLiteral("Album (24-BIT)"), QStringLiteral("Album (24-BIT)")},
        {QStringLiteral("Album (320)"), QStringLiteral("Album (320)")},
        {QStringLiteral("Album [2005]"), QStringLiteral("Album [2005]")},
        {QStringLiteral("(24bit)"), QString()},
        {QStringLiteral("  "), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(albumCoreNameStrippingCommonFormatAnnotations(c.text), c.expected) << c.text.toStdString();
}
