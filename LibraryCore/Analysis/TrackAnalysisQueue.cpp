#include "LibraryCore/Analysis/TrackAnalysisQueue.h"

#include <optional>

#include "LibraryCore/Model/TrackAnalysisRecord.h"
#include "LibraryCore/Tags/EmbeddedTagPayload.h"

namespace kavro {

void TrackAnalysisQueue::ensureTrackAnalysisRow(Connection& db, qint64 trackId, const QString& path)
{
    const QString fingerprint = EmbeddedFileFingerprint::fromFilePath(path).stableKey();
    std::optional<TrackAnalysisRecord> row = TrackAnalysisRecord::fetchOne(db, trackId);
    if (!row) {
        TrackAnalysisRecord fresh;
        fresh.trackId = trackId;
        fresh.fileFingerprint = fingerprint;
        fresh.analysisVersion = analysisVersion;
        fresh.status = QStringLiteral("pending");
        fresh.insert(db);
        return;
    }
    if (row->fileFingerprint == fingerprint && row->analysisVersion >= analysisVersion)
        return;
    // A changed file (or an older analysis) invalidates every measured facet.
    TrackAnalysisRecord reset;
    reset.trackId = trackId;
    reset.fileFingerprint = fingerprint;
    reset.analysisVersion = analysisVersion;
    reset.status = QStringLiteral("pending");
    reset.update(db);
}

std::optional<QString> TrackAnalysisQueue::knownFileFingerprint(const QString& path)
{
    const EmbeddedFileFingerprint fingerprint = EmbeddedFileFingerprint::fromFilePath(path);
    if (!fingerprint.fileSize || !fingerprint.modificationDate)
        return std::nullopt;
    return fingerprint.stableKey();
}

bool TrackAnalysisQueue::fileUnchangedSinceSaved(Connection& db, qint64 trackId, const QString& path)
{
    const std::optional<QString> current = knownFileFingerprint(path);
    if (!current)
        return false;
    const std::optional<TrackAnalysisRecord> row = TrackAnalysisRecord::fetchOne(db, trackId);
    return row && row->fileFingerprint == *current;
}

} // namespace kavro
