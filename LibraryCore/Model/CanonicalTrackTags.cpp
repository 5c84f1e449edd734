/*
 * Converts canonical tags to and from JSON, builds them from a library track, merges two sets, and
 * provides the text helpers and key catalogue around them. Per-facet code comes from expanding
 * KAVRO_CANONICAL_TAG_FACETS, where the member's type selects the overload of put, readFacet,
 * writeFacet or overlay. Decoding bytes tries StrictTagsReader first; what it declines goes
 * through QJsonDocument to the object overload of fromJson. toJson and jsonString are two encoders
 * of the same content and must change together. The state shared between calls is limited to
 * constant tables built on first use.
 */
#include "LibraryCore/Model/CanonicalTrackTags.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLatin1String>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>

#include "LibraryCore/Model/CanonicalTagFacets.h"
#include "LibraryCore/Model/RecordHash.h"
#include "LibraryCore/Model/RecordJson.h"
#include "LibraryCore/Model/Track.h"
#include "LibraryCore/Support/JsonDecodingError.h"
#include "LibraryCore/Support/JsonWriter.h"
#include "LibraryCore/Support/Text.h"

namespace kavro {

namespace {

// --- Encoding: absent optionals are left out, lists always written ---

void put(QJsonObject& object, QLatin1String key, const std::optional<QString>& value)
{
    // Absent and empty differ: an empty string is still written, only a missing one is left out.
    if (value)
        object.insert(key, *value);
}

void put(QJsonObject& object, QLatin1String key, const QStringList& value)
{
    // An empty list is written as [] because fromJson requires all three list keys to be present.
    object.insert(key, QJsonArray::fromStringList(value));
}

void put(QJsonObject& object, QLatin1String key, const std::optional<qint64>& value)
{
    if (value)
        object.insert(key, QJsonValue(*value));
}

void put(QJsonObject& object, QLatin1String key, const std::optional<bool>& value)
{
    if (value)
        object.insert(key, *value);
}

// --- Decoding: lists required, everything else optional with null meaning absent ---

QStringList stringList(const QJsonValue& value, QStringView key)
{
    const QJsonArray array = RecordJson::asArray(value, key);
    QStringList list;
    list.reserve(array.size());
    for (const QJsonValue& entry : array) {
        // toString() would turn a number or null into an empty string, so the type is checked
        // first and one wrong entry fails the whole list.
        if (!entry.isString())
            RecordJson::fail(key, u"expected an array of strings");
        list.append(entry.toString());
    }
    return list;
}

// One member's value into its facet; null reads as absent, except for the lists, which must hold
// an array.
void readFacet(const QJsonValue& value, QStringView key, std::optional<QString>& out)
{
    // On null the facet is left as it was, which means absent because fromJson starts from fresh
    // tags.
    if (!value.isNull())
        out = RecordJson::asString(value, key);
}

void readFacet(const QJsonValue& value, QStringView key, QStringList& out)
{
    out = stringList(value, key);
}

void readFacet(const QJsonValue& value, QStringView key, std::optional<qint64>& out)
{
    if (!value.isNull())
        out = RecordJson::asInt64(value, key);
}

void readFacet(const QJsonValue& value, QStringView key, std::optional<bool>& out)
{
    if (!value.isNull())
        out = RecordJson::asBool(value, key);
}

// The argument serves only to deduce T from a member such as tags.artists; its value is not looked
// at.
template <typename T>
constexpr bool isListFacet(const T&)
{
    return std::is_same_v<T, QStringList>;
}

// --- Overlay: this side wins unless blank, empty or absent ---

std::optional<QString> overlay(const std::optional<QString>& mine, const std::optional<QString>& other)
{
    // Being no template, this overload is preferred over the generic one below for text. That
    // matters because a present but blank "  " must give way to the other side, whereas the
    // generic version would keep it.
    return Text::isBlank(mine) ? other : mine;
}

QStringList overlay(const QStringList& mine, const QStringList& other)
{
    // Lists are taken whole and never merged: {"A"} over {"B", "C"} gives {"A"}.
    return mine.isEmpty() ? other : mine;
}

// For numbers and flags only presence counts, so a 0 or a false on this side still wins over the
// other side's value.
template <typename T>
std::optional<T> overlay(const std::optional<T>& mine, const std::optional<T>& other)
{
    return mine ? mine : other;
}

// An unpaired surrogate is returned as its own unit and empty text as 0; neither is in a number
// category, so the caller's test fails on both.
char32_t firstCodePoint(QStringView text)
{
    if (text.size() >= 2 && text[0].isHighSurrogate() && text[1].isLowSurrogate())
        return QChar::surrogateToUcs4(text[0], text[1]);
    return text.isEmpty() ? 0 : text[0].unicode();
}

// End (in UTF-16 units) of the first `count` grapheme clusters when each starts with a number
// (general category Nd, Nl or No); -1 when fewer than `count` such clusters lead the text.
qsizetype endOfLeadingNumberClusters(const QString& text, int count)
{
    UErrorCode status = U_ZERO_ERROR;
    // The iterator reads the string's own buffer without copying it, so text must stay alive and
    // unchanged until ubrk_close. The empty locale name selects ICU's root rules, which keeps the
    // result independent of the user's language.
    UBreakIterator* breaks = ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar*>(text.utf16()),
                                       int32_t(text.size()), &status);
    // A failed open leaves no iterator to close, so returning here leaks nothing.
    if (U_FAILURE(status))
        return -1;
    qsizetype start = 0;
    qsizetype end = -1;
    int found = 0;
    // ubrk_following(breaks, 0) gives the first boundary after 0, the end of the first cluster.
    // For "1999-05" and a count of 4 the ends are 1, 2, 3 and 4, so 4 is returned; "199x" stops at
    // the x with three found and gives -1.
    for (int32_t next = ubrk_following(breaks, 0); next != UBRK_DONE && found < count;
         next = ubrk_next(breaks)) {
        // Only the cluster's first code point is tested, so a digit followed by a combining mark
        // counts as a number here.
        const char32_t c = firstCodePoint(QStringView(text).mid(start, next - start));
        if (!(U_GET_GC_MASK(UChar32(c)) & U_GC_N_MASK))
            break;
        ++found;
        start = next;
        end = next;
    }
    ubrk_close(breaks);
    return found == count ? end : -1;
}

// The stored tags in the plain form: one object of known facets, each of its own JSON type (lists of
// strings, integer literals, booleans, null for absent), every key at most once and all three lists
// present. read() gives no value for anything else (escapes \u, numbers with a fraction or exponent,
// unknown keys, malformed UTF-8, a wrong type, …), so the general parser handles it and the result
// is always the one that parser gives.
class StrictTagsReader {
public:
    // Keeps pointers into the caller's bytes, which must outlive the reader.
    explicit StrictTagsReader(QByteArrayView utf8) : m_at(utf8.data()), m_end(utf8.data() + utf8.size()) {}

    // Works for one call per reader: the position and the list count move on and are not reset,
    // not even after a failure.
    std::optional<CanonicalTrackTags> read()
    {
        CanonicalTrackTags tags;
        quint64 seen = 0;
        skipSpace();
        if (!take('{'))
            return std::nullopt;
        skipSpace();
        // An empty object skips the loop and is still declined below, since it contains no lists.
        if (!take('}')) {
            do {
                skipSpace();
                const std::optional<std::string_view> key = plainKey();
                skipSpace();
                if (!key || !take(':'))
                    return std::nullopt;
                skipSpace();
                const int facet = readFacetValue(*key, tags);
                // Each facet owns one bit. A first "title" sets bit 0; a second one finds it set
                // and ends the fast path, leaving the choice between duplicates to the general
                // parser.
                if (facet < 0 || (seen & (quint64(1) << facet)))
                    return std::nullopt;
                seen |= quint64(1) << facet;
                skipSpace();
            } while (take(','));
            if (!take('}'))
                return std::nullopt;
        }
        skipSpace();
        // No key is read twice, so three lists read are the three lists.
        if (m_at != m_end || m_lists != 3)
            return std::nullopt;
        return tags;
    }

private:
    // A key without escapes (every facet key is plain ASCII).
    std::optional<std::string_view> plainKey()
    {
        if (!take('"'))
            return std::nullopt;
        const char* start = m_at;
        while (m_at != m_end && *m_at != '"') {
            if (*m_at == '\\' || static_cast<unsigned char>(*m_at) < 0x20 || static_cast<unsigned char>(*m_at) >= 0x80)
                return std::nullopt;
            ++m_at;
        }
        if (m_at == m_end)
            return std::nullopt;
        // The length is measured up to the closing quote before the increment steps over it. The
        // view points into the input, so the key is not copied.
        return std::string_view(start, size_t(m_at++ - start));
    }

    // The facet's index, or -1 when the key is unknown or its value is not of the facet's type.
    int readFacetValue(std::string_view key, CanonicalTrackTags& out)
    {
        // Every expansion compares one key and then advances index, so the numbers follow the
        // facet list: title 0, artist 1, artists 2. The type of out.name selects the value()
        // overload.
        int index = 0;
#define KAVRO_STRICT_FACET(name, jsonKey)                                                                       \
        if (key == std::string_view(jsonKey))                                                                     \
            return value(out.name) ? index : -1;                                                                \
        ++index;
        KAVRO_CANONICAL_TAG_FACETS(KAVRO_STRICT_FACET)
#undef KAVRO_STRICT_FACET
        return -1;
    }

    bool value(std::optional<QString>& out)
    {
        // A failed takeWord consumes nothing, so string() still starts at the same byte. An
        // explicit null leaves the facet absent but marks its key as seen.
        if (takeWord("null"))
            return true;
        out = string();
        return out.has_value();
    }

    bool value(QStringList& out)
    {
        // null is not accepted for a list; the general parser receives it and reports the error.
        if (!take('['))
            return false;
        // Counted here because read() rejects repeated keys, so a total of 3 can only mean three
        // different lists.
        ++m_lists;
        skipSpace();
        // The empty list needs its own exit, as the loop below insists on a string after the
        // bracket and after each comma. That also makes a trailing comma fail.
        if (take(']'))
            return true;
        do {
            skipSpace();
            std::optional<QString> entry = string();
            if (!entry)
                return false;
            out.append(std::move(*entry));
            skipSpace();
        } while (take(','));
        return take(']');
    }

    bool value(std::optional<qint64>& out)
    {
        if (takeWord("null"))
            return true;
        const char* start = m_at;
        if (m_at != m_end && *m_at == '-')
            ++m_at;
        const char* digits = m_at;
        while (m_at != m_end && *m_at >= '0' && *m_at <= '9')
            ++m_at;
        // The sign is not part of the count, so the 18-digit limit applies to the magnitude alone.
        const qsizetype count = m_at - digits;
        // Up to 18 digits always fit; a leading zero, a fraction or an exponent goes to the parser.
        if (count == 0 || count > 18 || (count > 1 && *digits == '0')
            || (m_at != m_end && (*m_at == '.' || *m_at == 'e' || *m_at == 'E')))
            return false;
        // For "-12", digits points at the 1, number goes 0, 1, 12, and the sign at start then
        // makes it -12. No step can overflow with at most 18 digits.
        qint64 number = 0;
        for (const char* c = digits; c != m_at; ++c)
            number = number * 10 + (*c - '0');
        out = *start == '-' ? -number : number;
        return true;
    }

    bool value(std::optional<bool>& out)
    {
        if (takeWord("null"))
            return true;
        if (takeWord("true"))
            out = true;
        else if (takeWord("false"))
            out = false;
        else
            return false;
        return true;
    }

    // A string without \u escapes whose bytes are well-formed UTF-8.
    std::optional<QString> string()
    {
        if (!take('"'))
            return std::nullopt;
        QString text;
        // run marks the first byte not yet copied, so plain stretches are converted in one piece.
        // For a\nb with an escaped newline, "a" is appended at the backslash, then the newline,
        // and "b" at the closing quote.
        const char* run = m_at;
        while (m_at != m_end) {
            const unsigned char c = static_cast<unsigned char>(*m_at);
            if (c == '"') {
                if (text.isEmpty()) // no escape before: one run
                    text = QString::fromUtf8(run, m_at - run);
                else
                    text += QString::fromUtf8(run, m_at - run);
                ++m_at;
                return text;
            }
            // JSON does not allow raw control characters inside a string.
            if (c < 0x20)
                return std::nullopt;
            if (c == '\\') {
                text += QString::fromUtf8(run, m_at - run);
                // Input ending right after the backslash has no escape character to read, so the
                // end is tested before the switch.
                if (++m_at == m_end)
                    return std::nullopt;
                switch (*m_at++) {
                case '"': text.append(u'"'); break;
                case '\\': text.append(u'\\'); break;
                case '/': text.append(u'/'); break;
                case 'b': text.append(u'\b'); break;
                case 'f': text.append(u'\f'); break;
                case 'n': text.append(u'\n'); break;
                case 'r': text.append(u'\r'); break;
                case 't': text.append(u'\t'); break;
                default: return std::nullopt;
                }
                // The next run starts behind the escape, so its two bytes are not copied as text.
                run = m_at;
                continue;
            }
            if (c < 0x80) {
                ++m_at;
                continue;
            }
            if (!skipUtf8Sequence())
                return std::nullopt;
        }
        // The input ended before a closing quote.
        return std::nullopt;
    }

    // One multi-byte sequence: no overlong form, no surrogate, nothing past U+10FFFF.
    bool skipUtf8Sequence()
    {
        const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(m_at[i]); };
        const unsigned char lead = byte(0);
        int length = 0;
        // Some lead bytes narrow this range. After 0xE0 a second byte below 0xA0 would be an
        // overlong form, after 0xED one above 0x9F a surrogate, after 0xF0 one below 0x90 overlong
        // again, and after 0xF4 one above 0x8F would exceed U+10FFFF.
        unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            // Lands here for a stray continuation byte, for 0xC0 and 0xC1, which only begin
            // overlong forms, and for anything above 0xF4.
            return false;
        }
        // The length test has to come first, since it keeps byte(1) and the loop below inside the
        // buffer.
        if (m_end - m_at < length || byte(1) < low || byte(1) > high)
            return false;
        for (int i = 2; i < length; ++i)
            if (byte(i) < 0x80 || byte(i) > 0xBF)
                return false;
        m_at += length;
        return true;
    }

    void skipSpace()
    {
        // These four are the only whitespace characters JSON knows.
        while (m_at != m_end && (*m_at == ' ' || *m_at == '\t' || *m_at == '\n' || *m_at == '\r'))
            ++m_at;
    }

    bool take(char c)
    {
        if (m_at == m_end || *m_at != c)
            return false;
        ++m_at;
        return true;
    }

    // What follows the word is not checked: "nullx" matches, and the caller then fails on the x
    // where it expects a comma or a closing brace.
    bool takeWord(std::string_view word)
    {
        if (m_end - m_at < qsizetype(word.size()) || std::string_view(m_at, word.size()) != word)
            return false;
        m_at += word.size();
        return true;
    }

    // The next unread byte; it may equal m_end, so each read through it is preceded by a bounds
    // test.
    const char* m_at;
    const char* m_end;
    int m_lists = 0;
};

} // namespace

QJsonObject CanonicalTrackTags::toJson() const
{
    QJsonObject object;
#define KAVRO_PUT_FACET(name, jsonKey) put(object, QLatin1String(jsonKey), name);
    KAVRO_CANONICAL_TAG_FACETS(KAVRO_PUT_FACET)
#undef KAVRO_PUT_FACET
    return object;
}

namespace {

// The facets straight into the writer, as toJson() would hold them: absent values left out, lists
// always written.
void writeFacet(JsonWriter& writer, QStringView key, const std::optional<QString>& value)
{
    if (value)
        writer.key(key).value(*value);
}

void writeFacet(JsonWriter& writer, QStringView key, const QStringList& value)
{
    // An empty list still produces its key and [], as both decoders need it.
    writer.key(key).beginArray();
    for (const QString& entry : value)
        writer.value(entry);
    writer.endArray();
}

void writeFacet(JsonWriter& writer, QStringView key, const std::optional<qint64>& value)
{
    if (value)
        writer.key(key).value(*value);
}

void writeFacet(JsonWriter& writer, QStringView key, const std::optional<bool>& value)
{
    if (value)
        writer.key(key).value(*value);
}

} // namespace

QByteArray CanonicalTrackTags::jsonString() const
{
    // Every indexed file is written through here: the members go out in key order without a
    // QJsonObject built and sorted first.
    using Write = void (*)(JsonWriter&, const CanonicalTrackTags&, QStringView);
    struct Facet {
        QString key;
        Write write;
    };
    // Sorted once by UTF-8 bytes and reused for every call. The underscore sorts before lowercase
    // letters, so artist_sort is written between artist and artists.
    static const std::vector<Facet> byKey = [] {
        std::vector<Facet> facets;
// The lambda captures nothing, which lets it convert to the plain function pointer in Facet; the
// tags and the key arrive as arguments instead.
#define KAVRO_WRITE_FACET(name, jsonKey)                                                                           \
        facets.push_back({QStringLiteral(jsonKey),                                                                 \
                          [](JsonWriter& writer, const CanonicalTrackTags& tags, QStringView key) { writeFacet(writer, key, tags.name); }});
        KAVRO_CANONICAL_TAG_FACETS(KAVRO_WRITE_FACET)
#undef KAVRO_WRITE_FACET
        std::sort(facets.begin(), facets.end(), [](const Facet& a, const Facet& b) { return a.key.toUtf8() < b.key.toUtf8(); });
        return facets;
    }();
    JsonWriter::Options options;
    // A slash, as in "A/B", is written without a backslash; StrictTagsReader reads either
    // spelling.
    options.escapeSlashes = false;
    JsonWriter writer(options);
    writer.beginObject();
    for (const Facet& facet : byKey)
        facet.write(writer, *this, facet.key);
    writer.endObject();
    return writer.take();
}

CanonicalTrackTags CanonicalTrackTags::fromJson(const QJsonObject& object)
{
    // One pass over the members present (a stored set holds a handful of the 34), each found by its
    // key, rather than a search of the object for every facet.
    using Reader = void (*)(CanonicalTrackTags&, const QJsonValue&);
    struct FacetReader {
        Reader read;
        int listBit; // 0 for a facet that may be missing
    };
    static const QHash<QString, FacetReader> readers = [] {
        QHash<QString, FacetReader> map;
        // Every list facet takes the current bit and doubles it for the next: artists gets 1,
        // genres 2 and performers 4. Other facets get 0 and do not affect the check after the
        // loop.
        int nextListBit = 1;
#define KAVRO_FACET_READER(name, jsonKey)                                                                         \
        map.insert(QStringLiteral(jsonKey),                                                                       \
                   {[](CanonicalTrackTags& tags, const QJsonValue& value) { readFacet(value, u"" jsonKey, tags.name); }, \
                    isListFacet(CanonicalTrackTags().name) ? std::exchange(nextListBit, nextListBit << 1) : 0});
        KAVRO_CANONICAL_TAG_FACETS(KAVRO_FACET_READER)
#undef KAVRO_FACET_READER
        return map;
    }();
    // Has to equal the sum of the bits handed out above, 1 + 2 + 4 = 7.
    static constexpr int kAllListBits = 0b111;

    CanonicalTrackTags tags;
    int listsSeen = 0;
    for (auto member = object.constBegin(); member != object.constEnd(); ++member) {
        const auto reader = readers.constFind(member.key());
        // Unknown members are skipped, so an object with extra keys still decodes.
        if (reader == readers.constEnd())
            continue;
        reader->read(tags, member.value());
        listsSeen |= reader->listBit;
    }
    // Entered only when a list is missing. The check follows declaration order, so a missing
    // artists is met before a missing genres or performers.
    if (listsSeen != kAllListBits) {
#define KAVRO_REQUIRE_LIST(name, jsonKey)                                 \
        if (isListFacet(tags.name))                                        \
            RecordJson::required(object, u"" jsonKey);
        KAVRO_CANONICAL_TAG_FACETS(KAVRO_REQUIRE_LIST)
#undef KAVRO_REQUIRE_LIST
    }
    return tags;
}

CanonicalTrackTags CanonicalTrackTags::fromJson(QByteArrayView utf8)
{
    // Every track list decodes each row's stored tags, so the plain form our own writer gives is read
    // straight from the bytes; anything else takes the general parser below, which decides errors.
    if (std::optional<CanonicalTrackTags> plain = StrictTagsReader(utf8).read())
        return std::move(*plain);
    QJsonParseError error;
    // Empty input also ends up here, as the strict reader finds no opening brace, and it is
    // reported as a parse error.
    const QJsonDocument document = QJsonDocument::fromJson(utf8.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError)
        throw JsonDecodingError(QStringLiteral("Canonical tags are not valid JSON: %1").arg(error.errorString()));
    // A document such as [] is valid JSON and passes the parse check, so the top-level type needs
    // a test of its own.
    if (!document.isObject())
        throw JsonDecodingError(QStringLiteral("Canonical tags are not a JSON object"));
    return fromJson(document.object());
}

CanonicalTrackTags CanonicalTrackTags::projectingHotTrack(const Track& track)
{
    CanonicalTrackTags tags;
    tags.title = track.title;
    tags.artist = track.artist;
    // Each list repeats its single-value column as one trimmed entry, or stays empty when that is
    // blank. "A; B" remains one entry, because nothing is split here.
    tags.artists = nonEmptyFirstEntry(track.artist);
    tags.album = track.album;
    tags.genre = track.genre;
    tags.genres = nonEmptyFirstEntry(track.genre);
    tags.composer = track.composer;
    // The composer goes into performers, the list primaryComposerHotValue falls back to when
    // composer is blank.
    tags.performers = nonEmptyFirstEntry(track.composer);
    tags.year = track.year;
    tags.track = track.trackNumber;
    tags.disc = track.discNumber;
    return tags;
}

// Leaves both operands unchanged. With title "A" and no year here, and title "B" and year 1999 in
// other, the result has title "A" and year 1999.
CanonicalTrackTags CanonicalTrackTags::overlayFillingAbsent(const CanonicalTrackTags& other) const
{
    CanonicalTrackTags result;
#define KAVRO_OVERLAY_FACET(name, jsonKey) result.name = overlay(name, other.name);
    KAVRO_CANONICAL_TAG_FACETS(KAVRO_OVERLAY_FACET)
#undef KAVRO_OVERLAY_FACET
    return result;
}

std::optional<QString> CanonicalTrackTags::trimmedNonEmptyOrNil(const std::optional<QString>& text)
{
    return Text::trimmedNonEmpty(text);
}

QString CanonicalTrackTags::trimmedDisplay(QStringView text)
{
    return Text::trimmed(text);
}

// {" A ", "", "B"} becomes "A; B". listEntries reverses this, except that a value containing a
// semicolon comes back as several entries.
QString CanonicalTrackTags::normalizedMultiValueFacet(const QStringList& values)
{
    QStringList kept;
    for (const QString& value : values) {
        QString trimmed = Text::trimmed(value);
        if (!trimmed.isEmpty())
            kept.append(std::move(trimmed));
    }
    return kept.join(QStringLiteral("; "));
}

std::optional<qint64> CanonicalTrackTags::leadingCalendarYear(QStringView text)
{
    const QString trimmed = Text::trimmed(text);
    // Turns away empty and short text before a break iterator is opened.
    if (Text::graphemeCount(trimmed) < 4)
        return std::nullopt;
    const qsizetype end = endOfLeadingNumberClusters(trimmed, 4);
    if (end < 0)
        return std::nullopt;
    // The four leading characters parse only when they are exactly four ASCII digits: digits of other
    // scripts, fractions or digits carrying combining marks pass the walk above and fail here.
    if (end != 4)
        return std::nullopt;
    qint64 year = 0;
    // For "1999-05-01" year grows 1, 19, 199, 1999. Whatever follows the fourth digit is ignored,
    // so "19991231" gives 1999 as well.
    for (qsizetype i = 0; i < 4; ++i) {
        const char16_t c = trimmed[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        year = year * 10 + (c - u'0');
    }
    return year;
}

// Gives at most one entry and does not split at semicolons, unlike listEntries.
QStringList CanonicalTrackTags::nonEmptyFirstEntry(const std::optional<QString>& text)
{
    if (!text)
        return {};
    QString trimmed = Text::trimmed(*text);
    if (trimmed.isEmpty())
        return {};
    return {std::move(trimmed)};
}

QStringList CanonicalTrackTags::listEntries(QStringView text)
{
    QStringList entries;
    // The pieces are views into text, while trimming produces the strings that are kept. "Rock; ;
    // Pop;" gives "Rock" and "Pop": the blank piece is dropped after trimming, the empty tail by
    // the split.
    for (QStringView piece : text.split(u';', Qt::SkipEmptyParts)) {
        QString trimmed = Text::trimmed(piece);
        if (!trimmed.isEmpty())
            entries.append(std::move(trimmed));
    }
    return entries;
}

// Feeds the facets in declaration order, starting from the seed. Because of noexcept, an exception
// thrown while hashing would end the program.
size_t qHash(const CanonicalTrackTags& tags, size_t seed) noexcept
{
    RecordHasher hasher(seed);
#define KAVRO_HASH_FACET(name, jsonKey) hasher.add(tags.name);
    KAVRO_CANONICAL_TAG_FACETS(KAVRO_HASH_FACET)
#undef KAVRO_HASH_FACET
    return hasher.result();
}

namespace CanonicalTrackTagsCatalog {

// Member-style names in an order of their own, with subtitle second, so positions here do not
// match the facet macro. The 34 entries are typed by hand and no compile-time check covers them.
const QStringList& allFacetKeys()
{
    static const QStringList keys{
        QStringLiteral("title"), QStringLiteral("subtitle"), QStringLiteral("artist"),
        QStringLiteral("artists"), QStringLiteral("album"), QStringLiteral("albumArtist"),
        QStringLiteral("artworkPath"), QStringLiteral("track"), QStringLiteral("trackTotal"),
        QStringLiteral("disc"), QStringLiteral("discTotal"), QStringLiteral("year"),
        QStringLiteral("releaseDate"), QStringLiteral("originalReleaseDate"), QStringLiteral("genre"),
        QStringLiteral("genres"), QStringLiteral("composer"), QStringLiteral("performers"),
        QStringLiteral("remixer"), QStringLiteral("mixer"), QStringLiteral("producer"),
        QStringLiteral("engineer"), QStringLiteral("arranger"), QStringLiteral("conductor"),
        QStringLiteral("compiledBy"), QStringLiteral("titleSort"), QStringLiteral("artistSort"),
        QStringLiteral("albumSort"), QStringLiteral("albumArtistSort"), QStringLiteral("label"),
        QStringLiteral("bpm"), QStringLiteral("isCompilation"), QStringLiteral("comment"),
        QStringLiteral("grouping"),
    };
    return keys;
}

const QSet<QString>& allFacetKeysSet()
{
    // Filled from the list above, so the two cannot disagree; use it for membership tests, as a
    // QSet keeps no order.
    static const QSet<QString> keys(allFacetKeys().cbegin(), allFacetKeys().cend());
    return keys;
}

// This key is no facet: it is missing from allFacetKeys, so code that accepts patch keys has to
// consult both lists.
const QStringList& narrowPatchOnlyFacetKeys()
{
    static const QStringList keys{QStringLiteral("embedSiblingCoverArt")};
    return keys;
}

} // namespace CanonicalTrackTagsCatalog

} // namespace kavro
