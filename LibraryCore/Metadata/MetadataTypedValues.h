// The values the user typed (a field of the tag editor, or a cell of the fix window over its
// suggestion) win over every later suggestion: no finding proposes to change one back, so no
// one-click fix undoes it and no two windows show two "after" values for it. The audit log knows
// which values were typed: every facet of an editor save, and the facets an apply's source names
// after its typed marker. Pure; any thread.
#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>

#include "LibraryCore/Metadata/MetadataFinding.h"
#include "LibraryCore/Metadata/MetadataPatchItem.h"

namespace kavro {

struct Track;

namespace MetadataTypedValues {

// The tag editor's audit source: every facet it stores was typed.
inline constexpr QStringView editorAuditSource = u"context_menu_edit";
inline constexpr QStringView typedMarker = u"|typed=";

// What an apply appends to its audit source for the facet keys the user typed: the marker and the
// keys, sorted and joined with ","; empty for none.
QString sourceSuffix(const QSet<QString>& facetKeys);

// The facet keys an audit row of that source and applied item says were typed.
QSet<QString> typedFacetKeys(QStringView source, const MetadataPatchItem& applied);

// Whether the track still holds what the applied item typed for the facet (a later fix, or a
// restore, may have changed it since).
bool stillHolds(const Track& track, const QString& facetKey, const MetadataPatchItem& applied);

// The findings without any change of a typed value: the typed facets leave each track's patch
// item, an item left changing nothing leaves the finding with its track, and a finding that
// proposed changes and has none left goes.
QList<MetadataFinding> sparingTypedValues(QList<MetadataFinding> findings, const QHash<qint64, QSet<QString>>& typedFacetsByTrack);

} // namespace MetadataTypedValues
} // namespace kavro
