// Output devices of PlaybackEngine: the device list, its classification, the stored choice and
// the listener that keeps both current.
#include "Playback/Engine/PlaybackEngine.h"

#include <algorithm>
#include <QCollator>
#include <QPointer>

namespace kavro {

// Builds the list of selectable output devices from the audio catalogue, sorts each one into a
// kind, and sends the engine's output to the stored choice while that device is present. The kind
// comes in two steps: the device ID gives a transport, then transport and name together give the
// kind. The choice lives only in the settings store, so storing it has to come before applying it.
// Once installed, the listener rebuilds the list and applies the choice again after the catalogue
// reports a change.
QString toText(PlaybackOutputDeviceKind kind)
{
    switch (kind) {
    case PlaybackOutputDeviceKind::builtIn: return QStringLiteral("builtIn");
    case PlaybackOutputDeviceKind::display: return QStringLiteral("display");
    case PlaybackOutputDeviceKind::usb: return QStringLiteral("usb");
    case PlaybackOutputDeviceKind::bluetooth: return QStringLiteral("bluetooth");
    case PlaybackOutputDeviceKind::airPlay: return QStringLiteral("airPlay");
    case PlaybackOutputDeviceKind::headphones: return QStringLiteral("headphones");
    case PlaybackOutputDeviceKind::other: return QStringLiteral("other");
    }
    return {};
}

// Parsing runs toText() over the listed kinds instead of keeping a second table, so a kind absent
// from allPlaybackOutputDeviceKinds() could be written but not read back. The match is exact:
// "usb" parses, "USB" gives nullopt.
template <> std::optional<PlaybackOutputDeviceKind> fromText(QStringView text)
{
    for (const PlaybackOutputDeviceKind kind : allPlaybackOutputDeviceKinds())
        if (text == toText(kind))
            return kind;
    return std::nullopt;
}

const QList<PlaybackOutputDeviceKind>& allPlaybackOutputDeviceKinds()
{
    using Kind = PlaybackOutputDeviceKind;
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const QList<Kind> kinds{Kind::builtIn,    Kind::display,    Kind::usb,  Kind::bluetooth,
                                   Kind::airPlay,    Kind::headphones, Kind::other};
    return kinds;
}

QString systemImage(PlaybackOutputDeviceKind kind)
{
    switch (kind) {
    case PlaybackOutputDeviceKind::builtIn: return QStringLiteral("laptopcomputer");
    case PlaybackOutputDeviceKind::display: return QStringLiteral("display");
    case PlaybackOutputDeviceKind::airPlay: return QStringLiteral("airplayaudio");
    case PlaybackOutputDeviceKind::headphones: return QStringLiteral("headphones");
    case PlaybackOutputDeviceKind::usb:
    case PlaybackOutputDeviceKind::bluetooth:
    case PlaybackOutputDeviceKind::other: return QStringLiteral("hifispeaker");
    }
    return QStringLiteral("hifispeaker");
}

namespace PlaybackOutputDeviceCatalog {

// Rescans the catalogue on every call and caches nothing, so the result is a snapshot that a
// plugged or unplugged device makes stale.
QList<PlaybackOutputDevice> outputDevices(const AudioDeviceCatalogue& catalogue)
{
    QList<PlaybackOutputDevice> devices;
    for (const AudioDeviceInfo& info : catalogue.outputDevices()) {
        if (info.maximumChannelCount <= 0 || info.isHidden)
            continue;
        // The ID is decoded as UTF-8 here and encoded back the same way in
        // applyPlaybackOutputDevice(), so both ends have to use the same encoding.
        const QString uniqueID = QString::fromUtf8(info.id);
        if (uniqueID.isEmpty())
            continue;
        // A blank description falls back to the ID, so an entry has text to show, to sort by and
        // to classify.
        QString name = info.description.trimmed();
        if (name.isEmpty())
            name = uniqueID;
        if (isInternalDefaultDevice(name, uniqueID))
            continue;
        devices.append({uniqueID, name, kind(transport(uniqueID), name)});
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Names that compare equal without regard to case keep the catalogue's order, so two identical
    // devices do not swap places between refreshes of an unchanged catalogue.
    std::stable_sort(devices.begin(), devices.end(), [&](const PlaybackOutputDevice& a, const PlaybackOutputDevice& b) {
        return collator.compare(a.name, b.name) < 0;
    });
    return devices;
}

// Searches the filtered list, not the raw catalogue: a hidden device or one without output
// channels counts as absent even if its ID matches.
bool contains(const AudioDeviceCatalogue& catalogue, const QString& uniqueID)
{
    const QList<PlaybackOutputDevice> devices = outputDevices(catalogue);
    return std::any_of(devices.begin(), devices.end(),
                       [&](const PlaybackOutputDevice& device) { return device.uniqueID == uniqueID; });
}

bool isInternalDefaultDevice(const QString& name, const QString& uniqueID)
{
    // Takes its text by value, because remove() edits in place. Spaces and case are ignored: "CA
    // Default Device" becomes "cadefaultdevice" and matches.
    const auto marks = [](QString text) {
        return text.remove(QLatin1Char(' ')).toLower().contains(QLatin1String("cadefaultdevice"));
    };
    return marks(name) || marks(uniqueID);
}

// The first match wins, so the order of the tests is part of the result. An ID such as
// "alsa_output.usb-dock.hdmi" gives usb, since that test precedes the display one, while
// "alsa_output.pci-card.analog" falls through to builtIn.
PlaybackOutputTransport transport(const QString& uniqueID)
{
    const QString id = uniqueID.toLower();
    // HDMI and DisplayPort sinks sit on a PCI card too, so the display test comes before the PCI one.
    if (id.startsWith(QLatin1String("bluez_")))
        return PlaybackOutputTransport::bluetooth;
    if (id.contains(QLatin1String("raop")))
        return PlaybackOutputTransport::airPlay;
    if (id.contains(QLatin1String("usb")))
        return PlaybackOutputTransport::usb;
    if (id.contains(QLatin1String("hdmi")) || id.contains(QLatin1String("displayport")))
        return PlaybackOutputTransport::display;
    if (id.contains(QLatin1String("pci")))
        return PlaybackOutputTransport::builtIn;
    return PlaybackOutputTransport::unknown;
}

PlaybackOutputDeviceKind kind(PlaybackOutputTransport transport, const QString& name)
{
    const QString lower = name.toLower();
    const auto has = [&](const char* word) { return lower.contains(QLatin1String(word)); };
    // These words outrank the transport: "USB Headphones" on the usb transport becomes headphones,
    // not usb.
    if (has("headphone") || has("earphone") || has("airpods"))
        return PlaybackOutputDeviceKind::headphones;
    switch (transport) {
    case PlaybackOutputTransport::airPlay: return PlaybackOutputDeviceKind::airPlay;
    case PlaybackOutputTransport::bluetooth: return PlaybackOutputDeviceKind::bluetooth;
    case PlaybackOutputTransport::builtIn: return PlaybackOutputDeviceKind::builtIn;
    case PlaybackOutputTransport::usb: return PlaybackOutputDeviceKind::usb;
    case PlaybackOutputTransport::display: return PlaybackOutputDeviceKind::display;
    // Only an unknown transport reaches the name tests below; a device named "HDMI Adapter" on usb
    // has already returned as usb.
    case PlaybackOutputTransport::unknown: break;
    }
    // Tested before the built-in words, so "Built-in Display" without a known transport counts as
    // a display.
    if (has("display") || has("hdmi"))
        return PlaybackOutputDeviceKind::display;
    if (has("macbook") || has("imac") || has("built-in"))
        return PlaybackOutputDeviceKind::builtIn;
    return PlaybackOutputDeviceKind::other;
}

} // namespace PlaybackOutputDeviceCatalog

namespace PlaybackOutputPreferences {

// Callers get either nullopt or a trimmed, non-empty ID; a stored value of blanks reads as no
// choice.
std::optional<QString> storedDeviceUniqueID(const SettingsStore& settings)
{
    const std::optional<QString> stored = settings.stringValue(deviceUniqueIDKey.toString());
    if (!stored)
        return std::nullopt;
    const QString trimmed = stored->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// No choice is kept as a missing key, not as an empty string. Blanks are not trimmed here;
// setPlaybackOutputDeviceUniqueID() does that first.
void storeDeviceUniqueID(const std::optional<QString>& uniqueID, SettingsStore& settings)
{
    if (uniqueID && !uniqueID->isEmpty())
        settings.setString(deviceUniqueIDKey.toString(), *uniqueID);
    else
        settings.remove(deviceUniqueIDKey.toString());
}

} // namespace PlaybackOutputPreferences

std::optional<QString> PlaybackEngine::playbackOutputDeviceUniqueID() const
{
    return PlaybackOutputPreferences::storedDeviceUniqueID(m_settings);
}

void PlaybackEngine::setPlaybackOutputDeviceUniqueID(const std::optional<QString>& uniqueID)
{
    const QString trimmed = uniqueID.value_or(QString()).trimmed();
    PlaybackOutputPreferences::storeDeviceUniqueID(trimmed.isEmpty() ? std::nullopt : std::optional(trimmed),
                                                   m_settings);
    // Takes no argument because it reads the choice back from the settings, which is why the store
    // above must come first.
    applyPlaybackOutputDevice();
}

// Empty when nothing is stored and also when the stored device is not in the list, so the picker
// can show no selection while playbackOutputDeviceUniqueID() still returns an ID.
QString PlaybackEngine::playbackOutputPickerSelection() const
{
    const std::optional<QString> stored = playbackOutputDeviceUniqueID();
    if (!stored)
        return {};
    for (const PlaybackOutputDevice& device : availablePlaybackOutputDevices())
        if (device.uniqueID == *stored)
            return *stored;
    return {};
}

void PlaybackEngine::applyPlaybackOutputDevice()
{
    // An absent device leaves the output on the system default; the stored choice stays.
    std::optional<QString> target = playbackOutputDeviceUniqueID();
    // Only the local copy is cleared. When the device comes back, the listener runs this method
    // again and the same stored ID then passes the check.
    if (target && !PlaybackOutputDeviceCatalog::contains(m_devices, *target))
        target.reset();
    const QByteArray id = target ? target->toUtf8() : QByteArray();
    // A device that left between the check and the switch is caught by the listener's next refresh.
    // Every path plays through the output's mixer, so they all follow it to the device; the output
    // keeps its format there, so what plays (the equaliser graph, an overlap on either path) goes
    // on where it stands, with nothing set up again.
    m_output.setDevice(id);
}

void PlaybackEngine::installPlaybackOutputHardwareListener()
{
    assignAvailablePlaybackOutputDevices(PlaybackOutputDeviceCatalog::outputDevices(m_devices));
    applyPlaybackOutputDevice();
    // The catalogue tells us inside its own notification; the refresh runs one main-thread turn later.
    m_devices.onOutputsChanged = [engine = QPointer(this), &scheduler = m_scheduler] {
        // The scheduler is captured by itself, so posting does not go through the engine, and the
        // weak pointer lets a late refresh end quietly once the engine is gone.
        scheduler.post([engine] {
            if (!engine)
                return;
            // The list is replaced before the choice is applied, and the pointer is tested again
            // afterwards because the assignment may reach code that destroys the engine.
            engine->assignAvailablePlaybackOutputDevices(PlaybackOutputDeviceCatalog::outputDevices(engine->m_devices));
            if (engine)
                engine->applyPlaybackOutputDevice();
        }, 0, engine);
    };
    m_outputHardwareListenerInstalled = true;
}

void PlaybackEngine::removePlaybackOutputHardwareListener()
{
    // Makes a repeated removal harmless, and leaves the catalogue's callback alone if this engine
    // never installed one.
    if (!m_outputHardwareListenerInstalled)
        return;
    m_devices.onOutputsChanged = nullptr;
    m_outputHardwareListenerInstalled = false;
}

} // namespace kavro
