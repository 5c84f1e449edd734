/*
 * Turns Qt's audio outputs into catalogue entries and tells one listener when they change. Two
 * triggers, Qt's signal and a repeating timer, share the last seen list, so a change reported by
 * one is not reported again by the other. Queries ask Qt afresh each time and never read that
 * list.
 */
#include "Playback/Audio/MediaDevicesCatalogue.h"

#include <QMediaDevices>
#include <QTimer>

namespace kavro {

MediaDevicesCatalogue::MediaDevicesCatalogue()
    : m_devices(std::make_unique<QMediaDevices>())
    , m_poll(std::make_unique<QTimer>())
    , m_lastSeen(outputDevices())
{
    QObject::connect(m_devices.get(), &QMediaDevices::audioOutputsChanged, m_devices.get(), [this] {
        // Stored before the listener is told, so the next poll compares equal and stays quiet.
        m_lastSeen = outputDevices();
        if (onOutputsChanged)
            onOutputsChanged();
    });
    QObject::connect(m_poll.get(), &QTimer::timeout, m_devices.get(), [this] { notifyIfChanged(); });
    m_poll->start(pollIntervalMilliseconds);
}

void MediaDevicesCatalogue::notifyIfChanged()
{
    QList<AudioDeviceInfo> devices = outputDevices();
    if (devices == m_lastSeen)
        return;
    // Replaced before the call, so a poll that fires while the listener runs does not report the
    // same change again.
    m_lastSeen = std::move(devices);
    if (onOutputsChanged)
        onOutputsChanged();
}

// Defined here because the unique_ptr members need the complete Qt types, which the header only
// forward-declares.
MediaDevicesCatalogue::~MediaDevicesCatalogue() = default;

AudioDeviceCatalogue& AudioDeviceCatalogue::system()
{
    // Made at first use, when the application object exists; never destroyed, like the Qt
    // PulseAudio engine it listens to.
    static auto* const catalogue = new MediaDevicesCatalogue;
    return *catalogue;
}

AudioDeviceInfo MediaDevicesCatalogue::describe(const QAudioDevice& device)
{
    return {device.id(), device.description(), device.maximumChannelCount(), device.isDefault()};
}

QList<AudioDeviceInfo> MediaDevicesCatalogue::outputDevices() const
{
    QList<AudioDeviceInfo> list;
    for (const QAudioDevice& device : QMediaDevices::audioOutputs())
        list.append(describe(device));
    return list;
}

std::optional<AudioDeviceInfo> MediaDevicesCatalogue::defaultOutputDevice() const
{
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return std::nullopt;
    return describe(device);
}

QAudioDevice MediaDevicesCatalogue::findOutput(const QByteArray& id)
{
    for (const QAudioDevice& device : QMediaDevices::audioOutputs())
        if (device.id() == id)
            return device;
    return {};
}

} // namespace kavro
