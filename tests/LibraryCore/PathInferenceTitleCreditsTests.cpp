/*
 * Pins how a title such as "Song (Artist B)" is split into core and credit, and how the credit is
 * judged to be a performer or some other note. The first tests cover the splitting and name-list
 * helpers, the later ones the classifiers for remixes, collaborations, times, bit depths,
 * dedications, tempo and version words. Each test walks a table of inputs and expected results,
 * and a failing row prints its input and does not stop the rows after it. Yes-or-no classifiers
 * share one table runner, while the others compare optionals and lists as printed text. No state
 * passes from one test to another.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "LibraryCore/PathInference/PathInferenceTitleCredits.h"

using namespace kavro::PathMetadataInference;

namespace {

// Results as one line of text, so table rows compare and print readably.
std::string text(const QString& s) { return "\"" + s.toStdString() + "\""; }
std::string text(const QStringList& list) { return "[" + list.join(QStringLiteral("|")).toStdString() + "]"; }
std::string text(const std::optional<QString>& s) { return s ? text(*s) : "<none>"; }
std::string text(const std::optional<int>& v) { return v ? std::to_string(*v) : "<none>"; }
std::string text(const std::optional<TitleBracketCredit>& c) { return c ? text(c->core) + " / " + text(c->credit) : "<none>"; }
// Prints in the same shape as the bracket credit above, core first and credit second, so both
// kinds of table write their expectations alike.
std::string text(const std::optional<TitlePerformerCredit>& c)
{
    return c ? text(c->coreTitle) + " / " + text(c->performerCredit) : "<none>";
}

// One row for a classifier: the text it is given and the answer it must return.
struct BoolRow {
    QString input;
    bool expected;
};

// Takes a plain function pointer, so a classifier fits if it has exactly this signature. EXPECT_EQ
// rather than ASSERT_EQ keeps the loop going, so one run shows all the failing rows.
void expectTable(bool (*function)(QStringView), std::initializer_list<BoolRow> rows)
{
    // Each row owns its QString, so the QStringView made from it for the call stays valid while
    // the classifier runs.
    for (const BoolRow& row : rows)
        EXPECT_EQ(function(row.input), row.expected) << text(row.input);
}

const QString none = QStringLiteral("<none>");

} // namespace

// The text must end in a closing bracket once outer whitespace is trimmed, and the nearest opener
// before it starts the credit. So "Song (A) (B)" gives "Song (A)" and "B", and text after the
// closer gives nothing. Both parts are trimmed and neither may be empty: "Song ( )" has no credit
// and "(Only Credit)" has no core. Fullwidth brackets count as well.
TEST(PathInferenceTitleCreditsTest, ExtractTrailingBracketCredit)
{
    // Expected values are the printed form that text() makes, inner quotes included, which lets
    // one column hold both a pair and an absent result.
    const struct { QString input; std::string expected; } cases[] = {
        {QStringLiteral("Song (feat. Artist B)"), "\"Song\" / \"feat. Artist B\""},
        {QStringLiteral("Song [Artist B]"), "\"Song\" / \"Artist B\""},
        {QStringLiteral("  Song  {  Live  }\n"), "\"Song\" / \"Live\""},
        {QStringLiteral("Song \uFF08Live\uFF09"), "\"Song\" / \"Live\""},
        {QStringLiteral("A (B [C)"), "\"A (B\" / \"C\""},  // kinds not paired, nesting not counted
        {QStringLiteral("Song (A) (B)"), "\"Song (A)\" / \"B\""},
        {QStringLiteral("Song ( )"), "<none>"},
        {QStringLiteral("Song ()"), "<none>"},
        {QStringLiteral("Song (A) extra"), "<none>"},
        {QStringLiteral("(Only Credit)"), "<none>"},
        {QStringLiteral("Song)"), "<none>"},
        {QString(), "<none>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(extractTrailingBracketCredit(c.input)), c.expected) << text(c.input);
}

// Ampersands go from the front, however many there are and with spaces between them: " & & Artist
// B " becomes "Artist B". One between two names stays, and a lone "&" leaves an empty string.
// QString treats null and empty as equal, so that last row accepts either.
TEST(PathInferenceTitleCreditsTest, StripLeadingCollaborationAmpersand)
{
    const struct { QString input; QString expected; } cases[] = {
        {QStringLiteral(" & & Artist B "), QStringLiteral("Artist B")},
        {QStringLiteral("&Artist"), QStringLiteral("Artist")},
        {QStringLiteral("A & B"), QStringLiteral("A & B")},
        {QStringLiteral("&"), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stripLeadingCollaborationAmpersand(c.input), c.expected) << text(c.input);
}

// Names are split at "&" and at the whole word "and" in any case, but not at commas, which may
// belong to a name. Empty pieces are dropped, so "A & & B &" gives two names. Repeats are dropped
// without regard to case and the first spelling is kept: "A and B & C and a" gives A, B, C. Words
// such as "feat." and "with" are not separators here.
TEST(PathInferenceTitleCreditsTest, ParseFeaturedCollaborationNameList)
{
    const struct { QString input; std::string expected; } cases[] = {
        {QStringLiteral("A and B & C and a"), "[A|B|C]"},
        {QStringLiteral("A, B & C"), "[A, B|C]"},
        {QStringLiteral("A, B"), "[A, B]"},
        {QStringLiteral("Alpha AND Beta"), "[Alpha|Beta]"},
        {QStringLiteral("Andy & Sandra"), "[Andy|Sandra]"},  // "and" inside a word is no separator
        {QStringLiteral("Earth, Wind and Fire"), "[Earth, Wind|Fire]"},
        {QStringLiteral("feat. A with B"), "[feat. A with B]"},
        {QStringLiteral("A & & B &"), "[A|B]"},
        {QStringLiteral("\u00C9lise & \u00E9lise"), "[\u00C9lise]"},
        {QStringLiteral("&&"), "[]"},
        {QString(), "[]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(parseFeaturedCollaborationNameList(c.input)), c.expected) << text(c.input);
}

// The result needs both a trailing bracket and a text in it that can be a performer. Leading
// ampersands and hyphens are taken off the credit first, so "(- - Artist B)" gives "Artist B",
// while "(&)" and "(--)" have nothing left and give no result. "Song (feat. Artist B)" gives none
// either, although extractTrailingBracketCredit splits it.
TEST(PathInferenceTitleCreditsTest, TitleTrailingParentheticalPerformerCredit)
{
    const struct { QString input; std::string expected; } cases[] = {
        {QStringLiteral("Song [Artist B]"), "\"Song\" / \"Artist B\""},
        {QStringLiteral("Song (Artist B)"), "\"Song\" / \"Artist B\""},
        {QStringLiteral("Song (& Artist B)"), "\"Song\" / \"Artist B\""},
        {QStringLiteral("Song (- - Artist B)"), "\"Song\" / \"Artist B\""},
        {QStringLiteral("Song (feat. Artist B)"), "<none>"},
        {QStringLiteral("Song [FLAC]"), "<none>"},
        {QStringLiteral("Song (320kbps)"), "<none>"},
        {QStringLiteral("Song (Artist B Remix)"), "<none>"},
        {QStringLiteral("Song (Extended Mix)"), "<none>"},
        {QStringLiteral("Song (128 BPM)"), "<none>"},
        {QStringLiteral("Song (House)"), "<none>"},
        {QStringLiteral("Song (1999)"), "<none>"},
        {QStringLiteral("recording from an old cassette, side B, untitled (2)"), "<none>"},
        {QStringLiteral("Song (Part 2)"), "<none>"},
        {QStringLiteral("Song (Take That)"), "\"Song\" / \"Take That\""},
        {QStringLiteral("Song (--)"), "<none>"},
        {QStringLiteral("Song (&)"), "<none>"},
        {QStringLiteral("Song"), "<none>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(titleTrailingParentheticalPerformerCredit(c.input)), c.expected) << text(c.input);
}

// True means the credit is something other than a plain performer name. Blank text is false here
// but true in looksLikeMalformedOrJunkTitleCredit, so the two answers cannot stand in for each
// other.
TEST(PathInferenceTitleCreditsTest, LooksLikeNonPerformerTitleCredit)
{
    // Near misses mark the borders. "Take 3" is a note on the recording but "Take That" a name;
    // "Side B" is a label but "Side Brain" is not; "No. 2" counts inside a work number but "No
    // Doubt" does not. "From the Motion Picture Soundtrack" names a source, while "From Autumn to
    // Ashes" may be a performer. A change that loosens one of these patterns should still keep its
    // false partner false.
    expectTable(looksLikeNonPerformerTitleCredit, {
        {QStringLiteral("Artist B"), false},
        {QStringLiteral("The Orchestra of Light"), false},
        {QStringLiteral("Special Mxi"), false},  // two edits from "mix"
        {QString(), false},
        {QStringLiteral("   "), false},
        {QStringLiteral("feat. Artist B"), true},
        {QStringLiteral("Artist B Remix"), true},
        {QStringLiteral("Artist B Re-Mix Version"), true},
        {QStringLiteral("Remixed by Artist B"), true},
        {QStringLiteral("Compiled by Artist B"), true},
        {QStringLiteral("by Artist B"), true},
        {QStringLiteral("Artist A vs Artist B"), true},
        {QStringLiteral("Extended Mix"), true},
        {QStringLiteral("extendedmix"), true},
        {QStringLiteral("Original Mix"), true},
        {QStringLiteral("Remastered 2011"), true},
        {QStringLiteral("2011 Remaster"), true},
        {QStringLiteral("Live at Wembley"), true},
        {QStringLiteral("Radio Edt"), true},
        {QStringLiteral("Dub Vesion"), true},
        {QStringLiteral("Director's Cut"), true},
        {QStringLiteral("Orignal"), true},
        {QStringLiteral("Sunset @ 7pm"), true},
        {QStringLiteral("Intro"), true},
        {QStringLiteral("24 bit"), true},
        {QStringLiteral("16"), true},
        {QStringLiteral("for Anna"), true},
        {QStringLiteral("1999"), true},
        {QStringLiteral("128 BPM"), true},
        {QStringLiteral("--"), true},
        {QStringLiteral("House"), true},  // genre words come from the shipped vocabulary
        {QStringLiteral("Techno"), true},
        {QStringLiteral("Bossa Nova"), true},
        {QStringLiteral("FLAC"), true},  // format notes of file and folder names
        {QStringLiteral("WEB"), true},
        {QStringLiteral("320 kbps"), true},
        {QStringLiteral("24-96"), true},
        {QStringLiteral("Vinyl Williams"), false},
        // Which one of several, or a note on the recording: never who plays it.
        {QStringLiteral("2"), true},
        {QStringLiteral("2 of 3"), true},
        {QStringLiteral("#4"), true},
        {QStringLiteral("Part 2"), true},
        {QStringLiteral("Pt. II"), true},
        {QStringLiteral("Parts I-V"), true},
        {QStringLiteral("Parts VI\u2013IX"), true},
        {QStringLiteral("Op. 27 No. 2"), true},
        {QStringLiteral("Take 3"), true},
        {QStringLiteral("Side B"), true},
        {QStringLiteral("Copy"), true},
        {QStringLiteral("Alternate Take"), true},
        {QStringLiteral("Unreleased"), true},
        {QStringLiteral("BBC Session"), true},
        {QStringLiteral("Deluxe Edition"), true},
        {QStringLiteral("Japan Bonus Track"), true},
        {QStringLiteral("Live 1975"), true},
        {QStringLiteral("Sped Up"), true},
        {QStringLiteral("Slowed + Reverb"), true},
        {QStringLiteral("Official Video"), true},
        {QStringLiteral("Theme from Jaws"), true},
        {QStringLiteral("From \u201CFrozen\u201D"), true},
        {QStringLiteral("From the Motion Picture Soundtrack"), true},
        {QStringLiteral("Partridge Family"), false},
        {QStringLiteral("Side Brain"), false},
        {QStringLiteral("No Doubt"), false},
        {QStringLiteral("Coverdale"), false},
        {QStringLiteral("From Autumn to Ashes"), false},
        {QStringLiteral("Take That"), false},
        {QStringLiteral("Live"), true},
    });
}

// Junk is text with nothing left besides whitespace, brackets, hyphens and straight quotes, or
// text whose brackets do not balance. "()" is balanced yet holds nothing, so it is junk, while
// "'A'" has a letter and is not.
TEST(PathInferenceTitleCreditsTest, LooksLikeMalformedOrJunkTitleCredit)
{
    expectTable(looksLikeMalformedOrJunkTitleCredit, {
        {QString(), true},
        {QStringLiteral(" \n "), true},
        {QStringLiteral("()"), true},
        {QStringLiteral("--"), true},
        {QStringLiteral("' - '"), true},
        {QStringLiteral("\u3010 \u3011"), true},
        {QStringLiteral("(A"), true},   // unclosed
        {QStringLiteral("A)"), true},   // closer before any opener
        {QStringLiteral("'A'"), false},
        {QStringLiteral("\u201C\u201D"), false},  // curly quotes are in neither set
        {QStringLiteral("\u201CA\u201D"), false},
        {QStringLiteral("Artist (B)"), false},
    });
}

TEST(PathInferenceTitleCreditsTest, LooksLikeRemixerOrRemixMixCredit)
{
    expectTable(looksLikeRemixerOrRemixMixCredit, {
        {QStringLiteral("Artist B Remix"), true},
        {QStringLiteral("Artist B R\u00E9mix"), true},
        {QStringLiteral("Artist B RMX  "), true},
        {QStringLiteral("Artist B Re-Edit"), true},
        {QStringLiteral("Artist B Bootleg"), true},
        {QStringLiteral("Artist B Dub Mix"), true},
        {QStringLiteral("Remixes"), true},
        {QStringLiteral("Remixed by Artist B"), true},
        {QStringLiteral("Re Mix by Artist B"), true},
        {QStringLiteral("Premix"), false},
        {QStringLiteral("Remix Artist B Live"), true},
        {QStringLiteral("Artist B Remix Live"), false},
        {QStringLiteral("Artist B"), false},
        {QString(), false},
    });
}

// Most markers are looked for at the start, and the "versus" forms also between two names, as in
// "A vs. B". A dot or slash may stand in for the space, so "Feat.X" and "vs/X" match. The short
// "vs" needs something after it, while the full word "versus" is enough alone. "Withers",
// "Featured" and "Veronica" merely begin with the letters of a marker and must stay false.
TEST(PathInferenceTitleCreditsTest, LooksLikeTitleParentheticalCollaborationCredit)
{
    expectTable(looksLikeTitleParentheticalCollaborationCredit, {
        {QStringLiteral("feat. X"), true},
        {QStringLiteral("Feat.X"), true},
        {QStringLiteral("ft. X"), true},
        {QStringLiteral("Ft X"), true},
        {QStringLiteral("featuring X"), true},
        {QStringLiteral("vs. X"), true},
        {QStringLiteral("vs X"), true},
        {QStringLiteral("vs/X"), true},
        {QStringLiteral("V/S. X"), true},
        {QStringLiteral("versus"), true},
        {QStringLiteral("v. X"), true},
        {QStringLiteral("with X"), true},
        {QStringLiteral("w/ X"), true},
        {QStringLiteral("meets X"), true},
        {QStringLiteral("Meet X"), true},
        {QStringLiteral("contra X"), true},
        {QStringLiteral("c/ X"), true},
        {QStringLiteral("A vs. B"), true},
        {QStringLiteral("A VS B"), true},
        {QStringLiteral("A vs/B"), true},
        {QStringLiteral("A v/s B"), true},
        {QStringLiteral("A versus B"), true},
        {QStringLiteral("Featured"), false},
        {QStringLiteral("Withers"), false},
        {QStringLiteral("vs"), false},
        {QStringLiteral("Veronica"), false},
        {QString(), false},
    });
}

// Two shapes count: an "@" followed by a number, or a clock time with am or pm. "Night@2" needs no
// am or pm because of the "@", while "@ home" has no number. In "7pmx" the letters run on after
// pm, so it is no time.
TEST(PathInferenceTitleCreditsTest, LooksLikeTitleSessionOrTimeLabel)
{
    expectTable(looksLikeTitleSessionOrTimeLabel, {
        {QStringLiteral("Sunset @ 7pm"), true},
        {QStringLiteral("Night@2"), true},
        {QStringLiteral("Live @ 10:30 PM"), true},
        {QStringLiteral("7 pm set"), true},
        {QStringLiteral("12:30am"), true},
        {QStringLiteral("Sunset"), false},
        {QStringLiteral("@ home"), false},
        {QStringLiteral("7pmx"), false},
        {QString(), false},
    });
}

// The label must open the text as a whole word or phrase, and more may follow it, as in "Interlude
// 2". "Introspection" runs on past "Intro" and "My Intro" does not start with it, so both are
// false. Accents and doubled spaces are tolerated.
TEST(PathInferenceTitleCreditsTest, LooksLikeTitleStructuralOrDescriptiveLabel)
{
    expectTable(looksLikeTitleStructuralOrDescriptiveLabel, {
        {QStringLiteral("Intro"), true},
        {QStringLiteral("Introduction"), true},
        {QStringLiteral("\u00C9pilogue"), true},
        {QStringLiteral("Interlude 2"), true},
        {QStringLiteral("A Cappella"), true},
        {QStringLiteral("Inst."), true},
        {QStringLiteral("Spoken  Word"), true},
        {QStringLiteral("Bonus Track"), true},
        {QStringLiteral("Demo Track"), true},
        {QStringLiteral("Fade Out"), true},
        {QStringLiteral("Introspection"), false},
        {QStringLiteral("Hidden"), false},
        {QStringLiteral("My Intro"), false},
        {QString(), false},
    });
}

// The number must be one of the set checked in CommonAudioBitDepths, with or without a unit, and
// nothing may follow. So "24" and "24b" pass, 23 and 100 are not in the set, and "24bit/96kHz" has
// text after the unit.
TEST(PathInferenceTitleCreditsTest, LooksLikeTitleAudioBitDepthLabel)
{
    expectTable(looksLikeTitleAudioBitDepthLabel, {
        {QStringLiteral("24 bit"), true},
        {QStringLiteral("16-bit"), true},
        {QStringLiteral("24b"), true},
        {QStringLiteral("24 Bits"), true},
        {QStringLiteral("24"), true},
        {QStringLiteral("8"), true},
        {QStringLiteral("32"), true},
        {QStringLiteral("23"), false},
        {QStringLiteral("100 bit"), false},
        {QStringLiteral("24bit/96kHz"), false},
        {QStringLiteral("4294967312"), false},  // 2^32 + 16 must not wrap to 16
        {QString(), false},
    });
}

// The opening words must be whole: "for Anna" is a dedication, but "Forever" and "Tomorrow" just
// share their first letters with "for" and "to". Both spellings of "honour" are taken.
TEST(PathInferenceTitleCreditsTest, LooksLikeTitleDedicationOrHonorCredit)
{
    expectTable(looksLikeTitleDedicationOrHonorCredit, {
        {QStringLiteral("for Anna"), true},
        {QStringLiteral("To My Mother"), true},
        {QStringLiteral("Dedicated to X"), true},
        {QStringLiteral("In Memory of X"), true},
        {QStringLiteral("In Honour of X"), true},
        {QStringLiteral("in honor of X"), true},
        {QStringLiteral("In Loving Memory of X"), true},
        {QStringLiteral("Forever"), false},
        {QStringLiteral("Tomorrow"), false},
        {QString(), false},
    });
}

// The whole text has to be a number and "bpm", in any case and with optional spaces. Zero is
// refused and so is the four-digit 1280, while 12 and 999 are accepted.
TEST(PathInferenceTitleCreditsTest, ParseBPMAnnotationValue)
{
    const struct { QString input; std::optional<int> expected; } cases[] = {
        {QStringLiteral("128 BPM"), 128},
        {QStringLiteral("128bpm"), 128},
        {QStringLiteral(" 90 Bpm "), 90},
        {QStringLiteral("12 bpm"), 12},
        {QStringLiteral("999 BPM"), 999},
        {QStringLiteral("0 bpm"), std::nullopt},
        {QStringLiteral("1280 bpm"), std::nullopt},
        {QStringLiteral("128 bpm extended"), std::nullopt},
        {QStringLiteral("bpm"), std::nullopt},
        {QStringLiteral("\u0661\u0662 bpm"), std::nullopt},  // Arabic-Indic digits are not a decimal integer
        {QString(), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text(parseBPMAnnotationValue(c.input)), text(c.expected)) << text(c.input);
        // The yes-or-no form must agree with the parser on every row: it is true exactly when a
        // value comes back. For "0 bpm" the parser has no value, so the label test must say false
        // too.
        EXPECT_EQ(looksLikeTitleBPMAnnotation(c.input), c.expected.has_value()) << text(c.input);
    }
}

TEST(PathInferenceTitleCreditsTest, NormalizeVersionDescriptorCandidate)
{
    const struct { QString input; QString expected; } cases[] = {
        {QStringLiteral("Extended  Mix"), QStringLiteral("extended mix")},
        {QStringLiteral("extendedmix"), QStringLiteral("extended mix")},
        {QStringLiteral("  Radio\tEdit \n"), QStringLiteral("radio edit")},
        {QStringLiteral("Dubversion"), QStringLiteral("dub version")},
        {QStringLiteral("Remasteredremastered"), QStringLiteral("remastered remastered")},
        {QStringLiteral("REMASTERED"), QStringLiteral("remastered")},
        {QStringLiteral("Mix"), QStringLiteral("mix")},
        {QStringLiteral("R\u00E9mix"), QStringLiteral("re mix")},
        {QString(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(normalizeVersionDescriptorCandidate(c.input), c.expected) << text(c.input);
}

// The bound is inclusive: kitten to sitting takes three edits, so 3 is true and 2 is false.
// Swapped letters have no special price, so "mxi" is two edits from "mix". "originality" adds
// three letters to "original" and fails at 2. Distance to an empty string is the length of the
// other, and a negative bound cannot be met.
TEST(PathInferenceTitleCreditsTest, LevenshteinWithin)
{
    const struct { QString a; QString b; int max; bool expected; } cases[] = {
        {QStringLiteral("mix"), QStringLiteral("mix"), 0, true},
        {QStringLiteral("mix"), QStringLiteral("mx"), 1, true},
        {QStringLiteral("mix"), QStringLiteral("mxi"), 1, false},
        {QStringLiteral("mix"), QStringLiteral("mxi"), 2, true},
        {QStringLiteral("original"), QStringLiteral("orignal"), 2, true},
        {QStringLiteral("original"), QStringLiteral("originality"), 2, false},
        {QStringLiteral("kitten"), QStringLiteral("sitting"), 3, true},
        {QStringLiteral("kitten"), QStringLiteral("sitting"), 2, false},
        {QStringLiteral("\u00E9"), QStringLiteral("e"), 1, false},  // two UTF-8 bytes against one
        {QStringLiteral("\u00E9"), QStringLiteral("e"), 2, true},
        {QString(), QStringLiteral("abc"), 3, true},
        {QString(), QStringLiteral("abc"), 2, false},
        {QStringLiteral("abc"), QStringLiteral("xyz"), -1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(levenshteinWithin(c.a, c.b, c.max), c.expected) << text(c.a) << " " << text(c.b) << " " << c.max;
}

// How many edits are forgiven depends on the word. "reprsie" is two edits from "reprise" and
// passes, but "special mxi", two edits from "mix", fails while "special mx", one edit away,
// passes. A possessive before a version word is accepted, as in "bob's edit", and so are "live at"
// phrases with a free ending. Inputs here are already lower-case.
TEST(PathInferenceTitleCreditsTest, FuzzyMatchesVersionDescriptorPhrase)
{
    expectTable(fuzzyMatchesVersionDescriptorPhrase, {
        {QStringLiteral("orignal"), true},
        {QStringLiteral("acoustc"), true},
        {QStringLiteral("reprsie"), true},
        {QStringLiteral("originality"), false},
        {QStringLiteral("special mx"), true},
        {QStringLiteral("dub vesion"), true},
        {QStringLiteral("director's cut"), true},
        {QStringLiteral("bob's edit"), true},
        {QStringLiteral("special mxi"), false},
        {QStringLiteral("live at the forum"), true},
        {QStringLiteral("live version at home"), true},
        {QStringLiteral("my song"), false},
        {QStringLiteral("  "), false},
        {QString(), false},
    });
}

// The compiling verb must open the text and be followed by "by" and a name. "Compiled and Mixed by
// X" is one such opening, "Songs mixed by X" starts with another word, and "Remixed by X" is a
// different credit. A leading ampersand is dropped from the name but an inner one stays, so "Z &
// W" remains one string. If nothing is left, as after "Mixed by &", there is no result.
TEST(PathInferenceTitleCreditsTest, CompilerNameFromCompilationCreditInner)
{
    const struct { QString input; std::optional<QString> expected; } cases[] = {
        {QStringLiteral("Mixed by & DJ Someone"), QStringLiteral("DJ Someone")},
        {QStringLiteral("Compiled and Mixed by X"), QStringLiteral("X")},
        {QStringLiteral(" curated BY  Y  "), QStringLiteral("Y")},
        {QStringLiteral("Selected by Z & W"), QStringLiteral("Z & W")},
        {QStringLiteral("Presented by P"), QStringLiteral("P")},
        {QStringLiteral("Mixed"), std::nullopt},
        {QStringLiteral("Mixed by &"), std::nullopt},
        {QStringLiteral("Remixed by X"), std::nullopt},
        {QStringLiteral("Songs mixed by X"), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(compilerNameFromCompilationCreditInner(c.input)), text(c.expected)) << text(c.input);
}

TEST(PathInferenceTitleCreditsTest, CommonAudioBitDepths)
{
    // The extra parentheses keep the commas of the braced list from being read as separate macro
    // arguments. Set equality ignores order.
    EXPECT_EQ(commonAudioBitDepths(), (QSet<int>{8, 16, 24, 32}));
}

// The input is read as if a bracket were already open before its first character. A remix word
// counts while a group is open: "Remix) x" has it in the first group, and "Song) (Remix" in the
// second. In "a) remix (b" the closer has ended the first group and the next opens after the word,
// so the answer is false.
TEST(PathInferenceTitleCreditsTest, ContainsRemixParenthetical)
{
    // Between "re" and "mix" at most one separator is allowed, so "re--mix" fails. Digits,
    // underscores and letters of other scripts join on to a word, and so does a combining mark
    // after it. The long rows at the end check that thousands of brackets do not change the rule:
    // 3000 openers leave a group open, 3000 closers leave none.
    expectTable(containsRemixParenthetical, {
        {QString(), false},
        {QStringLiteral("Artist B"), false},
        {QStringLiteral("Remix"), true},
        {QStringLiteral("Artist B REMIX"), true},
        {QStringLiteral("Remixes"), true},
        {QStringLiteral("Remixed"), false},      // the word must end there
        {QStringLiteral("Premix"), false},       // and start there
        {QStringLiteral("Remix2"), false},
        {QStringLiteral("Remix_"), false},
        {QStringLiteral("Remix!"), true},
        {QStringLiteral("Rmx"), true},
        {QStringLiteral("rMiX"), true},
        {QStringLiteral("Re-Mix"), true},
        {QStringLiteral("re mix"), true},
        {QStringLiteral("re\tmix"), true},
        {QStringLiteral("re--mix"), false},
        {QStringLiteral("remi x"), false},
        {QStringLiteral("Remix-Edit"), true},
        {QStringLiteral("Song) (Remix"), true},   // the second group
        {QStringLiteral("Remix) x"), true},       // the first group
        {QStringLiteral("x (Remix"), true},       // an inner opener
        {QStringLiteral("((Remix"), true},
        {QStringLiteral("Remix ("), true},
        {QStringLiteral("a) remix"), false},      // after the last closer no group is open
        {QStringLiteral(") Remix ("), false},
        {QStringLiteral("a) remix (b"), false},
        {QStringLiteral("[Remix]"), true},        // other bracket kinds are plain text
        {QStringLiteral("Caf\u00e9 Remix"), true},
        {QStringLiteral("Remix\u00e9"), false},   // a letter beyond ASCII is a word character
        {QStringLiteral("Remix\u0301"), false},   // a combining mark belongs to the word
        {QStringLiteral("\u0301Remix"), true},
        {QStringLiteral("\U0001F3B5 remix"), true},
        {QStringLiteral("\u65e5\u672c remix"), true},
        {QStringLiteral("\u65e5\u672cremix"), false},
        {QString(3000, QLatin1Char('(')) + QStringLiteral("remix"), true},
        {QString(3000, QLatin1Char(')')) + QStringLiteral("remix"), false},
        {QStringLiteral("(a) ").repeated(2000) + QStringLiteral("(rmx"), true},
    });
}
