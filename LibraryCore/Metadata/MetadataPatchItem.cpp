#include "LibraryCore/Metadata/MetadataPatchItem.h"

#include "LibraryCore/Model/CanonicalTagsHotProjector.h"
#include "LibraryCore/Model/CanonicalTrackTags.h"
#include "LibraryCore/Model/RecordHash.h"
#include "LibraryCore/Model/RecordJson.h"

namespace kavro {

QJsonObject MetadataPatchItem::toJson() const
{
    QJsonObject object{
        {QStringLiteral("trackId"), QJsonValue(trackId)},
        {QStringLiteral("patch"), patch.toJson()},
    };
    if (canonicalPatch)
        object.insert(QStringLiteral("canonicalPatch"), canonicalPatch->toJson());
    return object;
}

MetadataPatchItem MetadataPatchItem::fromJson(const QJsonObject& object)
{
    using namespace RecordJson;
    MetadataPatchItem item;
    item.trackId = asInt64(required(object, u"trackId"), u"trackId");
    item.patch = TrackMetadataPatch::fromJson(asObject(required(object, u"patch"), u"patch"));
    if (const auto value = optional(object, u"canonicalPatch"))
        item.canonicalPatch = TrackCanonicalTagPatch::fromJson(asObject(*value, u"canonicalPatch"));
    return item;
}

void MetadataPatchItem::applyTo(TrackRecord& record) const
{
    CanonicalTrackTags tags = CanonicalTrackTags::resolving(record);
    if (!patch.isEmpty())
        tags.applyNarrowHotFields(patch);
    // The canonical patch goes last, so where both name a facet it wins.
    if (canonicalPatch && !canonicalPatch->isEmpty())
        tags.apply(*canonicalPatch);
    // Every hot column is recomputed, so a row drifted from its tags comes back in line.
    CanonicalTagsHotProjector::apply(tags, record);
    // The projection keeps the previous hot value when the tags name no genre or composer; a patch
    // that clears one must clear the column too, or the cleared value stays in browse.
    const auto cleared = [](const std::optional<QString>& value) { return value && value->trimmed().isEmpty(); };
    if (!tags.primaryGenreHotValue(std::nullopt) && (cleared(patch.genre) || (canonicalPatch && cleared(canonicalPatch->genre))))
        record.genre.reset();
    if (!tags.primaryComposerHotValue(std::nullopt)
        && (cleared(patch.composer) || (canonicalPatch && cleared(canonicalPatch->composer))))
        record.composer.reset();
}

size_t qHash(const MetadataPatchItem& item, size_t seed) noexcept
{
    return RecordHasher(seed).add(item.trackId).add(item.patch).add(item.canonicalPatch).result();
}

} // namespace kavro
