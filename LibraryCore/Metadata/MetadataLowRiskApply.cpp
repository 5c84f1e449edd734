/*
 * Filters the findings, lets the repair aggregation merge what is left, and returns the merged
 * patches that still change something.
 */
#include "LibraryCore/Metadata/MetadataLowRiskApply.h"

#include "LibraryCore/Metadata/MetadataRepairAggregation.h"

namespace kavro::MetadataLowRiskApply {

namespace {

bool qualifiesForLowRiskApply(const MetadataFinding& finding)
{
    return finding.isAutoFixable && finding.autoFixRisk == MetadataAutoFixRisk::low && finding.materiallyHasSuggestedPatches();
}

} // namespace

QList<MetadataPatchItem> mergedPatchItems(const QList<MetadataFinding>& findings)
{
    // Filtering comes before the merge, so a finding that does not qualify cannot influence a
    // merged patch.
    QList<MetadataFinding> qualifying;
    for (const MetadataFinding& finding : findings) {
        if (qualifiesForLowRiskApply(finding))
            qualifying.append(finding);
    }
    QList<MetadataPatchItem> items;
    for (const MetadataRepairAggregation::MergedRepairRow& row : MetadataRepairAggregation::mergedRepairs(qualifying)) {
        // The earlier test looked at single findings and says nothing about the merged result.
        if (!row.mergedPatch.materiallyEmpty())
            items.append(row.mergedPatch);
    }
    return items;
}

} // namespace kavro::MetadataLowRiskApply
