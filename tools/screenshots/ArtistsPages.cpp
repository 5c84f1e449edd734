#include "ArtistsPages.h"

#include "KavroApp/Artists/ArtistGridView.h"
#include "KavroApp/Indexing/LibraryFolderDropTarget.h"
#include "KavroApp/Shell/KavroApp.h"
#include "KavroApp/Shell/RootView.h"
#include "KavroApp/Sidebar/SidebarPanel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QWidget>

namespace kavro {

QWidget* showArtists(KavroApp& app, bool skeleton)
{
    LibraryModel& model = app.library();
    model.selectSection(LibraryNavigation::Section::artists, true);
    QWidget* window = app.mainWindow();
    if (auto* root = window->findChild<RootView*>()) {
        root->folderDropTarget()->setActive(false);
        root->sidebar()->setLibraryDropTargeted(false);
        root->sidebar()->setVisible(true);
    }
    window->show();
    QCoreApplication::processEvents();
    auto* grid = window->findChild<ArtistGridView*>();
    if (!grid)
        return window;
    grid->setForceBrowseSkeletons(skeleton);
    // The covers come in on the artwork pool: give them a moment to land.
    QDeadlineTimer settle(skeleton ? 300 : 1500);
    while (!settle.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return window;
}

} // namespace kavro
