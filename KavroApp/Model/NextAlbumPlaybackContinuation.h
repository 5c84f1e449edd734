// Whether a queue that just ran out was one whole album, and if so which album plays next: the one
// after it in album order, or the library's first after the last. Pure rule over the repository's
// reads, no state; called by the engine's host callback on the main thread.
#pragma once

#include <functional>
#include <optional>
#include <QList>

#include "LibraryCore/Model/Track.h"

namespace kavro {

class LibraryRepository;

namespace NextAlbumPlaybackContinuation {

// The copies of an album's tracks that play, one per song position (the album's artist and title
// key the format choices).
using PlaybackTracks = std::function<QList<Track>(const QList<Track>& albumTracks, const QString& albumKey)>;

// None when the source queue is empty, did not end on the finished track, mixes albums (as the album
// grid groups tracks, by headliner and title), or is not the whole album (in any order): every
// track, or one copy of each song position when the album holds a song in several formats. Also none for an empty library. The next album's tracks come in
// album order, passed through playbackTracks when given, and may be empty. Repository errors are
// thrown unchanged.
std::optional<QList<Track>> tracksAfterCompletingAlbum(LibraryRepository& repository, const Track& finishedTrack,
                                                       const QList<Track>& sourceQueue,
                                                       const PlaybackTracks& playbackTracks = {});

} // namespace NextAlbumPlaybackContinuation

} // namespace kavro
