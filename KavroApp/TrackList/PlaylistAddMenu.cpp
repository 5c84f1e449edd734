/*
 * Builds playlist menu entries and carries out what they ask for. An entry holds a TrackSource;
 * choosing it leads to addTracks, either directly or through addToNewPlaylist, which first asks
 * for a name and waits for the new playlist. Both steps may finish later, so the callbacks hold
 * the model through a QPointer and do nothing once it is gone.
 */
#include "KavroApp/TrackList/PlaylistAddMenu.h"

#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Support/PlaylistNamePrompt.h"
#include "KavroApp/Model/RunOnPool.h"

#include <QPointer>
#include <QPromise>

namespace kavro {

TrackListMenuItem PlaylistMenuLabel::item(const QString& title, std::function<void()> action)
{
    TrackListMenuItem item = TrackListMenuItem::command(title, QStringLiteral("music.note.list"), std::move(action));
    item.accentSymbol = true;
    return item;
}

QFuture<QList<Track>> PlaylistAddMenu::readyTracks(QList<Track> tracks)
{
    QPromise<QList<Track>> promise;
    promise.start();
    // The whole list is stored as one result, and the promise is finished before its future is
    // handed out, so the caller gets a future that is already complete.
    promise.addResult(std::move(tracks));
    promise.finish();
    return promise.future();
}

PlaylistAddMenu::TrackSource PlaylistAddMenu::tracksAtHand(const QList<Track>& tracks)
{
    // The list is captured by value, so the source stays usable after the caller's list is gone.
    return [tracks] { return readyTracks(tracks); };
}

void PlaylistAddMenu::addTracks(LibraryModel& model, const TrackSource& tracks, const Playlist& playlist)
{
    // Calling an empty std::function would throw, so a missing source ends here.
    if (!tracks)
        return;
    QPointer<LibraryModel> alive(&model);
    landWhenFinished(tracks(), &model, [alive, playlist](const QList<Track>& list) {
        if (alive && !list.isEmpty())
            alive->addTracksToPlaylist(list, playlist);
    });
}

void PlaylistAddMenu::addToNewPlaylist(LibraryModel& model, const TrackSource& tracks, const QString& promptMessage)
{
    QPointer<LibraryModel> alive(&model);
    // The pointer is taken before the prompt and tested after it, because the model may be
    // destroyed while the user is typing. A cancelled prompt gives no name and creates nothing.
    const std::optional<QString> name = PlaylistNamePrompt::request(QStringLiteral("New Playlist"), promptMessage, QString());
    if (!name || !alive)
        return;
    // The source is copied into the callback and called only once a playlist has come back;
    // without one, no tracks are resolved.
    landWhenFinished(model.createPlaylist(*name), &model, [alive, tracks](const std::optional<Playlist>& playlist) {
        if (alive && playlist)
            addTracks(*alive, tracks, *playlist);
    });
}

DetailPageChrome::PlaylistMenuActions PlaylistAddMenu::pageActions(LibraryModel& model, std::function<QList<Track>()> tracks,
                                                                  const QString& promptMessage)
{
    QPointer<LibraryModel> alive(&model);
    // The two actions are positional: first the new playlist, then an existing one. Each wraps the
    // plain list function as a TrackSource, so the list is read when addTracks calls it; for a new
    // playlist that is after its creation.
    return {[alive, tracks, promptMessage] {
                if (alive)
                    addToNewPlaylist(*alive, [tracks] { return readyTracks(tracks()); }, promptMessage);
            },
            [alive, tracks](const Playlist& playlist) {
                if (alive)
                    addTracks(*alive, [tracks] { return readyTracks(tracks()); }, playlist);
            }};
}

TrackListMenuItem PlaylistAddMenu::submenu(LibraryModel& model, TrackSource tracks, const Options& options)
{
    QPointer<LibraryModel> alive(&model);
    TrackListMenuItem menu;
    menu.kind = TrackListMenuItem::Kind::submenu;
    menu.title = QStringLiteral("Add to Playlist");
    menu.symbol = QStringLiteral("music.note.list");
    menu.children << TrackListMenuItem::command(QStringLiteral("New Playlist\u2026"), {}, [alive, tracks, options] {
        if (alive)
            addToNewPlaylist(*alive, tracks, options.promptMessage);
    });
    menu.children << TrackListMenuItem::divider();
    // The playlists are read while the menu is built, so a menu kept open does not pick up later
    // changes.
    const QList<Playlist> playlists = model.playlistsTakingTracks();
    if (playlists.isEmpty()) {
        TrackListMenuItem none = TrackListMenuItem::command(QStringLiteral("No playlists"), {}, {});
        none.enabled = false;
        menu.children << none;
        return menu;
    }
    for (const Playlist& playlist : playlists)
        menu.children << PlaylistMenuLabel::item(options.entryPrefix + playlist.name, [alive, tracks, playlist] {
            if (alive)
                addTracks(*alive, tracks, playlist);
        });
    return menu;
}

} // namespace kavro
