// The tag editor's rule book: typed text filtered by each rule (Python's unicodedata the oracle of
// which characters are numbers), the number parser and the save checks in their order.
#include "LibraryCore/Metadata/TrackMetadataEditorInputPolicy.h"
#include "LibraryCore/Support/Text.h"
#include "LibraryCore/Support/TextGraphemes.h"

#include <gtest/gtest.h>
#include <QProcess>

using namespace kavro;

namespace track_metadata_editor_input_policy_tests {

using Policy = TrackMetadataEditorInputPolicy;
using Rule = Policy::Rule;

// unicodedata.numeric gives a value exactly for the characters with a Numeric_Type.
QString pythonNumericFlags(const QString& characters)
{
    // The sample goes in as an argument with no shell between, so its space and signs need no
    // quoting. Python 3 has to exist at this fixed path; if it can't start, the wait returns false
    // and the flags come back empty, so both checks fail.
    QProcess process;
    process.start(u"/usr/bin/python3"_qs,
                  {u"-c"_qs, u"import sys, unicodedata\n"
                             "print(''.join('1' if unicodedata.numeric(c, None) is not None else '0' for c in sys.argv[1]))"_qs,
                   characters});
    EXPECT_TRUE(process.waitForFinished(10000));
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

TEST(TrackMetadataEditorInputPolicy, NumberCharactersAreThoseUnicodeGivesANumericType)
{
    // Latin, Arabic-Indic and Devanagari digits, 三, ½, ², Ⅻ, ⑦, letters O and l, a space, "-", "+".
    const QString sample = u"09\u0663\u0967\u4E09\u00BD\u00B2\u216B\u2466Ol -+"_qs;
    QString ours;
    // Walks code points rather than UTF-16 units, as Python does over its string, so both flag
    // strings have one entry per character and line up.
    for (const char32_t c : sample.toUcs4())
        ours += Text::hasNumericType(c) ? u'1' : u'0';
    EXPECT_EQ(ours, pythonNumericFlags(sample));
    // The literal spells the answer out apart from Python: nine numeric characters, then O, l, the
    // space and the two signs as zeros.
    EXPECT_EQ(ours, u"11111111100000"_qs);
}

TEST(TrackMetadataEditorInputPolicy, RulesFilterAndCutTypedText)
{
    // In UTF-16 it takes five units, 2 + 1 + 2, so title500 has 500 characters but 504 units. A
    // limit counted in units or code points would cut into the emoji.
    const QString emoji = u"\U0001F469\u200D\U0001F467"_qs; // one character of three code points
    const QString title500 = QString(499, u'a') + emoji;
    struct Case {
        Rule rule;
        QString typed;
        QString kept;
    };
    // Filtering comes before cutting: "1a2b3c4" with a limit of 3 gives "123", where cutting first
    // would leave "12". A limit of 0 means no limit. The filters don't repair anything: "2O24"
    // loses its letter and stays as "224", and the multiset rule leaves blank and repeated entries
    // alone.
    const Case cases[] = {
        {Rule::digitsOnly(3), u"1a2b3c4"_qs, u"123"_qs},
        {Rule::digitsOnly(0), u"1a2b3c4"_qs, u"1234"_qs},
        {Rule::digitsOnly(3), u"\u0663\u00BD x"_qs, u"\u0663\u00BD"_qs}, // numbers, not ASCII digits
        {Rule::yearDigits(), u"2O24"_qs, u"224"_qs},
        {Rule::yearDigits(), u"20245"_qs, u"2024"_qs},
        {Rule::isoDate(), u"2024/05/06"_qs, u"20240506"_qs},
        {Rule::isoDate(), u"2024-05-01"_qs, u"2024-05-01"_qs},
        {Rule::isoDate(), QString(40, u'7'), QString(32, u'7')},
        {Rule::plainText(500), title500, title500},
        {Rule::plainText(500), title500 + u"b"_qs, title500},
        {Rule::plainText(0), QString(900, u'x'), QString(900, u'x')},
        {Rule::multiset(), QString(2049, u';'), QString(2048, u';')},
        {Rule::multiset(), u"A; ;B;A"_qs, u"A; ;B;A"_qs},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Policy::applying(c.rule, c.typed), c.kept) << c.typed.left(20).toStdString();
    // One more emoji makes 501 characters, and the cut drops it whole to land on 500 again.
    EXPECT_EQ(Text::graphemeCount(Policy::applying(Rule::plainText(500), title500 + emoji)), 500);
}

TEST(TrackMetadataEditorInputPolicy, NumbersParseAsTrimmedAsciiDecimalsInRange)
{
    struct Case {
        QString text;
        std::optional<qint64> value;
    };
    // Zero and -3 fall below the range and 1000 above it, while the row of twenty nines is too
    // large for a qint64 and yields no value instead of wrapping. The Arabic-Indic three gets
    // through the digitsOnly filter but not through this parser, so filtered text can still fail
    // here.
    const Case cases[] = {
        {u" 12 "_qs, 12}, {u"+7"_qs, 7}, {u"-3"_qs, std::nullopt}, {u"0"_qs, std::nullopt}, {u"1000"_qs, std::nullopt},
        {u"+"_qs, std::nullopt}, {u"99999999999999999999"_qs, std::nullopt}, {u"  "_qs, std::nullopt},
        {u"\u0663"_qs, std::nullopt}, {u"999"_qs, 999},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Policy::parseOptionalInt(c.text, Policy::trackNumberRange), c.value) << c.text.toStdString();
}

TEST(TrackMetadataEditorInputPolicy, ValidationNamesEachFailingFieldOnceInFieldOrder)
{
    // The draft fields not listed here stay empty and pass, so just the changes made below can
    // bring up a message.
    Policy::DraftTexts fine{u" A "_qs, u"B"_qs, u"C"_qs};
    EXPECT_TRUE(Policy::validationErrors(fine).isEmpty());

    Policy::DraftTexts bad = fine;
    bad.title = u" \n"_qs;
    bad.yearText = u"19"_qs;
    bad.releaseDate = u"May 2024"_qs;
    // List equality covers order as well as content: title, year, release date. The title of a
    // space and a newline counts as empty.
    EXPECT_EQ(Policy::validationErrors(bad),
              (QStringList{u"Title can\u2019t be empty."_qs, u"Year must be a four-digit year between 1000 and 2099."_qs,
                           u"Release date must look like YYYY, YYYY-MM, or YYYY-MM-DD."_qs}));

    struct Case {
        // A pointer to member lets one table aim each case at a different field of the draft.
        QString Policy::DraftTexts::*field;
        QString text;
        QString message; // empty: passes
    };
    // Some texts are what the typing filters leave behind: "224" from "2O24" and "20240506" from
    // "2024/05/06" can both stand in the editor, yet are refused on saving.
    const Case cases[] = {
        {&Policy::DraftTexts::trackNumberText, u"1000"_qs, u"Track # must be a number between 1 and 999."_qs},
        {&Policy::DraftTexts::trackNumberText, u"\u0663"_qs, u"Track # must be a number between 1 and 999."_qs},
        {&Policy::DraftTexts::discNumberText, u"100"_qs, u"Disc # must be a number between 1 and 99."_qs},
        {&Policy::DraftTexts::trackTotalText, u"0"_qs, u"Track total must be a number between 1 and 999."_qs},
        {&Policy::DraftTexts::discTotalText, u"x"_qs, u"Disc total must be a number between 1 and 99."_qs},
        {&Policy::DraftTexts::yearText, u"224"_qs, u"Year must be a four-digit year between 1000 and 2099."_qs},
        {&Policy::DraftTexts::bpmText, u"1000"_qs, u"BPM must be a number between 1 and 999."_qs},
        {&Policy::DraftTexts::originalReleaseDate, u"20240506"_qs, u"Original release must look like YYYY, YYYY-MM, or YYYY-MM-DD."_qs},
        {&Policy::DraftTexts::releaseDate, u"2024-5-6"_qs, u"Release date must look like YYYY, YYYY-MM, or YYYY-MM-DD."_qs},
        {&Policy::DraftTexts::releaseDate, u"2024-13-45"_qs, {}}, // a pattern, not a calendar
        {&Policy::DraftTexts::yearText, u"   "_qs, {}},
    };
    for (const Case& c : cases) {
        // Starting from a fresh copy of the passing draft keeps one case's bad text out of the
        // next.
        Policy::DraftTexts draft = fine;
        draft.*c.field = c.text;
        const QStringList messages = Policy::validationErrors(draft);
        // An empty message has to become an empty list, because a list holding one empty string
        // would not equal it.
        EXPECT_EQ(messages, c.message.isEmpty() ? QStringList() : QStringList{c.message}) << c.text.toStdString();
    }
}

} // namespace track_metadata_editor_input_policy_tests
