// What an artist's or a composer's page does with the tracks it shows when the user plays one, plays
// or shuffles them all, or adds them all to a playlist. The tracks are read again at every press, so
// a change of the page's list needs nothing here. Main thread.
#pragma once

#include <functional>
#include <QList>

#include "KavroApp/Chrome/DetailPageChrome.h"
#include "LibraryCore/Model/Track.h"

namespace kavro {

class LibraryModel;
class PlaybackEngine;

class DetailPagePlayback {
public:
    // Nothing plays without an engine.
    DetailPagePlayback(LibraryModel& model, PlaybackEngine* engine, std::function<QList<Track>()> tracks);

    // The page's tracks from this one (nothing when it has left the list), from the top, or shuffled.
    void play(const Track& track) const;
    void playAll() const;
    void shuffleAll() const;
    // The "…" menu's "New Playlist…" and "Add all to" items.
    DetailPageChrome::PlaylistMenuActions playlistMenuActions() const;

private:
    LibraryModel& m_model;
    PlaybackEngine* m_engine;
    std::function<QList<Track>()> m_tracks;
};

} // namespace kavro
