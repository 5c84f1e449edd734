// Makes the engine visible to the desktop: publishes what plays on the session bus as an MPRIS2
// media player (org.mpris.MediaPlayer2.kavro) and turns the desktop's media keys and controls into
// engine calls. It owns no audio and no queue: it reads the engine's state, chains itself onto the
// engine's track, rate and time callbacks and calls the engine's transport and mode operations.
// The bus is optional: without publishOnSessionBus() the same state and commands work in-process.
// A QObject of the main thread; every call, callback and bus request runs there.
#pragma once

#include <functional>
#include <optional>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include "LibraryCore/Model/Track.h"

namespace kavro {

class PlaybackEngine;

class SystemPlaybackIntegration final : public QObject {
    Q_OBJECT
public:
    // A track's cached artwork as a JPEG file, or none; the only source of artUrl.
    using ArtworkProvider = std::function<std::optional<QString>(const Track&)>;

    explicit SystemPlaybackIntegration(QObject* parent = nullptr);
    ~SystemPlaybackIntegration() override;

    // Chains onto the engine's onTrackChange, onRateChange and onTimeUpdate (the host's callback,
    // if any, runs first) and publishes what already plays. The engine is held weakly. A host that
    // replaces those callbacks after binding switches the integration off.
    void bind(PlaybackEngine& engine);
    // Installed by the host; asked once per track change.
    ArtworkProvider artworkProvider;
    // Installed by the host: brings its main window to the front as a second launch does. The
    // player offers raising (CanRaise) only while one is installed.
    std::function<void()> raiseWindow;
    bool canRaise() const { return bool(raiseWindow); }
    void raise();
    // Rebuilds the metadata of the current track, for a host that learnt of new artwork.
    void refreshNowPlayingArtwork();

    // Registers the player on the session bus. False, with a log line, when there is no bus or the
    // name is taken; everything else keeps working.
    bool publishOnSessionBus(const QString& identity, const QString& desktopEntry);
    bool isPublishedOnBus() const noexcept { return m_publishedOnBus; }
    const QString& identity() const noexcept { return m_identity; }
    const QString& desktopEntry() const noexcept { return m_desktopEntry; }

    // The player's properties as the bus reads them.
    // Empty without a track.
    const QVariantMap& metadata() const noexcept { return m_metadata; }
    QString playbackStatus() const;
    // Read from the engine at each call (the bus never announces position changes).
    qint64 positionMicroseconds() const;
    bool shuffle() const;
    QString loopStatus() const;
    // The engine's volume, 0 to 1; 0 without an engine.
    double volume() const;

    // The player's methods and writable properties. Without an engine they do nothing.
    void play();
    void pause();
    void playPause();
    void next();
    void previous();
    // There is no stopped player state to go to: stopping pauses.
    void stop();
    // Relative; clamped to the track. Nothing happens without a track.
    void seekBy(qint64 offsetMicroseconds);
    // Only for the current track; a stale track id or a negative position is ignored.
    void setPosition(const QString& trackObjectPath, qint64 positionMicroseconds);
    // The asked state is set; asking for the state in force changes nothing.
    void setShuffle(bool enabled);
    // False (nothing changes) for a text that is not None, Track or Playlist.
    bool setLoopStatus(const QString& status);
    // The engine clamps it to 0...1 and stores it, as the app's own volume bar does.
    void setVolume(double volume);

Q_SIGNALS:
    // Player properties (bus names) whose published values changed, with their new values.
    void playerPropertiesChanged(const QVariantMap& changed);
    // After a seek this integration asked for, with where the engine now is.
    void seeked(qint64 positionMicroseconds);

private:
    void updateNowPlaying(const std::optional<Track>& track);
    void updatePlaybackState(bool playing);
    void updateElapsed(double seconds, double durationSeconds);
    void seekEngineTo(double seconds);
    // Emits playerPropertiesChanged for what differs from the last emission.
    void announceChanges();

    QPointer<PlaybackEngine> m_engine;
    QVariantMap m_metadata;
    bool m_playing = false;
    QString m_identity;
    QString m_desktopEntry;
    bool m_publishedOnBus = false;
    QVariantMap m_announced; // the player properties as last announced
    bool m_holdAnnouncements = false;
};

} // namespace kavro
