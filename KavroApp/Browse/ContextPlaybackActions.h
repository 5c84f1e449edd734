// Where a gesture to play a browse object becomes a command of the playback engine. Holds no state;
// every operation gets the model and the engine it acts on. Main thread only.
#pragma once

#include <QList>
#include <QString>

#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Model/Track.h"
#include "KavroApp/TrackList/TrackContextMenu.h"

namespace kavro {

class LibraryModel;
class PlaybackEngine;

namespace ContextPlaybackActions {

// Most tracks a genre or composer queue holds: the first of the repository's order.
inline constexpr int kTagQueueLimit = 19;
// The first kTagQueueLimit tracks; a shorter list whole.
QList<Track> tagQueueTracks(const QList<Track>& tracks);

// Genre and composer actions read the tracks (artist, album, disc, track, title order) on the
// model's menu worker and return at once; the engine call follows on the main thread unless a newer
// menu action began. A read error goes to the model's lastError; no library or no tracks does nothing.
// Up to 19 of the genre's tracks replace the queue and play in list order, whatever the shuffle setting.
void playGenre(const QString& genre, LibraryModel& model, PlaybackEngine& playback);
// Up to 19 of the genre's tracks go right after the current track, or to the end of the queue.
void playNextGenre(const QString& genre, LibraryModel& model, PlaybackEngine& playback);
void playAfterGenre(const QString& genre, LibraryModel& model, PlaybackEngine& playback);
// Up to 19 of the composer's tracks replace the queue in list order, or go to the engine's shuffle
// (which then draws only from those 19).
void playComposer(const QString& composer, LibraryModel& model, PlaybackEngine& playback);
void shuffleComposer(const QString& composer, LibraryModel& model, PlaybackEngine& playback);

// Returns at once; when the album's tracks resolve to any, they replace the queue and play from the
// first track in album order, whatever the shuffle setting.
void playAlbum(const ArtworkKey& album, LibraryModel& model, PlaybackEngine& playback);
// The same resolution, then: the engine's shuffle of the whole album; inserted after the current
// track; appended to the queue. None of them interrupts what plays but the shuffle.
void shuffleAlbum(const ArtworkKey& album, LibraryModel& model, PlaybackEngine& playback);
void playNextAlbum(const ArtworkKey& album, LibraryModel& model, PlaybackEngine& playback);
void playAfterAlbum(const ArtworkKey& album, LibraryModel& model, PlaybackEngine& playback);
// A track played from the list it was shown in: the whole list in its order from the track's first
// entry, or the track alone when the list does not hold it.
void play(const Track& track, const TrackPlaybackContext& context, PlaybackEngine& playback);

// Plays the context's queue from the track (matched by id) in the given order; a track not in the
// queue plays alone.
void play(const Track& track, const QList<Track>& queueTracks, PlaybackEngine& playback);

} // namespace ContextPlaybackActions

} // namespace kavro
