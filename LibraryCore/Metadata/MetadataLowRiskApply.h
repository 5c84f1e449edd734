// Which findings are safe to apply without review (auto-fixable, low risk, with a patch that
// changes something) and their patches merged into one item per track. Used by the low-risk
// fixes after indexing and by the review window. Pure; any thread.
#pragma once

#include <QList>

#include "LibraryCore/Metadata/MetadataFinding.h"

namespace kavro::MetadataLowRiskApply {

// The qualifying findings merged by the repair aggregation: at most one item per track, none
// materially empty, ascending by track id. Findings that do not qualify take no part at all.
QList<MetadataPatchItem> mergedPatchItems(const QList<MetadataFinding>& findings);

} // namespace kavro::MetadataLowRiskApply
