/*
 * Picks single values such as a year, a track number, an album artist or a list of names out of a
 * file's metadata items. TagItems wraps the raw items and classifies their identifiers; the rules
 * then walk them in order and return the first acceptable value, moving on when a matching item
 * holds nothing usable. Items are matched either by common key or by hints found within the
 * identifier. Lowered identifiers and match results are remembered per thread, so wrapped items
 * and hint matchers belong to the thread that built them. The overloads for plain lists wrap the
 * items and call the same rules.
 */
#include "LibraryCore/Tags/TagFieldLookup.h"
#include "LibraryCore/Tags/AudioMetadataReader.h"

#include <cmath>
#include <limits>
#include <QHash>
#include <unordered_map>
#include <QTextBoundaryFinder>

#include "LibraryCore/Support/MetadataUnicodeNormalization.h"
#include "LibraryCore/Support/Text.h"
#include "LibraryCore/Tags/MetadataCommonKeys.h"
#include "LibraryCore/Tags/MetadataItemSource.h"
#include "LibraryCore/Tags/TagReadingError.h"

namespace kavro::AudioMetadataReader {

namespace {

// Both ends count as valid: 1 and 999 are accepted, while 0 and 1000 are treated as no number at
// all.
constexpr qint64 kCountMin = 1;
constexpr qint64 kCountMax = 999;

// The needle gets the same locale-dependent lower-casing as the identifier; comparing it with the
// plainly lowered form could give another answer in some locales.
bool containsIgnoringCase(const TagItem& item, QStringView needle)
{
    return item.localeLowered().contains(Text::localeLowercased(needle));
}

// Narrows to int only after the check, so the bounds passed in must themselves fit an int.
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
    // The upper bound is 2 to the power 63, one more than the largest 64-bit integer, and is
    // excluded; the lower bound is itself a valid value. The test must come before the cast, which
    // is undefined for values out of range.
    if (truncated < -9223372036854775808.0 || truncated >= 9223372036854775808.0)
        return std::nullopt;
    return qint64(truncated);
}

// Pieces of the text between "/" characters, empty pieces dropped.
QList<QStringView> slashPieces(QStringView text)
{
    // The pieces are views into the caller's text, which has to outlive them.
    QList<QStringView> pieces;
    for (QStringView piece : text.split(u'/', Qt::SkipEmptyParts))
        pieces.append(piece);
    return pieces;
}

// The text's first `count` user-perceived characters, or none when it has fewer.
std::optional<QString> firstCharacters(const QString& text, int count)
{
    // Counts graphemes, not UTF-16 units, so a letter with a combining accent is one character and
    // the cut never separates the two.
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
        // Ends at the end of the text or when the finder makes no progress, so the loop always
        // finishes. If the first character is already refused, the result is empty.
        if (next < 0 || next <= start)
            break;
        const char32_t first = QStringView(text).mid(start, next - start).toUcs4().value(0);
        if (!accept(first))
            break;
        start = next;
    }
    return text.left(start);
}

// "2004-05-01" gives "2004" and so 2004; "May 2004" gives "May ", which is no integer, and so
// none. Fewer than four characters give none as well.
std::optional<int> yearFromFirstFour(const QString& text)
{
    const std::optional<QString> head = firstCharacters(text, 4);
    return head ? inRange(parseWholeInteger(*head), kYearMin, kYearMax) : std::nullopt;
}

// Looks at the identifier alone, because the answer is kept per identifier and reused for other
// items that carry the same one.
bool decideAlbumArtistItem(const TagItem& item)
{
    if (!item.identifier() || item.holdsAnIdentifier())
        return false;
    const QString& identifier = *item.identifier();
    // Tested on the identifier as written, since frame names are case-sensitive, and before the
    // sort test below.
    if (identifier.contains(u"TPE2"))
        return true;
    const QString& lowered = item.plainLowered();
    if (lowered.contains(u"sort"))
        return false; // ALBUMARTISTSORT is a sort key, not the album artist
    // MP4 names the album artist atom "aART" (no copyright sign); testing that also covers "©aART".
    // Some taggers write the Vorbis and APE field as "ALBUM ARTIST"; ID3 has TPE2 for it.
    return lowered.contains(u"albumartist") || lowered.contains(u"album_artist")
        || ((lowered.startsWith(u"xiph/") || lowered.startsWith(u"ape/")) && lowered.contains(u"album artist"))
        || identifier.contains(u"aART");
}

bool isAlbumArtistItem(const TagItem& item)
{
    // The rule's name is the key under which the decision is remembered, so each rule needs a name
    // of its own.
    return item.byIdentifier(TagItem::IdentifierRule::albumArtist, decideAlbumArtistItem);
}

bool isComposerItem(const TagItem& item)
{
    return item.byIdentifier(TagItem::IdentifierRule::composer, [](const TagItem& item) {
        return item.identifier() && !item.holdsAnIdentifier()
            && (containsIgnoringCase(item, u"composer") || containsIgnoringCase(item, u"\u00A9wrt"));
    });
}

// The order of the items decides, and a matching item with a blank value does not end the search.
// The text returned is the trimmed one; the stricter name trimming serves only as a test.
std::optional<QString> firstTrimmedMatching(const TagItems& items, bool (*matches)(const TagItem&))
{
    for (const TagItem* item : items) {
        if (!matches(*item))
            continue;
        // A value of only invisible marks names no one, as a blank one.
        if (std::optional<QString> trimmed = Text::trimmedNonEmpty(item->stringValue()); trimmed && !MetadataUnicodeNormalization::nameTrimmed(*trimmed).isEmpty())
            return trimmed;
    }
    return std::nullopt;
}

bool isFieldNameSeparator(QChar c)
{
    return c == u' ' || c == u'_' || c == u'-' || c == u'.';
}

} // namespace

// The whole text must be ASCII digits after at most one sign: "+12" gives 12, while "", "-", "12a"
// and " 12" give none. Spaces are not skipped, so trimming is up to the caller.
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
        // Checks before multiplying, as signed overflow is undefined. With -922337203685477580 so
        // far, a digit 8 just reaches the 64-bit minimum and passes; for a digit 9 the limit is
        // -922337203685477579, so the text is refused.
        if (value < (std::numeric_limits<qint64>::min() + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // The minimum has no positive counterpart: "9223372036854775808" without a minus sign
        // gives none, since negating the value would overflow.
        if (value == std::numeric_limits<qint64>::min())
            return std::nullopt;
        value = -value;
    }
    return value;
}

// ---- classified items ----


const std::optional<QString>& TagItem::stringValue() const
{
    // The outer optional records whether the load has happened, the inner one whether the item has
    // text, so an item without text is asked only once too. This const method writes the cache, so
    // two threads must not call it on one item unguarded.
    if (!m_stringValue)
        m_stringValue = m_item.loadStringValue();
    return *m_stringValue;
}

TagItems::TagItems(const QList<MetadataItem>& items)
{
    auto classified = std::make_shared<std::vector<TagItem>>();
    classified->reserve(size_t(items.size()));
    for (const MetadataItem& item : items)
        classified->emplace_back(item);
    // Pointers are taken only after the last item is in place, because a growing vector would move
    // its elements. Handing over the shared pointer afterwards leaves the elements where they are.
    m_view.reserve(classified->size());
    for (const TagItem& item : *classified)
        m_view.push_back(&item);
    m_items = std::move(classified);
}

TagItems TagItems::commonOnly() const
{
    return where([](const TagItem& item) { return item.commonKey().has_value(); });
}

// Tells fields that hold a database id from those that hold a name, so that "MusicBrainz Artist
// Id" is not read as an artist.
bool identifierHoldsAnIdentifier(QStringView identifier)
{
    // The field's own name: after the key space, and after the prefix of an ID3 TXXX
    // description or an MP4 freeform atom ("----:com.apple.iTunes:MusicBrainz Artist Id").
    QStringView name = identifier.mid(identifier.indexOf(u'/') + 1);
    // Both cuts also work when the separator is missing: the search then gives -1, and adding 1
    // keeps the whole name.
    name = name.mid(name.lastIndexOf(u':') + 1);
    if (name.startsWith(u"musicbrainz", Qt::CaseInsensitive) || name.startsWith(u"acoustid", Qt::CaseInsensitive))
        return true;
    if (name.size() < 2 || !name.endsWith(u"id", Qt::CaseInsensitive))
        return false;
    // "ID" alone counts, and returning here also guarantees the third character from the end that
    // is read below.
    if (name.size() == 2)
        return true;
    // "DISCOGS_ARTIST_ID", "Artist Id", or a camel-cased "cnID" / "artistId".
    const QChar before = name[name.size() - 3];
    // "artistId" passes because a lower-case letter stands before the capital I; "paid" does not,
    // as its "i" is small, nor does "GRID", where the letter before is a capital.
    return isFieldNameSeparator(before) || (before.isLower() && name[name.size() - 2].isUpper());
}

namespace {

// What an identifier is, classified once per thread.
struct IdentifierFacts {
    // Two forms are kept because hint lists are compared in the locale's lower case, while the
    // fixed markers such as "sort" or "tracktotal" are compared in the plain one.
    QString localeLowered;
    QString plainLowered;
    bool holdsAnIdentifier = false;
    TagItem::HintDecisions decisions;
};

IdentifierFacts classified(const QString& identifier)
{
    return {Text::localeLowercased(identifier), Text::lowercased(identifier), identifierHoldsAnIdentifier(identifier), {}};
}

// One thread's hint lists (as given, and lower-cased) and what it knows per identifier (its
// lowered forms, one decision bit per list and per rule); a list past the 64th is decided every time.
struct ThreadHints {
    static constexpr int kMaxLists = 64;

    // From a list's contents to its number, which is both its index in lowered and its bit in the
    // decisions. Lists are never removed, so a number never changes its meaning.
    QHash<QStringList, int> listNumbers;
    // The same by the buffer of a list held as a key above (so no other list can have that buffer):
    // hashing every hint of a list for each field looked up cost more than the look-up.
    QHash<const QString*, int> listNumbersByBuffer;
    std::vector<std::unique_ptr<QStringList>> lowered; // by list number; stable addresses
    // Node-based, so an item's pointer to its identifier's entry stays valid; entries are never removed.
    std::unordered_map<QString, IdentifierFacts> identifiers;
};

// Each thread has its own tables, so no lock is needed. Pointers into them are held by TagItem and
// IdentifierHints, which must not be used after their thread has ended.
ThreadHints& threadHints()
{
    thread_local ThreadHints hints;
    return hints;
}

} // namespace

TagItem::TagItem(const MetadataItem& item) : m_item(item)
{
    // An item without an identifier can still be found by its common key; the identifier rules
    // skip it.
    if (!item.identifier)
        return;
    // Lower-casing the identifier in the locale and plainly, per item, was a tenth of our work per file.
    ThreadHints& thread = threadHints();
    auto found = thread.identifiers.find(*item.identifier);
    // New identifiers are added only below the limit, which bounds the memory a long-lived thread
    // spends on free-form field names.
    if (found == thread.identifiers.end() && qsizetype(thread.identifiers.size()) < kRememberedIdentifiers)
        found = thread.identifiers.emplace(*item.identifier, classified(*item.identifier)).first;
    // Past the limit the facts are worked out for this item alone, and with no decisions entry to
    // point to, IdentifierHints::matches() compares the hints on each call.
    if (found == thread.identifiers.end()) {
        IdentifierFacts facts = classified(*item.identifier);
        m_localeLowered = std::move(facts.localeLowered);
        m_plainLowered = std::move(facts.plainLowered);
        m_holdsAnIdentifier = facts.holdsAnIdentifier;
        return;
    }
    m_localeLowered = found->second.localeLowered;
    m_plainLowered = found->second.plainLowered;
    m_holdsAnIdentifier = found->second.holdsAnIdentifier;
    // Items with the same identifier share this entry, so what one of them learns about a hint
    // list also serves the others, including those of later files.
    m_hintDecisions = &found->second.decisions;
}

// Tries the list's buffer first, then its contents, and registers the list as new only if both
// fail.
IdentifierHints::IdentifierHints(const QStringList& hints)
{
    ThreadHints& thread = threadHints();
    if (const auto known = thread.listNumbersByBuffer.constFind(hints.constData()); known != thread.listNumbersByBuffer.cend()) {
        m_list = *known;
        m_hints = thread.lowered[size_t(m_list)].get();
        return;
    }
    auto found = thread.listNumbers.constFind(hints);
    if (found != thread.listNumbers.cend()) {
        m_list = *found;
    } else {
        auto lowered = std::make_unique<QStringList>();
        lowered->reserve(hints.size());
        for (const QString& hint : hints)
            lowered->append(Text::localeLowercased(hint));
        // The number is taken before the push, so it equals the index of the entry about to be
        // added.
        m_list = int(thread.lowered.size());
        thread.lowered.push_back(std::move(lowered));
        // The stored key shares the caller's buffer, as QStringList is implicitly shared. It keeps
        // that buffer alive, and a caller that later changes its list gets a new buffer, so a
        // recorded one always stands for the same hints.
        found = thread.listNumbers.insert(hints, m_list);
    }
    // Only the held key's own buffer: a temporary list's could later hold other hints.
    if (found.key().constData() == hints.constData())
        thread.listNumbersByBuffer.insert(hints.constData(), m_list);
    m_hints = thread.lowered[size_t(m_list)].get();
}

bool IdentifierHints::matches(const TagItem& item) const
{
    if (!item.identifier() || item.holdsAnIdentifier())
        return false;
    TagItem::HintDecisions* known = m_list < ThreadHints::kMaxLists ? item.hintDecisions() : nullptr;
    // The remainder keeps the shift below 64 for later lists as well, where the bit goes unused
    // because known is null.
    const quint64 bit = quint64(1) << (m_list % ThreadHints::kMaxLists);
    // Two sets of bits are needed: a list that was checked and did not match must differ from one
    // that was never checked.
    if (known && (known->decided & bit))
        return known->matched & bit;
    bool match = false;
    // A hint may stand anywhere in the identifier, so "trck" is found in "id3/trck"; one match is
    // enough, and an empty list matches nothing.
    for (const QString& hint : *m_hints) {
        if (item.localeLowered().contains(hint)) {
            match = true;
            break;
        }
    }
    if (known) {
        known->decided |= bit;
        if (match)
            known->matched |= bit;
    }
    return match;
}

// ---- the rules ----

std::optional<QString> firstString(const TagItems& items, QStringView commonKey)
{
    // Compares the common key exactly and returns the text untrimmed; only an empty text is passed
    // over.
    for (const TagItem* item : items) {
        if (!item->commonKey() || *item->commonKey() != commonKey)
            continue;
        const std::optional<QString>& value = item->stringValue();
        if (value && !value->isEmpty())
            return value;
    }
    return std::nullopt;
}

std::optional<QString> firstNonBlankString(const TagItems& items, QStringView commonKey)
{
    for (const TagItem* item : items) {
        if (!item->commonKey() || *item->commonKey() != commonKey)
            continue;
        const std::optional<QString>& value = item->stringValue();
        // Stricter than firstString(): a value of spaces or invisible marks is skipped too. The
        // trimmed form is used only for the test, and the value is returned as stored.
        if (value && !MetadataUnicodeNormalization::nameTrimmed(*value).isEmpty())
            return value;
    }
    return std::nullopt;
}

// The first matching item wins, whichever hint it matches: the order of the hints gives them no
// priority.
std::optional<QString> firstMatchingString(const TagItems& items, const QStringList& identifierHints)
{
    const IdentifierHints matcher(identifierHints);
    for (const TagItem* item : items) {
        if (!matcher.matches(*item))
            continue;
        if (std::optional<QString> trimmed = Text::trimmedNonEmpty(item->stringValue()))
            return trimmed;
    }
    return std::nullopt;
}

std::optional<int> firstMatchingInt(const TagItems& items, const QStringList& identifierHints)
{
    const IdentifierHints matcher(identifierHints);
    for (const TagItem* item : items) {
        if (!matcher.matches(*item))
            continue;
        if (const std::optional<QString> text = Text::trimmedNonEmpty(item->stringValue())) {
            // The whole text has to be a number here: "12" is taken, but "3/12" is not and falls
            // through to the item's number value. firstNumber() is the variant that reads the part
            // before the slash.
            if (const std::optional<int> value = inRange(parseWholeInteger(*text), kCountMin, kCountMax))
                return value;
        }
        if (const std::optional<int> value = inRange(integerPart(item->item().loadNumberValue()), kCountMin, kCountMax))
            return value;
    }
    return std::nullopt;
}

// Splits the text of the first matching item only. "A; B;;C" gives "A", "B" and "C"; a text of
// nothing but separators and spaces gives none, never an empty list. Duplicates are kept.
std::optional<QStringList> readSemicolonSeparatedList(const TagItems& items, const QStringList& identifierHints)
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

namespace {

bool looksLikeBundledTotal(const QString& plainLowered)
{
    for (QStringView marker : {u"trkt", u"totaltracks", u"tracktotal", u"ntracks", u"numberoftracks"}) {
        if (plainLowered.contains(marker))
            return true;
    }
    // Catches the two words in either order and with anything between them, such as
    // "total_tracks".
    return plainLowered.contains(u"track") && plainLowered.contains(u"total");
}

// Items the number rules examine: matching keys, and not a separate track total when asked.
bool numberItemMatches(const TagItem& item, const IdentifierHints& matcher, bool excludeTotals)
{
    // Has to be tested as well as the keys, because a key such as "track" also occurs in
    // "TOTALTRACKS", and the total would pass for the track number.
    if (excludeTotals && item.identifier() && looksLikeBundledTotal(item.plainLowered()))
        return false;
    return matcher.matches(item);
}

} // namespace

bool identifierLooksLikeBundledTotalTrackAdjacent(QStringView identifier)
{
    return looksLikeBundledTotal(Text::lowercased(identifier));
}

std::optional<int> firstNumber(const TagItems& items, const QStringList& keys, bool excludeAdjacentTrackTotals)
{
    const IdentifierHints matcher(keys);
    for (const TagItem* item : items) {
        if (!numberItemMatches(*item, matcher, excludeAdjacentTrackTotals))
            continue;
        if (const std::optional<QString> text = Text::trimmedNonEmpty(item->stringValue())) {
            const QList<QStringView> pieces = slashPieces(*text);
            // "3/12" gives 3. A text of slashes only has no pieces and is parsed whole, which
            // fails and leads on to the number value.
            const QString candidate = pieces.isEmpty() ? *text : Text::trimmed(pieces.first());
            if (const std::optional<int> value = inRange(parseWholeInteger(candidate), kCountMin, kCountMax))
                return value;
        }
        if (const std::optional<int> value = inRange(integerPart(item->item().loadNumberValue()), kCountMin, kCountMax))
            return value;
    }
    return std::nullopt;
}

std::optional<FractionalSlot> parseFractionalSlot(QStringView text)
{
    // Kept in a named string because the pieces below are views into it.
    const QString trimmed = Text::trimmed(text);
    if (trimmed.isEmpty())
        return std::nullopt;
    const QList<QStringView> pieces = slashPieces(trimmed);
    FractionalSlot slot;
    if (!pieces.isEmpty())
        slot.number = inRange(parseWholeInteger(Text::trimmed(pieces[0])), kCountMin, kCountMax);
    if (pieces.size() > 1)
        slot.total = inRange(parseWholeInteger(Text::trimmed(pieces[1])), kCountMin, kCountMax);
    // One usable half is enough: "3" gives a number without a total, and "0/12" a total of 12
    // without a number, as 0 is out of range. "A/B" has neither and gives none.
    if (!slot.number && !slot.total)
        return std::nullopt;
    return slot;
}

// Reads text values only, with no fallback to the item's number; a text that does not parse sends
// the search on to the next item.
std::optional<FractionalSlot> readFractionalSlot(const TagItems& items, const QStringList& keys, bool excludeTotals)
{
    const IdentifierHints matcher(keys);
    for (const TagItem* item : items) {
        if (!numberItemMatches(*item, matcher, excludeTotals))
            continue;
        const std::optional<QString> text = Text::trimmedNonEmpty(item->stringValue());
        if (!text)
            continue;
        if (std::optional<FractionalSlot> slot = parseFractionalSlot(*text))
            return slot;
    }
    return std::nullopt;
}

// The common items take precedence: the full list is searched only when none of them names an
// album artist.
std::optional<QString> readAlbumArtist(const TagItems& commonMetadata, const TagItems& fullMetadata)
{
    if (std::optional<QString> found = firstTrimmedMatching(commonMetadata, isAlbumArtistItem))
        return found;
    return firstTrimmedMatching(fullMetadata, isAlbumArtistItem);
}

std::optional<QString> readComposer(const TagItems& items)
{
    // An item with the common contributor key comes before any field named after the composer,
    // wherever it stands in the list.
    if (std::optional<QString> contributor = firstString(items, MetadataCommonKeys::kContributor))
        return contributor;
    return firstTrimmedMatching(items, isComposerItem);
}

std::optional<int> parseYear(const TagItems& items)
{
    // Each creation date is tried as text, then as a date, then as a number, before the next item
    // gets its turn.
    for (const TagItem* item : items) {
        if (!item->commonKey() || *item->commonKey() != MetadataCommonKeys::kCreationDate)
            continue;
        if (const std::optional<QString>& text = item->stringValue()) {
            if (const std::optional<int> year = yearFromFirstFour(*text))
                return year;
        }
        if (const std::optional<QDateTime> date = item->item().loadDateValue(); date && date->isValid()) {
            // The Gregorian year in UTC, whatever the user's calendar and time zone.
            const qint64 year = date->toUTC().date().year();
            // For example, 23:30 on 31 December 2003 at two hours behind UTC is already 2004 in
            // UTC, so the result is 2004 on every machine.
            if (const std::optional<int> value = inRange(year, kYearMin, kYearMax))
                return value;
        }
        if (const std::optional<int> value = inRange(integerPart(item->item().loadNumberValue()), kYearMin, kYearMax))
            return value;
    }
    return std::nullopt;
}

std::optional<int> parseYearFromFormatSpecific(const TagItems& fullMetadata)
{
    for (const TagItem* item : fullMetadata) {
        if (!item->identifier() || item->holdsAnIdentifier())
            continue;
        const QString& id = *item->identifier();
        // The frame and atom names are compared as written, the descriptive names without regard
        // to case. "date" and "release" must both occur, in any order. Among several matching
        // fields, the item that comes first and gives a year in range decides.
        const bool matches = id.contains(u"TYER") || id.contains(u"TDRC") || id.contains(u"TDOR")
            || id.contains(u"/year") || id.contains(u"\u00A9day") || containsIgnoringCase(*item, u"releaseyear")
            || (containsIgnoringCase(*item, u"date") && containsIgnoringCase(*item, u"release"));
        if (!matches)
            continue;
        if (const std::optional<QString>& text = item->stringValue()) {
            const QString trimmed = Text::trimmed(*text);
            if (const std::optional<int> year = yearFromFirstFour(trimmed))
                return year;
            if (const std::optional<int> year = yearFromFirstFour(leadingRun(trimmed, isNumericCharacter)))
                return year;
        }
        if (const std::optional<int> value = inRange(integerPart(item->item().loadNumberValue()), kYearMin, kYearMax))
            return value;
    }
    return std::nullopt;
}

// ---- the same over plain item lists ----

std::optional<QString> firstString(const QList<MetadataItem>& items, QStringView commonKey)
{
    // Wraps the items for this one call, so their loaded texts are dropped afterwards. A caller
    // with several questions about one list saves work by building a TagItems once and using the
    // overloads above.
    return firstString(TagItems(items), commonKey);
}

std::optional<QString> firstMatchingString(const QList<MetadataItem>& items, const QStringList& identifierHints)
{
    return firstMatchingString(TagItems(items), identifierHints);
}

std::optional<int> firstMatchingInt(const QList<MetadataItem>& items, const QStringList& identifierHints)
{
    return firstMatchingInt(TagItems(items), identifierHints);
}

std::optional<QStringList> readSemicolonSeparatedList(const QList<MetadataItem>& items,
                                                      const QStringList& identifierHints)
{
    return readSemicolonSeparatedList(TagItems(items), identifierHints);
}

std::optional<int> firstNumber(const QList<MetadataItem>& items, const QStringList& keys,
                               bool excludeAdjacentTrackTotals)
{
    return firstNumber(TagItems(items), keys, excludeAdjacentTrackTotals);
}

std::optional<FractionalSlot> readFractionalSlot(const QList<MetadataItem>& items, const QStringList& keys,
                                                 bool excludeTotals)
{
    return readFractionalSlot(TagItems(items), keys, excludeTotals);
}

std::optional<QString> readAlbumArtist(const QList<MetadataItem>& commonMetadata, MetadataAsset& asset)
{
    if (std::optional<QString> found = firstTrimmedMatching(TagItems(commonMetadata), isAlbumArtistItem))
        return found;
    // The full metadata is loaded only when the common items gave no answer; if it cannot be read,
    // the result is none rather than an error.
    const std::optional<QList<MetadataItem>> full = asset.loadMetadataIfReadable();
    if (!full)
        return std::nullopt;
    return firstTrimmedMatching(TagItems(*full), isAlbumArtistItem);
}

std::optional<QString> readComposer(const QList<MetadataItem>& items)
{
    return readComposer(TagItems(items));
}

std::optional<int> parseYear(const QList<MetadataItem>& items)
{
    return parseYear(TagItems(items));
}

std::optional<int> parseYearFromFormatSpecific(MetadataAsset& asset)
{
    // An unreadable file counts as one without a year.
    const std::optional<QList<MetadataItem>> full = asset.loadMetadataIfReadable();
    if (!full)
        return std::nullopt;
    return parseYearFromFormatSpecific(TagItems(*full));
}

bool parseCompilationFlag(QStringView text)
{
    // Case and surrounding spaces do not matter: " FALSE " is a no, and so is a blank text.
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
    // Keeps leading digits and hyphens without checking that they form a date: "2004-05-01T10:00"
    // gives "2004-05-01", "2004/05" gives "2004", and a text that starts with a letter gives an
    // empty string.
    return leadingRun(Text::trimmed(text), [](char32_t c) { return c == U'-' || isNumericCharacter(c); });
}

} // namespace kavro::AudioMetadataReader
