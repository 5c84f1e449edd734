/*
 * Maps each export status to a fixed lower-case word.
 */
#include "LibraryCore/Tags/PassthroughExportSession.h"

namespace kavro {

QString toText(PassthroughExportStatus status)
{
    switch (status) {
    case PassthroughExportStatus::unknown: return QStringLiteral("unknown");
    case PassthroughExportStatus::waiting: return QStringLiteral("waiting");
    case PassthroughExportStatus::exporting: return QStringLiteral("exporting");
    case PassthroughExportStatus::completed: return QStringLiteral("completed");
    case PassthroughExportStatus::failed: return QStringLiteral("failed");
    case PassthroughExportStatus::cancelled: return QStringLiteral("cancelled");
    }
    // Reached just by a value outside the enumerators, which a cast can produce; without it such a
    // call would run off the end.
    return QStringLiteral("unknown");
}

} // namespace kavro
