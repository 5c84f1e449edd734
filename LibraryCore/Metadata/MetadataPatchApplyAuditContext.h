// What an audited patch batch records on each of its audit rows: the batch identity, the flow that
// applied it and whether that flow also writes the tags into the audio files. Built by the caller of
// LibraryRepository::applyMetadataPatches; a plain value, any thread.
#pragma once

#include <QString>

namespace kavro {

struct MetadataPatchApplyAuditContext {
    QString batchId; // a new UUID text per batch (upper-case, with hyphens)
    QString source;  // the flow's source token
    bool requestedEmbeddedFileWrite = false; // recorded only; the apply itself never writes files

    friend bool operator==(const MetadataPatchApplyAuditContext&, const MetadataPatchApplyAuditContext&) = default;

    // A context with a fresh batch id: QUuid text, braces dropped, upper-cased.
    static MetadataPatchApplyAuditContext newBatch(const QString& source, bool requestedEmbeddedFileWrite = false);
};

} // namespace kavro
