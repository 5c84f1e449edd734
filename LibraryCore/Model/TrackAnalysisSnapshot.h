// One track's analysis as the views read it: whether it finished, the tempo it measured with its
// confidence, its mood and vibes, why it failed and when it was stored, with the texts the track
// table and the track editor show. A plain value; any thread.
#pragma once

#include <optional>
#include <QDateTime>
#include <QList>
#include <QString>

#include "LibraryCore/Model/AnalysisMood.h"
#include "LibraryCore/Model/TrackAnalysisRecord.h"

namespace kavro {

enum class TrackAnalysisStatus { pending, complete, failed };

// "pending", "complete", "failed": the row's status column.
QString toText(TrackAnalysisStatus status);
template <> std::optional<TrackAnalysisStatus> fromText(QStringView text);

struct TrackAnalysisSnapshot {
    TrackAnalysisStatus status = TrackAnalysisStatus::pending;
    std::optional<double> bpmAnalyzed;
    std::optional<AnalysisMood> analysisMood;
    QList<AnalysisVibe> analysisVibes;
    qint64 trackId = 0;
    double bpmConfidence = 0; // 0 when none was stored
    std::optional<QString> failureReason;
    std::optional<QDateTime> analyzedAt;

    friend bool operator==(const TrackAnalysisSnapshot&, const TrackAnalysisSnapshot&) = default;

    // A track without a row: pending, nothing measured.
    static TrackAnalysisSnapshot missing(qint64 trackId);
    // The stored row: an unknown status reads pending, unknown vibes are skipped, a vibes text
    // that is no JSON array reads as none.
    static TrackAnalysisSnapshot fromRecord(const TrackAnalysisRecord& record);

    // The track table's tempo and mood columns: "…" while pending.
    QString listBPMText() const;
    QString listMoodText() const;
    // The track editor's analysis panel.
    QString detailBPMText() const;
    QString detailMoodText() const;
    std::optional<QString> detailVibesText() const;
    std::optional<QString> detailStatusNote() const;
};

} // namespace kavro
