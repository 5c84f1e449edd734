// Screenshot pages of the paired devices: a phone's shelf (albums, songs while selecting, empty, and
// over its cap with a playlist to review), the pairing sheet, the Sync tab of the settings and the
// sidebar's devices with a drop over one row.
#pragma once

class QWidget;

namespace kavro {

class KavroApp;

enum class DeviceShelfShot { albums, songsSelecting, empty, capped };

QWidget* showDeviceShelf(KavroApp& app, DeviceShelfShot shot);
QWidget* showPairingSheet(KavroApp& app);
// The sheet after five wrong codes withdrew its offer.
QWidget* showPairingSheetWithdrawn(KavroApp& app);
// The settings stage (made by the caller at the Sync tab) with the two devices listed.
QWidget* showSyncSettings(KavroApp& app, QWidget* stage);
QWidget* showSidebarDevices(KavroApp& app);

} // namespace kavro
