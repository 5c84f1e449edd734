// The bridge between what plays and the library's play history: holds the track shown as now
// playing, measures how long the current track has actually played (paused time does not count)
// and stores each qualified listen once per track and process run. The central model forwards the
// engine's track-change, track-finished and playing-state reports. A QObject of the main thread;
// every call, write and callback runs there.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>

#include "LibraryCore/Model/Track.h"
#include "LibraryCore/Support/Clock.h"
#include "LibraryCore/Support/Observable.h"

namespace kavro {

class LibraryRepository;

class PlaybackHostServices final : public QObject {
    Q_OBJECT

    // Set to the new track at every track change.
    KAVRO_OBSERVABLE(std::optional<Track>, nowPlayingTrack, assignNowPlayingTrack, private)

public:
    // Played time at which a listen counts (inclusive).
    static constexpr double qualifiedListenSeconds = 30.0;

    explicit PlaybackHostServices(const Clock& clock = Clock::system(), QObject* parent = nullptr);

    // Weak: the host services never keep the library alive. Without a repository a qualified listen
    // is dropped and the track stays uncounted, so a later listen in the same run can still count.
    void setRepository(std::weak_ptr<LibraryRepository> repository) { m_repository = std::move(repository); }
    const std::weak_ptr<LibraryRepository>& repository() const noexcept { return m_repository; }

    // Called after a play was stored, with the track and the start of the listen.
    std::function<void(const Track&, const QDateTime& startedAt)> onQualifiedListenRecorded;
    // Called with the user message when storing a play failed; the play is not retried.
    std::function<void(const QString& message)> onPlaybackHostError;

    // Every announcement of the engine's current track, repeats and a change to no track included.
    // The outgoing track is judged on its played time first.
    void handleTrackChange(const std::optional<Track>& track);
    // A track that ended by itself (before the change to its successor). Counts only when it is the
    // current track and has played long enough since it became current.
    void handleTrackFinished(const Track& track);
    // The engine's playing state; played time accumulates only while playing.
    void setPlaying(bool playing);

private:
    // Seconds the current track has played since it became current.
    double playedSeconds() const;
    void startPlayingSpanIfNeeded();
    void closePlayingSpan();
    bool currentTrackQualifies() const;
    void recordQualifiedListenIfNeeded(const Track& track, const QDateTime& startedAt);

    const Clock& m_clock;
    std::weak_ptr<LibraryRepository> m_repository;

    std::optional<Track> m_lastPlaybackTrack;
    // Wall-clock time at which the current track first played; absent until then.
    std::optional<QDateTime> m_lastPlaybackStartedAt;
    double m_closedPlayedSeconds = 0;
    std::optional<double> m_playingSinceMonotonic;
    bool m_playing = false;
    // Ids whose write was attempted in this run; never cleared, never saved.
    QSet<qint64> m_playCountsRecordedThisSession;
};

} // namespace kavro
