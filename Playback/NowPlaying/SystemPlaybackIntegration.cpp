/*
 * Mirrors a playback engine to the desktop's media controls and carries their commands back to it.
 * Engine callbacks and signals update the kept metadata and playing flag, and announceChanges()
 * compares the resulting state with the last one announced and emits just the differences. Once
 * published, these go out on the session bus as property changes. Commands arrive through the
 * adaptors and do nothing without a bound engine. Empty metadata is the mark for "no track"
 * throughout.
 */
#include "Playback/NowPlaying/SystemPlaybackIntegration.h"

#include <cmath>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QLoggingCategory>
#include <QStringList>

#include "Playback/Engine/PlaybackEngine.h"
#include "Playback/NowPlaying/MprisAdaptors.h"
#include "Playback/NowPlaying/MprisMapping.h"

namespace kavro {

Q_LOGGING_CATEGORY(systemPlaybackLog, "kavro.playback.mpris")

namespace {

const QString metadataProperty = QStringLiteral("Metadata");
const QString playbackStatusProperty = QStringLiteral("PlaybackStatus");
const QString shuffleProperty = QStringLiteral("Shuffle");
const QString loopStatusProperty = QStringLiteral("LoopStatus");
const QString volumeProperty = QStringLiteral("Volume");
// These two keys must stay equal to the ones mpris::metadata() writes, because the id and the
// length are looked up and replaced in its map.
const QString trackIdKey = QStringLiteral("mpris:trackid");
const QString lengthKey = QStringLiteral("mpris:length");

} // namespace

SystemPlaybackIntegration::SystemPlaybackIntegration(QObject* parent) : QObject(parent)
{
    // What an unbound player shows; only differences from it are announced.
    m_announced = {{metadataProperty, m_metadata},
                   {playbackStatusProperty, playbackStatus()},
                   {shuffleProperty, shuffle()},
                   {loopStatusProperty, loopStatus()},
                   {volumeProperty, volume()}};
}

SystemPlaybackIntegration::~SystemPlaybackIntegration()
{
    // The desktop drops the player at once instead of showing a dead one until the process ends.
    if (m_publishedOnBus) {
        // The name goes before the object, the reverse of publishing, so the name never points to
        // a missing player. A failed publish leaves the flag unset and nothing to release.
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterService(QString(mpris::serviceName));
        bus.unregisterObject(QString(mpris::objectPath));
    }
}

// Wraps the callbacks already on the engine instead of replacing them. Code that assigns one of
// them later must wrap it in the same way, or this object stops hearing from the engine.
void SystemPlaybackIntegration::bind(PlaybackEngine& engine)
{
    m_engine = &engine;
    // The lambdas live in the engine and may outlast this object. The guarded pointer then reads
    // null, and the earlier callback still runs.
    const QPointer<SystemPlaybackIntegration> self(this);
    engine.onTrackChange = [previous = engine.onTrackChange, self](const std::optional<Track>& track) {
        if (previous)
            previous(track);
        // Tested after the earlier callback has returned, since that one could have destroyed this
        // object.
        if (self)
            self->updateNowPlaying(track);
    };
    engine.onRateChange = [previous = engine.onRateChange, self](bool playing) {
        if (previous)
            previous(playing);
        if (self)
            self->updatePlaybackState(playing);
    };
    engine.onTimeUpdate = [previous = engine.onTimeUpdate, self](double seconds, double durationSeconds) {
        if (previous)
            previous(seconds, durationSeconds);
        if (self)
            self->updateElapsed(seconds, durationSeconds);
    };
    // Shuffle and repeat change from the app's own controls too.
    connect(&engine, &PlaybackEngine::shuffleEnabledChanged, this, &SystemPlaybackIntegration::announceChanges,
            Qt::UniqueConnection);
    // UniqueConnection keeps a repeated bind to the same engine from connecting twice; it works
    // here because the receiver is a member function, not a lambda.
    connect(&engine, &PlaybackEngine::repeatModeChanged, this, &SystemPlaybackIntegration::announceChanges,
            Qt::UniqueConnection);
    connect(&engine, &PlaybackEngine::volumeChanged, this, &SystemPlaybackIntegration::announceChanges,
            Qt::UniqueConnection);
    // A track loaded before the bind would otherwise stay hidden until the next change.
    updateNowPlaying(engine.currentTrack());
}

void SystemPlaybackIntegration::refreshNowPlayingArtwork()
{
    // Rebuilds the whole map, which asks the artwork provider again. If the result equals what was
    // announced, nothing is sent.
    updateNowPlaying(m_engine ? m_engine->currentTrack() : std::nullopt);
}

// On failure the app runs on without desktop controls, and a later call may try again. After a
// success further calls return true and leave the identity and desktop entry as they are.
bool SystemPlaybackIntegration::publishOnSessionBus(const QString& identity, const QString& desktopEntry)
{
    if (m_publishedOnBus)
        return true;
    m_identity = identity;
    m_desktopEntry = desktopEntry;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCInfo(systemPlaybackLog).noquote()
            << "No session bus, so no media keys or desktop player controls:" << bus.lastError().message();
        return false;
    }
    // The adaptors stay after a failed attempt. Both are created together, so finding the player
    // one is proof of the pair.
    if (!findChild<MprisPlayerAdaptor*>(QString(), Qt::FindDirectChildrenOnly)) {
        new MprisRootAdaptor(this);
        new MprisPlayerAdaptor(this);
    }
    if (!bus.registerObject(QString(mpris::objectPath), this, QDBusConnection::ExportAdaptors)) {
        qCInfo(systemPlaybackLog).noquote() << "Cannot register the media player object:" << bus.lastError().message();
        return false;
    }
    // Registered after the object, so a client that sees the name finds the player behind it.
    if (!bus.registerService(QString(mpris::serviceName))) {
        qCInfo(systemPlaybackLog).noquote() << "Cannot take the bus name" << QString(mpris::serviceName) << ":"
                                            << bus.lastError().message();
        // Undone so that the object is not left on the bus without its name, and a later attempt
        // can register it afresh.
        bus.unregisterObject(QString(mpris::objectPath));
        return false;
    }
    // Connected only after both registrations have succeeded, so a retry cannot add a second
    // sender. The signal is built by hand because Qt D-Bus does not send PropertiesChanged for
    // adaptor properties. The empty last list means no property is merely invalidated: new values
    // travel in the map.
    connect(this, &SystemPlaybackIntegration::playerPropertiesChanged, this, [](const QVariantMap& changed) {
        QDBusMessage signal = QDBusMessage::createSignal(
            QString(mpris::objectPath), QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
        signal << QString(mpris::playerInterface) << changed << QStringList();
        QDBusConnection::sessionBus().send(signal);
    });
    m_publishedOnBus = true;
    return true;
}

QString SystemPlaybackIntegration::playbackStatus() const
{
    // Without metadata the status is "Stopped", even if the playing flag is set.
    return mpris::playbackStatus(!m_metadata.isEmpty(), m_playing);
}

qint64 SystemPlaybackIntegration::positionMicroseconds() const
{
    return m_engine ? mpris::microseconds(m_engine->currentTimeSeconds()) : 0;
}

bool SystemPlaybackIntegration::shuffle() const
{
    return m_engine && m_engine->shuffleEnabled();
}

QString SystemPlaybackIntegration::loopStatus() const
{
    return mpris::loopStatus(m_engine ? m_engine->repeatMode() : RepeatMode::off);
}

double SystemPlaybackIntegration::volume() const
{
    return m_engine ? double(m_engine->volume()) : 0.0;
}

void SystemPlaybackIntegration::setVolume(double volume)
{
    // Nothing is announced here; the engine's volumeChanged signal leads to announceChanges(). The
    // value is narrowed to float, so 0.7 may read back as 0.69999999.
    if (m_engine)
        m_engine->setVolume(float(volume));
}

void SystemPlaybackIntegration::raise()
{
    if (raiseWindow)
        raiseWindow();
}

void SystemPlaybackIntegration::play()
{
    if (m_engine)
        m_engine->play();
}

void SystemPlaybackIntegration::pause()
{
    if (m_engine)
        m_engine->pause();
}

void SystemPlaybackIntegration::playPause()
{
    if (m_engine)
        m_engine->togglePlayPause();
}

void SystemPlaybackIntegration::next()
{
    if (m_engine)
        m_engine->advanceToNext();
}

void SystemPlaybackIntegration::previous()
{
    if (m_engine)
        m_engine->skipToPrevious();
}

void SystemPlaybackIntegration::stop()
{
    // The metadata stays, so while a track is shown the status does not become "Stopped".
    pause();
}

void SystemPlaybackIntegration::seekBy(qint64 offsetMicroseconds)
{
    if (!m_engine || m_metadata.isEmpty())
        return;
    seekEngineTo(mpris::seekTarget(m_engine->currentTimeSeconds(), offsetMicroseconds, m_engine->scrubDurationSeconds()));
}

void SystemPlaybackIntegration::setPosition(const QString& trackObjectPath, qint64 positionMicroseconds)
{
    // A negative position is ignored, not moved to 0 as a relative seek before the start would be.
    if (!m_engine || positionMicroseconds < 0)
        return;
    // A client may still act on the track before the last change: its position means nothing now.
    const QString current = m_metadata.value(trackIdKey).value<QDBusObjectPath>().path();
    // Without a track the lookup gives an empty path, which is refused even if the client sent an
    // empty one.
    if (current.isEmpty() || current != trackObjectPath)
        return;
    // An absolute position is treated as an offset from 0, so it gets the same limit at the
    // track's end.
    seekEngineTo(mpris::seekTarget(0, positionMicroseconds, m_engine->scrubDurationSeconds()));
}

void SystemPlaybackIntegration::setShuffle(bool enabled)
{
    // Shuffle is a switch on the engine side: flipping it when it already holds would undo the request.
    if (m_engine && m_engine->shuffleEnabled() != enabled)
        m_engine->toggleShuffle();
    // Harmless after a toggle that already announced itself, since an unchanged state emits
    // nothing.
    announceChanges();
}

bool SystemPlaybackIntegration::setLoopStatus(const QString& status)
{
    const std::optional<RepeatMode> wanted = mpris::repeatModeFromLoopStatus(status);
    if (!wanted) {
        qCInfo(systemPlaybackLog).noquote() << "Ignored an unknown loop status:" << status;
        return false;
    }
    // The engine only cycles; the bound stops a cycle that never reaches the mode. The modes passed
    // on the way are not announced.
    m_holdAnnouncements = true;
    // Takes at most as many steps as there are modes, and none when the mode already holds or no
    // engine is bound. The result is true in those cases too: it tells that the text was
    // understood.
    for (qsizetype step = 0; m_engine && m_engine->repeatMode() != *wanted && step < allRepeatModes().size(); ++step)
        m_engine->cycleRepeatMode();
    // Must be cleared before the call below, which returns at once while the flag is set.
    m_holdAnnouncements = false;
    announceChanges();
    return true;
}

void SystemPlaybackIntegration::updateNowPlaying(const std::optional<Track>& track)
{
    // Asked from the engine again, so that the new track and its playing state go out in one
    // announcement.
    m_playing = m_engine && m_engine->isPlaying();
    if (!track) {
        m_metadata.clear();
    } else {
        const std::optional<QString> artwork = artworkProvider ? artworkProvider(*track) : std::nullopt;
        // Starts with the length from the library record; updateElapsed() replaces it once the
        // engine reports a different one.
        m_metadata = mpris::metadata(*track, track->durationSeconds, artwork);
    }
    announceChanges();
}

void SystemPlaybackIntegration::updatePlaybackState(bool playing)
{
    m_playing = playing;
    announceChanges();
}

void SystemPlaybackIntegration::updateElapsed(double seconds, double durationSeconds)
{
    // The position is read on demand; only the length is kept, and only for a track.
    if (m_metadata.isEmpty() || !std::isfinite(durationSeconds))
        return;
    const qint64 length = mpris::microseconds(durationSeconds);
    // Compared in whole microseconds, as stored, so the regular time updates announce nothing
    // while the length stays the same.
    if (m_metadata.value(lengthKey).toLongLong() == length)
        return;
    m_metadata.insert(lengthKey, length);
    announceChanges();
}

// Callers must have checked that an engine is bound; the first line uses it untested.
void SystemPlaybackIntegration::seekEngineTo(double seconds)
{
    m_engine->seek(seconds);
    // The engine is tested again because the seek may run callbacks. What is reported is the
    // position read back from the engine, not the one requested.
    if (m_engine)
        Q_EMIT seeked(mpris::microseconds(m_engine->currentTimeSeconds()));
}

// Metadata counts as one property, so a new length alone sends the whole map again.
void SystemPlaybackIntegration::announceChanges()
{
    if (m_holdAnnouncements)
        return;
    const QVariantMap now{{metadataProperty, m_metadata},
                          {playbackStatusProperty, playbackStatus()},
                          {shuffleProperty, shuffle()},
                          {loopStatusProperty, loopStatus()},
                          {volumeProperty, volume()}};
    QVariantMap changed;
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        if (m_announced.value(it.key()) != it.value())
            changed.insert(it.key(), it.value());
    }
    // Stored before the signal, so a listener whose reaction leads back here is compared with the
    // new state and does not send the same changes again.
    m_announced = now;
    if (!changed.isEmpty())
        Q_EMIT playerPropertiesChanged(changed);
}

} // namespace kavro
