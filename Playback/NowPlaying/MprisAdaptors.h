// The two bus interfaces of the media player object, the root and the Player one, as Qt D-Bus
// adaptors over a SystemPlaybackIntegration (their parent), which does all the work. Main thread.
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QStringList>
#include <QVariantMap>

#include "Playback/NowPlaying/SystemPlaybackIntegration.h"

namespace kavro {

// Works as the face of the player's root interface: Qt D-Bus answers a client's property read or
// call by running the matching getter or slot here, which asks the integration at that moment or
// returns a fixed value. Nothing about playback is cached, so the adaptor cannot fall out of step
// with the integration. The integration is also the QObject parent and deletes the adaptor, so the
// raw pointer carries no ownership.
class MprisRootAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)
public:
    // Parenting to the integration is what exports the adaptor: registering an object with
    // ExportAdaptors publishes the adaptors found among its direct children.
    explicit MprisRootAdaptor(SystemPlaybackIntegration* integration)
        : QDBusAbstractAdaptor(integration), m_integration(integration)
    {
    }
    bool canQuit() const { return false; }
    bool canRaise() const { return m_integration->canRaise(); }
    bool hasTrackList() const { return false; }
    QString identity() const { return m_integration->identity(); }
    QString desktopEntry() const { return m_integration->desktopEntry(); }
    // The empty lists match OpenUri on the player interface, which does nothing.
    QStringList supportedUriSchemes() const { return {}; }
    QStringList supportedMimeTypes() const { return {}; }

public Q_SLOTS:
    void Raise() { m_integration->raise(); }
    // Not offered (CanQuit is false).
    void Quit() {}

private:
    SystemPlaybackIntegration* m_integration;
};

// Property, slot and signal names here are the names on the bus, capitals included, so renaming
// one breaks clients. Rate and its two limits share one getter and have no writer, which fixes the
// speed at 1.
class MprisPlayerAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(QString LoopStatus READ loopStatus WRITE setLoopStatus)
    Q_PROPERTY(bool Shuffle READ shuffle WRITE setShuffle)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(double Rate READ rate)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(bool CanGoNext READ canControl)
    Q_PROPERTY(bool CanGoPrevious READ canControl)
    Q_PROPERTY(bool CanPlay READ canControl)
    Q_PROPERTY(bool CanPause READ canControl)
    Q_PROPERTY(bool CanSeek READ canControl)
    Q_PROPERTY(bool CanControl READ canControl)
public:
    explicit MprisPlayerAdaptor(SystemPlaybackIntegration* integration)
        : QDBusAbstractAdaptor(integration), m_integration(integration)
    {
        // Signal to signal: Qt D-Bus sends an adaptor's own signals out on the bus, so the
        // integration's seeked has to be re-emitted from here.
        connect(integration, &SystemPlaybackIntegration::seeked, this, &MprisPlayerAdaptor::Seeked);
    }
    QString playbackStatus() const { return m_integration->playbackStatus(); }
    QString loopStatus() const { return m_integration->loopStatus(); }
    // The integration's bool result is dropped, so a client that sends an unknown text gets no
    // error and the mode stays as it was.
    void setLoopStatus(const QString& status) { m_integration->setLoopStatus(status); }
    bool shuffle() const { return m_integration->shuffle(); }
    void setShuffle(bool enabled) { m_integration->setShuffle(enabled); }
    QVariantMap metadata() const { return m_integration->metadata(); }
    // Read from the engine on each request. The position is not among the announced properties;
    // jumps are told through Seeked.
    qlonglong position() const { return m_integration->positionMicroseconds(); }
    double volume() const { return m_integration->volume(); }
    void setVolume(double volume) { m_integration->setVolume(volume); }
    double rate() const { return 1.0; }
    // Constant, also with no engine or track, so the six Can properties bound to it never need
    // announcing. Without an engine the playback calls simply return.
    bool canControl() const { return true; }

public Q_SLOTS:
    void Next() { m_integration->next(); }
    void Previous() { m_integration->previous(); }
    void Pause() { m_integration->pause(); }
    void PlayPause() { m_integration->playPause(); }
    void Stop() { m_integration->stop(); }
    void Play() { m_integration->play(); }
    void Seek(qlonglong Offset) { m_integration->seekBy(Offset); }
    // The id is unwrapped to its text because the integration compares it with the path of the
    // track now shown, and ignores a request for another one.
    void SetPosition(const QDBusObjectPath& TrackId, qlonglong Position)
    {
        m_integration->setPosition(TrackId.path(), Position);
    }
    // No URI scheme is supported.
    void OpenUri(const QString&) {}

Q_SIGNALS:
    void Seeked(qlonglong Position);

private:
    SystemPlaybackIntegration* m_integration;
};

} // namespace kavro
