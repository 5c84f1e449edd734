/*
 * Builds the menu items of one artist and opens them as a popup. The play items share one path:
 * choosing one asks the model to read the artist's tracks, and the result goes to the engine call
 * that the item carries. The image and removal items call the model directly. Since an item can be
 * chosen long after it was made, each keeps its own copies of the values and only a weak pointer
 * to the engine.
 */
#include "KavroApp/Browse/ArtistContextMenu.h"

#include <QPointer>

#include "KavroApp/Browse/BrowseMenuFilledOnShow.h"
#include "KavroApp/Model/LibraryModel.h"
#include "Playback/Engine/PlaybackEngine.h"

namespace kavro::ArtistContextMenu {

namespace {

using Item = TrackListMenuItem;
using EngineCall = void (*)(PlaybackEngine&, const QList<Track>&);

// All the artist's tracks, in the repository's order and without a limit, to the engine.
std::function<void()> playArtist(LibraryModel* model, QPointer<PlaybackEngine> engine, const QString& artist,
                                 EngineCall call)
{
    // The engine is held weakly and may disappear before the click; the model is a plain pointer
    // and must outlive the menu and its items.
    return [model, engine, artist, call] {
        if (!engine)
            return;
        model->readTracksForMenuAction([artist](LibraryRepository& repository) { return repository.tracksForArtist(artist); },
                                       [engine, call](const QList<Track>& tracks) {
                                           // Checked again because the engine can be destroyed
                                           // while the tracks are read. An empty result leaves the
                                           // queue untouched.
                                           if (engine && !tracks.isEmpty())
                                               call(*engine, tracks);
                                       });
    };
}

} // namespace

QList<TrackListMenuItem> items(LibraryModel& model, PlaybackEngine* playback, const Inputs& inputs)
{
    LibraryModel* m = &model;
    const QPointer<PlaybackEngine> engine(playback);
    // Refers to the caller's inputs and is valid only during this call; the lambdas below capture
    // it by value and so own their string.
    const QString& name = inputs.artistName;

    QList<Item> list{
        Item::command(QStringLiteral("Play"), QStringLiteral("play.fill"),
                         playArtist(m, engine, name, [](PlaybackEngine& e, const QList<Track>& t) { e.playAlbumTracks(t, 0, true); })),
        Item::command(QStringLiteral("Shuffle Play"), QStringLiteral("shuffle"),
                         playArtist(m, engine, name, [](PlaybackEngine& e, const QList<Track>& t) { e.shuffleAlbumTracks(t, 0); })),
        Item::command(QStringLiteral("Play Next"), QStringLiteral("text.line.first.and.arrowtriangle.forward"),
                         playArtist(m, engine, name, [](PlaybackEngine& e, const QList<Track>& t) { e.insertNext(t); })),
        Item::command(QStringLiteral("Play After"), QStringLiteral("text.line.last.and.arrowtriangle.forward"),
                         playArtist(m, engine, name, [](PlaybackEngine& e, const QList<Track>& t) { e.appendToQueue(t); })),
        Item::divider(),
    };

    // Asked each time the menu is built: an image added or removed elsewhere shows at the next open.
    const bool hasImage = model.hasCustomArtistArt(name, inputs.browseArtistId);
    // Both labels lead to the same picker; only the wording depends on an image being present.
    list << Item::command(hasImage ? QStringLiteral("Replace image\u2026") : QStringLiteral("Add image\u2026"),
                          QStringLiteral("photo"), [m, name, id = inputs.browseArtistId] { m->pickArtistCustomArt(name, id); });
    if (hasImage)
        list << Item::command(QStringLiteral("Remove custom image"), QStringLiteral("photo.badge.minus"),
                                 [m, name, id = inputs.browseArtistId] { m->clearCustomArtistArt(name, id); });

    LibraryRemovalRequest::Artist target;
    target.name = name;
    target.trackCount = inputs.trackCount;
    Item remove = Item::command(QStringLiteral("Remove Artist\u2026"), QStringLiteral("trash"),
                                   [m, target] { m->requestRemoval(target); });
    // Set before the item is appended, because the list takes a copy.
    remove.destructive = true;
    list << Item::divider() << remove;
    return list;
}

QMenu* popup(LibraryModel& model, PlaybackEngine* playback, const Inputs& inputs, QWidget* parent, const QPoint& globalPos)
{
    // The inputs are copied since the items are made later, on show. An engine gone by then
    // arrives as null, which items() accepts.
    return popupMenuFilledOnShow([model = &model, engine = QPointer<PlaybackEngine>(playback), inputs] {
        return items(*model, engine.data(), inputs);
    }, parent, globalPos, QStringLiteral("Artist menu"));
}

} // namespace kavro::ArtistContextMenu
