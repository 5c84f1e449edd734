// The outcome of the last successful metadata patch apply, as the apply banner shows it. A plain value.
#pragma once

#include <QString>

namespace kavro {

struct MetadataPatchApplyAcknowledgment {
    QString batchId;
    int trackCount = 0;
    bool requestedEmbeddedFileWrite = false;
    int embeddedWriteFailureCount = 0;

    friend bool operator==(const MetadataPatchApplyAcknowledgment&, const MetadataPatchApplyAcknowledgment&) = default;

    // "Updated N track(s) in your library index." and a sentence on the file tags.
    QString summaryLine() const;
};

} // namespace kavro
