/*
 * Reads numbers out of free tag text through a chain of parsers, strictest first: the whole text,
 * the part before a slash, then the last word. The first parser that answers ends the chain, so
 * later ones see just what earlier ones refused. Digit scraping comes last and may give several
 * values: "Disc 2 of 3" yields 2 and 3. The word lookups share one constant table, and no other
 * state outlives a call.
 */
#include "LibraryCore/Tags/ParsedTagInts.h"

#include <unicode/uchar.h>

#include "LibraryCore/Support/Text.h"
#include "LibraryCore/Tags/TagFieldLookup.h"

namespace kavro::ParsedTagInts {

namespace {

using AudioMetadataReader::parseWholeInteger;

std::optional<qint64> lookUpWord(const QString& lowered)
{
    const auto& words = englishWords();
    if (const auto it = words.constFind(lowered); it != words.constEnd())
        return *it;
    return std::nullopt;
}

// Fractions and other scripts' digits count as numeric too, so "2½" forms one run in scrapeDigits
// and does not give 2.
bool isNumeric(char32_t c)
{
    return u_getIntPropertyValue(UChar32(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isMark(char32_t c)
{
    return (U_GET_GC_MASK(UChar32(c)) & U_GC_M_MASK) != 0;
}

} // namespace

const QHash<QString, qint64>& englishWords()
{
    static const QHash<QString, qint64> words{
        {QStringLiteral("zero"), 0}, {QStringLiteral("one"), 1},   {QStringLiteral("two"), 2},
        {QStringLiteral("three"), 3}, {QStringLiteral("four"), 4}, {QStringLiteral("five"), 5},
        {QStringLiteral("six"), 6},   {QStringLiteral("seven"), 7}, {QStringLiteral("eight"), 8},
        {QStringLiteral("nine"), 9},  {QStringLiteral("ten"), 10},
    };
    return words;
}

std::optional<qint64> standaloneInt(QStringView text)
{
    if (!text.isEmpty()) {
        if (const std::optional<qint64> value = parseWholeInteger(text))
            return value;
    }
    // The word "zero" is refused here, yet in the chain fractionalFirst still answers it with 0,
    // since text without a slash is one piece.
    if (const std::optional<qint64> word = lookUpWord(Text::localeLowercased(text)); word && *word >= 1)
        return word;
    return std::nullopt;
}

std::optional<QList<qint64>> fractionalFirst(QStringView text)
{
    // Skipping empty parts makes "/12" give 12; text of slashes alone leaves no piece, so the
    // check must come before front().
    const QList<QStringView> pieces = text.split(u'/', Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return std::nullopt;
    const QString first = Text::trimmed(pieces.front());
    if (!first.isEmpty()) {
        if (const std::optional<qint64> value = parseWholeInteger(first))
            return QList<qint64>{*value};
    }
    if (const std::optional<qint64> word = lookUpWord(Text::localeLowercased(first)))
        return QList<qint64>{*word};
    return std::nullopt;
}

std::optional<qint64> wordNumber(QStringView text)
{
    // Words are runs of letters; a combining mark stays with the letter it follows.
    const QString lowered = Text::localeLowercased(text);
    QString current;
    QString last;
    for (const uint code : lowered.toUcs4()) {
        const char32_t c = code;
        if (QChar::isLetter(c) || (!current.isEmpty() && isMark(c))) {
            current += QString::fromUcs4(&c, 1);
        } else if (!current.isEmpty()) {
            last = std::move(current);
            // A moved-from string has unspecified content, so it is cleared before the next run
            // begins.
            current.clear();
        }
    }
    // Text that ends in a letter has not stored its last run yet: "disc two" stores "disc" at the
    // space and "two" here.
    if (!current.isEmpty())
        last = std::move(current);
    if (last.isEmpty())
        return std::nullopt;
    return lookUpWord(last);
}

QList<qint64> scrapeDigits(QStringView text)
{
    QList<qint64> values;
    QString run;
    auto flush = [&] {
        if (run.isEmpty())
            return;
        // Runs of other scripts' digits or fractions do not parse and are skipped.
        if (const std::optional<qint64> value = parseWholeInteger(run); value && *value >= 1 && *value <= 500)
            values.append(*value);
        run.clear();
    };
    for (const uint code : text.toUcs4()) {
        const char32_t c = code;
        if (isNumeric(c))
            run += QString::fromUcs4(&c, 1);
        else
            flush();
    }
    // A run at the end of the text meets no separator, so it is flushed here.
    flush();
    return values;
}

QList<qint64> valuesDeclarativeTrackSlot(QStringView text)
{
    const QString trimmed = Text::trimmed(text);
    if (const std::optional<qint64> value = standaloneInt(trimmed))
        return {*value};
    if (std::optional<QList<qint64>> first = fractionalFirst(trimmed))
        return *std::move(first);
    if (const std::optional<qint64> word = wordNumber(trimmed))
        return {*word};
    return {};
}

QList<qint64> valuesFromDiscOrTrackTagString(QStringView text)
{
    QList<qint64> values = valuesDeclarativeTrackSlot(text);
    if (!values.isEmpty())
        return values;
    return scrapeDigits(Text::trimmed(text));
}

} // namespace kavro::ParsedTagInts
