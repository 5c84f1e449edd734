/*
 * Builds the entries of an album's context menu and carries out some of them itself. attach
 * answers a widget's menu request by asking for current inputs and calling popup, which passes on
 * a builder that calls items. Entries hold copies of the album and its held tracks, so they do not
 * depend on the inputs staying alive. Playback, playlist and folder entries work from the held
 * tracks if there are any and otherwise look the album up; the remaining entries hand over to the
 * model.
 */
#include "KavroApp/Browse/AlbumContextMenu.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include "KavroApp/Browse/ContextPlaybackActions.h"
#include "KavroApp/TrackList/PlaylistAddMenu.h"
#include "KavroApp/Model/LibraryModel.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"
#include "Playback/Engine/PlaybackEngine.h"

namespace kavro::AlbumContextMenu {
namespace {

using Item = TrackListMenuItem;

enum class Command { play, shuffle, playNext, playAfter };

// Held tracks may carry several copies of a song (FLAC beside MP3): every command takes one copy
// per song, as the format preferences choose, so no song plays or queues twice. Without held
// tracks the album is resolved, which already yields one copy per song.
void run(Command command, LibraryModel& model, PlaybackEngine& engine, const AlbumSummary& album,
         const QList<Track>& preloaded)
{
    // An empty list means that no tracks were held, not that the album is empty, so the album's
    // key is resolved instead.
    if (preloaded.isEmpty()) {
        switch (command) {
        case Command::play: ContextPlaybackActions::playAlbum(ArtworkKey::from(album), model, engine); break;
        case Command::shuffle: ContextPlaybackActions::shuffleAlbum(ArtworkKey::from(album), model, engine); break;
        case Command::playNext: ContextPlaybackActions::playNextAlbum(ArtworkKey::from(album), model, engine); break;
        case Command::playAfter: ContextPlaybackActions::playAfterAlbum(ArtworkKey::from(album), model, engine); break;
        }
        return;
    }
    // Merging comes before the switch so that all four commands work on the same reduced list; an
    // empty result leaves the engine untouched.
    const QList<Track> tracks = model.mergedPlaybackTracksForAlbum(preloaded, album.albumKey);
    if (tracks.isEmpty())
        return;
    switch (command) {
    case Command::play: engine.playAlbumTracks(tracks, 0, true); break;
    case Command::shuffle: engine.shuffleAlbumTracks(tracks, 0); break;
    case Command::playNext: engine.insertNext(tracks); break;
    case Command::playAfter: engine.appendToQueue(tracks); break;
    }
}

// The tracks an album adds to a playlist: one copy per song, as playing it would take.
QFuture<QList<Track>> albumTracks(LibraryModel& model, const AlbumSummary& album, const QList<Track>& preloaded)
{
    // The held tracks need no lookup, but the playlist menu takes a future, so the merged list is
    // wrapped to match the resolving branch.
    if (!preloaded.isEmpty())
        return PlaylistAddMenu::readyTracks(model.mergedPlaybackTracksForAlbum(preloaded, album.albumKey));
    return model.resolveTracksForAlbumPlayback(ArtworkKey::from(album));
}

// Opens the deepest folder that the album's tracks share. A missing repository or an album without
// tracks ends quietly, while a failed query, an unusable folder or a failed opening leaves a
// message in the model's last error.
void reveal(LibraryModel& model, const AlbumSummary& album, const QList<Track>& preloaded)
{
    // Copied unmerged, unlike for playback: each copy of a song counts towards the common folder,
    // so FLAC and MP3 copies in sibling folders lead to their parent.
    QList<Track> tracks = preloaded;
    if (tracks.isEmpty()) {
        const std::shared_ptr<LibraryRepository> repository = model.repository();
        if (!repository)
            return;
        // The query runs in the menu entry's callback, so its exception is turned into a message
        // here rather than passing through Qt's event delivery.
        try {
            tracks = repository->tracksForAlbumArtist(ArtworkKey::from(album));
        } catch (const std::exception& error) {
            model.setLastError(LibraryErrorDescription::userMessage(error));
            return;
        }
        if (tracks.isEmpty())
            return;
    }
    const std::optional<QString> folder = representingFolder(tracks);
    // The folder is computed from stored paths alone, so the disk is asked whether it still
    // exists, for instance after a drive was unplugged.
    if (!folder || !QFileInfo(*folder).isDir()) {
        model.setLastError(kRevealFailedMessage);
        return;
    }
    // The failure callback may outlive this call, so it holds the model through a guarded pointer.
    QPointer<LibraryModel> alive(&model);
    model.revealInFileManager(*folder, [alive] {
        if (alive)
            alive->setLastError(kNoFileManagerMessage);
    });
}

} // namespace

QList<TrackListMenuItem> items(LibraryModel& model, PlaybackEngine* playback, const Inputs& inputs)
{
    // The entries keep this plain pointer, so the model must outlive them; the engine may be null
    // or go away first, and a playback entry then does nothing.
    LibraryModel* m = &model;
    QPointer<PlaybackEngine> engine(playback);
    const AlbumSummary album = inputs.album;
    const QList<Track> preloaded = inputs.preloadedTracks;
    // The outer lambda takes the command and returns the action for it; the inner one copies what
    // it needs because it runs after items has returned.
    const auto playing = [m, engine, album, preloaded](Command command) {
        return [m, engine, album, preloaded, command] {
            if (engine)
                run(command, *m, *engine, album, preloaded);
        };
    };

    QList<Item> list{
        Item::command(QStringLiteral("Play"), QStringLiteral("play.fill"), playing(Command::play)),
        Item::command(QStringLiteral("Shuffle Play"), QStringLiteral("shuffle"), playing(Command::shuffle)),
        Item::command(QStringLiteral("Play Next"), QStringLiteral("text.line.first.and.arrowtriangle.forward"),
               playing(Command::playNext)),
        Item::command(QStringLiteral("Play After"), QStringLiteral("text.line.last.and.arrowtriangle.forward"),
               playing(Command::playAfter)),
    };

    const Item playlists = PlaylistAddMenu::submenu(model, [m, album, preloaded] { return albumTracks(*m, album, preloaded); },
                                                    {QStringLiteral("Create a playlist and add this album."),
                                                     QStringLiteral("Add to ")});
    list << Item::divider() << playlists << Item::divider();

    // Label and icon show the state at building time, whereas the entry toggles whatever state the
    // model has when it is chosen.
    const bool favourite = model.favouriteAlbumKeys().contains(album.albumKey);
    list << Item::command(favourite ? QStringLiteral("Remove from Favourite Albums") : QStringLiteral("Add to Favourite Albums"),
                   favourite ? QStringLiteral("heart.slash") : QStringLiteral("heart"),
                   [m, key = album.albumKey] { m->toggleFavouriteAlbum(key); });

    list << Item::divider()
         << Item::command(QStringLiteral("Edit Album Metadata\u2026"), QStringLiteral("pencil"), [m, album, preloaded] {
                // No held tracks are passed as nullopt rather than an empty list, which keeps "not
                // known" apart from "none".
                m->presentMetadataEditor(album, preloaded.isEmpty() ? std::nullopt : std::optional<QList<Track>>(preloaded));
            });

    list << Item::divider()
         << Item::command(QStringLiteral("Show in File Manager"), QStringLiteral("folder"),
                   [m, album, preloaded] { reveal(*m, album, preloaded); });

    // Choosing this entry only files a request with the model, naming the album by artist, title,
    // track count and release; no file is touched here.
    Item remove = Item::command(QStringLiteral("Remove Album\u2026"), QStringLiteral("trash"), [m, album] {
        m->requestRemoval(LibraryRemovalRequest::Album{album.artist, album.album, int(album.trackCount), album.release});
    });
    remove.destructive = true;
    list << Item::divider() << remove;
    return list;
}

// The lambda owns the inputs and builds the entries when called, so favourite state is read then
// and an engine destroyed in between arrives as null.
QMenu* popup(LibraryModel& model, PlaybackEngine* playback, Inputs inputs, QWidget* parent, const QPoint& globalPos)
{
    LibraryModel* m = &model;
    QPointer<PlaybackEngine> engine(playback);
    // Held by the window, not the tile: an item's effect may rebuild the tile (a Home row after a
    // favourite change) while the menu is still delivering that item's click.
    return popupMenuBuiltOnShow([m, engine, inputs = std::move(inputs)] { return items(*m, engine.data(), inputs); },
                                parent ? parent->window() : nullptr, globalPos, QString::fromLatin1(kMenuTitle));
}

void attach(QWidget* widget, LibraryModel& model, PlaybackEngine* playback, std::function<Inputs()> inputs)
{
    LibraryModel* m = &model;
    QPointer<PlaybackEngine> engine(playback);
    widget->setContextMenuPolicy(Qt::CustomContextMenu);
    // The widget is also the connection's context, so the handler goes when the widget does.
    // inputs() is called per request, which lets a reused tile offer the album it shows now.
    QObject::connect(widget, &QWidget::customContextMenuRequested, widget,
                     [widget, m, engine, inputs = std::move(inputs)](const QPoint& at) {
                         popup(*m, engine.data(), inputs(), widget, widget->mapToGlobal(at));
                     });
}

// Finds the longest run of leading folders common to the tracks: /m/A/CD1/x.flac and
// /m/A/CD2/y.flac give /m/A. No tracks, or a single track with an empty or relative path, gives
// nullopt.
std::optional<QString> representingFolder(const QList<Track>& tracks)
{
    std::optional<QStringList> common;
    for (const Track& track : tracks) {
        const QFileInfo file(track.path);
        if (track.path.isEmpty() || !file.isAbsolute())
            return std::nullopt;
        // absolutePath leaves out the file name, and cleanPath resolves "." and ".." so that two
        // spellings of one folder split into equal parts.
        const QStringList parts = QDir::cleanPath(file.absolutePath()).split(u'/', Qt::SkipEmptyParts);
        if (!common) {
            common = parts;
            continue;
        }
        qsizetype shared = 0;
        // Whole folder names are compared, not characters: /m/Live and /m/Live 2 share /m,
        // although one string begins with the other.
        while (shared < common->size() && shared < parts.size() && common->at(shared) == parts.at(shared))
            ++shared;
        // The common part can only shrink from track to track, so the order of the tracks does not
        // affect the result.
        common->resize(shared);
    }
    if (!common)
        return std::nullopt;
    // Splitting dropped the leading slash, so it is put back; tracks under /a and /b share no part
    // and give "/".
    return QStringLiteral("/") + common->join(u'/');
}

} // namespace kavro::AlbumContextMenu
