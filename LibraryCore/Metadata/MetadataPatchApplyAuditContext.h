// What an audited patch batch records on each of its audit rows: the batch identity, the flow that
// applied it and whether that flow also writes the tags into the audio files. Built by the caller of
// LibraryRepository::applyMetadataPatches; a plain value, any thread.
#pragma once

#include <optional>
#include <QDateTime>
#include <QString>

namespace kavro {

struct MetadataPatchApplyAuditContext {
    QString batchId; // a new UUID text per batch (upper-case, with hyphens)
    QString source;  // the flow's source token
    bool requestedEmbeddedFileWrite = false; // recorded only; the apply itself never writes files
    // The time every row of the batch carries (UTC); the time of the apply when absent. A batch
    // stored over several applies (a section run, track by track) keeps its first apply's time.
    std::optional<QDateTime> appliedAt;

    friend bool operator==(const MetadataPatchApplyAuditContext&, const MetadataPatchApplyAuditContext&) = default;

    // A context with a fresh batch id: QUuid text, braces dropped, upper-cased.
    static MetadataPatchApplyAuditContext newBatch(const QString& source, bool requestedEmbeddedFileWrite = false);
};

} // namespace kavro
