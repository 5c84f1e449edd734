// When a phone syncs its device library by itself, and when it downloads audio: only over a local
// route (a local network on which the hub is reachable, or USB), idle, and not within five minutes
// of the last sync. Pure functions; any thread. The current time is passed in.
#pragma once

#include <optional>
#include <QDateTime>
#include <QString>
#include <QStringView>

#include "LibraryCore/Model/EnumText.h"
#include "LibraryCore/Sync/DeviceLibraryNetworkMonitor.h"

namespace kavro {

// automatic: the client starts it by itself; explicit_ ("explicit", a C++ keyword): the user asked for it.
enum class DeviceLibrarySyncTrigger { automatic, explicit_ };

QString toText(DeviceLibrarySyncTrigger trigger); // "automatic", "explicit"
template <> std::optional<DeviceLibrarySyncTrigger> fromText(QStringView text);

namespace DeviceLibrarySyncPolicy {

inline constexpr double autoSyncCooldown = 300; // seconds between the last sync and an automatic one
inline constexpr double autoSyncDebounce = 15;  // seconds from a request for an automatic sync to its start

bool shouldRunAutomaticSync(bool isPaired, bool hubReachable, DeviceLibraryNetworkKind network, bool isSyncing,
                            bool isPlaybackActive, bool autoSyncEnabled, const std::optional<QDateTime>& lastSyncAt,
                            bool usbConnected, const QDateTime& now);
// A local network or USB; the trigger changes nothing (an explicit sync on a constrained network
// downloads no audio either).
bool shouldDownloadAudio(DeviceLibrarySyncTrigger trigger, DeviceLibraryNetworkKind network, bool usbConnected);

} // namespace DeviceLibrarySyncPolicy

} // namespace kavro
