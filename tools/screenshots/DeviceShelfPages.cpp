#include "DeviceShelfPages.h"

#include "CentredInStage.h"
#include "PageSettle.h"

#include "KavroApp/Devices/DeviceLibraryShelfView.h"
#include "KavroApp/Devices/HomeDevicePairingQRSheet.h"
#include "LibraryCore/Sync/LANPairMessages.h"
#include "KavroApp/Home/HomeView.h"
#include "KavroApp/Support/PairingQRCodeView.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Settings/KavroLibrarySyncSettingsPane.h"
#include "KavroApp/Shell/KavroApp.h"
#include "KavroApp/Shell/MainWindow.h"
#include "KavroApp/Shell/RootView.h"
#include "KavroApp/Sidebar/SidebarDevicesSection.h"
#include "KavroApp/Sidebar/SidebarPanel.h"
#include "KavroApp/Theme/ThemeApplication.h"
#include "KavroApp/Theme/ThemeController.h"
#include "StageGround.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Model/PlaylistEntry.h"
#include "LibraryCore/Sync/DeviceLibraryStore.h"

#include <QDialog>
#include <QLabel>

namespace kavro {

namespace {

const QString kPhone = QStringLiteral("3c0d8f2e-5a1b-4c7d-9e0f-1a2b3c4d5e6f");
const QString kTablet = QStringLiteral("7b2e4d6f-8a9c-4b1d-a3e5-f7091b2c3d4e");

MusicIndexPairedDevice device(const QString& id, const QString& name, const QString& platform, int daysAgo)
{
    MusicIndexPairedDevice made;
    made.deviceId = id;
    made.deviceName = name;
    made.platform = platform;
    made.pairedAt = QDateTime::currentDateTimeUtc().addDays(-daysAgo);
    return made;
}

// Two paired devices in the library file (the store checks pairing there) and in the hub's list;
// the shot's keyring is not read.
void pairShotDevices(KavroApp& app)
{
    LibraryModel& model = app.library();
    const QList<MusicIndexPairedDevice> devices{device(kPhone, QStringLiteral("Ana’s iPhone"), QStringLiteral("iOS"), 12),
                                                device(kTablet, QStringLiteral("Studio iPad"), QStringLiteral("iPad"), 40)};
    model.db()->dbWriter->write([&](Connection& db) {
        for (const MusicIndexPairedDevice& paired : devices)
            db.run(QStringLiteral("INSERT OR IGNORE INTO music_index_paired_devices (device_id, device_name, platform, shared_secret,"
                                  " paired_at) VALUES (?, ?, ?, x'', ?)"),
                   paired.deviceId, paired.deviceName, paired.platform, paired.pairedAt.toString(Qt::ISODateWithMs));
    });
    model.lanHub.setPairedDevices(devices);
}

// The phone gets the first `count` albums and, when asked, a playlist changed since it was assigned.
void assignToPhone(KavroApp& app, int count, bool changedPlaylist)
{
    LibraryModel& model = app.library();
    DeviceLibraryStore store(model.db());
    for (const DeviceLibraryAssignment& assignment : store.assignments(kPhone))
        store.unassign(assignment.id);
    store.setMaxBytes(kPhone, std::nullopt);
    const QList<AlbumSummary> albums = model.albums();
    for (int i = 0; i < std::min<int>(count, int(albums.size())); ++i)
        store.assignAlbum(kPhone, albums[i]);
    if (!changedPlaylist)
        return;
    LibraryRepository& repository = *model.repository();
    const QList<Track> tracks = repository.allTracksSortedByTitle();
    if (tracks.size() < 8)
        return;
    // The playlist of an earlier call goes first: the surface made again shows one "Road", changed
    // as the first was.
    static qint64 road = 0;
    if (road)
        repository.deletePlaylist(road);
    road = repository.createPlaylist(QStringLiteral("Road"));
    repository.addTracksToPlaylist(road, {tracks[0].id, tracks[1].id, tracks[2].id});
    store.assignPlaylist(kPhone, road);
    // Since the phone took it: three songs added, one taken out.
    repository.addTracksToPlaylist(road, {tracks[5].id, tracks[6].id, tracks[7].id});
    for (const PlaylistEntry& entry : repository.entriesInPlaylist(road, {}))
        if (entry.track.id == tracks[0].id)
            repository.removePlaylistEntry(entry.id);
    // The shelf names playlists from the model's list.
    model.reloadPlaylistsInBackground();
    shots::settleWhen(
        [&] {
            const QList<Playlist> playlists = model.playlists();
            return std::any_of(playlists.cbegin(), playlists.cend(), [&](const Playlist& playlist) { return playlist.id == road; });
        },
        10000, 0);
    // Over the cap: a little less than what is assigned.
    store.setMaxBytes(kPhone, std::max<qint64>(1, store.estimatedAssignedBytes(kPhone) * 19 / 20));
}

DeviceLibraryShelfView* openShelf(KavroApp& app, const QString& deviceId)
{
    LibraryModel& model = app.library();
    model.closeDrill();
    model.selectDeviceLibrary(deviceId);
    model.refreshDeviceLibraryShelf();
    DeviceLibraryShelfView* shelf = nullptr;
    shots::settleWhen(
        [&] {
            shelf = app.mainWindow()->findChild<DeviceLibraryShelfView*>();
            return shelf && shelf->isVisible() && !model.deviceLibraryShelfLoading();
        },
        15000, 600);
    return shelf;
}

} // namespace

QWidget* showDeviceShelf(KavroApp& app, DeviceShelfShot shot)
{
    pairShotDevices(app);
    assignToPhone(app, shot == DeviceShelfShot::empty ? 0 : 9, shot == DeviceShelfShot::capped);
    DeviceLibraryShelfView* shelf = openShelf(app, kPhone);
    if (!shelf)
        return app.mainWindow();
    shelf->setMusicView(shot == DeviceShelfShot::songsSelecting ? DeviceLibraryShelfView::MusicView::songs
                                                                : DeviceLibraryShelfView::MusicView::albums);
    if (shot == DeviceShelfShot::songsSelecting) {
        shelf->setSelecting(true);
        shelf->handleTrackSelectionTap(1, {});
        shelf->handleTrackSelectionTap(4, Qt::ShiftModifier);
        shelf->handleTrackSelectionTap(7, Qt::ControlModifier);
    }
    shots::settle(500);
    return app.mainWindow();
}

QWidget* showPairingSheet(KavroApp& app)
{
    LibraryModel& model = app.library();
    model.selectSection(LibraryNavigation::Section::home, true);
    HomeVariantClassic* home = nullptr;
    shots::settleWhen([&] { return (home = app.mainWindow()->findChild<HomeVariantClassic*>()) && home->isVisible(); }, 10000, 200);
    if (!home || !home->onSyncDevice)
        return app.mainWindow();
    // A sheet an earlier shot left open follows the theme twice over (two stagings): each shot opens its own.
    delete home->devicePairingSheet();
    home->onSyncDevice();
    QDialog* sheet = home->devicePairingSheet();
    if (!sheet)
        return app.mainWindow();
    shots::settleWhen([&] { return model.lanHub.pairingOffer().has_value(); }, 10000, 300);
    // The shot's machine has no discovery daemon; a user's would, so its notice stays out.
    model.lanHub.setLastError(std::nullopt);
    // Drawn as the sheet it is: inside the window, framed.
    sheet->setParent(app.mainWindow(), Qt::Widget);
    shots::followAsSheet(sheet, app.theme(), QStringLiteral("HomeDevicePairingQRSheet { border: 1px solid palette(mid); }"));
    sheet->setAutoFillBackground(true);
    sheet->adjustSize();
    new shots::CentredInStage(sheet, app.mainWindow(), 3);
    sheet->show();
    sheet->raise();
    shots::settle(300);
    // Every showing of the sheet draws a new random code: no two pictures of it share one.
    for (QWidget* part : sheet->findChildren<QWidget*>())
        if (qobject_cast<PairingQRCodeView*>(part) || part->objectName() == u"pairingCode"
            || (qobject_cast<QLabel*>(part) && static_cast<QLabel*>(part)->text().startsWith(u"Expires ")))
            part->setProperty("kavroChangingContent", true);
    return app.mainWindow();
}

QWidget* showPairingSheetWithdrawn(KavroApp& app)
{
    QWidget* shown = showPairingSheet(app);
    KavroLANHubController& hub = app.library().lanHub;
    const std::optional<QString> code = hub.expectedPairingCode();
    if (!code)
        return shown;
    // Five wrong codes from the network withdraw the one on show.
    const QString wrong = *code == u"000000" ? QStringLiteral("000001") : QStringLiteral("000000");
    for (int i = 0; i < KavroLANHubController::maxWrongPairingCodes; ++i)
        hub.processIncoming(LANPairRequest{wrong, QStringLiteral("6a1f0c2e-9d3b-4e5f-8a7b-0c1d2e3f4a5b"), QStringLiteral("Guess"),
                                           QStringLiteral("iOS")}
                                .jsonBytes(),
                            [](const KavroLANHubController::Reply&, KavroLANHubController::Settle settle) { settle(true); });
    shots::settleWhen([&] { return hub.pairingOfferWithdrawn(); }, 10000, 300);
    // Sized to the page it shows now, however large the code's page made it.
    for (HomeDevicePairingQRSheet* sheet : app.mainWindow()->findChildren<HomeDevicePairingQRSheet*>())
        if (sheet->isVisible())
            sheet->adjustSize();
    shots::settle(200);
    return shown;
}

QWidget* showSyncSettings(KavroApp& app, QWidget* stage)
{
    pairShotDevices(app);
    stage->show();
    shots::settle(300);
    // The shot's session has no keyring; a user's desktop has one, so its notice stays out.
    app.library().lanHub.setLastError(std::nullopt);
    shots::settle(200);
    return stage;
}

QWidget* showSidebarDevices(KavroApp& app)
{
    pairShotDevices(app);
    assignToPhone(app, 9, false);
    LibraryModel& model = app.library();
    model.selectSection(LibraryNavigation::Section::albums, true);
    auto* root = app.mainWindow()->findChild<RootView*>();
    if (!root)
        return app.mainWindow();
    SidebarPanelColumn* sidebar = root->sidebar();
    // The phone's count read again after the assignments above: the row would still show an earlier shot's,
    // or the one a read begun before them brings back. The assignments went to the store directly, so the
    // cache is marked stale as the model's own writes mark it: a read in flight is then read again.
    const double stored = model.deviceLibrarySidebarStatusCache.value(kPhone).at;
    model.refreshDeviceLibraryShelf();
    model.refreshSidebarShelfSyncStatus(kPhone);
    shots::settleWhen([&] { return model.deviceLibrarySidebarStatusCache.value(kPhone).at > stored; }, 10000, 0);
    // The rows' track counts load in the background: read them, then take the drop highlight.
    shots::settleWhen(
        [&] {
            SidebarDeviceLibraryDropRow* row = sidebar->deviceRow(kPhone);
            return row && row->subtitle().has_value();
        },
        10000, 200);
    if (SidebarDeviceLibraryDropRow* row = sidebar->deviceRow(kTablet))
        row->setDropTargeted(true);
    sidebar->ensureWidgetVisible(sidebar->devicesHeader());
    shots::settle(300);
    return app.mainWindow();
}

} // namespace kavro
