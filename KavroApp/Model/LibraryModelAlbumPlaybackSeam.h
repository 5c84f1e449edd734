// Album-playback reads the playback binding and the browse playback commands call, and which come
// with the album playback work: the browse album of tracks and the album that follows a finished
// one. Declared here so this code builds on its own; pure reads of the repository, main thread.
#pragma once

#include <optional>
#include <QHash>
#include <QList>
#include <QString>

#include "LibraryCore/Model/Track.h"

namespace kavro {

class LibraryRepository;

namespace albumPlaybackSeam {

struct BrowseAlbumIdentity {
    QString artist; // browse headliner
    QString album;  // browse album title
};

// The browse album under which the album grid files each track; ids it does not know are absent.
// Throws the repository's errors.
QHash<qint64, BrowseAlbumIdentity> artworkBrowseAlbumIdentityByTrackId(LibraryRepository& repository,
                                                                        const QList<qint64>& trackIds);

// The tracks of the album after the one the source queue completed, or none when the queue was not
// one whole album. Throws the repository's errors.
std::optional<QList<Track>> tracksAfterCompletingAlbum(LibraryRepository& repository, const Track& finishedTrack,
                                                       const QList<Track>& sourceQueue);

} // namespace albumPlaybackSeam
} // namespace kavro
