// The output devices Qt Multimedia sees (on Linux, PulseAudio's sinks: ids are sink names), told
// to the listener whenever the list or the default changes. Lives on the main thread.
#pragma once

#include "Playback/Audio/AudioDeviceCatalogue.h"

#include <memory>
#include <QAudioDevice>

class QMediaDevices;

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

private:
    std::unique_ptr<QMediaDevices> m_devices;
};

} // namespace kavro
