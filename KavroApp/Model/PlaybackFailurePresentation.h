// What the playback-failure overlay shows for one failed player item. A plain value; any thread.
#pragma once

#include <optional>
#include <QString>
#include <QUuid>

#include "LibraryCore/Model/Track.h"

namespace kavro {

struct PlaybackFailurePresentation {
    QUuid id;                          // new for every failure: two failures of one track are two overlays
    std::optional<Track> failedTrack;  // none when the engine did not know the track
    QString message;                   // the engine's sentence, in full
    bool autoSkippedToNext = false;    // the engine already went on to the next entry
    bool canPlayNext = false;          // an entry follows the failed one and the engine stopped

    friend bool operator==(const PlaybackFailurePresentation&, const PlaybackFailurePresentation&) = default;
};

} // namespace kavro
