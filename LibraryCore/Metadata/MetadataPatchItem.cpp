#include "LibraryCore/Metadata/MetadataPatchItem.h"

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

size_t qHash(const MetadataPatchItem& item, size_t seed) noexcept
{
    return RecordHasher(seed).add(item.trackId).add(item.patch).add(item.canonicalPatch).result();
}

} // namespace kavro
