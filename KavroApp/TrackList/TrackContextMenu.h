// The one right-click menu of a single track: play and queue, playback format, playlists,
// favourite, rating, metadata, reveal in the file manager and removal. Items read the model and
// engine when built and call straight into them. Main thread.
#pragma once

#include <functional>
#include <optional>

#include "KavroApp/TrackList/TrackListMenuItem.h"
#include "LibraryCore/Model/Track.h"

namespace kavro {

class LibraryModel;
class PlaybackEngine;

// The list a track was shown in, which playback receives when the track is played from it.
struct TrackPlaybackContext {
    QList<Track> queueTracks;
    std::optional<qint64> playlistId;
    std::optional<qint64> playlistEntryId;
};

// One copy of the same song in another file format.
struct TrackFormatVariantOption {
    qint64 trackId = 0;
    QString label;
    bool isSelected = false;
    bool isPolicyDefault = false;
    friend bool operator==(const TrackFormatVariantOption&, const TrackFormatVariantOption&) = default;
};

namespace TrackContextMenu {

struct Inputs {
    Track track;
    std::optional<Track> queueInsertionTrack; // what Play Next and Play After queue; else track
    TrackPlaybackContext context;
    bool showRatingControls = false;
    std::optional<QList<TrackFormatVariantOption>> formatVariantOptions;
    bool hasFormatVariantOverride = false;
    std::function<void(qint64)> onSelectFormatVariant;
    std::function<void()> onClearFormatVariantOverride;
};

// The items; playback may be null (the play items then do nothing).
QList<TrackListMenuItem> items(LibraryModel& model, PlaybackEngine* playback, const Inputs& inputs);

} // namespace TrackContextMenu
} // namespace kavro
