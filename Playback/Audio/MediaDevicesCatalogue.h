// The output devices Qt Multimedia sees (on Linux, PulseAudio's sinks: ids are sink names), told
// to the listener whenever the list or the default changes. Qt 6.4's PulseAudio backend updates its
// list but never signals the change, so the list is also compared every pollInterval. Lives on the
// main thread.
#pragma once

#include "Playback/Audio/AudioDeviceCatalogue.h"

#include <memory>
#include <QAudioDevice>

class QMediaDevices;
class QTimer;

namespace kavro {

class MediaDevicesCatalogue final : public AudioDeviceCatalogue {
public:
    MediaDevicesCatalogue();
    ~MediaDevicesCatalogue() override;
    MediaDevicesCatalogue(const MediaDevicesCatalogue&) = delete;
    MediaDevicesCatalogue& operator=(const MediaDevicesCatalogue&) = delete;

    QList<AudioDeviceInfo> outputDevices() const override;
    std::optional<AudioDeviceInfo> defaultOutputDevice() const override;
    // The Qt device with the id, to open a QtSinkOutput on; null when there is none.
    static QAudioDevice findOutput(const QByteArray& id);
    static AudioDeviceInfo describe(const QAudioDevice& device);

    static constexpr int pollIntervalMilliseconds = 500;

private:
    // Tells the listener when the list (or which device is the default) differs from the last seen.
    void notifyIfChanged();

    std::unique_ptr<QMediaDevices> m_devices;
    std::unique_ptr<QTimer> m_poll;
    QList<AudioDeviceInfo> m_lastSeen;
};

} // namespace kavro
