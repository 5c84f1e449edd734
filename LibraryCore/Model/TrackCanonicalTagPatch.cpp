/*
 * Reads, writes, filters, hashes and applies tag patches by expanding one macro list,
 * KAVRO_CANONICAL_TAG_FACETS, with a small macro per operation. The list hands over the member
 * name and its JSON key, and overloads of put and take choose the conversion by the member's type.
 * A facet added to the struct but not to that list would still be compared by operator==, yet
 * skipped by the operations here. The second half changes CanonicalTrackTags, either from such a
 * patch or from the narrower TrackMetadataPatch, whose single texts must also be spread into the
 * list facets.
 */
#include "LibraryCore/Model/TrackCanonicalTagPatch.h"

#include <QJsonArray>
#include <QLatin1String>

#include "LibraryCore/Model/TrackMetadataPatch.h"
#include "LibraryCore/Model/CanonicalTagFacets.h"
#include "LibraryCore/Model/CanonicalTrackTags.h"
#include "LibraryCore/Model/RecordHash.h"
#include "LibraryCore/Model/RecordJson.h"
#include "LibraryCore/Support/Text.h"

namespace kavro {

namespace {

// Serves the text, number and flag facets; an absent value leaves no key behind, so it reads back
// as unchanged.
template <typename T>
void put(QJsonObject& object, QLatin1String key, const std::optional<T>& value)
{
    if (value)
        object.insert(key, QJsonValue(*value));
}

// Chosen over the template for lists, because a non-template overload wins on an equal match;
// QJsonValue can't be built from a QStringList directly.
void put(QJsonObject& object, QLatin1String key, const std::optional<QStringList>& value)
{
    if (value)
        object.insert(key, QJsonArray::fromStringList(*value));
}

void take(const QJsonObject& object, QStringView key, std::optional<QString>& out)
{
    if (const auto value = RecordJson::optional(object, key))
        out = RecordJson::asString(*value, key);
}

// The list is built aside and moved into out at the end, so an array such as ["A", 3] fails
// without leaving half a list in out.
void take(const QJsonObject& object, QStringView key, std::optional<QStringList>& out)
{
    const auto value = RecordJson::optional(object, key);
    if (!value)
        return;
    const QJsonArray array = RecordJson::asArray(*value, key);
    QStringList list;
    list.reserve(array.size());
    for (const QJsonValue& entry : array) {
        if (!entry.isString())
            RecordJson::fail(key, u"expected an array of strings");
        list.append(entry.toString());
    }
    out = std::move(list);
}

void take(const QJsonObject& object, QStringView key, std::optional<qint64>& out)
{
    if (const auto value = RecordJson::optional(object, key))
        out = RecordJson::asInt64(*value, key);
}

void take(const QJsonObject& object, QStringView key, std::optional<bool>& out)
{
    if (const auto value = RecordJson::optional(object, key))
        out = RecordJson::asBool(*value, key);
}

} // namespace

bool TrackCanonicalTagPatch::isEmpty() const
{
    bool anyPresent = false;
// Presence alone counts: a title replaced by an empty text makes the patch non-empty.
#define KAVRO_PRESENT_FACET(name, jsonKey) anyPresent = anyPresent || name.has_value();
    KAVRO_CANONICAL_TAG_FACETS(KAVRO_PRESENT_FACET)
#undef KAVRO_PRESENT_FACET
    return !anyPresent;
}

QStringList TrackCanonicalTagPatch::touchingKeys(const std::function<bool(const QString&)>& filter) const
{
    QStringList keys;
// #name turns the member's name into the key, so the filter sees "albumArtist" and not the JSON
// key. The filter is asked only about present facets, and it must hold a callable by then, since
// calling an empty std::function throws.
#define KAVRO_TOUCHED_FACET(name, jsonKey)                 \
    if (name.has_value()) {                                \
        const QString key = QStringLiteral(#name);         \
        if (filter(key))                                   \
            keys.append(key);                              \
    }
    KAVRO_CANONICAL_TAG_FACETS(KAVRO_TOUCHED_FACET)
#undef KAVRO_TOUCHED_FACET
    return keys;
}

TrackCanonicalTagPatch TrackCanonicalTagPatch::withoutFacets(const QSet<QString>& facetKeys) const
{
    TrackCanonicalTagPatch stripped = *this;
// Keys are compared with member names as in touchingKeys. A JSON key that is spelled differently
// strips nothing and raises no error.
#define KAVRO_STRIP_FACET(name, jsonKey)             \
    if (facetKeys.contains(QStringLiteral(#name)))   \
        stripped.name.reset();
    KAVRO_CANONICAL_TAG_FACETS(KAVRO_STRIP_FACET)
#undef KAVRO_STRIP_FACET
    return stripped;
}

QJsonObject TrackCanonicalTagPatch::toJson() const
{
    QJsonObject object;
#define KAVRO_PUT_FACET(name, jsonKey) put(object, QLatin1String(jsonKey), name);
    KAVRO_CANONICAL_TAG_FACETS(KAVRO_PUT_FACET)
#undef KAVRO_PUT_FACET
    return object;
}

TrackCanonicalTagPatch TrackCanonicalTagPatch::fromJson(const QJsonObject& object)
{
    TrackCanonicalTagPatch patch;
// The empty u"" joins with the literal after it and makes the whole a UTF-16 literal, so the list
// must give jsonKey as a string literal and not as a variable.
#define KAVRO_TAKE_FACET(name, jsonKey) take(object, u"" jsonKey, patch.name);
    KAVRO_CANONICAL_TAG_FACETS(KAVRO_TAKE_FACET)
#undef KAVRO_TAKE_FACET
    return patch;
}

size_t qHash(const TrackCanonicalTagPatch& patch, size_t seed) noexcept
{
    RecordHasher hasher(seed);
// Uses the same facet list as the other operations, so a facet joining the list enters the hash
// without a change here.
#define KAVRO_HASH_FACET(name, jsonKey) hasher.add(patch.name);
    KAVRO_CANONICAL_TAG_FACETS(KAVRO_HASH_FACET)
#undef KAVRO_HASH_FACET
    return hasher.result();
}

// --- Applying patches to tags ---

void CanonicalTrackTags::apply(const TrackCanonicalTagPatch& patch)
{
// The unqualified name is the member of the tags, patch.name the replacement. A present value
// overwrites, even with an empty text or list; an optional facet can't be made absent this way.
#define KAVRO_APPLY_FACET(name, jsonKey) \
    if (patch.name)                      \
        name = *patch.name;
    KAVRO_CANONICAL_TAG_FACETS(KAVRO_APPLY_FACET)
#undef KAVRO_APPLY_FACET
}

void CanonicalTrackTags::applyNarrowHotFields(const TrackMetadataPatch& patch)
{
    if (patch.title)
        title = *patch.title;
    if (patch.artist)
        artist = *patch.artist;
    if (patch.album)
        album = *patch.album;
    if (patch.trackNumber)
        track = *patch.trackNumber;
    if (patch.discNumber)
        disc = *patch.discNumber;
    if (patch.year)
        year = *patch.year;
    if (patch.genre)
        genre = *patch.genre;
    if (patch.composer)
        composer = *patch.composer;
    // Must come after the plain assignments, because it corrects two of them. Genre "Classical;
    // Orchestral" is first stored whole above, then cut to "Classical" here with both entries in
    // genres; a blank genre is first stored, then reset.
    applyCompanionListsFrom(patch);
}

// Sets artists, genre with genres, and composer with performers, for the fields the patch holds.
// The single artist text is not touched here, so a caller using this method alone must set it
// itself.
void CanonicalTrackTags::applyCompanionListsFrom(const TrackMetadataPatch& patch)
{
    // A blank artist stays as written (the hot projection then keeps the row's previous artist);
    // a blank genre or composer clears the facet. A text holding a list is split as indexing splits
    // it: "A; B; C" credits three artists, "Classical; Orchestral" is two genres, the first shown.
    if (patch.artist)
        artists = listEntries(*patch.artist).isEmpty() ? nonEmptyFirstEntry(patch.artist) : listEntries(*patch.artist);
    // Writes a single text and its list together so that they can't drift apart. With showFirst,
    // "A; B" gives the facet "A" and the list A, B; without it the facet keeps "A; B" beside the
    // same list. A text with one entry is kept as written in both cases.
    const auto setWithList = [](const QString& value, std::optional<QString>& facet, QStringList& list, bool showFirst) {
        if (Text::isBlank(value)) {
            facet.reset();
            list.clear();
        } else {
            list = listEntries(value);
            facet = showFirst && list.size() > 1 ? list.first() : value;
        }
    };
    if (patch.genre)
        setWithList(*patch.genre, genre, genres, true);
    // The composer text stays whole, and its entries go into performers, replacing what was there.
    if (patch.composer)
        setWithList(*patch.composer, composer, performers, false);
}

} // namespace kavro
