// Records the metadata windows keep on the model: which phase a findings scan is in, the summary of
// the last successful patch apply, and an open tag editor session. Plain values; main thread.
#pragma once

#include <algorithm>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include "KavroApp/Model/MetadataScanProgressRelay.h"
#include "LibraryCore/Metadata/MetadataPatchApplyAcknowledgment.h"
#include "LibraryCore/Model/Track.h"

namespace kavro {

enum class MetadataEditorScope { trackList, album };

// The change of cover an editor draft holds: a new cover JPEG, none, or the album's cached cover
// to be dropped. Equal when the kind is the same and, for a new cover, the bytes are.
struct MetadataEditorArtworkEdit {
    enum class Kind { unchanged, replace, remove };
    Kind kind = Kind::unchanged;
    QByteArray jpeg; // the new cover, for replace only

    static MetadataEditorArtworkEdit unchanged() { return {}; }
    static MetadataEditorArtworkEdit replace(QByteArray jpeg) { return {Kind::replace, std::move(jpeg)}; }
    static MetadataEditorArtworkEdit remove() { return {Kind::remove, {}}; }
    bool isUnchanged() const noexcept { return kind == Kind::unchanged; }
    friend bool operator==(const MetadataEditorArtworkEdit&, const MetadataEditorArtworkEdit&) = default;
};

// Identified by its id and deliberately without equality: every write of the model's field redraws
// the editor's readers, even of a session equal in content.
struct MetadataEditorSession {
    QUuid id = QUuid::createUuid();
    QList<Track> tracks;
    int initialIndex = 0;
    MetadataEditorScope scope = MetadataEditorScope::trackList;
};

} // namespace kavro
