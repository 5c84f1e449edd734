// The output devices the system offers. The app reads QMediaDevices (ids are PulseAudio sink
// names); tests use FakeAudioDeviceCatalogue. Main thread.
#pragma once

#include <functional>
#include <optional>
#include <QByteArray>
#include <QList>
#include <QString>

namespace kavro {

struct AudioDeviceInfo {
    QByteArray id;
    QString description;
    int maximumChannelCount = 2; // 0: the device takes no output (input only)
    bool isDefault = false;
    // Kept from the user's lists; PulseAudio hides none, so only a fake sets it.
    bool isHidden = false;

    friend bool operator==(const AudioDeviceInfo&, const AudioDeviceInfo&) = default;
};

class AudioDeviceCatalogue {
public:
    virtual ~AudioDeviceCatalogue() = default;
    virtual QList<AudioDeviceInfo> outputDevices() const = 0;
    virtual std::optional<AudioDeviceInfo> defaultOutputDevice() const = 0;
    // Called on the main thread whenever the list of devices or the default one changes.
    std::function<void()> onOutputsChanged;

    // The app's catalogue: the system's devices (a MediaDevicesCatalogue made at first use).
    static AudioDeviceCatalogue& system();
};

class FakeAudioDeviceCatalogue final : public AudioDeviceCatalogue {
public:
    QList<AudioDeviceInfo> devices;
    QList<AudioDeviceInfo> outputDevices() const override { return devices; }
    std::optional<AudioDeviceInfo> defaultOutputDevice() const override
    {
        for (const AudioDeviceInfo& device : devices)
            if (device.isDefault)
                return device;
        return std::nullopt;
    }
    // Replaces the list and tells the listener, as a hot-plug would.
    void setDevices(QList<AudioDeviceInfo> list)
    {
        devices = std::move(list);
        if (onOutputsChanged)
            onOutputsChanged();
    }
};

} // namespace kavro
