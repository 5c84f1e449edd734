#include "LibraryFilesPages.h"

#include "CentredInStage.h"
#include "PageSettle.h"

#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Settings/LibraryFolderSettingsPane.h"
#include "KavroApp/Settings/SettingsWindow.h"
#include "KavroApp/Shell/KavroApp.h"
#include "KavroApp/Shell/MainWindow.h"
#include "KavroApp/Shell/RootView.h"
#include "KavroApp/Theme/ThemeApplication.h"
#include "KavroApp/Theme/ThemeController.h"

#include <QDialog>

namespace kavro {

QWidget* showFolderDetails(KavroApp& app, QWidget* stage)
{
    auto* pane = stage->findChild<LibraryFolderSettingsPane*>();
    const auto& folders = app.library().libraryFolders();
    if (!pane || folders.isEmpty())
        return stage;
    // The demo folder, not the managed one: it has a path worth showing.
    LibraryFolderRoot folder = folders.first();
    for (const LibraryFolderRoot& candidate : folders)
        if (!candidate.isKavroLibraryManaged())
            folder = candidate;
    // Two files the last scan could not read, as a folder with damaged files shows them.
    app.library().repository()->replaceIndexingFailures(
        folder.id, {{folder.pathPrefix + QStringLiteral("/Broken Album/01 Intro.flac"), QStringLiteral("The file is not a FLAC stream.")},
                    {folder.pathPrefix + QStringLiteral("/Broken Album/02 Outro.mp3"), QStringLiteral("No audio track was found.")}});
    stage->show();
    pane->openFolderDetailsSheet(folder);
    QDialog* sheet = pane->detailsSheet();
    // Drawn as the sheet it is: inside the frame, over the settings.
    sheet->setParent(stage, Qt::Widget);
    ThemeApplication::apply(sheet, app.theme().tokens(), app.theme().colorScheme());
    sheet->setAutoFillBackground(true);
    sheet->setStyleSheet(QStringLiteral("#FolderDetailsIssuesSheet { background: palette(window); border: 1px solid palette(mid); }"));
    sheet->resize(560, 420);
    new shots::CentredInStage(sheet, stage);
    sheet->show();
    sheet->raise();
    return stage;
}

QWidget* showRemovalSheet(KavroApp& app, bool working)
{
    LibraryModel& model = app.library();
    model.dismissLibraryRemoval();
    model.selectSection(LibraryNavigation::Section::albums, true);
    if (model.albums().isEmpty())
        return app.mainWindow();
    const AlbumSummary& album = model.albums().first();
    LibraryRemovalRequest request = model.buildRemovalRequest(
        LibraryRemovalRequest::Album{album.artist, album.album, 5});
    // Two copies in the Kavro Library and three files in a linked folder, as a mixed album has.
    LibraryRemovalProvenancePlan plan;
    plan.kavroLibraryPaths = {QStringLiteral("/kavro/1.m4a"), QStringLiteral("/kavro/2.m4a")};
    plan.deviceLocalPaths = {QStringLiteral("/music/3.flac"), QStringLiteral("/music/4.flac"), QStringLiteral("/music/5.flac")};
    plan.kavroLibraryTrackCount = 2;
    plan.deviceLocalTrackCount = 3;
    request.provenancePlan = plan;
    model.presentRemovalRequest(request);
    if (working) {
        model.libraryRemovalCoordinator.setDeleteDeviceLocalFilesFromDisk(true);
        model.libraryRemovalCoordinator.beginRemoval(5, QStringLiteral("Deleting files"));
        model.libraryRemovalCoordinator.updateProgress(2);
    }
    shots::settle(300);
    return app.mainWindow();
}

} // namespace kavro
