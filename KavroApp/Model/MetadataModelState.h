// Records the metadata windows keep on the model: which phase a findings scan is in, the summary of
// the last successful patch apply, and an open tag editor session. Plain values; main thread.
#pragma once

#include <QList>
#include <QString>
#include <QUuid>

#include "KavroApp/Model/MetadataScanProgressRelay.h"
#include "LibraryCore/Metadata/MetadataPatchApplyAcknowledgment.h"
#include "LibraryCore/Model/Track.h"

namespace kavro {

enum class MetadataEditorScope { trackList, album };

// Identified by its id and deliberately without equality: every write of the model's field redraws
// the editor's readers, even of a session equal in content.
struct MetadataEditorSession {
    QUuid id = QUuid::createUuid();
    QList<Track> tracks;
    int initialIndex = 0;
    MetadataEditorScope scope = MetadataEditorScope::trackList;
};

} // namespace kavro
