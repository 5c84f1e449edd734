// Where a gesture to play a browse object becomes a command of the playback engine. Holds no state;
// every operation gets the model and the engine it acts on. Main thread only.
#pragma once

#include <QList>
#include <QString>

#include "LibraryCore/Model/Track.h"

namespace kavro {

class LibraryModel;
class PlaybackEngine;

namespace ContextPlaybackActions {

// Returns at once; when the album's tracks resolve to any, they replace the queue and play from the
// first track in album order, whatever the shuffle setting.
void playAlbum(const QString& artist, const QString& album, LibraryModel& model, PlaybackEngine& playback);

// Plays the context's queue from the track (matched by id) in the given order; a track not in the
// queue plays alone.
void play(const Track& track, const QList<Track>& queueTracks, PlaybackEngine& playback);

} // namespace ContextPlaybackActions

} // namespace kavro
