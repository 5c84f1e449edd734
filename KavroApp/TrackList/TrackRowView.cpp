/*
 * Decides for one row whether it is the current one and derives its play action, texts and menu
 * from that and from the values its list supplied. isPlaying is the root: the transport state and
 * the play action both ask it. The overrides are optionals, so an empty text or a false that was
 * set still wins over the computed value. Both menus are built by TrackRowContextMenuModifier,
 * which keeps them alike.
 */
#include "KavroApp/TrackList/TrackRowView.h"

#include "KavroApp/Model/TrackListHelpers.h"
#include "Playback/Engine/PlaybackEngine.h"

namespace kavro {

bool TrackRowView::isPlaying() const
{
    if (!highlightsCurrentTrack || !nowPlayingTrackId)
        return false;
    if (*nowPlayingTrackId == track.id)
        return true;
    // Another copy of the song counts too: a row for track 5 with options 5 and 9 is current while
    // 9 plays.
    if (formatVariantOptions)
        for (const TrackFormatVariantOption& option : *formatVariantOptions)
            if (option.trackId == *nowPlayingTrackId)
                return true;
    return false;
}

bool TrackRowView::transportIsPlaying(const PlaybackEngine* playback) const
{
    // The override is taken before the current row test, so it also holds for a row that is not
    // playing.
    if (transportIsPlayingOverride)
        return *transportIsPlayingOverride;
    return isPlaying() && playback && playback->isPlaying();
}

QString TrackRowView::titleText() const
{
    if (composedTitleOverride)
        return *composedTitleOverride;
    return TrackRowTitleDisplay::composedTitle(titleDisplayMode, track, compilationBrowseHeadliner);
}

QString TrackRowView::durationText() const
{
    return durationTextOverride ? *durationTextOverride : TrackListHelpers::format(track.durationSeconds);
}

void TrackRowView::performPlayAction(PlaybackEngine* playback) const
{
    // The current row ends here even without an engine; falling through to onPlay would start its
    // song again.
    if (isPlaying()) {
        if (playback)
            playback->togglePlayPause();
        return;
    }
    if (onPlay)
        onPlay();
}

void TrackRowView::performLeadingControlAction(PlaybackEngine* playback) const
{
    performPlayAction(playback);
}

QList<TrackListMenuItem> TrackRowView::trailingMenuItems(LibraryModel& model, PlaybackEngine* playback) const
{
    return TrackRowContextMenuModifier::of(*this).items(model, playback);
}

TrackRowContextMenuModifier TrackRowContextMenuModifier::of(const TrackRowView& row)
{
    // The values follow the field order of TrackRowContextMenuModifier, so a field added or moved
    // there must be added or moved here.
    return {row.chromeStyle,          row.track,
            row.playbackContext,      row.showRatingControls,
            row.formatVariantOptions, row.hasFormatVariantOverride,
            row.onSelectFormatVariant, row.onClearFormatVariantOverride,
            row.queueInsertionTrack};
}

QList<TrackListMenuItem> TrackRowContextMenuModifier::items(LibraryModel& model, PlaybackEngine* playback) const
{
    // The chrome style chooses nothing: both styles offer the same menu.
    TrackContextMenu::Inputs inputs;
    inputs.track = track;
    inputs.queueInsertionTrack = queueInsertionTrack;
    inputs.context = playbackContext.value_or(TrackPlaybackContext{{track}, std::nullopt, std::nullopt});
    inputs.showRatingControls = showRatingControls;
    inputs.formatVariantOptions = formatVariantOptions;
    inputs.hasFormatVariantOverride = hasFormatVariantOverride;
    inputs.onSelectFormatVariant = onSelectFormatVariant;
    inputs.onClearFormatVariantOverride = onClearFormatVariantOverride;
    return TrackContextMenu::items(model, playback, inputs);
}

} // namespace kavro
