/*
 * Photographs the genre and composer sections in the real window. Each call first resets what an
 * earlier shot may have changed (art theme, the first genre's picture, forced skeletons), then
 * applies its own settings and sample data, and selects the section last. The rest is waiting:
 * imports and album loads run in the background, so events are processed until they finish or a
 * deadline passes, and a slow load delays a shot but cannot hang it.
 */
#include "TagsPages.h"

#include "PageSettle.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Indexing/LibraryFolderDropTarget.h"
#include "KavroApp/Model/GenreArtTheme.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Shell/KavroApp.h"
#include "KavroApp/Shell/RootView.h"
#include "KavroApp/Sidebar/SidebarPanel.h"
#include "KavroApp/Tags/BrowseTagsView.h"
#include "LibraryCore/Support/SettingsStore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFuture>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QWidget>

namespace kavro {

namespace {

// A picture a user might drop on a genre: a dusk sky over a dark hill.
QString writeGenrePicture()
{
    QImage image(640, 480, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 480);
    sky.setColorAt(0, QColor(40, 52, 120));
    sky.setColorAt(0.6, QColor(232, 120, 92));
    sky.setColorAt(1, QColor(250, 200, 120));
    painter.fillRect(image.rect(), sky);
    // The glow fades to the same colour at zero alpha. A gradient keeps its last colour beyond the
    // radius, so filling the whole image leaves the sky outside the 70-pixel circle as it was.
    QRadialGradient sun(QPointF(420, 300), 70);
    sun.setColorAt(0, QColor(255, 240, 200));
    sun.setColorAt(1, QColor(255, 240, 200, 0));
    painter.fillRect(image.rect(), sun);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(30, 24, 40));
    // Far larger than the image, so only its top shows, as a gentle hill from y = 330 down. It is
    // drawn after the sun, which reaches down to y = 370, and so hides its lower edge.
    painter.drawEllipse(QRectF(-200, 330, 1040, 400));
    // The painter has to let go of the image before it is saved.
    painter.end();
    // A fixed name in the temp directory: each run overwrites the picture of the one before
    // instead of adding files.
    const QString path = QDir::temp().filePath(QStringLiteral("kavro-screenshot-genre-picture.png"));
    image.save(path, "PNG");
    return path;
}

} // namespace

QWidget* showTags(KavroApp& app, TagsShot shot)
{
    LibraryModel& model = app.library();
    SettingsStore& settings = SettingsStore::standard();
    const QList<BrowseTagSummary> genres = model.genres();
    // The pattern theme and no picture of the user's, whichever shot came before.
    GenreArtThemeSetting::setCurrent(settings, GenreArtTheme::pattern);
    // The first genre is the one the icons shot gives a picture to, so it is the one to clear.
    if (!genres.isEmpty())
        model.clearCustomGenreArt(genres.first().name);
    if (shot == TagsShot::genresIcons) {
        GenreArtThemeSetting::setCurrent(settings, GenreArtTheme::icons);
        if (!genres.isEmpty()) {
            QFuture<void> import = model.importGenreCustomArt(writeGenrePicture(), genres.first().name);
            // Waits at most five seconds for the import; after that the shot goes on, with or
            // without the picture.
            QDeadlineTimer deadline(5000);
            while (!import.isFinished() && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }
    if (shot == TagsShot::genres || shot == TagsShot::genresIcons) {
        // Two favourites, unfolded above the other genres.
        settings.setBool(QStringLiteral("genresFavouriteSectionVisible"), true);
        // Names already pinned are skipped, so repeated shots do not pin them again. mid() gives
        // fewer than two when the library has fewer genres.
        for (const BrowseTagSummary& genre : model.genres().mid(0, 2))
            if (!model.pinnedGenreNames().contains(genre.name))
                model.pinGenre(genre.name);
    }
    // Only fills an empty list, so composers that the library really has are left alone.
    if (shot == TagsShot::composers && model.composers().isEmpty()) {
        // The demo library carries no composer tags: the names a classical shelf would hold.
        QList<BrowseTagSummary> composers;
        // Gives each entry its own id from 1 to 16 and, through 3 + id % 9, a varied middle value:
        // 4 for the first name, 11 for the eighth, 3 for the ninth. Braces evaluate left to right,
        // so that value uses the id before it is raised.
        qint64 id = 1;
        for (const char* name : {"Johann Sebastian Bach", "Ludwig van Beethoven", "Johannes Brahms", "Frédéric Chopin",
                                 "Claude Debussy", "Antonín Dvořák", "Edvard Grieg", "George Frideric Handel",
                                 "Joseph Haydn", "Gustav Mahler", "Wolfgang Amadeus Mozart", "Sergei Rachmaninoff",
                                 "Maurice Ravel", "Franz Schubert", "Pyotr Ilyich Tchaikovsky", "Antonio Vivaldi"})
            composers.append(BrowseTagSummary{QString::fromUtf8(name), 3 + id % 9, id++});
        model.setComposers(composers);
    }
    // The view mode belongs to the genres section, so the composers shot leaves the stored value
    // untouched.
    if (shot != TagsShot::composers)
        settings.setString(QStringLiteral("genresBrowseViewMode"),
                           shot == TagsShot::genres || shot == TagsShot::genresIcons ? QStringLiteral("grid")
                                                                                      : QStringLiteral("list"));
    // Set on every call, to false as well as true: otherwise the skeletons forced for one shot
    // would still cover the next.
    if (auto* environment = app.mainWindow()->findChild<BrowseEnvironment*>())
        environment->setForceBrowseSkeletons(shot == TagsShot::genresListSkeleton);
    model.selectSection(shot == TagsShot::composers ? LibraryNavigation::Section::composers
                                                    : LibraryNavigation::Section::genres,
                        true);
    QWidget* window = app.mainWindow();
    if (auto* root = window->findChild<RootView*>()) {
        root->folderDropTarget()->setActive(false);
        root->sidebar()->setLibraryDropTargeted(false);
        root->sidebar()->setVisible(true);
    }
    window->show();
    // The genre art, the selected genre's albums and their panels' tracks come in on worker pools:
    // give them a moment.
    shots::settle(1500);
    // After the fixed pause, allows up to five more seconds for the selected genre's albums, then
    // goes on even if they are still loading.
    QDeadlineTimer deadline(5000);
    while (model.genreListAlbumsLoading() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The list shot shows the albums' panels, whose tracks can follow only after the albums, so it
    // gets another second.
    if (shot == TagsShot::genresList)
        shots::settle(1000);
    return window;
}

} // namespace kavro
