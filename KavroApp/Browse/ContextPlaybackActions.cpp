/*
 * Turns a play, queue or shuffle gesture into one engine call, made once the tracks are known.
 * Album actions wait for the model to resolve the album, and genre and composer actions for a read
 * through the model's menu action; both return before anything plays. The late continuation holds
 * the engine weakly and does nothing when it is gone or the list is empty. Playing a track from a
 * shown list needs no lookup and reaches the engine directly.
 */
#include "KavroApp/Browse/ContextPlaybackActions.h"

#include "KavroApp/Model/AlbumGridLiveDebug.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/LiveDebugGridEvents.h"
#include "KavroApp/Model/RunOnPool.h"
#include "LibraryCore/Support/KavroSupportLog.h"
#include "LibraryCore/Support/MainThreadContext.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <QPointer>

namespace kavro {

namespace {

// Resolves the album and hands a non-empty list to the engine command. Continues on the
// application object: the engine may be gone by then (window closed), and then nothing plays.
void withResolvedAlbum(const ArtworkKey& album, LibraryModel& model, PlaybackEngine& playback,
                       std::function<void(PlaybackEngine&, const QList<Track>&)> command)
{
    // A weak pointer, because the reference may no longer be valid when the tracks arrive.
    QPointer<PlaybackEngine> engine(&playback);
    landWhenFinished(model.resolveTracksForAlbumPlayback(album), mainThreadContext(),
        [engine, command = std::move(command)](const QList<Track>& tracks) {
            // An empty list stops here, so a command that replaces the queue never receives one.
            if (!tracks.isEmpty() && engine)
                command(*engine, tracks);
        });
}

} // namespace

void ContextPlaybackActions::shuffleAlbum(const ArtworkKey& album, LibraryModel& model, PlaybackEngine& playback)
{
    withResolvedAlbum(album, model, playback,
                      [](PlaybackEngine& engine, const QList<Track>& tracks) { engine.shuffleAlbumTracks(tracks, 0); });
}

void ContextPlaybackActions::playNextAlbum(const ArtworkKey& album, LibraryModel& model, PlaybackEngine& playback)
{
    withResolvedAlbum(album, model, playback,
                      [](PlaybackEngine& engine, const QList<Track>& tracks) { engine.insertNext(tracks); });
}

void ContextPlaybackActions::playAfterAlbum(const ArtworkKey& album, LibraryModel& model, PlaybackEngine& playback)
{
    withResolvedAlbum(album, model, playback,
                      [](PlaybackEngine& engine, const QList<Track>& tracks) { engine.appendToQueue(tracks); });
}

void ContextPlaybackActions::playAlbum(const ArtworkKey& albumId, LibraryModel& model, PlaybackEngine& playback)
{
    // Copied because the continuation runs after this call has returned, when the caller's key may
    // be gone.
    const QString artist = albumId.artist;
    const QString album = albumId.album;
    // The engine may go before the resolution returns (window closed); then nothing plays.
    QPointer<PlaybackEngine> engine(&playback);
    AlbumGridLiveDebug::log(u"playback.tilePlay", [&] { return LiveDebugEvents::tilePlayBegin(artist, album); });
    // Taken before the resolution is requested, so the time logged below covers the whole wait, in
    // milliseconds.
    const double began = KavroSupportLog::systemUptimeSeconds();
    // The model is the context of this continuation, unlike in withResolvedAlbum, which uses the
    // main thread's.
    landWhenFinished(model.resolveTracksForAlbumPlayback(albumId), &model, [engine, artist, album, began](const QList<Track>& tracks) {
        AlbumGridLiveDebug::log(u"playback.tilePlay", [&] {
            return LiveDebugEvents::tilePlayReady((KavroSupportLog::systemUptimeSeconds() - began) * 1000, tracks.size(), artist, album);
        });
        // Checked only after the log entry, so a resolution that found nothing is still recorded
        // with a count of 0.
        if (tracks.isEmpty() || !engine)
            return;
        engine->playAlbumTracks(tracks, 0, true);
    });
}

QList<Track> ContextPlaybackActions::tagQueueTracks(const QList<Track>& tracks)
{
    // 25 tracks give the first 19; 19 or fewer come back unchanged.
    return tracks.size() > kTagQueueLimit ? tracks.first(kTagQueueLimit) : tracks;
}

namespace {

using EngineCall = void (*)(PlaybackEngine&, const QList<Track>&);

// The tag's first 19 tracks, read on the menu worker, handed to the engine on the main thread.
void queueTagTracks(bool composer, const QString& name, LibraryModel& model, PlaybackEngine& playback, EngineCall call)
{
    // Two steps: the first function reads through the repository it is given, the second receives
    // the result. The first captures the name by value because it outlives this call.
    model.readTracksForMenuAction(
        [composer, name](LibraryRepository& repository) {
            return composer ? repository.tracksForComposer(name) : repository.tracksForGenre(name);
        },
        [engine = QPointer<PlaybackEngine>(&playback), call](const QList<Track>& tracks) {
            // The limit is applied here, after the read, so every genre and composer action below
            // gets at most 19 tracks, shuffle included.
            if (engine && !tracks.isEmpty())
                call(*engine, ContextPlaybackActions::tagQueueTracks(tracks));
        });
}

void playInListOrder(PlaybackEngine& engine, const QList<Track>& tracks)
{
    // Start index 0 is the first track of the cut list.
    engine.playAlbumTracks(tracks, 0, true);
}

} // namespace

void ContextPlaybackActions::playGenre(const QString& genre, LibraryModel& model, PlaybackEngine& playback)
{
    queueTagTracks(false, genre, model, playback, playInListOrder);
}

void ContextPlaybackActions::playNextGenre(const QString& genre, LibraryModel& model, PlaybackEngine& playback)
{
    // The function must stay without captures: EngineCall is a plain function pointer, and a
    // capturing lambda does not convert to it.
    queueTagTracks(false, genre, model, playback, [](PlaybackEngine& engine, const QList<Track>& tracks) {
        engine.insertNext(tracks);
    });
}

void ContextPlaybackActions::playAfterGenre(const QString& genre, LibraryModel& model, PlaybackEngine& playback)
{
    queueTagTracks(false, genre, model, playback, [](PlaybackEngine& engine, const QList<Track>& tracks) {
        engine.appendToQueue(tracks);
    });
}

void ContextPlaybackActions::playComposer(const QString& composer, LibraryModel& model, PlaybackEngine& playback)
{
    queueTagTracks(true, composer, model, playback, playInListOrder);
}

void ContextPlaybackActions::shuffleComposer(const QString& composer, LibraryModel& model, PlaybackEngine& playback)
{
    // The cut comes before the shuffle, so of 50 tracks the last 31 cannot be drawn.
    queueTagTracks(true, composer, model, playback, [](PlaybackEngine& engine, const QList<Track>& tracks) {
        engine.shuffleAlbumTracks(tracks, 0);
    });
}

void ContextPlaybackActions::play(const Track& track, const QList<Track>& queueTracks, PlaybackEngine& playback)
{
    // Compared by id, and the first match wins: if the list holds the track at positions 2 and 5,
    // play starts at 2.
    for (qsizetype i = 0; i < queueTracks.size(); ++i)
        if (queueTracks[i].id == track.id) {
            playback.playAlbumTracks(queueTracks, int(i), true);
            return;
        }
    // Reached when no entry matches, which includes an empty list.
    playback.playTrack(track);
}

void ContextPlaybackActions::play(const Track& track, const TrackPlaybackContext& context, PlaybackEngine& playback)
{
    play(track, context.queueTracks, playback);
}

} // namespace kavro
