#include "CrashReportPage.h"

#include <QDir>
#include <QFrame>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QStandardPaths>

#include "KavroApp/Diagnostics/CrashReportExportFlow.h"
#include "KavroApp/Shell/KavroApp.h"
#include "KavroApp/Shell/MainWindow.h"
#include "PageSettle.h"

using namespace kavro;

// The dialog is a window of its own in the app; here it is laid into a 1280x800 page over a dimmed
// picture of the main window, where a window manager would centre it.
QWidget* showCrashExportDialog(KavroApp& app)
{
    static QWidget* page = nullptr;
    delete page;
    app.library().setPlaybackFailure(std::nullopt);
    const QPixmap backdrop = app.mainWindow()->grab().scaled(1280, 800, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    page = new QWidget;
    page->setFixedSize(1280, 800);
    auto* background = new QLabel(page);
    background->setPixmap(backdrop);
    background->setGeometry(0, 0, 1280, 800);
    auto* scrim = new QWidget(page);
    scrim->setAttribute(Qt::WA_StyledBackground);
    scrim->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 110);"));
    scrim->setGeometry(0, 0, 1280, 800);

    // A Desktop with a few earlier exports, so the listing is not empty.
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    QDir().mkpath(desktop);
    for (const char* name : {"Kavro-Crash-Report-20261102-091530.zip", "notes.txt"}) {
        QFile file(QDir(desktop).filePath(QString::fromLatin1(name)));
        if (file.open(QIODevice::WriteOnly))
            file.write("x");
    }
    CrashReportExportOptions options;
    // A plain frame with the dialog's title where the window manager would draw its own.
    constexpr int width = 860, height = 580, titleHeight = 30;
    auto* frame = new QFrame(page);
    frame->setObjectName(QStringLiteral("windowFrame"));
    frame->setStyleSheet(QStringLiteral("#windowFrame { border: 1px solid rgba(0, 0, 0, 90); }"));
    frame->setGeometry((1280 - width) / 2, (800 - height - titleHeight) / 2, width, height + titleHeight);
    auto* title = new QLabel(QStringLiteral("Export Kavro Crash Report"), frame);
    title->setAlignment(Qt::AlignCenter);
    title->setAutoFillBackground(true);
    title->setBackgroundRole(QPalette::Button);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setGeometry(1, 1, width - 2, titleHeight);
    QFileDialog* dialog = CrashReportExportFlow::makeSaveDialog(CrashReportExporter::preview(options), frame);
    dialog->setWindowFlags(Qt::Widget);
    dialog->setAutoFillBackground(true);
    dialog->setGeometry(1, titleHeight + 1, width - 2, height - 2);
    dialog->show();
    auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
    shots::settleWhen([list] { return list && list->model() && list->model()->rowCount(list->rootIndex()) >= 2; }, 3000, 200);
    return page;
}
