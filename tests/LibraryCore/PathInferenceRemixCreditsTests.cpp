#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "LibraryCore/PathInference/PathInferenceRemixCredits.h"
#include "LibraryCore/PathInference/PathInferenceTitleCredits.h"
#include "PathInferenceTestPrinting.h"

using namespace kavro::PathMetadataInference;
using kavro::PathMetadataInference::testing::show;

namespace {

// Prints title and tempo together, for example "Song" @ 128, so one comparison covers both.
std::string show(const std::optional<TempoAnnotation>& a)
{
    // The full name reaches the shared printer directly. Inside this namespace a plain show would
    // first find the overload defined here.
    return a ? kavro::PathMetadataInference::testing::show(a->coreTitle) + " @ " + std::to_string(a->bpm) : "<none>";
}

// Row type shared by the tests whose optional result is compared as text. The expected string must
// carry the quote marks that the printer puts around a found value.
struct TextRow {
    QString input;
    std::string expected;
};

} // namespace

TEST(PathInferenceRemixCreditsTest, IsVersionDescriptorBracketText)
{
    // A descriptor may be followed by further words, as in "Live at Wembley" or "Remastered 2011".
    // A tempo, a plain name or blank text is not a descriptor, so a bracket holding one of them is
    // not taken for a version note.
    const struct { QString input; bool expected; } cases[] = {
        {QStringLiteral("Original Mix"), true},
        {QStringLiteral("Extended Version"), true},
        {QStringLiteral("Radio Edt"), true},             // one edit from "edit"
        {QStringLiteral("Live at Wembley"), true},
        {QStringLiteral("Remastered 2011"), true},
        {QStringLiteral("extendedmix"), true},          // glued descriptor split off
        {QStringLiteral("Artist B Remix"), true},       // "re mix" after the split: why remix brackets are tested first
        {QStringLiteral("Artist B Remixes"), false},
        {QStringLiteral("128 BPM"), false},
        {QStringLiteral("Artist B"), false},
        {QStringLiteral("  "), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isVersionDescriptorBracketText(c.input), c.expected) << show(c.input);
}

// Peeling runs from the right. In the first row "[Extended Version]" goes, then "(Original Mix)",
// and it stops at "(Artist B Remix)" because that bracket holds the credit.
TEST(PathInferenceRemixCreditsTest, TitleTailForRemixCreditParsing)
{
    // Both bracket kinds are peeled. Spellings such as "Remixes", "Rmix" and "Re-Mix" stop the
    // peeling too, and so does a bracket with a plain name. A title that is nothing but a
    // descriptor is returned whole, so peeling does not empty it.
    const struct { QString input; QString expected; } cases[] = {
        {QStringLiteral("Song (Artist B Remix) (Original Mix) [Extended Version]"), QStringLiteral("Song (Artist B Remix)")},
        {QStringLiteral("Song (Artist B Remixes) [Radio Edit]"), QStringLiteral("Song (Artist B Remixes)")},
        {QStringLiteral("Song (Artist B Rmix) (Club Mix)"), QStringLiteral("Song (Artist B Rmix)")},
        {QStringLiteral("Song (Artist B Re-Mix)"), QStringLiteral("Song (Artist B Re-Mix)")},
        {QStringLiteral("Song (Live) (Original Mix)"), QStringLiteral("Song")},  // "Live" is a descriptor too
        {QStringLiteral("Song (Artist B) (Radio Edit)"), QStringLiteral("Song (Artist B)")},
        {QStringLiteral("  Song (Original Mix)  "), QStringLiteral("Song")},
        {QStringLiteral("(Original Mix)"), QStringLiteral("(Original Mix)")},
        {QStringLiteral("Song"), QStringLiteral("Song")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(titleTailForRemixCreditParsing(c.input), c.expected) << show(c.input);
}

// This is the raw stage: everything before the remix word is returned, including performers listed
// in front of the remixer.
TEST(PathInferenceRemixCreditsTest, ExtractTrailingRemixerCreditRawBeforeRemixWord)
{
    // The bracket has to be round and stand last once version notes are gone, so "- Live" after it
    // means no credit. Inner brackets are matched in pairs, which keeps "(UK)" inside the name. A
    // bare "(Remix)" names nobody and gives nothing.
    const TextRow cases[] = {
        {QStringLiteral("Song (Artist A & Artist C - Artist B Remix)"), "\"Artist A & Artist C - Artist B\""},
        {QStringLiteral("Song ( Artist B  RMX ) (Original Mix)"), "\"Artist B\""},
        {QStringLiteral("Song (Artist B Re-Edit)"), "<none>"},  // read as an edit version and peeled
        {QStringLiteral("Song (Live) (Artist B Remix)"), "\"Artist B\""},        // credit stays in the last bracket
        {QStringLiteral("Song (Artist (UK) Remix)"), "\"Artist (UK)\""},
        {QStringLiteral("Song (Remix)"), "<none>"},
        {QStringLiteral("Song [Artist B Remix]"), "<none>"},
        {QStringLiteral("Song (Artist B Remix) - Live"), "<none>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(show(extractTrailingRemixerCreditRawBeforeRemixWord(c.input)), c.expected) << show(c.input);
}

// The part after the hyphen is taken as the remixer only if the part before it lists several
// performers, joined by "&" or a comma.
TEST(PathInferenceRemixCreditsTest, RemixerOnlyFromParenPerformerSeparator)
{
    // "Artist A - Artist B" stays whole because no list comes before the hyphen. In "A & C (X - Y)
    // - B" the hyphen inside the brackets is passed over and the outer one gives B. If there is no
    // usable split, the trimmed input comes back.
    const struct { QString input; QString expected; } cases[] = {
        {QStringLiteral("Artist A & Artist C - Artist B"), QStringLiteral("Artist B")},
        {QStringLiteral("Artist A, Artist C - Artist B"), QStringLiteral("Artist B")},
        {QStringLiteral("Artist A - Artist B"), QStringLiteral("Artist A - Artist B")},
        {QStringLiteral("A & C (X - Y) - B"), QStringLiteral("B")},           // the hyphen in brackets is skipped
        {QStringLiteral("A & [C - D]"), QStringLiteral("A & [C - D]")},
        {QStringLiteral(" A & C - "), QStringLiteral("A & C -")},             // nothing after the separator
        {QStringLiteral("  Artist B  "), QStringLiteral("Artist B")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(remixerOnlyFromParenPerformerSeparator(c.input), c.expected) << show(c.input);
}

// The finished credit brings together the steps tested above: version notes are passed over, the
// raw credit is found, and listed performers are cut off.
TEST(PathInferenceRemixCreditsTest, TrailingRemixerCredit)
{
    // A leading "&" is cleaned away, so "(& Artist B Rmx)" gives Artist B, while "(& & Remix)" has
    // nothing left and gives no credit. "(Club Mix)" is a version note and names no remixer.
    const TextRow cases[] = {
        {QStringLiteral("Song (Artist B Remix) (Original Mix)"), "\"Artist B\""},
        {QStringLiteral("Song (Artist A & Artist C - Artist B Remix)"), "\"Artist B\""},
        {QStringLiteral("Song (Artist A - Artist B Remix)"), "\"Artist A - Artist B\""},
        {QStringLiteral("Song (& Artist B Rmx)"), "\"Artist B\""},
        {QStringLiteral("Song (Artist B Remixes) [Radio Edit]"), "\"Artist B\""},
        {QStringLiteral("Song (Artist B Rmix) (Club Mix)"), "\"Artist B\""},
        {QStringLiteral("Song (Live) (Artist B Remix)"), "\"Artist B\""},
        {QStringLiteral("Song (Remix)"), "<none>"},
        {QStringLiteral("Song (& & Remix)"), "<none>"},
        {QStringLiteral("Song (Club Mix)"), "<none>"},
        {QString(), "<none>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(show(trailingRemixerCredit(c.input)), c.expected) << show(c.input);
}

TEST(PathInferenceRemixCreditsTest, TrailingRemixPerformers)
{
    // Names are split at "and" as well as "&", so "A and C & D" gives three. "A & a" is still
    // found as raw text, but it is one name once case is ignored, and a single name is not
    // reported as a list. A comma alone is not enough here, although
    // remixerOnlyFromParenPerformerSeparator accepts it.
    const struct { QString input; std::string raw; std::string names; } cases[] = {
        {QStringLiteral("Song (Artist A & Artist C - Artist B Remix)"), "\"Artist A & Artist C\"", "[Artist A|Artist C]"},
        {QStringLiteral("Song (A and C & D - B Remix) (Extended Mix)"), "\"A and C & D\"", "[A|C|D]"},
        {QStringLiteral("Song (A & a - B Remix)"), "\"A & a\"", "<none>"},                // one name after dropping repeats
        {QStringLiteral("Song (Artist B Remix) (Original Mix)"), "<none>", "<none>"},
        {QStringLiteral("Song (Artist A - Artist B Remix)"), "<none>", "<none>"},
        {QStringLiteral("Song (A, C - B Remix)"), "<none>", "<none>"},                   // performers need an "&"
    };
    // The raw text and the names are checked on the same input, because the names can be missing
    // while raw text is present.
    for (const auto& c : cases) {
        EXPECT_EQ(show(extractTrailingRemixPerformersRaw(c.input)), c.raw) << show(c.input);
        EXPECT_EQ(show(trailingRemixPerformerNames(c.input)), c.names) << show(c.input);
    }
}

TEST(PathInferenceRemixCreditsTest, TitleContainsRemixCreditParen)
{
    // The bracket may stand anywhere in the title and the remix word anywhere inside it. Square
    // brackets and a remix word outside brackets do not count.
    const struct { QString input; bool expected; } cases[] = {
        {QStringLiteral("Song (A Remix) - Live"), true},
        {QStringLiteral("Song (RMX by A)"), true},
        {QStringLiteral("Song (A Re-mix)"), true},
        {QStringLiteral("Song (Club Mix)"), false},
        {QStringLiteral("Song [A Remix]"), false},
        {QStringLiteral("Remix of Song"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(titleContainsRemixCreditParen(c.input), c.expected) << show(c.input);
}

// Remix brackets are removed from the end one after another, so "Song (A Remix) (B Rmx)" loses
// both.
TEST(PathInferenceRemixCreditsTest, StripTrailingRemixSegments)
{
    // Version notes are not peeled here, so "(Live)" at the end shields the remix bracket before
    // it. "(A Re-Edit)" is removed even though the extraction test above finds no credit in it. A
    // bracket without a name is kept. QString() also equals an empty string that is not null, so
    // the last row accepts either.
    const struct { QString input; QString expected; } cases[] = {
        {QStringLiteral("Song (A Remix) (B Rmx)"), QStringLiteral("Song")},
        {QStringLiteral("Song (A Remix) (Live)"), QStringLiteral("Song (A Remix) (Live)")},
        {QStringLiteral("Song (Live) (A Remix)"), QStringLiteral("Song (Live)")},   // earlier brackets are kept
        {QStringLiteral("  Song (A Re-Edit)  "), QStringLiteral("Song")},
        {QStringLiteral("Song (Remix)"), QStringLiteral("Song (Remix)")},
        {QStringLiteral("(A Remix)"), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stripTrailingRemixSegments(c.input), c.expected) << show(c.input);
}

TEST(PathInferenceRemixCreditsTest, NormalizeTitleCoreAfterBPMPeel)
{
    const struct { QString input; QString expected; } cases[] = {
        {QStringLiteral("Song -"), QStringLiteral("Song")},
        {QStringLiteral("Song \u2013 \u2014 -"), QStringLiteral("Song")},
        {QStringLiteral("Song-Title"), QStringLiteral("Song-Title")},
        {QStringLiteral(" - "), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(normalizeTitleCoreAfterBPMPeel(c.input), c.expected) << show(c.input);
}

TEST(PathInferenceRemixCreditsTest, ParseDashSeparatedBPMAnnotation)
{
    // The dash is required, but it may touch the number, as in "-128bpm". Tempos of 0 and 1000 are
    // refused, and so is a text with no title before the dash. Brackets belonging to the title
    // stay in the core.
    const TextRow cases[] = {
        {QStringLiteral("Song - 128 BPM"), "\"Song\" @ 128"},
        {QStringLiteral("Song - (128 bpm)"), "\"Song\" @ 128"},
        {QStringLiteral("Song (Live) -128bpm  "), "\"Song (Live)\" @ 128"},
        {QStringLiteral("Song - 0 bpm"), "<none>"},
        {QStringLiteral("Song - 1000 bpm"), "<none>"},
        {QStringLiteral("Song - \u0661\u0662\u0668 bpm"), "<none>"},  // Arabic-Indic digits are no tempo
        {QStringLiteral(" - 128 bpm"), "<none>"},
        {QStringLiteral("Song 128 bpm"), "<none>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(show(parseDashSeparatedBPMAnnotation(c.input)), c.expected) << show(c.input);
}

TEST(PathInferenceRemixCreditsTest, TitleBPMAnnotation)
{
    // The limits match the dash form: 0 and 1000 give nothing, while a two-digit 12 is accepted.
    const TextRow cases[] = {
        {QStringLiteral("Song (128 BPM)"), "\"Song\" @ 128"},
        {QStringLiteral("Song \u2013 (128bpm) (Original Mix)"), "\"Song\" @ 128"},
        {QStringLiteral("Song - 128 BPM"), "\"Song\" @ 128"},
        {QStringLiteral("Song - (128 bpm)"), "\"Song\" @ 128"},
        {QStringLiteral("Song - 128 BPM (Extended Mix)"), "\"Song\" @ 128"},
        {QStringLiteral("Song (Live) - 128 bpm"), "\"Song (Live)\" @ 128"},
        {QStringLiteral("Song [12 bpm]"), "\"Song\" @ 12"},
        {QStringLiteral("- (128 BPM)"), "<none>"},   // nothing left of the title
        {QStringLiteral("(128 BPM)"), "<none>"},
        {QStringLiteral("Song (1000 BPM)"), "<none>"},
        {QStringLiteral("Song (0 BPM)"), "<none>"},
        {QStringLiteral("Song (128 BPM) (Artist B)"), "<none>"},  // a performer bracket stops the peeling
        {QStringLiteral("   "), "<none>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(show(titleBPMAnnotation(c.input)), c.expected) << show(c.input);
}
