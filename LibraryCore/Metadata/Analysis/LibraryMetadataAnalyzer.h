// The library-wide rule engine of the metadata quality work: tracks in, findings with suggested
// patches out, changing nothing. Called by the findings scan, the low-risk fixes after indexing,
// the review window's apply of all low-risk fixes and the folder audit. It runs its rule phases in
// a fixed order with progress ticks and sorts the findings once at the end. No state; every call is
// independent and runs on the caller's thread, which is also where onProgress is called (possibly
// a worker: the callback must not touch QObjects of another thread directly).
#pragma once

#include <functional>
#include <optional>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "LibraryCore/Metadata/MetadataAnalyzeProgressTick.h"
#include "LibraryCore/Metadata/MetadataFinding.h"
#include "LibraryCore/Model/LibraryFolderRoot.h"
#include "LibraryCore/Model/Track.h"
#include "LibraryCore/Tags/EmbeddedTagPayload.h"

namespace kavro {

struct LibraryMetadataAnalyzer {
    using ProgressCallback = std::function<void(const MetadataAnalyzeProgressTick&)>;

    // The library folders the tracks lie in: no folder at or above one names an artist or album to
    // the path rules ("/home/ana/Music/Loose/x.mp3" has no artist folder). Empty: whole paths.
    QStringList libraryRoots;
    // An analyzer over the folders' path prefixes.
    static LibraryMetadataAnalyzer forFolders(const QList<LibraryFolderRoot>& folders);

    // tracks: every rule sees this list as the library. artworkCachedAlbumKeys: album storage keys
    // with cached artwork (absent: the artwork rule does not run). enabledKinds: absent enables all,
    // empty none. embeddedSnapshotsByTrackId, embeddedRasterPresentTrackIds and
    // artworkBrowseAlbumStorageKeyByTrackId: side data of the embedded-tag and artwork rules.
    // onProgress: absent builds no ticks. Never fails.
    QList<MetadataFinding> analyze(const QList<Track>& tracks, const std::optional<QSet<QString>>& artworkCachedAlbumKeys,
                                   const std::optional<QSet<MetadataFindingKind>>& enabledKinds,
                                   const std::optional<QHash<qint64, EmbeddedTagPayload>>& embeddedSnapshotsByTrackId,
                                   const QSet<qint64>& embeddedRasterPresentTrackIds,
                                   const std::optional<QHash<qint64, QString>>& artworkBrowseAlbumStorageKeyByTrackId,
                                   const ProgressCallback& onProgress) const;

    // The final order of findings: by kind name, album artist (absent as empty), album title, id,
    // each in text order; a stable sort.
    static void sortFindings(QList<MetadataFinding>& findings);
};

} // namespace kavro
