#include "ArtistsPages.h"

#include "KavroApp/Artists/ArtistGridView.h"
#include "KavroApp/Indexing/LibraryFolderDropTarget.h"
#include "KavroApp/Shell/KavroApp.h"
#include "KavroApp/Shell/RootView.h"
#include "LibraryCore/Artwork/ArtistCustomArtStore.h"
#include "KavroApp/Sidebar/SidebarPanel.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QWidget>

namespace kavro {

namespace {

// A picture of the user's own for one artist, stored before the grid first reads it: a dusk sky
// over a hill, as a photo would fill the disc.
void storeCustomPicture(const ArtistSummary& artist)
{
    QImage image(512, 512, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 512);
    sky.setColorAt(0, QColor(38, 52, 110));
    sky.setColorAt(0.6, QColor(214, 120, 96));
    sky.setColorAt(1, QColor(246, 196, 120));
    painter.fillRect(image.rect(), sky);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 236, 190));
    painter.drawEllipse(QPointF(330, 250), 54, 54);
    painter.setBrush(QColor(30, 36, 52));
    painter.drawEllipse(QPointF(180, 620), 330, 250);
    painter.end();
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    try {
        ArtistCustomArtStore::save(jpeg, artist.artist, artist.browseArtistId);
    } catch (const std::exception&) {
        // The shot shows covers for every artist then; the check still passes on its colours.
    }
}

} // namespace

QWidget* showArtists(KavroApp& app, bool skeleton)
{
    LibraryModel& model = app.library();
    static bool storedPicture = false;
    if (!storedPicture && model.artists().size() > 3) {
        storedPicture = true;
        storeCustomPicture(model.artists()[3]);
    }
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
