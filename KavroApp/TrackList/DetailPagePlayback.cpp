/*
 * Forwards a page's play, shuffle and playlist commands to DetailPageChrome and PlaylistAddMenu,
 * fetching the list through m_tracks for each one.
 */
#include "KavroApp/TrackList/DetailPagePlayback.h"

#include <utility>

#include "KavroApp/TrackList/PlaylistAddMenu.h"

namespace kavro {

DetailPagePlayback::DetailPagePlayback(LibraryModel& model, PlaybackEngine* engine, std::function<QList<Track>()> tracks)
    : m_model(model), m_engine(engine), m_tracks(std::move(tracks))
{
}

void DetailPagePlayback::play(const Track& track) const { DetailPageChrome::playTrack(m_engine, m_tracks(), track); }

void DetailPagePlayback::playAll() const { DetailPageChrome::playAll(m_engine, m_tracks()); }

void DetailPagePlayback::shuffleAll() const { DetailPageChrome::shuffleAll(m_engine, m_tracks()); }

DetailPageChrome::PlaylistMenuActions DetailPagePlayback::playlistMenuActions() const
{
    // m_tracks is passed on as a function, not called here, so building the menu reads no tracks.
    return PlaylistAddMenu::pageActions(m_model, m_tracks, QStringLiteral("Create a playlist and add these tracks."));
}

} // namespace kavro
