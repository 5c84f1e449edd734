#include "LibraryCore/Model/CanonicalTrackTags.h"

#include <type_traits>
#include <utility>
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
    if (value)
        object.insert(key, *value);
}

void put(QJsonObject& object, QLatin1String key, const QStringList& value)
{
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

template <typename T>
constexpr bool isListFacet(const T&)
{
    return std::is_same_v<T, QStringList>;
}

// --- Overlay: this side wins unless blank, empty or absent ---

std::optional<QString> overlay(const std::optional<QString>& mine, const std::optional<QString>& other)
{
    return Text::isBlank(mine) ? other : mine;
}

QStringList overlay(const QStringList& mine, const QStringList& other)
{
    return mine.isEmpty() ? other : mine;
}

template <typename T>
std::optional<T> overlay(const std::optional<T>& mine, const std::optional<T>& other)
{
    return mine ? mine : other;
}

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
    UBreakIterator* breaks = ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar*>(text.utf16()),
                                       int32_t(text.size()), &status);
    if (U_FAILURE(status))
        return -1;
    qsizetype start = 0;
    qsizetype end = -1;
    int found = 0;
    for (int32_t next = ubrk_following(breaks, 0); next != UBRK_DONE && found < count;
         next = ubrk_next(breaks)) {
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

} // namespace

QJsonObject CanonicalTrackTags::toJson() const
{
    QJsonObject object;
#define KAVRO_PUT_FACET(name, jsonKey) put(object, QLatin1String(jsonKey), name);
    KAVRO_CANONICAL_TAG_FACETS(KAVRO_PUT_FACET)
#undef KAVRO_PUT_FACET
    return object;
}

QByteArray CanonicalTrackTags::jsonString() const
{
    JsonWriter::Options options;
    options.escapeSlashes = false;
    options.sortKeys = true;
    return JsonWriter::write(toJson(), options);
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
        int nextListBit = 1;
#define KAVRO_FACET_READER(name, jsonKey)                                                                         \
        map.insert(QStringLiteral(jsonKey),                                                                       \
                   {[](CanonicalTrackTags& tags, const QJsonValue& value) { readFacet(value, u"" jsonKey, tags.name); }, \
                    isListFacet(CanonicalTrackTags().name) ? std::exchange(nextListBit, nextListBit << 1) : 0});
        KAVRO_CANONICAL_TAG_FACETS(KAVRO_FACET_READER)
#undef KAVRO_FACET_READER
        return map;
    }();
    static constexpr int kAllListBits = 0b111;

    CanonicalTrackTags tags;
    int listsSeen = 0;
    for (auto member = object.constBegin(); member != object.constEnd(); ++member) {
        const auto reader = readers.constFind(member.key());
        if (reader == readers.constEnd())
            continue;
        reader->read(tags, member.value());
        listsSeen |= reader->listBit;
    }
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
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(utf8.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError)
        throw JsonDecodingError(QStringLiteral("Canonical tags are not valid JSON: %1").arg(error.errorString()));
    if (!document.isObject())
        throw JsonDecodingError(QStringLiteral("Canonical tags are not a JSON object"));
    return fromJson(document.object());
}

CanonicalTrackTags CanonicalTrackTags::projectingHotTrack(const Track& track)
{
    CanonicalTrackTags tags;
    tags.title = track.title;
    tags.artist = track.artist;
    tags.artists = nonEmptyFirstEntry(track.artist);
    tags.album = track.album;
    tags.genre = track.genre;
    tags.genres = nonEmptyFirstEntry(track.genre);
    tags.composer = track.composer;
    tags.performers = nonEmptyFirstEntry(track.composer);
    tags.year = track.year;
    tags.track = track.trackNumber;
    tags.disc = track.discNumber;
    return tags;
}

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
    for (qsizetype i = 0; i < 4; ++i) {
        const char16_t c = trimmed[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        year = year * 10 + (c - u'0');
    }
    return year;
}

QStringList CanonicalTrackTags::nonEmptyFirstEntry(const std::optional<QString>& text)
{
    if (!text)
        return {};
    QString trimmed = Text::trimmed(*text);
    if (trimmed.isEmpty())
        return {};
    return {std::move(trimmed)};
}

size_t qHash(const CanonicalTrackTags& tags, size_t seed) noexcept
{
    RecordHasher hasher(seed);
#define KAVRO_HASH_FACET(name, jsonKey) hasher.add(tags.name);
    KAVRO_CANONICAL_TAG_FACETS(KAVRO_HASH_FACET)
#undef KAVRO_HASH_FACET
    return hasher.result();
}

namespace CanonicalTrackTagsCatalog {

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
    static const QSet<QString> keys(allFacetKeys().cbegin(), allFacetKeys().cend());
    return keys;
}

const QStringList& narrowPatchOnlyFacetKeys()
{
    static const QStringList keys{QStringLiteral("embedSiblingCoverArt")};
    return keys;
}

} // namespace CanonicalTrackTagsCatalog

} // namespace kavro
