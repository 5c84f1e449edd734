// One row of the album grid's inline track list: the track row's anatomy at the regular measurements,
// but it looks nothing up. The list hands it a prepared row and the playing flags it worked out with
// the album's song slots; the row draws and forwards actions only (the playing row pauses and resumes
// through the list, never starting the song over). Its equality names what it shows, so the list
// repaints a row only when that changes: a change of the playing song repaints two rows. Main thread.
#pragma once

#include <functional>
#include <optional>

#include "KavroApp/TrackList/TrackContextMenu.h"
#include "KavroApp/TrackList/TrackRowValues.h"

namespace kavro {

class LibraryModel;
class PlaybackEngine;

struct AlbumGridInlineTrackRow {
    TrackListPreparedRow row;
    bool isNowPlaying = false;       // any copy of the row's song is loaded
    bool transportIsPlaying = false; // and the engine plays
    TrackPlaybackContext playbackContext;
    bool showRatingControls = false;
    std::optional<QList<TrackFormatVariantOption>> formatVariantOptions;
    bool hasFormatVariantOverride = false;
    std::function<void()> onPlay;
    std::function<void()> onTogglePlayPause;
    std::function<void(qint64)> onSelectFormatVariant;
    std::function<void()> onClearFormatVariantOverride;

    // Always the regular measurements.
    static TrackRowMetrics metrics() { return TrackRowMetrics::of(TrackRowDensity::regular); }

    // The playing row toggles through the list; any other row plays.
    void performPlayAction() const;
    void performLeadingControlAction() const { performPlayAction(); }
    // The track menu, with the list's queue and the song's copies.
    QList<TrackListMenuItem> menuItems(LibraryModel& model, PlaybackEngine* playback) const;

    // Equal when they show the same: track id, title line, number, duration, both playing flags, the
    // rating controls, the format options and the override flag. Not the favourite flag, other track
    // fields, the context or the actions.
    friend bool operator==(const AlbumGridInlineTrackRow& a, const AlbumGridInlineTrackRow& b);
};

} // namespace kavro
