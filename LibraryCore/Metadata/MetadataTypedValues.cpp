/*
 * Writes the facets the user typed into an audit source as a suffix, reads them back, and removes
 * them from suggested findings. sourceSuffix and typedFacetKeys are two halves of one text format
 * and must agree on the marker and the comma. stillHolds tests one recorded value against the
 * track's present tags, while sparingTypedValues filters whole findings by keys grouped under
 * track ids.
 */
#include "LibraryCore/Metadata/MetadataTypedValues.h"

#include <algorithm>
#include <QStringList>

#include "LibraryCore/Metadata/MetadataFixPatchFacetFilter.h"
#include "LibraryCore/Metadata/MetadataRepairAggregation.h"
#include "LibraryCore/Model/Track.h"

namespace kavro::MetadataTypedValues {

QString sourceSuffix(const QSet<QString>& facetKeys)
{
    if (facetKeys.isEmpty())
        return {};
    QStringList keys(facetKeys.cbegin(), facetKeys.cend());
    // A QSet has no dependable order, so sorting gives equal sets the same text: year and album
    // become "|typed=album,year".
    std::sort(keys.begin(), keys.end());
    return typedMarker.toString() + keys.join(u',');
}

QSet<QString> typedFacetKeys(QStringView source, const MetadataPatchItem& applied)
{
    if (source == editorAuditSource)
        return MetadataRepairAggregation::touchedFacadeKeys(applied);
    // The last marker counts, so text before it may contain another. "fix|typed=album,year" gives
    // album and year.
    const qsizetype marker = source.lastIndexOf(typedMarker);
    if (marker < 0)
        return {};
    QSet<QString> keys;
    for (const QStringView key : source.mid(marker + typedMarker.size()).split(u',', Qt::SkipEmptyParts))
        keys.insert(key.toString());
    return keys;
}

bool stillHolds(const Track& track, const QString& facetKey, const MetadataPatchItem& applied)
{
    const CanonicalTrackTags now = track.resolvedCanonicalTags();
    // Applies the item to the track as it is now: if the facet would display the same afterwards,
    // the typed value is still in place.
    const CanonicalTrackTags typed = MetadataRepairAggregation::simulatedCanonicalAfterApply(track, applied);
    return MetadataRepairAggregation::displayFacet(facetKey, now, track)
        == MetadataRepairAggregation::displayFacet(facetKey, typed, track);
}

QList<MetadataFinding> sparingTypedValues(QList<MetadataFinding> findings, const QHash<qint64, QSet<QString>>& typedFacetsByTrack)
{
    if (typedFacetsByTrack.isEmpty())
        return findings;
    QList<MetadataFinding> kept;
    kept.reserve(findings.size());
    for (MetadataFinding& finding : findings) {
        // Findings that came without patches pass untouched here, which keeps them apart from
        // those whose patches are all stripped below.
        if (finding.suggestedPatches.isEmpty()) {
            kept.append(std::move(finding));
            continue;
        }
        QList<MetadataPatchItem> patches;
        for (const MetadataPatchItem& item : std::as_const(finding.suggestedPatches)) {
            const auto typed = typedFacetsByTrack.constFind(item.trackId);
            if (typed == typedFacetsByTrack.cend()) {
                patches.append(item);
                continue;
            }
            const MetadataPatchItem spared = MetadataFixPatchFacetFilter::stripping(*typed, item);
            if (spared.materiallyEmpty())
                finding.affectedTrackIds.removeAll(item.trackId);
            else
                patches.append(spared);
        }
        if (patches.isEmpty())
            continue;
        finding.suggestedPatches = std::move(patches);
        kept.append(std::move(finding));
    }
    return kept;
}

} // namespace kavro::MetadataTypedValues
