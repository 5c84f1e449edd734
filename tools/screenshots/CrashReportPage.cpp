/*
 * Puts the export's save dialog, as a live child widget, over a still picture of the main window,
 * and waits for its file list to fill before handing back the page.
 */
#include "CrashReportPage.h"

#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QListView>
#include <QPainter>
#include <QStandardPaths>

#include "KavroApp/Diagnostics/CrashReportExportFlow.h"
#include "KavroApp/Shell/KavroApp.h"
#include "KavroApp/Shell/MainWindow.h"
#include "DialogOverWindow.h"
#include "PageSettle.h"

using namespace kavro;

// The dialog over the dimmed main window.
QWidget* showCrashExportDialog(KavroApp& app)
{
    static QWidget* page = nullptr;
    delete page;
    // Cleared before the window is pictured, since the backdrop cannot change afterwards.
    app.library().setPlaybackFailure(std::nullopt);
    // A Desktop with a few earlier exports, so the listing is not empty.
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    QDir().mkpath(desktop);
    for (const char* name : {"Kavro-Crash-Report-20261102-091530.zip", "notes.txt"}) {
        QFile file(QDir(desktop).filePath(QString::fromLatin1(name)));
        if (file.open(QIODevice::WriteOnly))
            file.write("x");
    }
    CrashReportExportOptions options;
    const shots::DialogOverWindow shot =
        shots::dialogOverWindow(*app.mainWindow(), QStringLiteral("Export Kavro Crash Report"), 860, 580, 110);
    page = shot.page;
    QFileDialog* dialog = CrashReportExportFlow::makeSaveDialog(CrashReportExporter::preview(options), shot.frame);
    dialog->setWindowFlags(Qt::Widget);
    // As a child widget the dialog would otherwise let what lies behind it show through.
    dialog->setAutoFillBackground(true);
    dialog->setGeometry(shot.content);
    dialog->show();
    auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
    // The file model lists a folder in the background, so wait for two rows, one for each file
    // written above. Without a list view the condition stays false.
    shots::settleWhen([list] { return list && list->model() && list->model()->rowCount(list->rootIndex()) >= 2; }, 3000, 200);
    return page;
}
