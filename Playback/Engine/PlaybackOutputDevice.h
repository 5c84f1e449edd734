// The output devices the engine offers the user, how each is classified for its icon, and where
// the user's choice is stored. Plain values and stateless functions; the catalogue functions run
// on the main thread (they read the device catalogue), the rest on any thread.
#pragma once

#include <optional>
#include <QList>
#include <QString>
#include <QStringView>

#include "LibraryCore/Model/EnumText.h"

namespace kavro {

class AudioDeviceCatalogue;
class SettingsStore;

enum class PlaybackOutputDeviceKind { builtIn, display, usb, bluetooth, airPlay, headphones, other };

// The case name; fromText gives no kind for any other text.
QString toText(PlaybackOutputDeviceKind kind);
template <> std::optional<PlaybackOutputDeviceKind> fromText(QStringView text);
const QList<PlaybackOutputDeviceKind>& allPlaybackOutputDeviceKinds();
// The name of the symbol image a picker shows for the kind.
QString systemImage(PlaybackOutputDeviceKind kind);
// The image of the picker's system-default entry.
inline constexpr QStringView playbackOutputSystemDefaultSystemImage = u"speaker.wave.2";

inline size_t qHash(PlaybackOutputDeviceKind kind, size_t seed = 0) noexcept
{
    return ::qHash(int(kind), seed);
}

struct PlaybackOutputDevice {
    QString uniqueID; // never empty
    QString name;     // trimmed; the UID when the device has no usable name
    PlaybackOutputDeviceKind kind = PlaybackOutputDeviceKind::other;

    const QString& id() const noexcept { return uniqueID; }
    friend bool operator==(const PlaybackOutputDevice&, const PlaybackOutputDevice&) = default;
};

// How a device is attached, as far as its sink name tells (PulseAudio names sinks after the
// card's bus: alsa_output.pci-..., alsa_output.usb-..., bluez_sink...., raop_output....).
enum class PlaybackOutputTransport { unknown, builtIn, usb, bluetooth, airPlay, display };

namespace PlaybackOutputDeviceCatalog {

// The visible output devices, sorted by name (case ignored, equal names in the catalogue's order).
// Input-only and hidden devices and the system's private default-device aggregates are left out.
QList<PlaybackOutputDevice> outputDevices(const AudioDeviceCatalogue& catalogue);
// Enumerates afresh and answers whether a listed device has exactly this UID.
bool contains(const AudioDeviceCatalogue& catalogue, const QString& uniqueID);
// The name (tested first) or the UID, spaces removed and lower-cased, contains "cadefaultdevice".
bool isInternalDefaultDevice(const QString& name, const QString& uniqueID);
PlaybackOutputTransport transport(const QString& uniqueID);
PlaybackOutputDeviceKind kind(PlaybackOutputTransport transport, const QString& name);

} // namespace PlaybackOutputDeviceCatalog

namespace PlaybackOutputPreferences {

// Absent means the system default. Kept when the device goes away, so the choice comes back with it.
inline constexpr QStringView deviceUniqueIDKey = u"playbackOutputDeviceUniqueID";
// The stored UID trimmed; none when absent or blank.
std::optional<QString> storedDeviceUniqueID(const SettingsStore& settings);
// Stores a non-empty UID; none or an empty one removes the key.
void storeDeviceUniqueID(const std::optional<QString>& uniqueID, SettingsStore& settings);

} // namespace PlaybackOutputPreferences

} // namespace kavro
