// A tag write a fix still owes one audio file: the fix's batch, when it was queued and the patch
// item the write takes. Stored in metadata_file_write_journal until the file took the tags; a
// plain value, any thread.
#pragma once

#include <QDateTime>
#include <QString>

#include "LibraryCore/Metadata/MetadataPatchItem.h"

namespace kavro {

struct PendingFileTagWrite {
    QString batchId;
    QDateTime queuedAt;
    MetadataPatchItem item;

    friend bool operator==(const PendingFileTagWrite&, const PendingFileTagWrite&) = default;
};

} // namespace kavro
