/*
 * Builds a genre's context menu as a list of items whose actions run later, when one is chosen.
 * Each action therefore carries its own copy of the genre name, a plain pointer to the model and,
 * for playback, a weak pointer to the engine. Playback items go to ContextPlaybackActions or the
 * model, the playlist submenu gets a function that reads the tracks on demand, and artwork and
 * removal are requests to the model. The popup builds the list from the same inputs through a fill
 * function.
 */
#include "KavroApp/Browse/GenreContextMenu.h"

#include <QPointer>
#include <QPromise>

#include "KavroApp/Browse/BrowseMenuFilledOnShow.h"
#include "KavroApp/Browse/ContextPlaybackActions.h"
#include "KavroApp/Model/GenreCustomArtStore.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/TrackList/PlaylistAddMenu.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "Playback/Engine/PlaybackEngine.h"

namespace kavro::GenreContextMenu {

namespace {

using Item = TrackListMenuItem;

} // namespace

QList<TrackListMenuItem> items(LibraryModel& model, PlaybackEngine* playback, const Inputs& inputs)
{
    // Held as a plain pointer by the actions, so the model must outlive the menu.
    LibraryModel* m = &model;
    const QPointer<PlaybackEngine> engine(playback);
    const QString& name = inputs.genreName;
    using Forward = void (*)(const QString&, LibraryModel&, PlaybackEngine&);
    // Wraps a function taking genre, model and engine as an action without arguments. The name is
    // captured by value although it is a reference here, so the action does not depend on inputs.
    // The engine is tested when the action runs, not when the menu is built.
    const auto forward = [m, engine, name](Forward call) {
        return [m, engine, name, call] {
            if (engine)
                call(name, *m, *engine);
        };
    };

    QList<Item> list{
        Item::command(QStringLiteral("Play All"), QStringLiteral("play.fill"), forward(ContextPlaybackActions::playGenre)),
        Item::command(QStringLiteral("Shuffle All"), QStringLiteral("shuffle"), [m, engine, name] {
            // Shuffle goes to the model instead of through forward, so the 19-track limit of the
            // other playback items is not applied here.
            if (engine)
                m->startShuffledGenrePlayback(name, *engine);
        }),
        Item::command(QStringLiteral("Play Next"), QStringLiteral("text.line.first.and.arrowtriangle.forward"),
                        forward(ContextPlaybackActions::playNextGenre)),
        Item::command(QStringLiteral("Play After"), QStringLiteral("text.line.last.and.arrowtriangle.forward"),
                        forward(ContextPlaybackActions::playAfterGenre)),
        Item::divider(),
    };

    // Only defined here: building the menu reads no tracks, and each call starts a new read with
    // its own future.
    const auto genreTracks = [m, name] {
        // Read on the menu worker; a failed read reports itself and adds nothing.
        auto promise = std::make_shared<QPromise<QList<Track>>>();
        // Shared because QPromise can only be moved, while a callback that is stored may have to
        // be copied. If the callback is dropped without running, destroying the last owner cancels
        // the future instead of leaving it pending.
        promise->start();
        m->readTracksForMenuAction([name](LibraryRepository& repository) { return repository.tracksForGenre(name); },
                                   [promise](const QList<Track>& tracks) {
                                       // The result must be added before finish, as a finished
                                       // promise accepts no more.
                                       promise->addResult(tracks);
                                       promise->finish();
                                   });
        return promise->future();
    };
    const Item playlists = PlaylistAddMenu::submenu(model, genreTracks,
                                                    {QStringLiteral("Create a playlist and add this genre."),
                                                     QStringLiteral("Add to ")});
    list << playlists << Item::divider();

    // Label and icon follow the pinned state given in inputs; the action is the same toggle for
    // both and does nothing when no callback was set.
    list << Item::command(inputs.isPinned ? QStringLiteral("Remove from Favourite Genres") : QStringLiteral("Add to Favourite Genres"),
                            inputs.isPinned ? QStringLiteral("star.slash") : QStringLiteral("star"),
                            [toggle = inputs.onTogglePin] {
                                if (toggle)
                                    toggle();
                            })
         << Item::divider();

    // Asked each time the menu is built: an image added or removed elsewhere shows at the next open.
    const bool hasImage = GenreCustomArtStore::exists(name);
    list << Item::command(hasImage ? QStringLiteral("Replace image\u2026") : QStringLiteral("Add image\u2026"),
                          QStringLiteral("photo"), [m, name] { m->pickGenreCustomArt(name); });
    // Offered only when there is a custom image to clear.
    if (hasImage)
        list << Item::command(QStringLiteral("Restore default artwork"), {}, [m, name] { m->clearCustomGenreArt(name); });

    Item remove = Item::command(QStringLiteral("Remove Genre\u2026"), QStringLiteral("trash"),
                                  [m, name] { m->requestRemoveGenre(name); });
    // Set on the item before it is copied into the list; a later change to the local would not
    // reach the menu.
    remove.destructive = true;
    list << Item::divider() << remove;
    return list;
}

QMenu* popup(LibraryModel& model, PlaybackEngine* playback, const Inputs& inputs, QWidget* parent, const QPoint& globalPos)
{
    // Captures inputs by value, since the fill function can run after this call returns. If the
    // engine is gone by then, items receives null: the playback entries still appear, but choosing
    // them does nothing.
    return popupMenuFilledOnShow([model = &model, engine = QPointer<PlaybackEngine>(playback), inputs] {
        return items(*model, engine.data(), inputs);
    }, parent, globalPos, QStringLiteral("Genre menu"));
}

} // namespace kavro::GenreContextMenu
