/*
 * Builds the banner text from the track count and, separately, from how the file tag write went.
 */
#include "LibraryCore/Metadata/MetadataPatchApplyAcknowledgment.h"

namespace kavro {

QString MetadataPatchApplyAcknowledgment::summaryLine() const
{
    // 0 gives "0 tracks", 1 gives "1 track".
    QString line = QStringLiteral("Updated %1 track%2 in your library index. ")
                       .arg(trackCount)
                       .arg(trackCount == 1 ? QString() : QStringLiteral("s"));
    // Tested first, so the failure count has no effect when no file write was requested.
    if (!requestedEmbeddedFileWrite)
        line += QStringLiteral("File tags were not changed.");
    else if (embeddedWriteFailureCount < 1)
        line += QStringLiteral("File tags were also written where supported.");
    else
        line += QStringLiteral("File tags were requested but failed on %1 file%2.")
                    .arg(embeddedWriteFailureCount)
                    .arg(embeddedWriteFailureCount == 1 ? QString() : QStringLiteral("s"));
    return line;
}

} // namespace kavro
