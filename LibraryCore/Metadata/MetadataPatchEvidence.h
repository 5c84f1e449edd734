// What a suggested fix rests on, field by field: named by the rule that proposes the patch, checked
// by MetadataPatchWitnessGate before the patch is shown or applied, and quoted in the finding's
// detail. A plain value; any thread.
#pragma once

#include <optional>
#include <QJsonObject>
#include <QList>
#include <QString>

#include "LibraryCore/Model/EnumText.h"

namespace kavro {

// The tag fields a fix may change only with a witness (year and the other facets only as witnesses).
enum class MetadataPatchField {
    title,
    artist,
    artists,
    album,
    albumArtist,
    track,
    trackTotal,
    disc,
    discTotal,
    titleSort,
    artistSort,
    albumSort,
    albumArtistSort,
    year,
    genre,
};

QString toText(MetadataPatchField field);
template <> std::optional<MetadataPatchField> fromText(QStringView text);
// The field as the detail names it ("album artist", "track #").
QString displayName(MetadataPatchField field);

// Why a present value may give way.
enum class MetadataPatchWitness {
    ownText,       // the field's own words cleaned: spacing, a credit word's spelling, an edition or tempo note
    trackField,    // the words moved in or out are another field of the same track (witnessField)
    libraryCredit, // an added name is another track's whole artist credit (only beside a track field)
    releasePeers,  // a variant of the value the release's other tracks share
    embeddedTag,   // the number the file's own tag holds, which the index lost
    musicBrainz,   // a MusicBrainz match
};

QString toText(MetadataPatchWitness witness);
template <> std::optional<MetadataPatchWitness> fromText(QStringView text);

struct MetadataPatchEvidence {
    MetadataPatchField field = MetadataPatchField::title;
    MetadataPatchWitness witness = MetadataPatchWitness::ownText;
    std::optional<MetadataPatchField> witnessField; // trackField only

    friend bool operator==(const MetadataPatchEvidence&, const MetadataPatchEvidence&) = default;

    // One Markdown clause for the finding's detail: "**title**: the words taken out are its **artist**".
    QString description() const;

    // "field", "witness" and, when present, "witnessField", as their texts. Throws JsonDecodingError.
    QJsonObject toJson() const;
    static MetadataPatchEvidence fromJson(const QJsonObject& object);

    static MetadataPatchEvidence own(MetadataPatchField field) { return {field, MetadataPatchWitness::ownText, std::nullopt}; }
    static MetadataPatchEvidence fromField(MetadataPatchField field, MetadataPatchField witnessField)
    {
        return {field, MetadataPatchWitness::trackField, witnessField};
    }
    static MetadataPatchEvidence of(MetadataPatchField field, MetadataPatchWitness witness) { return {field, witness, std::nullopt}; }
};

size_t qHash(const MetadataPatchEvidence& evidence, size_t seed = 0) noexcept;

} // namespace kavro
