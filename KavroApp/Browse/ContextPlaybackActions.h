// Where a gesture to play a browse object becomes a command of the playback engine. Holds no state;
// every operation gets the model and the engine it acts on. Main thread only.
#pragma once

#include <QString>

namespace kavro {

class LibraryModel;
class PlaybackEngine;

namespace ContextPlaybackActions {

// Returns at once; when the album's tracks resolve to any, they replace the queue and play from the
// first track in album order, whatever the shuffle setting.
void playAlbum(const QString& artist, const QString& album, LibraryModel& model, PlaybackEngine& playback);

} // namespace ContextPlaybackActions

} // namespace kavro
