/*
 * Opens a genre or a composer page in the main window and returns once the page is filled or the
 * wait runs out. Both functions close any open drill, select the section, pick a subject and then
 * drill into it. The genre page is left to load its own content through the model, while the
 * composer page is handed its tracks along with the route.
 */
#include "TagDetailPages.h"

#include <functional>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QWidget>

#include "PageSettle.h"
#include "ShotSubjects.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Shell/KavroApp.h"
#include "KavroApp/Tags/ComposerDetailView.h"
#include "KavroApp/Tags/GenreDetailView.h"
#include "LibraryCore/Browse/BrowseTagSummary.h"
#include "KavroApp/TrackList/TrackListView.h"

namespace kavro {

namespace {

void waitUntilShown(const std::function<bool()>& done, int milliseconds)
{
    // The covers, the wash and the accent arrive from worker pools: let them land and paint.
    shots::settleWhen(done, milliseconds, 1200);
}

} // namespace

QWidget* showGenrePage(KavroApp& app)
{
    LibraryModel& model = app.library();
    model.closeDrill();
    model.selectSection(LibraryNavigation::Section::genres, true);
    // Lets the section change take effect before the drill is opened on top of it.
    QCoreApplication::processEvents();
    const QString demo = QStringLiteral("Electronic");
    QList<BrowseTagSummary> genres;
    if (const std::shared_ptr<LibraryRepository> repository = model.repository()) {
        // A failed read leaves the list empty. demoOrLongest then finds nothing and the drill
        // falls back to the demo name, so the shot still goes on.
        try {
            genres = repository->genres();
        } catch (const std::exception&) {
        }
    }
    const auto genre = shots::demoOrLongest(genres, demo, [](const BrowseTagSummary& tag) { return tag.name; });
    model.drillToGenre(genre ? genre->name : demo);
    // Being visible is not enough: the page must also have stopped loading and hold at least one
    // album. A genre without albums therefore uses up the whole wait.
    waitUntilShown([&] {
        auto* page = app.mainWindow()->findChild<GenreDetailView*>();
        return page && page->isVisible() && !page->isLoading() && !page->drillAlbums().isEmpty();
    }, 8000);
    return app.mainWindow();
}

QWidget* showComposerPage(KavroApp& app)
{
    LibraryModel& model = app.library();
    model.closeDrill();
    model.selectSection(LibraryNavigation::Section::composers, true);
    QCoreApplication::processEvents();
    // The demo library's composer, else the composer of the longest name.
    const QString demo = QStringLiteral("Johann Sebastian Bach");
    QString composer = demo;
    QList<Track> tracks;
    if (const std::shared_ptr<LibraryRepository> repository = model.repository()) {
        try {
            if (const auto chosen = shots::demoOrLongest(repository->composers(), demo, [](const BrowseTagSummary& tag) { return tag.name; }))
                composer = chosen->name;
            // The demo name gets the Classical genre's tracks, as no track may carry that
            // composer; another composer gets its own. If a read throws, the tracks stay empty and
            // the name chosen so far is kept.
            tracks = composer == demo ? repository->tracksForGenre(QStringLiteral("Classical")) : repository->tracksForComposer(composer);
        } catch (const std::exception&) {
        }
    }
    const auto route = LibraryNavigation::DrillRoute::composer(composer);
    model.navigation.setDrill(route);
    // The context repeats the route it belongs to, which ties these tracks to this drill.
    model.navigation.setDrillContext(LibraryNavigation::DrillContext{route, tracks});
    waitUntilShown([&] {
        auto* page = app.mainWindow()->findChild<ComposerDetailView*>();
        // Compares the list with the tracks handed over, so a page still showing an earlier
        // composer's list of another length does not pass.
        return page && page->isVisible() && page->trackList()->inputs().tracks.size() == tracks.size();
    }, 8000);
    return app.mainWindow();
}

} // namespace kavro
