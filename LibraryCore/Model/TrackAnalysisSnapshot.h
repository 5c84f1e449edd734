// The analysed facets of one track as the views read them: whether the analysis finished and the
// tempo it measured, its mood and vibes. A plain value; any thread.
#pragma once

#include <optional>
#include <QList>

#include "LibraryCore/Model/AnalysisMood.h"
#include "LibraryCore/Model/TrackAnalysisRecord.h"

namespace kavro {

enum class TrackAnalysisStatus { pending, complete, failed };

struct TrackAnalysisSnapshot {
    TrackAnalysisStatus status = TrackAnalysisStatus::pending;
    std::optional<double> bpmAnalyzed;
    // Meaningful only once the status is complete. Nothing reads mood and vibes from the stored row
    // yet, so fromRecord leaves them empty.
    std::optional<AnalysisMood> analysisMood;
    QList<AnalysisVibe> analysisVibes;
    double bpmConfidence = 0;
    std::optional<QString> failureReason;
    std::optional<QDateTime> analyzedAt; // UTC

    friend bool operator==(const TrackAnalysisSnapshot&, const TrackAnalysisSnapshot&) = default;

    // The stored row's status text: "complete" and "failed" as such, anything else pending; its mood
    // text when it names one.
    static TrackAnalysisSnapshot fromRecord(const TrackAnalysisRecord& record)
    {
        TrackAnalysisStatus status = TrackAnalysisStatus::pending;
        if (record.status == u"complete")
            status = TrackAnalysisStatus::complete;
        else if (record.status == u"failed")
            status = TrackAnalysisStatus::failed;
        TrackAnalysisSnapshot snapshot{status, record.bpmAnalyzed};
        if (record.analysisMood)
            snapshot.analysisMood = fromText<AnalysisMood>(*record.analysisMood);
        snapshot.bpmConfidence = record.bpmConfidence.value_or(0);
        snapshot.failureReason = record.failureReason;
        snapshot.analyzedAt = record.analyzedAt;
        return snapshot;
    }
};

} // namespace kavro
