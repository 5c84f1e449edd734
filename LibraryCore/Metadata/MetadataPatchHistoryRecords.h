// What the patch history shows of the audit log: one applied batch, one track's changed fields in
// it, and the outcome of reverting a batch. Plain values; any thread.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

namespace kavro {

struct MetadataPatchAuditBatchSummary {
    QString batchId;
    QDateTime appliedAt; // UTC
    QString source;
    int trackCount = 0;
    bool requestedEmbeddedFileWrite = false;
    bool wasRestored = false;
    friend bool operator==(const MetadataPatchAuditBatchSummary&, const MetadataPatchAuditBatchSummary&) = default;
};

struct MetadataPatchAuditFieldChange {
    QString fieldLabel;
    QString before;
    QString after;
    friend bool operator==(const MetadataPatchAuditFieldChange&, const MetadataPatchAuditFieldChange&) = default;
};

struct MetadataPatchAuditTrackChange {
    qint64 trackId = 0;
    QString path;
    QList<MetadataPatchAuditFieldChange> fieldChanges;
    friend bool operator==(const MetadataPatchAuditTrackChange&, const MetadataPatchAuditTrackChange&) = default;
};

struct MetadataPatchRevertResult {
    QString originalBatchId;
    QString revertBatchId;
    int restoredTrackCount = 0;
    int skippedConflictTrackCount = 0;
    int skippedMissingTrackCount = 0;
    friend bool operator==(const MetadataPatchRevertResult&, const MetadataPatchRevertResult&) = default;
};

} // namespace kavro
