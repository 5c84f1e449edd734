#include "LibraryCore/Metadata/MetadataFixPatchFacetFilter.h"

#include <algorithm>

#include "LibraryCore/Metadata/MetadataRepairAggregation.h"
#include "LibraryCore/Support/SettingsStore.h"

namespace kavro {

namespace LibraryMetadataPreferences {

QSet<QString> loadDisabledRepairFacetKeys(SettingsStore& settings)
{
    const QStringList stored = settings.stringListValue(disabledRepairFacetKeysKey).value_or(QStringList());
    if (!stored.isEmpty())
        return QSet<QString>(stored.begin(), stored.end());
    const QStringList labels = settings.stringListValue(legacyDisabledPatchFacetLabelsKey).value_or(QStringList());
    if (labels.isEmpty())
        return {};
    QStringList vocabulary = MetadataRepairAggregation::facadeColumnOrdering();
    for (const QString& key : MetadataRepairAggregation::repairTableCoreFacetKeys())
        vocabulary.append(key);
    vocabulary.append(QStringLiteral("embedSiblingCoverArt"));
    QSet<QString> keys;
    for (const QString& label : labels) {
        const auto match = std::find_if(vocabulary.begin(), vocabulary.end(), [&](const QString& key) {
            return MetadataRepairAggregation::facetTitle(key) == label || key == label;
        });
        if (match != vocabulary.end())
            keys.insert(*match);
    }
    saveDisabledRepairFacetKeys(settings, keys);
    settings.remove(legacyDisabledPatchFacetLabelsKey);
    return keys;
}

void saveDisabledRepairFacetKeys(SettingsStore& settings, const QSet<QString>& keys)
{
    QStringList sorted(keys.begin(), keys.end());
    sorted.sort();
    settings.setStringList(disabledRepairFacetKeysKey, sorted);
}

} // namespace LibraryMetadataPreferences

namespace MetadataFixPatchFacetFilter {

namespace {

template <typename Value>
void drop(const QSet<QString>& keys, const char* key, std::optional<Value>& field)
{
    if (keys.contains(QLatin1String(key)))
        field.reset();
}

} // namespace

QList<MetadataPatchItem> patchItems(const QSet<QString>& keys, const QList<MetadataPatchItem>& from)
{
    if (keys.isEmpty())
        return from;
    QList<MetadataPatchItem> kept;
    kept.reserve(from.size());
    for (MetadataPatchItem item : from) {
        TrackMetadataPatch& patch = item.patch;
        drop(keys, "title", patch.title);
        drop(keys, "artist", patch.artist);
        drop(keys, "album", patch.album);
        drop(keys, "track", patch.trackNumber);
        drop(keys, "disc", patch.discNumber);
        drop(keys, "year", patch.year);
        drop(keys, "genre", patch.genre);
        drop(keys, "composer", patch.composer);
        if (keys.contains(QStringLiteral("embedSiblingCoverArt"))) {
            patch.embedSiblingCoverArtIntoFileIfMissing.reset();
            patch.prefetchedCoverArtJPEGForEmbedIfMissing.reset();
        }
        if (item.canonicalPatch)
            item.canonicalPatch = item.canonicalPatch->withoutFacets(keys);
        if (!item.materiallyEmpty())
            kept.append(std::move(item));
    }
    return kept;
}

} // namespace MetadataFixPatchFacetFilter
} // namespace kavro
