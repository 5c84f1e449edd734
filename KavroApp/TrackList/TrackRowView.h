// One row of the simple track lists of the detail pages, as its list hands it over: the track, its
// number, whether it may count as the playing row, its menu's context and format copies, and its play
// action. From these it decides whether it is the current row (its own track or any copy of its song
// playing), the transport state it shows, its title and duration texts, and what a double click or its
// leading control does: the current row pauses and resumes through the engine and never starts the song
// over; any other row asks the list to play it. Painted by the list's surface; main thread.
#pragma once

#include <functional>
#include <optional>

#include "KavroApp/TrackList/TrackContextMenu.h"
#include "KavroApp/TrackList/TrackRowValues.h"

namespace kavro {

class LibraryModel;
class PlaybackEngine;

struct TrackRowView {
    Track track;
    int displayNumber = 0;
    bool showsBottomBorder = true;
    bool highlightsCurrentTrack = true;
    std::optional<qint64> nowPlayingTrackId;
    std::optional<TrackPlaybackContext> playbackContext;
    TrackRowDensity density = TrackRowDensity::regular;
    TrackRowTitleDisplayMode titleDisplayMode = TrackRowTitleDisplayMode::standard;
    std::optional<QString> compilationBrowseHeadliner;
    TrackRowChromeStyle chromeStyle = TrackRowChromeStyle::standard;
    std::optional<QString> composedTitleOverride;
    std::optional<QString> durationTextOverride;
    std::optional<bool> transportIsPlayingOverride;
    bool showRatingControls = false;
    std::optional<QList<TrackFormatVariantOption>> formatVariantOptions;
    bool hasFormatVariantOverride = false;
    std::function<void(qint64)> onSelectFormatVariant;
    std::function<void()> onClearFormatVariantOverride;
    std::optional<Track> queueInsertionTrack;
    std::function<void()> onPlay;

    // The current row: highlighting allowed and the playing id is the track's or one of its copies'.
    bool isPlaying() const;
    // The override when given, else the engine's state for the current row only.
    bool transportIsPlaying(const PlaybackEngine* playback) const;
    QString titleText() const;
    QString durationText() const;
    // Double click: the current row toggles the engine; any other row runs onPlay (none: nothing).
    void performPlayAction(PlaybackEngine* playback) const;
    // The leading play or pause control: the same choice.
    void performLeadingControlAction(PlaybackEngine* playback) const;
    // The trailing button's menu: without a playback context, the row's track alone is the queue.
    QList<TrackListMenuItem> trailingMenuItems(LibraryModel& model, PlaybackEngine* playback) const;
};

// The right-click menu of a track row: the same track menu in both chrome styles.
struct TrackRowContextMenuModifier {
    TrackRowChromeStyle chromeStyle = TrackRowChromeStyle::standard;
    Track track;
    std::optional<TrackPlaybackContext> playbackContext;
    bool showRatingControls = false;
    std::optional<QList<TrackFormatVariantOption>> formatVariantOptions;
    bool hasFormatVariantOverride = false;
    std::function<void(qint64)> onSelectFormatVariant;
    std::function<void()> onClearFormatVariantOverride;
    std::optional<Track> queueInsertionTrack;

    static TrackRowContextMenuModifier of(const TrackRowView& row);
    // A row without a context gets the one-track queue its trailing button offers, not an empty menu.
    QList<TrackListMenuItem> items(LibraryModel& model, PlaybackEngine* playback) const;
};

} // namespace kavro
