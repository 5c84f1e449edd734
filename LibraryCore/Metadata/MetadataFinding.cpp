/*
 * Converts findings to JSON and back, hashes them and counts the patches that have an effect.
 * Reading and writing must agree on key names and on which keys are optional, since stored
 * findings return through fromJson. Kinds and patches are coded by their own types, while the risk
 * texts are defined here.
 */
#include "LibraryCore/Metadata/MetadataFinding.h"

#include <algorithm>
#include <QJsonArray>

#include "LibraryCore/Model/RecordHash.h"
#include "LibraryCore/Model/RecordJson.h"

namespace kavro {

QString toText(MetadataAutoFixRisk risk)
{
    switch (risk) {
    case MetadataAutoFixRisk::low: return QStringLiteral("low");
    case MetadataAutoFixRisk::medium: return QStringLiteral("medium");
    case MetadataAutoFixRisk::high: return QStringLiteral("high");
    }
    return {};
}

template <> std::optional<MetadataAutoFixRisk> fromText(QStringView text)
{
    // A new risk level has to join this list as well as the switch, or its text would be written
    // but never read back.
    for (const MetadataAutoFixRisk risk : {MetadataAutoFixRisk::low, MetadataAutoFixRisk::medium, MetadataAutoFixRisk::high})
        if (text == toText(risk))
            return risk;
    return std::nullopt;
}

qsizetype MetadataFinding::materiallyNonEmptyPatchCount() const
{
    // Items that change nothing stay in suggestedPatches and are merely not counted, so this can
    // be lower than the list's size.
    return std::count_if(suggestedPatches.cbegin(), suggestedPatches.cend(),
                         [](const MetadataPatchItem& item) { return !item.materiallyEmpty(); });
}

QJsonObject MetadataFinding::toJson() const
{
    QJsonArray trackIds;
    for (const qint64 trackId : affectedTrackIds)
        trackIds.append(QJsonValue(trackId));
    QJsonArray patches;
    for (const MetadataPatchItem& item : suggestedPatches)
        patches.append(item.toJson());
    QJsonObject object{
        {QStringLiteral("id"), id},
        {QStringLiteral("kind"), MetadataFindingKindCoding::toJson(kind)},
        {QStringLiteral("summary"), summary},
        {QStringLiteral("detail"), detail},
        {QStringLiteral("affectedTrackIds"), trackIds},
        {QStringLiteral("suggestedPatches"), patches},
        {QStringLiteral("isAutoFixable"), isAutoFixable},
        {QStringLiteral("autoFixRisk"), toText(autoFixRisk)},
    };
    // Presence decides, not content: an album artist that is present but empty is still written,
    // as an empty string, and stays distinct from an absent one.
    if (albumArtist)
        object.insert(QStringLiteral("albumArtist"), *albumArtist);
    if (albumTitle)
        object.insert(QStringLiteral("albumTitle"), *albumTitle);
    return object;
}

MetadataFinding MetadataFinding::fromJson(const QJsonObject& object)
{
    using namespace RecordJson;
    // Filled as a local value, so an exception partway leaves the caller with no half-read
    // finding.
    MetadataFinding finding;
    finding.id = asString(required(object, u"id"), u"id");
    // The kind has its own decoder because it also accepts a legacy text, which the plain enum
    // lookup used for autoFixRisk does not provide.
    finding.kind = MetadataFindingKindCoding::fromJson(required(object, u"kind"));
    finding.summary = asString(required(object, u"summary"), u"summary");
    finding.detail = asString(required(object, u"detail"), u"detail");
    finding.albumArtist = optionalString(object, u"albumArtist");
    finding.albumTitle = optionalString(object, u"albumTitle");
    // Elements are decoded under the array's own key name, so an error does not carry the
    // element's index.
    for (const QJsonValue& trackId : asArray(required(object, u"affectedTrackIds"), u"affectedTrackIds"))
        finding.affectedTrackIds.append(asInt64(trackId, u"affectedTrackIds"));
    for (const QJsonValue& item : asArray(required(object, u"suggestedPatches"), u"suggestedPatches"))
        finding.suggestedPatches.append(MetadataPatchItem::fromJson(asObject(item, u"suggestedPatches")));
    finding.isAutoFixable = asBool(required(object, u"isAutoFixable"), u"isAutoFixable");
    finding.autoFixRisk = asEnum<MetadataAutoFixRisk>(required(object, u"autoFixRisk"), u"autoFixRisk",
                                                      [](QStringView text) { return fromText<MetadataAutoFixRisk>(text); });
    return finding;
}

size_t qHash(const MetadataFinding& finding, size_t seed) noexcept
{
    // These are the same ten fields that the defaulted operator== compares, so equal findings hash
    // alike. A new field joins the comparison by itself but has to be added here by hand; leaving
    // it out keeps the hash valid but makes findings that differ only there collide. Nothing
    // outside the comparison may be added, or equal findings could hash differently.
    return RecordHasher(seed)
        .add(finding.id)
        .add(finding.kind)
        .add(finding.summary)
        .add(finding.detail)
        .add(finding.albumArtist)
        .add(finding.albumTitle)
        .add(finding.affectedTrackIds)
        .add(finding.suggestedPatches)
        .add(finding.isAutoFixable)
        .add(finding.autoFixRisk)
        .result();
}

} // namespace kavro
