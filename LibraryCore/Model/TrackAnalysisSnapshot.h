// The analysed facets of one track as the views read them: whether the analysis finished and the
// tempo it measured. A plain value; any thread.
#pragma once

#include <optional>

#include "LibraryCore/Model/TrackAnalysisRecord.h"

namespace kavro {

enum class TrackAnalysisStatus { pending, complete, failed };

struct TrackAnalysisSnapshot {
    TrackAnalysisStatus status = TrackAnalysisStatus::pending;
    std::optional<double> bpmAnalyzed;

    friend bool operator==(const TrackAnalysisSnapshot&, const TrackAnalysisSnapshot&) = default;

    // The stored row's status text: "complete" and "failed" as such, anything else pending.
    static TrackAnalysisSnapshot fromRecord(const TrackAnalysisRecord& record)
    {
        TrackAnalysisStatus status = TrackAnalysisStatus::pending;
        if (record.status == u"complete")
            status = TrackAnalysisStatus::complete;
        else if (record.status == u"failed")
            status = TrackAnalysisStatus::failed;
        return {status, record.bpmAnalyzed};
    }
};

} // namespace kavro
