#include "KavroApp/Browse/ContextPlaybackActions.h"

#include "KavroApp/Model/LibraryModel.h"
#include "LibraryCore/Support/MainThreadContext.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <QPointer>

namespace kavro {

namespace {

// Resolves the album and hands a non-empty list to the engine command. Continues on the
// application object: the engine may be gone by then (window closed), and then nothing plays.
void withResolvedAlbum(const QString& artist, const QString& album, LibraryModel& model, PlaybackEngine& playback,
                       std::function<void(PlaybackEngine&, const QList<Track>&)> command)
{
    QPointer<PlaybackEngine> engine(&playback);
    model.resolveTracksForAlbumPlayback(artist, album)
        .then(mainThreadContext(), [engine, command = std::move(command)](const QList<Track>& tracks) {
            if (!tracks.isEmpty() && engine)
                command(*engine, tracks);
        });
}

} // namespace

void ContextPlaybackActions::shuffleAlbum(const QString& artist, const QString& album, LibraryModel& model,
                                          PlaybackEngine& playback)
{
    withResolvedAlbum(artist, album, model, playback,
                      [](PlaybackEngine& engine, const QList<Track>& tracks) { engine.shuffleAlbumTracks(tracks, 0); });
}

void ContextPlaybackActions::playNextAlbum(const QString& artist, const QString& album, LibraryModel& model,
                                           PlaybackEngine& playback)
{
    withResolvedAlbum(artist, album, model, playback,
                      [](PlaybackEngine& engine, const QList<Track>& tracks) { engine.insertNext(tracks); });
}

void ContextPlaybackActions::playAfterAlbum(const QString& artist, const QString& album, LibraryModel& model,
                                            PlaybackEngine& playback)
{
    withResolvedAlbum(artist, album, model, playback,
                      [](PlaybackEngine& engine, const QList<Track>& tracks) { engine.appendToQueue(tracks); });
}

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

void ContextPlaybackActions::play(const Track& track, const TrackPlaybackContext& context, PlaybackEngine& playback)
{
    play(track, context.queueTracks, playback);
}

} // namespace kavro
