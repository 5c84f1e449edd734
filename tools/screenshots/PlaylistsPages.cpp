/*
 * Rebuilds the library's playlists from nothing for each shot, then brings the main window to the
 * Playlists section and waits until it can be photographed. Deletes and creations go through the
 * model, whose writes finish later, so the event loop is run in turn for each ordinary creation,
 * for the writes still pending, and for the final background reload. That order matters: the
 * reload must start after the last write, or it could read a half-built set of playlists.
 */
#include "PlaylistsPages.h"

#include "PageSettle.h"
#include "KavroApp/Indexing/LibraryFolderDropTarget.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Shell/KavroApp.h"
#include "KavroApp/Shell/RootView.h"
#include "KavroApp/Sidebar/SidebarPanel.h"
#include "KavroTheme/ThemePreferences.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Support/SettingsStore.h"

#include <QCoreApplication>
#include <QCursor>
#include <QFuture>
#include <QWidget>

namespace kavro {

namespace {

// Builds a set of one rule on the album field. The caller picks the operator, so the same helper
// serves the "contains" and the "equals" playlist.
SmartPlaylistRules albumRules(const QString& album, SmartPlaylistRuleOperator op)
{
    SmartPlaylistRules rules;
    SmartPlaylistRule rule;
    rule.field = SmartPlaylistRuleField::album;
    rule.op = op;
    rule.value = SmartPlaylistRuleValue::string(album);
    rules.rules = {rule};
    return rules;
}

// The albums' tracks, as the repository lists them.
QList<Track> tracksOf(LibraryModel& model, const QList<AlbumSummary>& albums)
{
    // Tracks keep the order of the albums passed in. With no repository or no albums the list
    // stays empty.
    QList<Track> tracks;
    if (const auto repository = model.repository())
        for (const AlbumSummary& album : albums)
            tracks += repository->tracksForAlbumArtist(ArtworkKey::from(album));
    return tracks;
}

// The playlist once its write is stored, the event loop running meanwhile.
std::optional<Playlist> stored(QFuture<std::optional<Playlist>> creating)
{
    // Runs events instead of blocking, so work queued to this thread goes on while the write
    // finishes. There is no deadline: a future that never finishes would hold the tool here.
    while (!creating.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    // A future can finish without a result, as a cancelled one does, and result() must not be
    // called then. That case and a stored nullopt both reach the caller as nullopt.
    return creating.resultCount() > 0 ? creating.result() : std::nullopt;
}

} // namespace

QWidget* showPlaylists(KavroApp& app, PlaylistsShot shot)
{
    LibraryModel& model = app.library();
    SettingsStore& settings = SettingsStore::standard();
    // The setting outlives the call, so the other shots remove the key; otherwise a grid taken
    // after gridDark would still be dark.
    if (shot == PlaylistsShot::gridDark)
        settings.setString(AppearanceModes::storageKey, QStringLiteral("dark"));
    else
        settings.remove(AppearanceModes::storageKey);
    // Every shot states its own playlists: the seeded set, or none.
    // A copy: each delete replaces the model's list, which the loop would still be reading.
    const QList<Playlist> existing = model.playlists();
    for (const Playlist& playlist : existing)
        model.deletePlaylist(playlist);
    if (shot != PlaylistsShot::empty) {
        const QList<AlbumSummary> albums = model.albums();
        // The creation is awaited because the tracks need the stored playlist to be added to. If
        // the creation yields nothing, the tracks are skipped and the remaining playlists are
        // still made.
        const auto add = [&](const QString& name, const QList<AlbumSummary>& from) {
            if (const std::optional<Playlist> playlist = stored(model.createPlaylist(name)))
                model.addTracksToPlaylist(tracksOf(model, from), *playlist);
        };
        // The slices take five, three, two and one albums, so the cards differ in how much they
        // hold. mid() clips to the list: with eight albums "Sunday Morning" gets only the last
        // two, and the two after it get none.
        add(QStringLiteral("Road Trip"), albums.mid(0, 5));
        add(QStringLiteral("Sunday Morning"), albums.mid(6, 3));
        add(QStringLiteral("Two of a Kind"), albums.mid(10, 2));
        add(QStringLiteral("A Long Name for a Playlist That Needs More Than Two Lines to Fit"), albums.mid(13, 1));
        stored(model.createPlaylist(QStringLiteral("Empty for Now")));
        if (albums.size() > 20) {
            model.createSmartPlaylist(QStringLiteral("Always Fresh"), albumRules(albums[20].album, SmartPlaylistRuleOperator::contains),
                                      true);
            model.createSmartPlaylist(QStringLiteral("Kept as It Was"), albumRules(albums[21].album, SmartPlaylistRuleOperator::equals),
                                      false);
        }
    }
    // Every write stored and the lists read back before the shot.
    while (model.playlistWritesPending())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    model.closeDrill();
    model.selectSection(LibraryNavigation::Section::playlists, true);
    QWidget* window = app.mainWindow();
    if (auto* root = window->findChild<RootView*>()) {
        root->folderDropTarget()->setActive(false);
        root->sidebar()->setLibraryDropTargeted(false);
        root->sidebar()->setVisible(true);
    }
    // Shown before the pointer is moved, so that the window's position is known when the point is
    // mapped to the screen. A fixed pointer place keeps hover looks the same from run to run.
    window->show();
    QCursor::setPos(window->mapToGlobal(QPoint(60, 760)));
    // Counts and covers come from the model's background read; then the covers load on the pool.
    QFuture<void> reload = model.reloadPlaylistsInBackground();
    // Ready once the reload has finished and the model holds one count for each playlist: with
    // both smart playlists made, seven counts for seven playlists. The empty shot waits for the
    // reload alone.
    shots::settleWhen([&] {
        return reload.isFinished()
            && (shot == PlaylistsShot::empty || model.playlistTrackCountsById().size() == model.playlists().size());
    }, 30000, 2000);
    return window;
}

} // namespace kavro
