/*
 * Assembles the menu from top to bottom as a list of items, reading the model once for the states
 * it shows and leaving the work to closures. Optional groups appear only when the inputs call for
 * them, and each group brings its own dividers. The closures copy what they need from the inputs,
 * so these may go away after the call. The model is held by plain pointer and must outlive the
 * items, while the engine is held by QPointer and may go first.
 */
#include "KavroApp/TrackList/TrackContextMenu.h"

#include "KavroApp/TrackList/PlaylistAddMenu.h"

#include <QPointer>

#include "KavroApp/Model/LibraryModel.h"
#include "Playback/Engine/PlaybackEngine.h"

namespace kavro::TrackContextMenu {
namespace {

using Item = TrackListMenuItem;

// Compares ids only, so a track whose other fields have changed is still found. With duplicates
// the first position wins; -1 means the track is not in the list.
int positionOf(const Track& track, const QList<Track>& tracks)
{
    for (qsizetype i = 0; i < tracks.size(); ++i)
        if (tracks.at(i).id == track.id)
            return int(i);
    return -1;
}

// A list's own context plays in its authored order; with none, on Songs or a library folder's
// page, that whole list plays in the order shown from the track.
void play(LibraryModel& model, PlaybackEngine& playback, const Track& track, const TrackPlaybackContext& context)
{
    const LibraryNavigation::Section section = model.navigation.section();
    // An empty context alone is not enough: in other sections it falls through, finds no position
    // and plays the single track.
    if (context.queueTracks.isEmpty()
        && (section == LibraryNavigation::Section::songs || section == LibraryNavigation::Section::library)) {
        // The cast gives both branches of the conditional the common type PagedTrackList, which it
        // needs to compile when the two lists differ in type.
        model.playTrackList(section == LibraryNavigation::Section::songs ? static_cast<PagedTrackList&>(model.songsBrowse)
                                                                         : model.librarySourceTracks,
                            track, false, playback);
        return;
    }
    // A track that is no longer in its context list is played alone rather than starting the list
    // at a wrong place.
    if (const int position = positionOf(track, context.queueTracks); position >= 0)
        playback.playAlbumTracks(context.queueTracks, position, true);
    else
        playback.playTrack(track);
}

} // namespace

QList<TrackListMenuItem> items(LibraryModel& model, PlaybackEngine* playback, const Inputs& inputs)
{
    LibraryModel* m = &model;
    QPointer<PlaybackEngine> engine(playback);
    const Track track = inputs.track;
    // Only the two queue commands use this track; Play, favourite, rating and the rest act on the
    // row's own track.
    const Track queued = inputs.queueInsertionTrack.value_or(track);
    const TrackPlaybackContext context = inputs.context;

    QList<Item> list{
        Item::command(QStringLiteral("Play"), QStringLiteral("play.fill"), [m, engine, track, context] {
            if (engine)
                play(*m, *engine, track, context);
        }),
        Item::command(QStringLiteral("Play Next"), QStringLiteral("text.line.first.and.arrowtriangle.forward"), [engine, queued] {
            if (engine)
                engine->insertNext(queued);
        }),
        Item::command(QStringLiteral("Play After"), QStringLiteral("text.line.last.and.arrowtriangle.forward"), [engine, queued] {
            if (engine)
                engine->playAfter(queued);
        }),
    };

    // A single format leaves nothing to choose, so the submenu needs at least two options.
    if (inputs.formatVariantOptions && inputs.formatVariantOptions->size() >= 2) {
        Item formats;
        formats.kind = Item::Kind::submenu;
        formats.title = QStringLiteral("Playback Format");
        formats.symbol = QStringLiteral("waveform");
        for (const TrackFormatVariantOption& option : *inputs.formatVariantOptions) {
            // Choosing the default clears the override instead of selecting that copy's id. If no
            // clear callback is set, the default is selected like the other options; with neither
            // callback the item does nothing.
            Item item = Item::command(option.label, {}, [option, select = inputs.onSelectFormatVariant, clear = inputs.onClearFormatVariantOverride] {
                if (option.isPolicyDefault && clear)
                    clear();
                else if (select)
                    select(option.trackId);
            });
            item.checked = option.isSelected;
            formats.children.append(item);
        }
        list << Item::divider() << formats;
    }

    const Item playlists = PlaylistAddMenu::submenu(model, PlaylistAddMenu::tracksAtHand({track}),
                                                    {QStringLiteral("Create a playlist and add this track."), {}});
    list << Item::divider() << playlists << Item::divider();

    // The state is read once and captured, so the click does what the title says even if the
    // favourite changes while the menu is open: "Add to Favourites" always sets true.
    const bool favourite = model.favouriteTrackIds().contains(track.id);
    list << Item::command(favourite ? QStringLiteral("Remove from Favourites") : QStringLiteral("Add to Favourites"),
                   favourite ? QStringLiteral("heart.slash") : QStringLiteral("heart"),
                   [m, id = track.id, favourite] { m->setFavourite(id, !favourite); });

    // The entry id names one row of the playlist, not the track, so it is present only when the
    // menu was opened on a playlist's row.
    if (context.playlistEntryId) {
        Item remove = Item::command(QStringLiteral("Remove from Playlist"), QStringLiteral("minus.circle"),
                                    [m, id = *context.playlistEntryId] { m->removePlaylistEntry(id); });
        // A live smart playlist's rows follow its rules: the model ignores removals there, so the
        // item says so rather than doing nothing.
        const auto& drill = model.navigation.drill();
        // open is null when there is no drill route or it is not a playlist's page; the item then
        // stays enabled.
        const auto* open = drill ? drill->as<LibraryNavigation::DrillRoute::PlaylistDetail>() : nullptr;
        remove.enabled = !(open && open->playlist.isSmart() && open->playlist.isLive);
        list << Item::divider() << remove;
    }

    if (inputs.showRatingControls) {
        Item rating;
        rating.kind = Item::Kind::submenu;
        rating.title = QStringLiteral("Set Rating");
        rating.symbol = QStringLiteral("star");
        for (int stars = 1; stars <= 5; ++stars) {
            // The title repeats the star character, so 3 gives three stars in a row; the
            // accessible name spells the number out for screen readers.
            Item item = Item::command(QString(stars, QChar(0x2605)), {}, [m, id = track.id, stars] { m->setTrackRating(id, stars); });
            item.accessibleName = stars == 1 ? QStringLiteral("1 star") : QStringLiteral("%1 stars").arg(stars);
            rating.children << item;
        }
        // Clearing passes no value at all; the entries above pass only 1 to 5.
        rating.children << Item::divider()
                        << Item::command(QStringLiteral("Clear Rating"), {}, [m, id = track.id] { m->setTrackRating(id, std::nullopt); });
        list << Item::divider() << rating;
    }

    list << Item::divider()
         << Item::command(QStringLiteral("Edit Track Metadata\u2026"), QStringLiteral("pencil"),
                          [m, track, queue = context.queueTracks] { m->presentMetadataEditor(track, queue); });

    list << Item::divider()
         << Item::command(QStringLiteral("Show in File Manager"), QStringLiteral("folder"), [m, path = track.path] { m->revealInFileManager(path); });

    Item remove = Item::command(QStringLiteral("Remove\u2026"), QStringLiteral("trash"),
                         [m, track] { m->requestRemoval(track); });
    remove.destructive = true;
    list << Item::divider() << remove;
    return list;
}

} // namespace kavro::TrackContextMenu
