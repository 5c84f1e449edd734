// The repair facets the user switched off under the fix window's patch fields, and the filter that
// takes them out of patch items before an apply. Keys are those of MetadataRepairAggregation's facet
// vocabulary. Pure apart from the settings store the preferences read; main thread for the store.
#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include "LibraryCore/Metadata/MetadataPatchItem.h"

namespace kavro {

class SettingsStore;

namespace LibraryMetadataPreferences {

inline const QString disabledRepairFacetKeysKey = QStringLiteral("metadataFixDisabledRepairFacetKeys");
inline const QString legacyDisabledPatchFacetLabelsKey = QStringLiteral("metadataFixDisabledPatchFacetLabels");

// The switched-off keys; when none are stored, the legacy display labels are turned into keys
// (labels that name no field give none), saved and their key removed. Empty when neither holds anything.
QSet<QString> loadDisabledRepairFacetKeys(SettingsStore& settings);
// Stored as a string list sorted without regard to case (the key is never removed).
void saveDisabledRepairFacetKeys(SettingsStore& settings, const QSet<QString>& keys);

} // namespace LibraryMetadataPreferences

namespace MetadataFixPatchFacetFilter {

// With no keys the items come back unchanged. Otherwise each item loses the named facets (narrow
// fields and canonical facets; "embedSiblingCoverArt" takes the embed request and its prefetched
// JPEG) and the items left materially empty are dropped; order kept.
// The item with the named facets cleared; a canonical patch left setting nothing becomes absent.
// The narrow patch stays even when emptied. "composer" also takes the canonical performers.
MetadataPatchItem stripping(const QSet<QString>& disabledFacetKeys, const MetadataPatchItem& item);

QList<MetadataPatchItem> patchItems(const QSet<QString>& removingDisabledFacetKeys, const QList<MetadataPatchItem>& from);

} // namespace MetadataFixPatchFacetFilter
} // namespace kavro
