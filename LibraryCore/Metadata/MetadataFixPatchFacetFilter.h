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

// The switched-off keys; when none are stored, the legacy labels are turned into keys, saved and
// their key removed. Empty when neither holds anything.
QSet<QString> loadDisabledRepairFacetKeys(SettingsStore& settings);
// Stored sorted as a string list.
void saveDisabledRepairFacetKeys(SettingsStore& settings, const QSet<QString>& keys);

} // namespace LibraryMetadataPreferences

namespace MetadataFixPatchFacetFilter {

// With no keys the items come back unchanged. Otherwise each item loses the named facets (narrow
// fields and canonical facets; "embedSiblingCoverArt" takes the embed request and its prefetched
// JPEG) and the items left materially empty are dropped; order kept.
QList<MetadataPatchItem> patchItems(const QSet<QString>& removingDisabledFacetKeys, const QList<MetadataPatchItem>& from);

} // namespace MetadataFixPatchFacetFilter
} // namespace kavro
