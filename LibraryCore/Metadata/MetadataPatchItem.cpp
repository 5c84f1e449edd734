#include "LibraryCore/Metadata/MetadataPatchItem.h"

#include <QJsonArray>

#include "LibraryCore/Model/CanonicalTagsHotProjector.h"
#include "LibraryCore/Model/CanonicalTrackTags.h"
#include "LibraryCore/Model/RecordHash.h"
#include "LibraryCore/Model/RecordJson.h"
#include "LibraryCore/Support/Text.h"

namespace kavro {

QJsonObject MetadataPatchItem::toJson() const
{
    QJsonObject object{
        {QStringLiteral("trackId"), QJsonValue(trackId)},
        {QStringLiteral("patch"), patch.toJson()},
    };
    if (canonicalPatch)
        object.insert(QStringLiteral("canonicalPatch"), canonicalPatch->toJson());
    if (!evidence.isEmpty()) {
        QJsonArray list;
        for (const MetadataPatchEvidence& each : evidence)
            list.append(each.toJson());
        object.insert(QStringLiteral("evidence"), list);
    }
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
    if (const auto value = optional(object, u"evidence")) {
        for (const QJsonValue& each : asArray(*value, u"evidence"))
            item.evidence.append(MetadataPatchEvidence::fromJson(asObject(each, u"evidence")));
    }
    return item;
}

CanonicalTrackTags MetadataPatchItem::appliedTo(CanonicalTrackTags tags) const
{
    if (!patch.isEmpty())
        tags.applyNarrowHotFields(patch);
    if (canonicalPatch && !canonicalPatch->isEmpty())
        tags.apply(*canonicalPatch);
    // Left alone, "release_date" 1919 under a fixed year 2019 would bring the old year back at the
    // next analysis.
    const bool setsYear = patch.year || (canonicalPatch && canonicalPatch->year);
    if (setsYear && !(canonicalPatch && canonicalPatch->releaseDate) && tags.year && !Text::isBlank(tags.releaseDate)) {
        const std::optional<qint64> dated = CanonicalTrackTags::leadingCalendarYear(*tags.releaseDate);
        if (dated != tags.year)
            tags.releaseDate = QString::number(*tags.year);
    }
    return tags;
}

void MetadataPatchItem::applyTo(TrackRecord& record) const
{
    const CanonicalTrackTags tags = appliedTo(CanonicalTrackTags::resolving(record));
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
    return RecordHasher(seed).add(item.trackId).add(item.patch).add(item.canonicalPatch).add(item.evidence).result();
}

} // namespace kavro
