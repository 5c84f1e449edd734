#include "KavroApp/Browse/ContextPlaybackActions.h"

#include "KavroApp/Model/LibraryModel.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <QPointer>

namespace kavro {

void ContextPlaybackActions::playAlbum(const QString& artist, const QString& album, LibraryModel& model,
                                       PlaybackEngine& playback)
{
    // The engine may go before the resolution returns (window closed); then nothing plays.
    QPointer<PlaybackEngine> engine(&playback);
    model.resolveTracksForAlbumPlayback(artist, album).then(&model, [engine](const QList<Track>& tracks) {
        if (tracks.isEmpty() || !engine)
            return;
        engine->playAlbumTracks(tracks, 0, true);
    });
}

void ContextPlaybackActions::play(const Track& track, const QList<Track>& queueTracks, PlaybackEngine& playback)
{
    for (qsizetype i = 0; i < queueTracks.size(); ++i)
        if (queueTracks[i].id == track.id) {
            playback.playAlbumTracks(queueTracks, int(i), true);
            return;
        }
    playback.playTrack(track);
}


} // namespace kavro
