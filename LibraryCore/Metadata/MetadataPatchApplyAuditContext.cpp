/*
 * Creates the context for a new batch under a random id, leaving appliedAt empty for the caller to
 * set if needed.
 */
#include "LibraryCore/Metadata/MetadataPatchApplyAuditContext.h"

#include <QUuid>

namespace kavro {

MetadataPatchApplyAuditContext MetadataPatchApplyAuditContext::newBatch(const QString& source, bool requestedEmbeddedFileWrite)
{
    return {
        .batchId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(),
        .source = source,
        .requestedEmbeddedFileWrite = requestedEmbeddedFileWrite,
    };
}

} // namespace kavro
