/*
 * Splits a search query into words and release years, and reduces text to a key without
 * punctuation. parse first cuts the query with searchedText, then sorts each piece into year,
 * short number or word, and decides at the end whether the numbers count as text. compactSearchKey
 * works on whole graphemes, and usesLooseContainsMatch measures its result.
 */
#include "LibraryCore/Browse/BrowseSearchQueryParts.h"

#include <limits>
#include <optional>
#include <algorithm>
#include <QTextBoundaryFinder>

#include "LibraryCore/Support/Text.h"

namespace kavro {

namespace {

bool isWhitespace(QStringView text)
{
    for (char32_t c : text.toUcs4())
        if (Text::isWhitespaceOrNewline(c))
            return true;
    return false;
}

// The pieces are views into text, which must outlive them; parse keeps its trimmed string for
// that. A start of -1 means no piece is open, so runs of white space give no empty pieces.
QList<QStringView> whitespacePieces(QStringView text)
{
    QList<QStringView> pieces;
    qsizetype start = -1;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size;) {
        char32_t c = text[i].unicode();
        qsizetype width = 1;
        if (text[i].isHighSurrogate() && i + 1 < size && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            width = 2;
        }
        if (Text::isWhitespaceOrNewline(c)) {
            if (start >= 0)
                pieces.append(text.mid(start, i - start));
            start = -1;
        } else if (start < 0) {
            start = i;
        }
        i += width;
    }
    if (start >= 0)
        pieces.append(text.mid(start));
    return pieces;
}

// The value of a piece of ASCII digits that fits 64 bits; none for anything else.
std::optional<qint64> asciiInteger(QStringView piece)
{
    if (piece.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (QChar c : piece) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c.unicode() - u'0';
        // Tested before multiplying, since signed overflow is undefined. After 922337203685477580
        // a 7 still fits, but an 8 lowers the limit to 922337203685477579 and gives none.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

} // namespace

QStringView BrowseSearchQueryParts::searchedText(QStringView query)
{
    // SQL and the in-memory match would read a U+0000 differently: the query ends there for both.
    if (const qsizetype nul = query.indexOf(QChar(u'\0')); nul >= 0)
        query = query.first(nul);
    if (query.size() > kMaximumQueryLength) {
        query = query.first(kMaximumQueryLength);
        // The cut may fall inside a surrogate pair; dropping the stranded half leaves 255 units.
        if (query.back().isHighSurrogate())
            query.chop(1);
    }
    return query;
}

BrowseSearchQueryParts BrowseSearchQueryParts::parse(QStringView query, QDate referenceDate)
{
    BrowseSearchQueryParts parts;
    const QString trimmed = Text::trimmed(searchedText(query));
    if (trimmed.isEmpty())
        return parts;
    QStringList words;
    QStringList shortNumbers;
    for (QStringView piece : whitespacePieces(trimmed)) {
        // Only ASCII digits are numeric and read as an integer; other numerals are words.
        if (const std::optional<qint64> value = asciiInteger(piece)) {
            // The length test keeps "01999" from being a year. A four-digit number out of range,
            // such as "1800", falls through and becomes a word.
            if (piece.size() == 4 && isPlausibleReleaseYear(*value, referenceDate)) {
                if (!parts.years.contains(int(*value)))
                    parts.years.append(int(*value));
                continue;
            }
            if (piece.size() <= 3) {
                // A number among words is a word to match ("Symphony 5", "Op. 41"), not noise.
                shortNumbers.append(piece.toString());
                words.append(piece.toString());
                continue;
            }
        }
        const QString word = Text::lowercased(piece);
        if (!word.isEmpty())
            words.append(word);
    }
    // Short numbers are in both lists, so words is longer only if a real word was found. With 1999
    // a plausible year, "Abba 1999 5" gives "abba", "5" and the year; "1999 5" gives the year
    // alone and drops the 5; "5 41" has no year and keeps both numbers.
    if (words.size() > shortNumbers.size())
        parts.textTokens = words;
    else if (parts.years.isEmpty())
        parts.textTokens = shortNumbers;
    return parts;
}

QString BrowseSearchQueryParts::compactSearchKey(QStringView text)
{
    const QString lower = Text::lowercased(text);
    QString key;
    // Plain ASCII has one character per grapheme: no boundary finder for the common name.
    if (std::all_of(lower.cbegin(), lower.cend(), [](QChar c) { return c.unicode() < 0x80; })) {
        key.reserve(lower.size());
        for (QChar c : lower)
            if (c.isLetterOrNumber())
                key += c;
        return key;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, lower);
    qsizetype start = 0;
    while (finder.toNextBoundary() >= 0) {
        const qsizetype end = finder.position();
        const QStringView cluster = QStringView(lower).mid(start, end - start);
        const char32_t first = cluster.toUcs4().value(0);
        // The first code point decides for the whole cluster, so a letter keeps its combining
        // marks and a symbol takes its own away.
        if (QChar::isLetterOrNumber(first))
            key += cluster;
        start = end;
    }
    return key;
}

bool BrowseSearchQueryParts::usesLooseContainsMatch(QStringView query)
{
    const QString trimmed = Text::trimmed(query);
    if (trimmed.isEmpty())
        return false;
    if (isWhitespace(trimmed))
        return true;
    // Counts graphemes, not UTF-16 units. "AC/DC" becomes "acdc", 4, and stays strict; "Beyoncé"
    // has 7 and matches loosely.
    return Text::graphemeCount(compactSearchKey(trimmed)) > 5;
}

} // namespace kavro
