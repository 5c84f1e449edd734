/*
 * Opens an artist's page through the model and runs the event loop until its tracks and albums
 * section are there. The compact shot then builds a second page for the same drill in a narrow
 * column. The wide page has to come first, because the second borrows its environment.
 */
#include "ArtistPages.h"

#include <QCoreApplication>
#include <functional>
#include <QDeadlineTimer>
#include <QHBoxLayout>
#include <QPointer>
#include <QWidget>

#include "KavroApp/Artists/ArtistDetailView.h"
#include "KavroApp/Browse/BrowseSurfaceFactories.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Shell/KavroApp.h"
#include "KavroApp/Shell/RootViewSeams.h"
#include "KavroApp/Theme/ThemeController.h"
#include "ShotSubjects.h"
#include "StageGround.h"

namespace kavro {

namespace {

// Four albums of its own and two songs on the demo compilation.
const QString kArtist = QStringLiteral("Paper Satellites");

// An artist without albums of its own never satisfies this, so the wait runs to its deadline.
bool loaded(ArtistDetailView* page)
{
    return page && !page->drillTracks().isEmpty()
        && page->albumSectionFrame(ArtistDetailView::AlbumSection::albums)->isVisible();
}

// Does not report a timeout: callers go on either way, after a further 300 ms of events.
void waitFor(const std::function<bool()>& done, int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Let the last layout and paint settle.
    QDeadlineTimer settle(300);
    while (!settle.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Over a library without that artist (the messy variant), the artist of the longest name.
QString shotArtist(LibraryModel& model)
{
    const auto album = shots::demoOrLongest(model.albums(), kArtist, [](const AlbumSummary& a) { return a.artist; });
    return album ? album->artist : kArtist;
}

} // namespace

QWidget* showArtistPage(KavroApp& app, bool compact)
{
    LibraryModel& model = app.library();
    model.selectSection(LibraryNavigation::Section::home, true);
    model.closeDrill();
    QCoreApplication::processEvents();
    model.openArtistDetailFromBrowseFacet(shotArtist(model), std::nullopt);
    ArtistDetailView* page = nullptr;
    // Looked up afresh on each turn, since the page may appear only while events run.
    waitFor([&] { return loaded(page = app.mainWindow()->findChild<ArtistDetailView*>()); }, 8000);
    if (!page || !compact)
        return app.mainWindow();

    static QPointer<QWidget> frame;
    // Deletes the frame of the previous compact shot together with its column.
    delete frame;
    frame = new QWidget;
    frame->setFixedSize(1280, 800);
    shots::followGround(frame, app.theme(), &ThemeTokens::surface);
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(0, 0, 0, 0);
    QWidget* column = RootViewSeams::surfaceFactories().makeDrill(*model.navigation.drill(), page->environment());
    if (!column)
        return app.mainWindow();
    column->setFixedWidth(600);
    // Equal stretches centre the column: (1280 - 600) / 2 leaves 340 on each side.
    row->addStretch(1);
    row->addWidget(column);
    row->addStretch(1);
    frame->show();
    auto* compactPage = qobject_cast<ArtistDetailView*>(column);
    waitFor([&] { return loaded(compactPage); }, 5000);
    return frame;
}

} // namespace kavro
