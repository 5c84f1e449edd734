/*
 * Converts a sync trigger to text and back, and decides from the caller's values alone whether to
 * sync and whether to download audio.
 */
#include "LibraryCore/Sync/DeviceLibrarySyncPolicy.h"

namespace kavro {

QString toText(DeviceLibrarySyncTrigger trigger)
{
    return trigger == DeviceLibrarySyncTrigger::automatic ? QStringLiteral("automatic") : QStringLiteral("explicit");
}

template <> std::optional<DeviceLibrarySyncTrigger> fromText(QStringView text)
{
    // Matching against toText keeps one spelling for both directions; it is case-sensitive, so
    // "Automatic" gives nullopt.
    for (const auto trigger : {DeviceLibrarySyncTrigger::automatic, DeviceLibrarySyncTrigger::explicit_})
        if (text == toText(trigger))
            return trigger;
    return std::nullopt;
}

namespace DeviceLibrarySyncPolicy {

bool shouldRunAutomaticSync(bool isPaired, bool hubReachable, DeviceLibraryNetworkKind network, bool isSyncing,
                            bool isPlaybackActive, bool autoSyncEnabled, const std::optional<QDateTime>& lastSyncAt,
                            bool usbConnected, const QDateTime& now)
{
    if (!isPaired || !autoSyncEnabled || isSyncing || isPlaybackActive)
        return false;
    // USB is enough by itself, even with the hub unreachable.
    const bool routeUsable = usbConnected || (hubReachable && network == DeviceLibraryNetworkKind::localLAN);
    if (!routeUsable)
        return false;
    // Without an earlier sync no cooldown applies; otherwise 299,999 ms is too soon and 300,000 ms
    // is enough.
    if (!lastSyncAt)
        return true;
    // A last sync later than now gives a negative interval: no sync.
    return lastSyncAt->msecsTo(now) >= qint64(autoSyncCooldown * 1000);
}

bool shouldDownloadAudio(DeviceLibrarySyncTrigger, DeviceLibraryNetworkKind network, bool usbConnected)
{
    // Hub reachability is not considered here, unlike in shouldRunAutomaticSync.
    return network == DeviceLibraryNetworkKind::localLAN || usbConnected;
}

} // namespace DeviceLibrarySyncPolicy

} // namespace kavro
