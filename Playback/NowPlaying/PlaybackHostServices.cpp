/*
 * Measures played time as closed spans plus one open span, and writes a play to the library once
 * the current track has reached the threshold. The check runs when a track finishes or is
 * replaced, not while it plays. Playing state and track may arrive in either order, since both
 * paths try to open a span.
 */
#include "Playback/NowPlaying/PlaybackHostServices.h"

#include <exception>

#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"

namespace kavro {

PlaybackHostServices::PlaybackHostServices(const Clock& clock, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
{
}

void PlaybackHostServices::handleTrackChange(const std::optional<Track>& track)
{
    // Has to run before the fields below are overwritten, as it reads the outgoing track, its
    // start and its time.
    if (currentTrackQualifies())
        recordQualifiedListenIfNeeded(*m_lastPlaybackTrack, *m_lastPlaybackStartedAt);

    m_lastPlaybackTrack = track;
    assignNowPlayingTrack(track);
    m_lastPlaybackStartedAt.reset();
    m_closedPlayedSeconds = 0;
    m_playingSinceMonotonic.reset();
    // When playback runs on across the change, no new playing report is needed to start timing the
    // new track.
    startPlayingSpanIfNeeded();
}

void PlaybackHostServices::handleTrackFinished(const Track& track)
{
    // A report for another track than the current one has no start of its own to store.
    if (!m_lastPlaybackTrack || m_lastPlaybackTrack->id != track.id)
        return;
    // The track change that follows judges the same listen again; the set of recorded ids stops a
    // second write.
    if (currentTrackQualifies())
        recordQualifiedListenIfNeeded(track, *m_lastPlaybackStartedAt);
}

void PlaybackHostServices::setPlaying(bool playing)
{
    if (playing == m_playing)
        return;
    m_playing = playing;
    if (playing)
        startPlayingSpanIfNeeded();
    else
        closePlayingSpan();
}

double PlaybackHostServices::playedSeconds() const
{
    double seconds = m_closedPlayedSeconds;
    // The open span counts as well: 20 s closed and 12 s running make 32, enough for the 30 s
    // threshold.
    if (m_playingSinceMonotonic)
        seconds += m_clock.monotonicSeconds() - *m_playingSinceMonotonic;
    return seconds;
}

void PlaybackHostServices::startPlayingSpanIfNeeded()
{
    // An open span is left alone, since restarting it would lose the time it has gathered.
    if (!m_playing || !m_lastPlaybackTrack || m_playingSinceMonotonic)
        return;
    m_playingSinceMonotonic = m_clock.monotonicSeconds();
    // A track loaded paused started when it first played, not when it was loaded.
    if (!m_lastPlaybackStartedAt)
        m_lastPlaybackStartedAt = m_clock.now();
}

void PlaybackHostServices::closePlayingSpan()
{
    if (!m_playingSinceMonotonic)
        return;
    m_closedPlayedSeconds += m_clock.monotonicSeconds() - *m_playingSinceMonotonic;
    m_playingSinceMonotonic.reset();
}

bool PlaybackHostServices::currentTrackQualifies() const
{
    return m_lastPlaybackTrack && m_lastPlaybackStartedAt && playedSeconds() >= qualifiedListenSeconds;
}

void PlaybackHostServices::recordQualifiedListenIfNeeded(const Track& track, const QDateTime& startedAt)
{
    if (m_playCountsRecordedThisSession.contains(track.id))
        return;
    // The locked pointer keeps the repository alive until the write is over.
    const std::shared_ptr<LibraryRepository> repository = m_repository.lock();
    // Not marked: nothing was attempted, and a later listen in this run may still be stored.
    if (!repository)
        return;
    // Marked before the write, so a write that throws is not tried again for this track in this
    // run.
    m_playCountsRecordedThisSession.insert(track.id);
    try {
        repository->recordQualifiedPlay(track.id, startedAt, m_clock.now(), PlayEventSource::playback);
    } catch (const std::exception& error) {
        if (onPlaybackHostError)
            onPlaybackHostError(LibraryErrorDescription::userMessage(error));
        return;
    }
    if (onQualifiedListenRecorded)
        onQualifiedListenRecorded(track, startedAt);
}

} // namespace kavro
