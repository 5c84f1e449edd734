// Whether a queue that just ran out was one whole album, and if so which album plays next: the one
// after it in album order, or the library's first after the last. Pure rule over the repository's
// reads, no state; called by the engine's host callback on the main thread.
#pragma once

#include <optional>
#include <QList>

#include "LibraryCore/Model/Track.h"

namespace kavro {

class LibraryRepository;

namespace NextAlbumPlaybackContinuation {

// None when the source queue is empty, did not end on the finished track, mixes albums, or is not
// every track of its album (in any order); also none for an empty library. The next album's tracks
// come in album order and may be empty. Repository errors are thrown unchanged.
std::optional<QList<Track>> tracksAfterCompletingAlbum(LibraryRepository& repository, const Track& finishedTrack,
                                                       const QList<Track>& sourceQueue);

} // namespace NextAlbumPlaybackContinuation

} // namespace kavro
