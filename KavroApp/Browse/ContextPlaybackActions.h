// Where a gesture to play a browse object becomes a command of the playback engine. Holds no state;
// every operation gets the model and the engine it acts on. Main thread only.
#pragma once

#include <QList>
#include <QString>

#include "LibraryCore/Model/Track.h"
#include "KavroApp/TrackList/TrackContextMenu.h"

namespace kavro {

class LibraryModel;
class PlaybackEngine;

namespace ContextPlaybackActions {

// Returns at once; when the album's tracks resolve to any, they replace the queue and play from the
// first track in album order, whatever the shuffle setting.
void playAlbum(const QString& artist, const QString& album, LibraryModel& model, PlaybackEngine& playback);
// The same resolution, then: the engine's shuffle of the whole album; inserted after the current
// track; appended to the queue. None of them interrupts what plays but the shuffle.
void shuffleAlbum(const QString& artist, const QString& album, LibraryModel& model, PlaybackEngine& playback);
void playNextAlbum(const QString& artist, const QString& album, LibraryModel& model, PlaybackEngine& playback);
void playAfterAlbum(const QString& artist, const QString& album, LibraryModel& model, PlaybackEngine& playback);
// A track played from the list it was shown in: the whole list in its order from the track's first
// entry, or the track alone when the list does not hold it.
void play(const Track& track, const TrackPlaybackContext& context, PlaybackEngine& playback);

// Plays the context's queue from the track (matched by id) in the given order; a track not in the
// queue plays alone.
void play(const Track& track, const QList<Track>& queueTracks, PlaybackEngine& playback);

} // namespace ContextPlaybackActions

} // namespace kavro
