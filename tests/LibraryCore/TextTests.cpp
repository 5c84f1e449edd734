/*
 * Checks the Unicode text helpers and the regex wrapper of `Text` against expected values written
 * out by hand. Most tests walk a table of inputs, and the input or pattern is printed on failure
 * so that a broken row can be found. The folding tests set several foldings of similar words
 * against each other, because they differ in small ways that callers depend on. Offsets and
 * lengths are in UTF-16 units throughout, while grapheme counts follow what a reader sees as one
 * character. Two tests also run the helpers on other threads.
 */
#include "LibraryCore/Support/Error.h"
#include "LibraryCore/Support/Text.h"

#include <gtest/gtest.h>
#include <QLocale>
#include <thread>
#include <vector>

using namespace kavro;

namespace {
// Turns a QString into a std::string so that gtest prints readable text in a failure message.
std::string utf8(const QString& s) { return s.toStdString(); }
} // namespace

TEST(Text, TrimsTheWhiteSpaceAndNewlineSet)
{
    struct Case { QString input; QString expected; };
    // Only the ends are trimmed: "  a b  " keeps its inner space. The no-break space, the
    // next-line character U+0085 and the line and paragraph separators count as white space here,
    // and U+FEFF does not.
    const Case cases[] = {
        {u"  a b  "_qs, u"a b"_qs},
        {u"\u00A0nbsp\u00A0"_qs, u"nbsp"_qs},
        {u"\u0085next\u2028"_qs, u"next"_qs},
        {u"\u2029\u3000ideo\u2003"_qs, u"ideo"_qs},
        {u"\t\n\u000B\u000C\rx\r\n"_qs, u"x"_qs},
        {u"\u200Bzero-width\u200B"_qs, u"\u200Bzero-width\u200B"_qs}, // a format character, not a space
        {u"\uFEFFbom"_qs, u"\uFEFFbom"_qs},
        {u"😀 "_qs, u"😀"_qs},
        {QString(), QString()},
        {u" \u00A0\u2028 "_qs, QString()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text::trimmed(c.input), c.expected) << utf8(c.input);
        // Ties the two functions together: a text is blank exactly when trimming leaves nothing,
        // so one table serves both.
        EXPECT_EQ(Text::isBlank(c.input), c.expected.isEmpty()) << utf8(c.input);
    }
    EXPECT_TRUE(Text::isBlank(std::optional<QString>()));
    EXPECT_EQ(Text::trimmedNonEmpty(std::optional<QString>(u" x "_qs)), std::optional<QString>(u"x"_qs));
    // White space alone becomes nullopt, not an optional holding an empty string.
    EXPECT_EQ(Text::trimmedNonEmpty(std::optional<QString>(u"\u00A0\n"_qs)), std::nullopt);
    EXPECT_EQ(Text::trimmedNonEmpty(std::nullopt), std::nullopt);
}

// Search's fold: compatibility forms, the full case fold and the marks over Latin and Greek letters;
// marks that make another letter in other scripts stay.
TEST(Text, SearchFoldMeetsEverySpellingOfALatinOrGreekWord)
{
    // This fold goes further than `foldCaseAndDiacritics`: full-width letters become plain ones
    // here, while the next test expects a full-width M to stay full-width.
    const std::pair<QString, QString> cases[] = {
        {u"Ti\u1EBFng VI\u1EC6T"_qs, u"tieng viet"_qs},       // two marks on one letter
        {u"\uFB01nale"_qs, u"finale"_qs},                       // a ligature
        {u"\uFF26\uFF55ll \uFF37\uFF49dth"_qs, u"full width"_qs}, // full-width letters
        {u"\u0130stanbul"_qs, u"istanbul"_qs},                   // the dotted capital I
        {u"\u0131rmak"_qs, u"\u0131rmak"_qs},                    // the dotless i is its own letter
        {u"\u1F08\u03B8\u1FC6\u03BD\u03B1\u03B9"_qs, u"\u03B1\u03B8\u03B7\u03BD\u03B1\u03B9"_qs}, // polytonic Greek
        {u"\u03A0\u03C1\u03BF\u03CA\u03CC\u03BD \u039F\u0394\u039F\u03A3"_qs, u"\u03C0\u03C1\u03BF\u03B9\u03BF\u03BD \u03BF\u03B4\u03BF\u03C3"_qs},
        {u"Stra\u00DFe"_qs, u"strasse"_qs},
        {u"Cafe\u0301"_qs, u"cafe"_qs},
        {u"\u0419\u043E\u0433\u0430"_qs, u"\u0439\u043E\u0433\u0430"_qs},   // the Cyrillic short i keeps its breve
        {u"\u30AC\u30FC\uFF76\uFF9E"_qs, u"\u30AC\u30FC\u30AC"_qs},         // kana keep their voicing, half-width made whole
        {u"\u212Aelvin \u00B5"_qs, u"kelvin \u03BC"_qs},
        {u"Plain ASCII"_qs, u"plain ascii"_qs},
    };
    for (const auto& [input, folded] : cases)
        EXPECT_EQ(Text::searchFolded(input), folded) << utf8(input);
}

TEST(Text, FoldingIsLocaleIndependent)
{
    struct Case { QString input; QString folded; QString caseFolded; QString lower; };
    // The rows show where the three results part. For "ΣΑΣ" both folds end in σ, but lowercasing
    // ends in the final form ς. For "İstanbul" case folding leaves i followed by the combining dot
    // U+0307, which only the diacritics fold drops.
    const Case cases[] = {
        {u"Beyoncé"_qs, u"beyonce"_qs, u"beyoncé"_qs, u"beyoncé"_qs},
        {u"BEYONCE"_qs, u"beyonce"_qs, u"beyonce"_qs, u"beyonce"_qs},
        {u"Beyonce\u0301"_qs, u"beyonce"_qs, u"beyonce\u0301"_qs, u"beyonce\u0301"_qs},
        {u"Straße"_qs, u"strasse"_qs, u"strasse"_qs, u"straße"_qs},
        {u"İstanbul"_qs, u"istanbul"_qs, u"i\u0307stanbul"_qs, u"i\u0307stanbul"_qs},
        {u"ΣΑΣ"_qs, u"σασ"_qs, u"σασ"_qs, u"σας"_qs},
        {u"Ærøskøbing"_qs, u"ærøskøbing"_qs, u"ærøskøbing"_qs, u"ærøskøbing"_qs}, // ø has no mark to drop
        {u"Ｍötley"_qs, u"ｍotley"_qs, u"ｍötley"_qs, u"ｍötley"_qs},
        {u"𝐀"_qs, u"𝐀"_qs, u"𝐀"_qs, u"𝐀"_qs},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text::foldCaseAndDiacritics(c.input), c.folded) << utf8(c.input);
        EXPECT_EQ(Text::foldCase(c.input), c.caseFolded) << utf8(c.input);
        EXPECT_EQ(Text::lowercased(c.input), c.lower) << utf8(c.input);
    }
}

// The per-thread locale gives what the system locale gives, on any thread.
TEST(Text, LocaleLowercasingIsTheSystemLocales)
{
    const QString inputs[] = {u"ID3/TXXX:LABEL"_qs, u"itsk/\u00A9ART"_qs, u"İstanbul"_qs, u"IRMAK"_qs, u"ΣΑΣ"_qs, u""_qs};
    const auto check = [&inputs] {
        for (const QString& input : inputs)
            EXPECT_EQ(Text::localeLowercased(input), QLocale::system().toLower(input)) << utf8(input);
    };
    check();
    // The thread gets a copy of the lambda, but that copy still refers to `inputs`, so the join
    // must come before the test returns.
    std::thread other(check);
    other.join();
}

TEST(Text, CountsGraphemeClusters)
{
    struct Case { QString input; qsizetype count; };
    // The family emoji is four people joined by three zero-width joiners, 11 UTF-16 units in all,
    // and counts as 1. Four regional indicators pair up into 2 flags, and a skin tone belongs to
    // the thumb before it.
    const Case cases[] = {
        {QString(), 0},
        {u"abc"_qs, 3},
        {u"e\u0301"_qs, 1},
        {u"a\u0308\u0301b"_qs, 2},
        {u"👨‍👩‍👧‍👦"_qs, 1},
        {u"🇫🇷🇩🇪"_qs, 2},
        {u"👍🏽!"_qs, 2},
        {u"\r\n"_qs, 1},
        {u"한국어"_qs, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text::graphemeCount(c.input), c.count) << utf8(c.input);
}

TEST(Text, RegexGroupsAndOffsets)
{
    // Only one alternative can take part in a match, so on "xxbb" group 1 stays unset and group 2
    // holds "bb".
    const Text::Regex either(u"(a+)|(b+)");
    const auto match = either.firstMatch(u"xxbb");
    ASSERT_TRUE(match);
    EXPECT_EQ(match->start, 2);
    EXPECT_EQ(match->end, 4);
    EXPECT_EQ(match->captured(), u"bb"_qs);
    EXPECT_FALSE(match->hasGroup(1));
    EXPECT_EQ(match->groupRanges[1], std::make_pair(qsizetype(-1), qsizetype(-1)));
    EXPECT_EQ(match->captured(2), u"bb"_qs);
    // A group number the pattern doesn't have gives an empty string and doesn't throw.
    EXPECT_EQ(match->captured(7), QString());

    // Offsets are UTF-16 units: the emoji before the match takes two.
    const Text::Regex word(u"(\\w+)");
    const auto afterEmoji = word.firstMatch(u"😀 abc"_qs);
    ASSERT_TRUE(afterEmoji);
    EXPECT_EQ(afterEmoji->start, 3);
    EXPECT_EQ(afterEmoji->end, 6);
    // The dot takes a whole code point, so a surrogate pair is never split in two.
    const auto emojiMatch = Text::Regex(u".").firstMatch(u"😀"_qs);
    ASSERT_TRUE(emojiMatch);
    EXPECT_EQ(emojiMatch->end - emojiMatch->start, 2);

    const auto fromOffset = word.firstMatch(u"ab cd"_qs, 2);
    ASSERT_TRUE(fromOffset);
    EXPECT_EQ(fromOffset->captured(1), u"cd"_qs);
    // A start offset past the end, 3 in a text of length 2, gives no match.
    EXPECT_FALSE(word.firstMatch(u"ab"_qs, 3));

    const QList<Text::RegexMatch> all = word.allMatches(u"one, two;  three"_qs);
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[2].captured(1), u"three"_qs);
    EXPECT_EQ(all[2].start, 11);
}

TEST(Text, RegexOptionsReplaceAndSplit)
{
    // `matches` needs the pattern to cover the whole text and `contains` accepts it anywhere:
    // "feat\." without case is found in "FEAT. X", but " X" is left over.
    struct Case { QString pattern; unsigned options; QString text; bool matches; bool contains; };
    const Case cases[] = {
        {u"feat\\."_qs, Text::Regex::None, u"FEAT. X"_qs, false, false},
        {u"feat\\."_qs, Text::Regex::CaseInsensitive, u"FEAT. X"_qs, false, true},
        {u"ÉTÉ"_qs, Text::Regex::CaseInsensitive, u"été"_qs, true, true},
        {u"a.b"_qs, Text::Regex::None, u"a\nb"_qs, false, false},
        {u"a.b"_qs, Text::Regex::DotAll, u"a\nb"_qs, true, true},
        {u"^b$"_qs, Text::Regex::Multiline, u"a\nb"_qs, false, true},
        {u"a b # comment"_qs, Text::Regex::Comments, u"ab"_qs, true, true},
    };
    for (const Case& c : cases) {
        const Text::Regex regex(c.pattern, c.options);
        EXPECT_EQ(regex.matches(c.text), c.matches) << utf8(c.pattern);
        EXPECT_EQ(regex.contains(c.text), c.contains) << utf8(c.pattern);
    }

    const Text::Regex swap(u"(\\w+)-(\\w+)");
    EXPECT_EQ(swap.replaceAll(u"ab-cd ef-gh"_qs, u"$2-$1"), u"cd-ab gh-ef"_qs);
    EXPECT_EQ(swap.replaceFirst(u"ab-cd ef-gh"_qs, u"[$1]"), u"[ab] ef-gh"_qs);
    // An escaped dollar in the template is a literal one, so "ab-cd" becomes "cd$", and the emoji
    // before the match is copied unchanged.
    EXPECT_EQ(swap.replaceAll(u"😀ab-cd"_qs, u"$2\\$"), u"😀cd$"_qs);
    // The pattern has two groups, so a template naming group 9 throws.
    EXPECT_THROW(swap.replaceAll(u"ab-cd"_qs, u"$9"), Error);

    const Text::Regex separators(u"\\s*[,;&]\\s*");
    EXPECT_EQ(separators.split(u"A, B;C &D"_qs), (QStringList{u"A"_qs, u"B"_qs, u"C"_qs, u"D"_qs}));
    // Separators at the edges give empty fields, so ",A," splits into three parts. Empty input
    // below gives one empty field, not an empty list.
    EXPECT_EQ(separators.split(u",A,"_qs), (QStringList{QString(), u"A"_qs, QString()}));
    EXPECT_EQ(separators.split(QString()), QStringList{QString()});

    EXPECT_THROW(Text::Regex(u"(unclosed"), Error);
}

TEST(Text, RegexIsSharedAcrossThreads)
{
    // One const regex serves all four threads without a lock, so matching must not change state
    // shared between them.
    const Text::Regex regex(u"(\\d+)-(\\d+)");
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                const QString text = QStringLiteral("x%1-%2y").arg(t).arg(i);
                // For t = 3 and i = 17 the text is "x3-17y": group 2 must be "17", and being plain
                // ASCII it has as many graphemes as UTF-16 units.
                const auto match = regex.firstMatch(text);
                if (!match || match->captured(2) != QString::number(i) || Text::graphemeCount(text) != text.size()
                    || Text::foldCaseAndDiacritics(u"É") != u"e"_qs)
                    ++failures;
            }
        });
    }
    // All threads are joined before the counter is read and before the regex they refer to is
    // destroyed.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}
