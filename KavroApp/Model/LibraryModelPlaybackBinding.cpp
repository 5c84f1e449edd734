// The engine's host callbacks, the now-playing mirror, qualified listens reaching the loaded lists,
// and the playback-failure overlay with its actions.
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/SupportHooks.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QUrl>

#include "KavroApp/Model/NextAlbumPlaybackContinuation.h"
#include "KavroApp/Model/CrashDiagnostics.h"
#include "Playback/Engine/PlaybackEngine.h"

namespace kavro {

namespace {

Q_LOGGING_CATEGORY(lcPlayback, "kavro.playback")

constexpr qsizetype kBreadcrumbMessageLength = 240;
// How long the file manager has to answer. After that the call ends in an error and the folder is
// opened instead.
constexpr int kFileManagerTimeoutMs = 5000;

// Turns the pairs into the map the diagnostics take. If a key comes twice, the later value stays.
void breadcrumb(const QString& name, const QList<std::pair<QString, QString>>& details)
{
    QMap<QString, QString> map;
    for (const auto& [key, value] : details)
        map.insert(key, value);
    CrashDiagnostics::shared().recordBreadcrumb(name, map);
}

QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

} // namespace

// Wires the engine to the model, in both directions, for the life of the binding. Most engine
// callbacks hold the model through a weak pointer, because the engine may still call them after
// the model is gone.
void LibraryModel::bindPlayback(PlaybackEngine& engine)
{
    // Only the first engine is bound. A second call, even with another engine, returns here, so
    // the connections below are not doubled.
    if (playbackBound)
        return;
    playbackBound = true;
    m_playbackEngine = &engine;

    // The host services follow every repository the model publishes, not only the one open at
    // binding: the window may bind before start-up opened the library, and a later bootstrap
    // replaces it. Without this the listens of either case would be dropped.
    playbackHost.setRepository(repository());
    connect(this, &LibraryModel::repositoryChanged, this, [this] { playbackHost.setRepository(repository()); });
    playbackHost.onQualifiedListenRecorded = [this](const Track& track, const QDateTime& startedAt) {
        applyQualifiedListenSideEffects(track, startedAt);
    };
    playbackHost.onPlaybackHostError = [this](const QString& message) { setLastError(message); };
    // The engine may already hold a track at binding, and no change would be reported for it.
    // Later values come through onTrackChange.
    setNowPlayingTrack(engine.currentTrack());

    // A listen counts time played: the host services measure while the engine plays.
    playbackHost.setPlaying(engine.isPlaying());
    connect(&engine, &PlaybackEngine::isPlayingChanged, this,
            [this, weakEngine = QPointer<PlaybackEngine>(&engine)] {
                if (weakEngine)
                    playbackHost.setPlaying(weakEngine->isPlaying());
            });

    // Uses nothing of the model, so it works whether or not the model still exists. Each event
    // goes to the breadcrumbs and, when one is set, to the support hook.
    engine.onInteractionEvent = [](const QString& name, const PlaybackEngine::InteractionFields& fields) {
        QList<std::pair<QString, QString>> details;
        for (auto field = fields.cbegin(); field != fields.cend(); ++field)
            details.append({field.key(), field.value()});
        breadcrumb(name, details);
        if (const SupportHooks* hooks = SupportHooksTable::get(); hooks && hooks->recordInteraction)
            hooks->recordInteraction(name, fields);
        // Item failures also go to the persistent log. A field the engine left out is written as
        // unknown, so the line keeps its shape.
        if (name == u"playback.itemFailed")
            CrashDiagnostics::shared().appendPersistentLog(QStringLiteral("playback.itemFailed trackId=") + fields.value(QStringLiteral("trackId"), QStringLiteral("unknown"))
                                                + QStringLiteral(" file=") + fields.value(QStringLiteral("fileName"), QStringLiteral("unknown"))
                                                + QStringLiteral(" message=") + fields.value(QStringLiteral("message"), QStringLiteral("unknown")));
    };

    // Track change, finish and failure run one main-thread turn later, after the engine finished
    // the transition that reported them.
    const QPointer<LibraryModel> self(this);
    engine.onParametricEQRoutingMutationPhaseForDiagnostics = [](PlaybackEngine::ParametricEQRoutingMutationPhase phase) {
        if (const SupportHooks* hooks = SupportHooksTable::get(); hooks && hooks->noteEQRoutingMutation)
            hooks->noteEQRoutingMutation(phase == PlaybackEngine::ParametricEQRoutingMutationPhase::willBegin);
    };
    // The support hook is told at once, while the engine is still in its call; the model's own
    // state follows one turn later.
    engine.onTrackChange = [self, weakEngine = QPointer<PlaybackEngine>(&engine)](const std::optional<Track>& track) {
        if (const SupportHooks* hooks = SupportHooksTable::get(); hooks && hooks->noteTrackDidChange && weakEngine)
            hooks->noteTrackDidChange(track ? std::optional<qint64>(track->id) : std::nullopt, weakEngine->isParametricEQRoutingActive());
        if (!self)
            return;
        self->m_scheduler.post(
            [self, track] {
                // Checked again, since the model may have gone between the post and this turn.
                if (!self)
                    return;
                self->setPlaybackLargeArtworkTrack(std::nullopt);
                // The host services take the change first, because the next line reads the
                // now-playing track back from them.
                self->playbackHost.handleTrackChange(track);
                self->setNowPlayingTrack(self->playbackHost.nowPlayingTrack());
            },
            0, self);
    };
    engine.onTrackFinished = [self](const Track& track) {
        if (!self)
            return;
        self->m_scheduler.post(
            [self, track] {
                if (self)
                    self->playbackHost.handleTrackFinished(track);
            },
            0, self);
    };
    engine.onPlaybackItemFailure = [self](const std::optional<Track>& track, const QString& message, bool autoSkipped) {
        if (!self)
            return;
        self->m_scheduler.post(
            [self, track, message, autoSkipped] {
                // presentPlaybackFailure reads the engine's queue without a check of its own, so
                // the engine is tested here.
                if (self && self->m_playbackEngine)
                    self->presentPlaybackFailure(track, message, autoSkipped);
            },
            0, self);
    };
    // Unlike the callbacks above, this one answers within the engine's call, because the engine
    // needs the tracks as its return value. No model, no repository or a failed read all give
    // nullopt.
    engine.resolveNextAlbumTracks = [self](const Track& finished,
                                           const QList<Track>& sourceQueue) -> std::optional<QList<Track>> {
        if (!self || !self->repository())
            return std::nullopt;
        try {
            // The next album plays as album playback queues it: one copy of each song.
            return NextAlbumPlaybackContinuation::tracksAfterCompletingAlbum(
                *self->repository(), finished, sourceQueue, [self](const QList<Track>& tracks, const QString& albumKey) {
                    return self->mergedPlaybackTracksForAlbum(tracks, albumKey);
                });
        } catch (const std::exception&) {
            return std::nullopt;
        }
    };
}

// Publishes the state of the failure overlay and leaves a breadcrumb with the message cut to a
// fixed length. It needs a bound engine, which the caller has checked.
void LibraryModel::presentPlaybackFailure(const std::optional<Track>& track, const QString& message, bool autoSkipped)
{
    bool canPlayNext = false;
    // After an automatic skip, or without a track, there is no next track to offer and the flag
    // stays false.
    if (!autoSkipped && track) {
        const QList<Track>& queue = m_playbackEngine->queue();
        for (qsizetype position = 0; position < queue.size(); ++position) {
            if (queue.at(position).id == track->id) {
                // In a queue of five, a failure at position 3 gives 4 < 5, so a next track exists;
                // at position 4 it gives 5 < 5 and there is none. If the track stands in the queue
                // twice, the first place decides.
                canPlayNext = position + 1 < queue.size();
                break;
            }
        }
    }
    // A fresh id each time, so a second failure of the same track is a different presentation from
    // the first.
    setPlaybackFailure(PlaybackFailurePresentation{QUuid::createUuid(), track, message, autoSkipped, canPlayNext});
    breadcrumb(QStringLiteral("playback.failureOverlay"), {{QStringLiteral("trackId"), track ? QString::number(track->id) : QStringLiteral("unknown")},
                                              {QStringLiteral("autoSkipped"), flag(autoSkipped)},
                                              {QStringLiteral("canPlayNext"), flag(canPlayNext)},
                                              {QStringLiteral("message"), message.left(kBreadcrumbMessageLength)}});
}

// Brings the loaded copies of the track up to date by adding the listen to them, without reading
// the track again. The highlights are reloaded only while Home is the section on screen.
void LibraryModel::applyQualifiedListenSideEffects(const Track& track, const QDateTime& startedAt)
{
    patchLoadedTrack(track.id, [&startedAt](Track& loaded) {
        loaded.playCount += 1;
        loaded.lastPlayedAt = startedAt;
    });
    reloadHomeGuideSignals();
    // The listening-context counts join here once Home has them.
    if (navigation.section() == Section::home)
        reloadHomeHighlights();
}

// Applies one update to every loaded copy of a track, list by list. The update runs once per copy
// and each copy is a separate object, which is why a relative change such as adding 1 to the play
// count comes out right in all of them.
void LibraryModel::patchLoadedTrack(qint64 id, const std::function<void(Track&)>& update)
{
    // Every copy of the track in a list: a playlist may hold it more than once.
    const auto patchAll = [id, &update](QList<Track>& tracks) {
        bool patched = false;
        for (Track& track : tracks) {
            if (track.id == id) {
                update(track);
                patched = true;
            }
        }
        return patched;
    };
    // Works on a copy and publishes it only when a row was changed, so lists without the track
    // send no needless change.
    const auto patchList = [&patchAll](const QList<Track>& shown, auto publish) {
        QList<Track> tracks = shown;
        if (patchAll(tracks))
            publish(tracks);
    };

    // The paged lists keep their order: a changed sort value moves the row.
    if (!songsBrowse.patchTrack(id, update) && songsBrowse.hasMore() && !songsBrowse.tracks().isEmpty()) {
        // A track not loaded yet may now sort into the loaded rows: read them again rather than
        // let a later page repeat one.
        const SongsSortKey key = songsBrowse.sortKey();
        // Only these orders are reloaded, as they depend on values a listen or a rating changes.
        // Under another order the unloaded track keeps its place.
        if (key == SongsSortKey::plays || key == SongsSortKey::rating || key == SongsSortKey::recentlyPlayed)
            songsBrowse.reloadLoadedRange();
    }
    librarySourceTracks.patchTrack(id, update);
    navigation.patchDrillTrack(id, update);
    patchList(albumGridExpansionPanelState.tracks(), [this](const QList<Track>& t) { albumGridExpansionPanelState.setTracks(t); });
    // The cached album lists are changed in place; nothing is published for them here.
    for (QList<Track>& cached : expandedAlbumTracksCache)
        patchAll(cached);

    SearchResults search = searchResults();
    bool searchPatched = patchAll(search.topTracks);
    // The best result is held apart from the top tracks, so it needs its own update even when the
    // same track was patched there. Both changes are published together below.
    if (search.bestResult && search.bestResult->id == id) {
        update(*search.bestResult);
        searchPatched = true;
    }
    if (searchPatched)
        setSearchResults(search);

    patchList(homeFavouriteTracks(), [this](const QList<Track>& t) { setHomeFavouriteTracks(t); });
    patchList(homeRatedTracks(), [this](const QList<Track>& t) { setHomeRatedTracks(t); });
    patchList(homeRecentlyPlayedTracks(), [this](const QList<Track>& t) { setHomeRecentlyPlayedTracks(t); });
}

void LibraryModel::revealPlaybackFailureInFinder()
{
    if (!playbackFailure() || !playbackFailure()->failedTrack)
        return;
    revealInFileManager(playbackFailure()->failedTrack->path);
}

// Asks the desktop's file manager over D-Bus to show the item, and opens the containing folder
// when that fails. An empty or relative path is ignored without calling onFailure.
void LibraryModel::revealInFileManager(const QString& path, std::function<void()> onFailure)
{
    if (path.isEmpty() || !QFileInfo(path).isAbsolute())
        return;
    const QFileInfo info(path);
    // A folder stands for itself and a file for its parent: /music/a/b.flac gives /music/a.
    const QString folderPath = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    const QUrl folder = QUrl::fromLocalFile(folderPath);
    QPointer<LibraryModel> self(this);
    // Captures values and a weak pointer, not the surrounding locals by reference, because it may
    // run long after this method returned.
    const auto openFolder = [folder, folderPath, onFailure, self](const QString& why) {
        qCInfo(lcPlayback).noquote() << QStringLiteral("playback.revealInFileManager fallback=folder reason=") + why;
        // A row's path is the library file's word: the fallback opens a folder, never a file that
        // stands where its folder should (xdg-open would run whatever opens that file).
        if (QFileInfo(folderPath).isDir() && QDesktopServices::openUrl(folder))
            return;
        // A caller that passes onFailure handles the failure itself; otherwise the model shows its
        // own message.
        if (onFailure)
            onFailure();
        else if (self)
            self->setLastError(kNoFileManagerMessage);
    };
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus no reply could come, so the folder is opened straight away.
    if (!bus.isConnected()) {
        openFolder(QStringLiteral("noSessionBus"));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes URIs, not plain paths. Full encoding turns a name such as a b.flac into
    // a%20b.flac.
    call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    // The call is asynchronous, so a slow file manager does not hold up the main thread. The
    // watcher is a child of the model and goes with it if no reply has come.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kFileManagerTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [openFolder](QDBusPendingCallWatcher* finished) {
        if (finished->isError())
            openFolder(finished->error().name());
        // Deleted later rather than now, because the watcher is still emitting the signal that
        // runs this code.
        finished->deleteLater();
    });
}

void LibraryModel::playNextAfterPlaybackFailure()
{
    if (!playbackFailure() || !playbackFailure()->failedTrack || !m_playbackEngine)
        return;
    // The id is read before the next line clears the failure. Should the next track fail as well,
    // its overlay is posted for a later turn, so the clearing here does not wipe it.
    m_playbackEngine->playNextAfterFailure(playbackFailure()->failedTrack->id);
    setPlaybackFailure(std::nullopt);
}

void LibraryModel::requestRemovePlaybackFailureFromLibrary()
{
    if (!playbackFailure() || !playbackFailure()->failedTrack)
        return;
    // Copied before the failure is cleared, since the track lives inside it and requestRemoval
    // still needs it afterwards.
    const Track track = *playbackFailure()->failedTrack;
    setPlaybackFailure(std::nullopt);
    requestRemoval(track);
}

} // namespace kavro
