/*
 * Gives patch evidence its three outward forms: stable texts for JSON, readable names for the
 * user, and a hash. The toText switches are the single source of the stored spellings, since
 * fromText finds a value by comparing against their output. MetadataPatchEvidence builds on both:
 * toJson writes those texts, fromJson reads them back and rejects unknown ones, and description
 * combines displayName with a fixed phrase per witness. A new enumerator therefore needs its
 * toText case and its entry in the matching array.
 */
#include "LibraryCore/Metadata/MetadataPatchEvidence.h"

#include <array>

#include "LibraryCore/Model/RecordHash.h"
#include "LibraryCore/Model/RecordJson.h"

namespace kavro {

namespace {

// The values fromText can return. A field left out here would still be written by toJson, but
// fromJson would then refuse it as unknown.
constexpr std::array kFields{MetadataPatchField::title,     MetadataPatchField::artist,          MetadataPatchField::artists,
                             MetadataPatchField::album,     MetadataPatchField::albumArtist,     MetadataPatchField::track,
                             MetadataPatchField::trackTotal, MetadataPatchField::disc,           MetadataPatchField::discTotal,
                             MetadataPatchField::titleSort, MetadataPatchField::artistSort,      MetadataPatchField::albumSort,
                             MetadataPatchField::albumArtistSort, MetadataPatchField::year,
                             MetadataPatchField::genre};

// Plays the same part for witnesses: a kind missing here can be written but not read back.
constexpr std::array kWitnesses{MetadataPatchWitness::ownText,      MetadataPatchWitness::trackField,
                                MetadataPatchWitness::libraryCredit, MetadataPatchWitness::releasePeers,
                                MetadataPatchWitness::embeddedTag,  MetadataPatchWitness::musicBrainz};

} // namespace

QString toText(MetadataPatchField field)
{
    // These spellings are the JSON form, so renaming one makes evidence encoded earlier
    // unreadable. Wording meant for the user belongs in displayName.
    switch (field) {
    case MetadataPatchField::title: return QStringLiteral("title");
    case MetadataPatchField::artist: return QStringLiteral("artist");
    case MetadataPatchField::artists: return QStringLiteral("artists");
    case MetadataPatchField::album: return QStringLiteral("album");
    case MetadataPatchField::albumArtist: return QStringLiteral("albumArtist");
    case MetadataPatchField::track: return QStringLiteral("track");
    case MetadataPatchField::trackTotal: return QStringLiteral("trackTotal");
    case MetadataPatchField::disc: return QStringLiteral("disc");
    case MetadataPatchField::discTotal: return QStringLiteral("discTotal");
    case MetadataPatchField::titleSort: return QStringLiteral("titleSort");
    case MetadataPatchField::artistSort: return QStringLiteral("artistSort");
    case MetadataPatchField::albumSort: return QStringLiteral("albumSort");
    case MetadataPatchField::albumArtistSort: return QStringLiteral("albumArtistSort");
    case MetadataPatchField::year: return QStringLiteral("year");
    case MetadataPatchField::genre: return QStringLiteral("genre");
    }
    // Reached only by a number cast to the enum that matches no enumerator; the result is a null
    // string.
    return {};
}

template <> std::optional<MetadataPatchField> fromText(QStringView text)
{
    // The match is exact and case-sensitive: "albumArtist" is found, while "albumartist" and the
    // display name "album artist" give nullopt.
    for (const MetadataPatchField field : kFields)
        if (text == toText(field))
            return field;
    return std::nullopt;
}

QString displayName(MetadataPatchField field)
{
    switch (field) {
    case MetadataPatchField::albumArtist: return QStringLiteral("album artist");
    case MetadataPatchField::track: return QStringLiteral("track #");
    case MetadataPatchField::trackTotal: return QStringLiteral("track total");
    case MetadataPatchField::disc: return QStringLiteral("disc #");
    case MetadataPatchField::discTotal: return QStringLiteral("disc total");
    case MetadataPatchField::titleSort: return QStringLiteral("title sort");
    case MetadataPatchField::artistSort: return QStringLiteral("artist sort");
    case MetadataPatchField::albumSort: return QStringLiteral("album sort");
    case MetadataPatchField::albumArtistSort: return QStringLiteral("album artist sort");
    // Fields whose stored text already reads as plain words, such as "genre", use it unchanged. A
    // new field with a compound name needs its own case, or its camel-case spelling reaches the
    // user.
    default: return toText(field);
    }
}

QString toText(MetadataPatchWitness witness)
{
    switch (witness) {
    case MetadataPatchWitness::ownText: return QStringLiteral("ownText");
    case MetadataPatchWitness::trackField: return QStringLiteral("trackField");
    case MetadataPatchWitness::libraryCredit: return QStringLiteral("libraryCredit");
    case MetadataPatchWitness::releasePeers: return QStringLiteral("releasePeers");
    case MetadataPatchWitness::embeddedTag: return QStringLiteral("embeddedTag");
    case MetadataPatchWitness::musicBrainz: return QStringLiteral("musicBrainz");
    }
    return {};
}

template <> std::optional<MetadataPatchWitness> fromText(QStringView text)
{
    for (const MetadataPatchWitness witness : kWitnesses)
        if (text == toText(witness))
            return witness;
    return std::nullopt;
}

QString MetadataPatchEvidence::description() const
{
    // Every clause starts with the changed field in bold. For field artist with witness field
    // albumArtist the whole reads "**artist**: the words moved are the track's **album artist**".
    const QString name = QStringLiteral("**") + displayName(field) + QStringLiteral("**: ");
    switch (witness) {
    case MetadataPatchWitness::ownText: return name + QStringLiteral("its own text, cleaned");
    case MetadataPatchWitness::trackField:
        // With no witnessField set, the clause names the changed field itself instead of
        // dereferencing an empty optional.
        return name + QStringLiteral("the words moved are the track's **") + displayName(witnessField.value_or(field))
            + QStringLiteral("**");
    case MetadataPatchWitness::libraryCredit: return name + QStringLiteral("an added name is another track's whole artist credit");
    case MetadataPatchWitness::releasePeers:
        // A year or a genre is no name: the release's other tracks hold the value itself.
        if (field == MetadataPatchField::year || field == MetadataPatchField::genre)
            return name + QStringLiteral("the value most of the release's other tracks hold");
        return name + QStringLiteral("a variant of the value the release's other tracks share");
    case MetadataPatchWitness::embeddedTag: return name + QStringLiteral("the value the file's own tag holds");
    case MetadataPatchWitness::musicBrainz: return name + QStringLiteral("a MusicBrainz match");
    }
    return name;
}

QJsonObject MetadataPatchEvidence::toJson() const
{
    QJsonObject object{{QStringLiteral("field"), toText(field)}, {QStringLiteral("witness"), toText(witness)}};
    // Written whenever it is set, whatever the witness kind, so that a round trip through fromJson
    // compares equal.
    if (witnessField)
        object.insert(QStringLiteral("witnessField"), toText(*witnessField));
    return object;
}

MetadataPatchEvidence MetadataPatchEvidence::fromJson(const QJsonObject& object)
{
    using namespace RecordJson;
    // Shared by "field" and "witnessField"; the key is passed along so that an error names the
    // entry that held the bad text. fail has to throw, because the dereference after it relies on
    // a found field.
    const auto fieldOf = [](const QJsonValue& value, QStringView key) {
        const QString text = asString(value, key);
        const std::optional<MetadataPatchField> field = fromText<MetadataPatchField>(text);
        if (!field)
            fail(key, QStringLiteral("unknown field ") + text);
        return *field;
    };
    MetadataPatchEvidence evidence;
    evidence.field = fieldOf(required(object, u"field"), u"field");
    const QString witness = asString(required(object, u"witness"), u"witness");
    const std::optional<MetadataPatchWitness> kind = fromText<MetadataPatchWitness>(witness);
    if (!kind)
        fail(u"witness", QStringLiteral("unknown witness ") + witness);
    evidence.witness = *kind;
    // Absence is accepted, but a witnessField that is present with an unknown name fails the whole
    // evidence rather than being dropped. Whether it suits the witness kind is not checked here.
    if (const auto value = optional(object, u"witnessField"))
        evidence.witnessField = fieldOf(*value, u"witnessField");
    return evidence;
}

size_t qHash(const MetadataPatchEvidence& evidence, size_t seed) noexcept
{
    // Feeds the same three members that operator== compares, so equal evidence hashes alike. The
    // -1 keeps an absent witnessField apart from title, whose enumerator value is 0.
    return RecordHasher(seed)
        .add(int(evidence.field))
        .add(int(evidence.witness))
        .add(evidence.witnessField ? int(*evidence.witnessField) : -1)
        .result();
}

} // namespace kavro
