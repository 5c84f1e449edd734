// The tracks that form one release with a track (same folder, same album title) and the artist
// that dominates such a release, built once per run for the title credit rules. Pure; any thread.
#pragma once

#include <optional>
#include <QHash>
#include <QList>
#include <QString>

#include "LibraryCore/Metadata/Analysis/MetadataAnalysisCommon.h"

namespace kavro::MetadataAnalysis {

// The folder, U+001E and the album's collapsed lower-cased title; empty for an album that is empty
// or reads "Unknown Album".
QString folderAlbumCompoundKey(const Track& track);

// Folder-album key to its tracks, in the order given; tracks without a key are left out.
struct FolderAlbumSiblingIndex {
    QHash<QString, TrackRefs> siblings;
};
FolderAlbumSiblingIndex buildFolderAlbumSiblingIndex(const QList<Track>& tracks);

// The track's siblings (itself included); the track alone when it has no key or the index lacks it.
TrackRefs folderAlbumSiblingTracks(const Track& track, const FolderAlbumSiblingIndex& index);

// The trimmed artist of at least 70 % of the siblings (and at least two), with no tie; none on a
// release that carries a Various Artists album artist.
std::optional<QString> cohesiveAlbumDominantArtist(const TrackRefs& siblings);

} // namespace kavro::MetadataAnalysis
