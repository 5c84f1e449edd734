#include "LibraryCore/Tags/TagFieldLookup.h"

#include <cmath>
#include <limits>
#include <QLocale>
#include <QTextBoundaryFinder>

#include "LibraryCore/Support/Text.h"
#include "LibraryCore/Tags/MetadataCommonKeys.h"
#include "LibraryCore/Tags/MetadataItemSource.h"
#include "LibraryCore/Tags/TagReadingError.h"

namespace kavro::AudioMetadataReader {

namespace {

constexpr qint64 kCountMin = 1;
constexpr qint64 kCountMax = 999;
constexpr qint64 kYearMin = 1900;
constexpr qint64 kYearMax = 2100;

QString localeLower(QStringView text)
{
    return QLocale::system().toLower(text.toString());
}

// Case-insensitive containment in the user's locale, for several needles at once.
class HintMatcher {
public:
    explicit HintMatcher(const QStringList& hints)
    {
        m_hints.reserve(hints.size());
        for (const QString& hint : hints)
            m_hints.append(localeLower(hint));
    }
    bool matches(const std::optional<QString>& identifier) const
    {
        if (!identifier)
            return false;
        const QString lowered = localeLower(*identifier);
        for (const QString& hint : m_hints) {
            if (lowered.contains(hint))
                return true;
        }
        return false;
    }

private:
    QStringList m_hints;
};

bool containsIgnoringCase(QStringView text, QStringView needle)
{
    return localeLower(text).contains(localeLower(needle));
}

std::optional<int> inRange(std::optional<qint64> value, qint64 low, qint64 high)
{
    if (value && *value >= low && *value <= high)
        return int(*value);
    return std::nullopt;
}

// Integer part of a number value, truncated toward zero; none when it does not fit 64 bits.
std::optional<qint64> integerPart(std::optional<double> number)
{
    if (!number || !std::isfinite(*number))
        return std::nullopt;
    const double truncated = std::trunc(*number);
    if (truncated < -9223372036854775808.0 || truncated >= 9223372036854775808.0)
        return std::nullopt;
    return qint64(truncated);
}

// Pieces of the text between "/" characters, empty pieces dropped.
QList<QStringView> slashPieces(QStringView text)
{
    QList<QStringView> pieces;
    for (QStringView piece : text.split(u'/', Qt::SkipEmptyParts))
        pieces.append(piece);
    return pieces;
}

// The text's first `count` user-perceived characters, or none when it has fewer.
std::optional<QString> firstCharacters(const QString& text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    qsizetype end = 0;
    while (seen < count) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return std::nullopt;
        end = next;
        ++seen;
    }
    return text.left(end);
}

// Characters with the Unicode numeric property (decimal digits, letter numbers, other numbers).
bool isNumericCharacter(char32_t c)
{
    return QChar::isDigit(c) || QChar::isNumber(c);
}

// The text's leading run of characters (graphemes) whose first code point passes `accept`.
QString leadingRun(const QString& text, bool (*accept)(char32_t))
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (true) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0 || next <= start)
            break;
        const char32_t first = QStringView(text).mid(start, next - start).toUcs4().value(0);
        if (!accept(first))
            break;
        start = next;
    }
    return text.left(start);
}

std::optional<int> yearFromFirstFour(const QString& text)
{
    const std::optional<QString> head = firstCharacters(text, 4);
    return head ? inRange(parseWholeInteger(*head), kYearMin, kYearMax) : std::nullopt;
}

bool isAlbumArtistIdentifier(const std::optional<QString>& identifier)
{
    if (!identifier)
        return false;
    if (identifier->contains(u"TPE2"))
        return true;
    const QString lowered = Text::lowercased(*identifier);
    if (lowered.contains(u"sort"))
        return false; // ALBUMARTISTSORT is a sort key, not the album artist
    // MP4 names the album artist atom "aART" (no copyright sign); testing that also covers "©aART".
    // Some taggers write the Vorbis field as "ALBUM ARTIST"; ID3 has TPE2 for it.
    return lowered.contains(u"albumartist") || lowered.contains(u"album_artist")
        || (lowered.startsWith(u"xiph/") && lowered.contains(u"album artist")) || identifier->contains(u"aART");
}

std::optional<QString> firstTrimmedByIdentifier(const QList<MetadataItem>& items,
                                                bool (*matches)(const std::optional<QString>&))
{
    for (const MetadataItem& item : items) {
        if (!matches(item.identifier))
            continue;
        if (std::optional<QString> trimmed = Text::trimmedNonEmpty(item.loadStringValue()))
            return trimmed;
    }
    return std::nullopt;
}

std::optional<QList<MetadataItem>> loadFullList(MetadataAsset& asset)
{
    try {
        return asset.loadMetadata();
    } catch (const Error&) {
        return std::nullopt;
    }
}

} // namespace

std::optional<qint64> parseWholeInteger(QStringView text)
{
    qsizetype position = 0;
    bool negative = false;
    if (position < text.size() && (text[position] == u'+' || text[position] == u'-')) {
        negative = text[position] == u'-';
        ++position;
    }
    if (position == text.size())
        return std::nullopt;
    // Accumulate as a negative number so that the 64-bit minimum fits.
    qint64 value = 0;
    for (; position < text.size(); ++position) {
        const char16_t c = text[position].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        if (value < (std::numeric_limits<qint64>::min() + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        if (value == std::numeric_limits<qint64>::min())
            return std::nullopt;
        value = -value;
    }
    return value;
}

std::optional<QString> firstString(const QList<MetadataItem>& items, QStringView commonKey)
{
    for (const MetadataItem& item : items) {
        if (!item.commonKey || *item.commonKey != commonKey)
            continue;
        std::optional<QString> value = item.loadStringValue();
        if (value && !value->isEmpty())
            return value;
    }
    return std::nullopt;
}

std::optional<QString> firstMatchingString(const QList<MetadataItem>& items, const QStringList& identifierHints)
{
    const HintMatcher matcher(identifierHints);
    for (const MetadataItem& item : items) {
        if (!matcher.matches(item.identifier))
            continue;
        if (std::optional<QString> trimmed = Text::trimmedNonEmpty(item.loadStringValue()))
            return trimmed;
    }
    return std::nullopt;
}

std::optional<int> firstMatchingInt(const QList<MetadataItem>& items, const QStringList& identifierHints)
{
    const HintMatcher matcher(identifierHints);
    for (const MetadataItem& item : items) {
        if (!matcher.matches(item.identifier))
            continue;
        if (const std::optional<QString> text = Text::trimmedNonEmpty(item.loadStringValue())) {
            if (const std::optional<int> value = inRange(parseWholeInteger(*text), kCountMin, kCountMax))
                return value;
        }
        if (const std::optional<int> value = inRange(integerPart(item.loadNumberValue()), kCountMin, kCountMax))
            return value;
    }
    return std::nullopt;
}

std::optional<QStringList> readSemicolonSeparatedList(const QList<MetadataItem>& items,
                                                      const QStringList& identifierHints)
{
    const std::optional<QString> text = firstMatchingString(items, identifierHints);
    if (!text)
        return std::nullopt;
    QStringList pieces;
    for (QStringView piece : QStringView(*text).split(u';', Qt::SkipEmptyParts)) {
        QString trimmed = Text::trimmed(piece);
        if (!trimmed.isEmpty())
            pieces.append(std::move(trimmed));
    }
    if (pieces.isEmpty())
        return std::nullopt;
    return pieces;
}

bool identifierLooksLikeBundledTotalTrackAdjacent(QStringView identifier)
{
    const QString lowered = Text::lowercased(identifier);
    for (QStringView marker : {u"trkt", u"totaltracks", u"tracktotal", u"ntracks", u"numberoftracks"}) {
        if (lowered.contains(marker))
            return true;
    }
    return lowered.contains(u"track") && lowered.contains(u"total");
}

namespace {

// Items the number rules examine: matching keys, and not a separate track total when asked.
bool numberItemMatches(const MetadataItem& item, const HintMatcher& matcher, bool excludeTotals)
{
    if (excludeTotals && item.identifier && identifierLooksLikeBundledTotalTrackAdjacent(*item.identifier))
        return false;
    return matcher.matches(item.identifier);
}

} // namespace

std::optional<int> firstNumber(const QList<MetadataItem>& items, const QStringList& keys,
                               bool excludeAdjacentTrackTotals)
{
    const HintMatcher matcher(keys);
    for (const MetadataItem& item : items) {
        if (!numberItemMatches(item, matcher, excludeAdjacentTrackTotals))
            continue;
        if (const std::optional<QString> text = Text::trimmedNonEmpty(item.loadStringValue())) {
            const QList<QStringView> pieces = slashPieces(*text);
            const QString candidate = pieces.isEmpty() ? *text : Text::trimmed(pieces.first());
            if (const std::optional<int> value = inRange(parseWholeInteger(candidate), kCountMin, kCountMax))
                return value;
        }
        if (const std::optional<int> value = inRange(integerPart(item.loadNumberValue()), kCountMin, kCountMax))
            return value;
    }
    return std::nullopt;
}

std::optional<FractionalSlot> parseFractionalSlot(QStringView text)
{
    const QString trimmed = Text::trimmed(text);
    if (trimmed.isEmpty())
        return std::nullopt;
    const QList<QStringView> pieces = slashPieces(trimmed);
    FractionalSlot slot;
    if (!pieces.isEmpty())
        slot.number = inRange(parseWholeInteger(Text::trimmed(pieces[0])), kCountMin, kCountMax);
    if (pieces.size() > 1)
        slot.total = inRange(parseWholeInteger(Text::trimmed(pieces[1])), kCountMin, kCountMax);
    if (!slot.number && !slot.total)
        return std::nullopt;
    return slot;
}

std::optional<FractionalSlot> readFractionalSlot(const QList<MetadataItem>& items, const QStringList& keys,
                                                 bool excludeTotals)
{
    const HintMatcher matcher(keys);
    for (const MetadataItem& item : items) {
        if (!numberItemMatches(item, matcher, excludeTotals))
            continue;
        const std::optional<QString> text = Text::trimmedNonEmpty(item.loadStringValue());
        if (!text)
            continue;
        if (std::optional<FractionalSlot> slot = parseFractionalSlot(*text))
            return slot;
    }
    return std::nullopt;
}

std::optional<QString> readAlbumArtist(const QList<MetadataItem>& commonMetadata, MetadataAsset& asset)
{
    if (std::optional<QString> found = firstTrimmedByIdentifier(commonMetadata, isAlbumArtistIdentifier))
        return found;
    const std::optional<QList<MetadataItem>> full = loadFullList(asset);
    if (!full)
        return std::nullopt;
    return firstTrimmedByIdentifier(*full, isAlbumArtistIdentifier);
}

std::optional<QString> readComposer(const QList<MetadataItem>& items)
{
    if (std::optional<QString> contributor = firstString(items, MetadataCommonKeys::kContributor))
        return contributor;
    return firstTrimmedByIdentifier(items, [](const std::optional<QString>& identifier) {
        return identifier
            && (containsIgnoringCase(*identifier, u"composer") || containsIgnoringCase(*identifier, u"\u00A9wrt"));
    });
}

std::optional<int> parseYear(const QList<MetadataItem>& items)
{
    for (const MetadataItem& item : items) {
        if (!item.commonKey || *item.commonKey != MetadataCommonKeys::kCreationDate)
            continue;
        if (const std::optional<QString> text = item.loadStringValue()) {
            if (const std::optional<int> year = yearFromFirstFour(*text))
                return year;
        }
        if (const std::optional<QDateTime> date = item.loadDateValue(); date && date->isValid()) {
            // The Gregorian year in UTC, whatever the user's calendar and time zone.
            const qint64 year = date->toUTC().date().year();
            if (const std::optional<int> value = inRange(year, kYearMin, kYearMax))
                return value;
        }
        if (const std::optional<int> value = inRange(integerPart(item.loadNumberValue()), kYearMin, kYearMax))
            return value;
    }
    return std::nullopt;
}

std::optional<int> parseYearFromFormatSpecific(MetadataAsset& asset)
{
    const std::optional<QList<MetadataItem>> full = loadFullList(asset);
    if (!full)
        return std::nullopt;
    for (const MetadataItem& item : *full) {
        if (!item.identifier)
            continue;
        const QString& id = *item.identifier;
        const bool matches = id.contains(u"TYER") || id.contains(u"TDRC") || id.contains(u"TDOR")
            || id.contains(u"/year") || id.contains(u"\u00A9day") || containsIgnoringCase(id, u"releaseyear")
            || (containsIgnoringCase(id, u"date") && containsIgnoringCase(id, u"release"));
        if (!matches)
            continue;
        if (const std::optional<QString> text = item.loadStringValue()) {
            const QString trimmed = Text::trimmed(*text);
            if (const std::optional<int> year = yearFromFirstFour(trimmed))
                return year;
            if (const std::optional<int> year = yearFromFirstFour(leadingRun(trimmed, isNumericCharacter)))
                return year;
        }
        if (const std::optional<int> value = inRange(integerPart(item.loadNumberValue()), kYearMin, kYearMax))
            return value;
    }
    return std::nullopt;
}

bool parseCompilationFlag(QStringView text)
{
    const QString flag = Text::lowercased(Text::trimmed(text));
    if (flag.isEmpty())
        return false;
    for (QStringView no : {u"0", u"no", u"false", u"off"}) {
        if (flag == no)
            return false;
    }
    return true; // "1", "yes", "true", "on" and any other text
}

QString normalizedIsoDatePrefix(QStringView text)
{
    return leadingRun(Text::trimmed(text), [](char32_t c) { return c == U'-' || isNumericCharacter(c); });
}

} // namespace kavro::AudioMetadataReader
