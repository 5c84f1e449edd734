#include "FavouritesPages.h"

#include "PageSettle.h"
#include "KavroApp/Indexing/LibraryFolderDropTarget.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Shell/KavroApp.h"
#include "KavroApp/Shell/RootView.h"
#include "KavroApp/Sidebar/SidebarPanel.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Support/SettingsStore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QWidget>

namespace kavro {

namespace {

} // namespace

QWidget* showFavourites(KavroApp& app, FavouritesShot shot)
{
    LibraryModel& model = app.library();
    model.setShowFavouritesBrowseRow(true);
    // Every shot states its own favourites: nine albums and a dozen songs, or none.
    const bool hearted = shot != FavouritesShot::empty;
    const QList<AlbumSummary> albums = model.albums().mid(0, 9);
    for (const AlbumSummary& album : albums)
        if (model.favouriteAlbumKeys().contains(album.albumKey) != hearted)
            model.toggleFavouriteAlbum(album.albumKey);
    // Each un-hearting replaces the model's set: the loops below walk copies of it, since a walk of
    // the live set lost its place and left hearts an earlier shot set (Home's) in the empty shot.
    if (!hearted)
        for (const QString& key : QSet<QString>(model.favouriteAlbumKeys()))
            model.toggleFavouriteAlbum(key);
    const QList<Track> tracks = model.repository() ? model.repository()->allTracksSortedByTitle() : QList<Track>();
    for (qsizetype i = 1; i < tracks.size() && i < 96; i += 7)
        model.setFavourite(tracks[i].id, hearted);
    if (!hearted)
        for (qint64 id : QSet<qint64>(model.favouriteTrackIds()))
            model.setFavourite(id, false);
    SettingsStore::standard().setString(QStringLiteral("favouritesBrowseKindRaw"),
                                        shot == FavouritesShot::songs ? QStringLiteral("songs") : QStringLiteral("albums"));
    model.selectSection(LibraryNavigation::Section::favourites, true);
    QWidget* window = app.mainWindow();
    if (auto* root = window->findChild<RootView*>()) {
        root->folderDropTarget()->setActive(false);
        root->sidebar()->setLibraryDropTargeted(false);
        root->sidebar()->setVisible(true);
    }
    window->show();
    // The songs come in on the model's worker: wait for the lists the shot shows, then give the covers on the
    // artwork pool a moment.
    shots::settleWhen([&] {
        return !model.favouriteBrowseLoading()
            && (!hearted || (!model.favouriteBrowseAlbums().isEmpty() && !model.favouriteBrowseTracks().isEmpty()));
    }, 30000, 1500);
    return window;
}

} // namespace kavro
