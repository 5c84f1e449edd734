// Every suggestion for one track merged into one repair row, and the facet vocabulary of the fix
// window's repair table (keys, column order, titles, display values, the tags after a fix). The
// fix window's table, the low-risk automatic fixes and the review window build on it. Pure
// functions (constants built once); any thread.
#pragma once

#include <optional>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "LibraryCore/Metadata/MetadataFinding.h"
#include "LibraryCore/Metadata/MetadataPatchItem.h"
#include "LibraryCore/Model/CanonicalTrackTags.h"

namespace kavro {

struct Track;

namespace MetadataRepairAggregation {

// One track's merged suggestion: the row of the fix window's repair table.
struct MergedRepairRow {
    qint64 trackId = 0;
    MetadataPatchItem mergedPatch; // its trackId equals the row's

    qint64 id() const noexcept { return trackId; }
    friend bool operator==(const MergedRepairRow&, const MergedRepairRow&) = default;
};

size_t qHash(const MergedRepairRow& row, size_t seed = 0) noexcept;

// --- Merging (the field rule: a later present value wins, whatever it holds; lists replaced whole) ---

// Field by field, a field the later patch sets replaces the earlier one.
TrackMetadataPatch mergeTrackMetadata(const TrackMetadataPatch& earlier, const TrackMetadataPatch& later);

// The order findings are folded in: a later rank wins every field it sets. Whitespace trims 0,
// digit-only genres 1, MusicBrainz fills 5, artist-peer genres 8, album-peer genres 9, MusicBrainz
// corrections 15, every other kind 10.
int mergeRank(MetadataFindingKind kind) noexcept;
// One row per track with a material suggestion, ascending by track id. Findings fold by rank,
// equal ranks by id (code-point order of the composed ids), equal ids in input order; each
// finding's items in list order; materially empty items are skipped.
QList<MergedRepairRow> mergedRepairs(const QList<MetadataFinding>& findings);
// rhs over lhs; both must be items of the same track (a caller's invariant).
MetadataPatchItem mergePatchItemsForSameTrack(const MetadataPatchItem& lhs, const MetadataPatchItem& rhs);
// The user's edits over a merged suggestion; base unchanged for no overlay, another track's
// overlay or a materially empty one.
MetadataPatchItem mergingOperatorOverlay(const MetadataPatchItem& base, const std::optional<MetadataPatchItem>& overlay);
// The row as a finding of kind uiAggregatedTrackRepair ("ui_agg_track|" + the track id), so the
// paths that take findings can take a row.
MetadataFinding aggregatedFinding(const MergedRepairRow& row);

// --- Facets (MetadataRepairFacets.cpp) ---
// A facet key is a field name of CanonicalTrackTags or "embedSiblingCoverArt" (the narrow embed
// request); keys compare exactly.

// The 30 keys with a fixed column place, in that order (title, album, track, genre and genres have none).
const QStringList& facadeColumnOrdering();
// "artworkPath", "track", "title", "album", "genre".
const QSet<QString>& repairTableCoreFacetKeys();
// The keys the item changes: each present narrow field with its companion list ("artist" also
// touches "artists", "genre" "genres", "composer" "performers"; the embed request when present,
// true or false), and every facet the canonical patch sets. The JPEG fields touch none.
QSet<QString> touchedFacadeKeys(const MetadataPatchItem& item);
// The union over the rows' merged patches: keys of facadeColumnOrdering in its order, then the
// rest in text order.
QStringList unionTouchedFacetKeys(const QList<MergedRepairRow>& rows);
// unionTouchedFacetKeys(mergedRepairs(findings)) without the merge: a merged patch holds a field
// exactly when one of the track's material items does, so only which fields are present is read.
QStringList unionTouchedFacetKeysOfFindings(const QList<MetadataFinding>& findings);
// The catalog's keys without the core ones, then "embedSiblingCoverArt"; without "label" and "bpm"
// unless asked.
QStringList repairTableSupplementalFacetKeys(bool includeLabelAndBPM);
// The column title; a text that is no key comes back unchanged.
QString facetTitle(const QString& key);
// The display text of one facet of the tags: texts as stored, numbers in plain decimal, lists
// joined with "; ", "Yes"/"No" for the compilation flag, an em dash for an absent value. Title,
// artist, album, track, disc, year, genre and composer fall back to the track's own field when
// the facet is absent (a present empty text shows as empty).
QString displayFacet(const QString& key, const CanonicalTrackTags& tags, const Track& hotFallback);
// "Embed sibling cover" for a true embed request under "embedSiblingCoverArt", else the dash.
QString displayNarrowPatchFacet(const QString& key, const TrackMetadataPatch& patch);
// The track's tags (its stored ones, or those projected from its fields) after the item's narrow
// patch and then its canonical patch; the embed request and JPEGs take no part.
CanonicalTrackTags simulatedCanonicalAfterApply(const Track& track, const MetadataPatchItem& mergedItem);

} // namespace MetadataRepairAggregation
} // namespace kavro
