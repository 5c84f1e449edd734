// What the user types into a cell of the fix window's repair table: the one-facet patch a text
// becomes, the per-track overlay those patches gather in, and the per-column bulk edit of a table.
// Pure functions over values the window holds; main thread in use, any thread in tests.
#pragma once

#include <optional>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include "LibraryCore/Metadata/MetadataPatchItem.h"
#include "LibraryCore/Metadata/MetadataRepairAggregation.h"
#include "LibraryCore/Model/Track.h"

namespace kavro {

namespace MetadataFixOperatorPatchFragment {

// The item for the trimmed text under one facet key, or nothing when the text is no value of that
// facet (or the key is none). Track, disc, year and the two totals take whole numbers of at least 1
// (a file holds no track 0 or -3); bpm at least 0. Lists split at ";" with blanks dropped; the
// narrow texts take an empty text as a value, the canonical texts as no change.
std::optional<MetadataPatchItem> build(qint64 trackId, const QString& facetKey, const QString& text);
// The readings of a typed text every editor of these values shares: a decimal integer (an optional
// single sign, then ASCII digits only, within 64 bits), and a list split at ";" with each entry
// trimmed and blank entries dropped (order and repeats kept).
std::optional<qint64> integerValue(const QString& text);
QStringList listValue(const QString& text);
// A canonical patch setting the one plain text facet named (subtitle … grouping); nothing set for
// an empty text or another key.
TrackCanonicalTagPatch canonicalStringFacet(const QString& facetKey, const QString& text);

} // namespace MetadataFixOperatorPatchFragment

// The user's overrides, by track id. No entry is materially empty and each entry's track id is its key.
using MetadataFixOperatorOverlays = QHash<qint64, MetadataPatchItem>;

namespace MetadataFixOperatorOverlay {

using Row = MetadataRepairAggregation::MergedRepairRow;

// The fragment over the row's entry (its facets replacing those overridden before); an entry left
// changing nothing is removed.
void mergeOperatorFragment(MetadataFixOperatorOverlays& overlays, const Row& row, const MetadataPatchItem& fragment);
// The row's suggestion with its overrides laid over it.
MetadataPatchItem effectiveMerged(const MetadataFixOperatorOverlays& overlays, const Row& row);
// Every override of the row's track at once.
void clearOperatorOverlay(MetadataFixOperatorOverlays& overlays, const Row& row);

// The column in bulk edit mode: the same key again ends it, another key moves it.
std::optional<QString> toggledBulkEdit(const std::optional<QString>& current, const QString& facetKey);
// One text for every target row (the given targets, or all rows when there are none), each row
// whose track is cached; a text that is no value for the first target changes no row.
void commitLinkedBulk(MetadataFixOperatorOverlays& overlays, const QList<Row>& bulkApplyTargetRows, const QList<Row>& rows,
                      const QHash<qint64, Track>& tracksById, const QString& facetKey, const QString& text);

} // namespace MetadataFixOperatorOverlay
} // namespace kavro
