/*
 * Prepares two pages: the app's own main window switched to the Library section, and a new
 * fixed-size page with three guides in a row. The first changes the shared model and returns a
 * window the app already has, while the second builds its own widgets and ties their colours to
 * the theme.
 */
#include "LibrarySourcePages.h"

#include "KavroApp/LibrarySource/LibrarySourceEmptyStateView.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Shell/KavroApp.h"
#include "KavroApp/Indexing/LibraryFolderDropTarget.h"
#include "KavroApp/Shell/RootView.h"
#include "KavroApp/Theme/ThemeController.h"
#include "StageGround.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHBoxLayout>
#include <QWidget>

namespace kavro {

QWidget* showLibrarySource(KavroApp& app)
{
    auto& model = app.library();
    model.setSelectedLibraryFolderId(std::nullopt);
    // The drop target an earlier shot raised is not part of this surface.
    if (auto* root = app.mainWindow()->findChild<RootView*>())
        root->folderDropTarget()->setActive(false);
    model.selectSection(LibraryNavigation::Section::library, true);
    model.beginLibrarySourceReload(false);
    // Events must keep running for the load to be seen to finish; after ten seconds the window is
    // returned as it stands.
    QDeadlineTimer deadline(10000);
    while (model.sourceContentLoading() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return app.mainWindow();
}

QWidget* makeLibrarySourceGuidesPage(KavroApp& app)
{
    auto* page = new QWidget;
    page->setWindowTitle(QStringLiteral("Kavro library source guides"));
    page->setFixedSize(1280, 800);
    shots::followGround(page, app.theme(), &ThemeTokens::background);
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(16);
    using Kind = LibrarySourceEmptyStateView::Kind;
    for (Kind kind : {Kind::kavroLibrary({}), Kind::allLibraries({}), Kind::linkedFolder({})}) {
        auto* guide = new LibrarySourceEmptyStateView(kind, 880, page);
        shots::followTokens(guide, app.theme());
        // Equal stretch shares out 1280 less margins and gaps, 1216 pixels, or about 405 for each
        // guide.
        row->addWidget(guide, 1);
    }
    return page;
}

} // namespace kavro
