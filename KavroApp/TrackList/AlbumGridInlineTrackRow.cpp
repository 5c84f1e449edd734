/*
 * Routes the row's play action to pause and resume or to a fresh start, fills the track menu from
 * the values the row already holds, and decides when two rows look alike.
 */
#include "KavroApp/TrackList/AlbumGridInlineTrackRow.h"

namespace kavro {

void AlbumGridInlineTrackRow::performPlayAction() const
{
    if (isNowPlaying) {
        // The return below also applies without a callback, so a press on the playing row can't
        // fall through to onPlay and start the song over.
        if (onTogglePlayPause)
            onTogglePlayPause();
        return;
    }
    if (onPlay)
        onPlay();
}

QList<TrackListMenuItem> AlbumGridInlineTrackRow::menuItems(LibraryModel& model, PlaybackEngine* playback) const
{
    TrackContextMenu::Inputs inputs;
    inputs.track = row.track;
    inputs.context = playbackContext;
    inputs.showRatingControls = showRatingControls;
    inputs.formatVariantOptions = formatVariantOptions;
    inputs.hasFormatVariantOverride = hasFormatVariantOverride;
    inputs.onSelectFormatVariant = onSelectFormatVariant;
    inputs.onClearFormatVariantOverride = onClearFormatVariantOverride;
    return TrackContextMenu::items(model, playback, inputs);
}

bool operator==(const AlbumGridInlineTrackRow& a, const AlbumGridInlineTrackRow& b)
{
    // The comparison is written out by hand, so a new field that alters the drawing has to be
    // added here; otherwise a change in it alone leaves the old picture on screen.
    return a.row.track.id == b.row.track.id && a.row.titleLine == b.row.titleLine && a.row.displayNumber == b.row.displayNumber
        && a.row.durationText == b.row.durationText && a.isNowPlaying == b.isNowPlaying
        && a.transportIsPlaying == b.transportIsPlaying && a.showRatingControls == b.showRatingControls
        && a.formatVariantOptions == b.formatVariantOptions && a.hasFormatVariantOverride == b.hasFormatVariantOverride;
}

} // namespace kavro
