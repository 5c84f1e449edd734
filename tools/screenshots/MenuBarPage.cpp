/*
 * Composes pictures of the main window with menus or a sheet drawn over it. A grab of the window
 * doesn't include separate top-level windows such as open menus, so each function grabs the window
 * first, grabs the popup by itself and paints it on top. All three size and show the shared
 * window, run events for a fixed time so it can settle, and return a new label holding the result.
 * Two of them return the window itself when the menus or the sheet can't be found.
 */
#include "WidgetAudit.h"
#include "MenuBarPage.h"

#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Shell/KavroApp.h"
#include "KavroApp/Shell/MainWindowCommandMenus.h"
#include "KavroApp/Shell/PlaybackCommandsMenu.h"
#include "KavroTheme/ThemePreferences.h"
#include "LibraryCore/Support/SettingsStore.h"

#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>

using namespace kavro;

QWidget* showControlsMenu(KavroApp& app)
{
    MainWindow* window = app.mainWindow();
    window->setGeometry(0, 0, 1280, 800);
    window->show();
    // The grid lays its tiles out and loads their covers before the picture is taken.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!window->commandMenus())
        return window;
    QMenu* menu = window->commandMenus()->controls().menu();
    QMenuBar* bar = window->menuBar();
    // Opened as a click on its title would: the bar highlights "Controls" under the open menu.
    bar->setActiveAction(menu->menuAction());
    QCoreApplication::processEvents();
    // Highlighting the title may not have opened the menu, so it is opened here by hand at the
    // lower left corner of its title.
    if (!menu->isVisible())
        menu->popup(bar->mapToGlobal(bar->actionGeometry(menu->menuAction()).bottomLeft()));
    QCoreApplication::processEvents();
    QPixmap canvas = WidgetAudit::auditedGrab(window);
    {
        // The braces end the painter before the canvas is copied into the label.
        QPainter painter(&canvas);
        // The menu's position is in screen coordinates. With the window at (100, 50) and the menu
        // at (160, 80), it is drawn at (60, 30) on the canvas.
        painter.drawPixmap(window->mapFromGlobal(menu->pos()), WidgetAudit::auditedGrab(menu));
    }
    // The window is shared with other pages, so the menu and the highlight are cleared once the
    // picture is taken.
    menu->close();
    bar->setActiveAction(nullptr);
    auto* label = new QLabel;
    label->setPixmap(canvas);
    label->setWindowTitle(QStringLiteral("Kavro controls menu"));
    return label;
}

QWidget* showTrackListOptionsSheet(KavroApp& app)
{
    MainWindow* window = app.mainWindow();
    window->setGeometry(0, 0, 1280, 800);
    window->show();
    // Set through the model; the sheet is then looked up by object name after events have run.
    app.library().setTrackListViewOptionsPresented(true);
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    auto* sheet = window->findChild<QDialog*>(QStringLiteral("trackListViewOptionsSheet"));
    if (!sheet)
        return window;
    QPixmap canvas = WidgetAudit::auditedGrab(window);
    {
        QPainter painter(&canvas);
        const QPixmap picture = WidgetAudit::auditedGrab(sheet);
        // Centred on the canvas whatever the sheet's real position: a sheet 600 wide on a canvas
        // 1280 wide starts at x 340.
        painter.drawPixmap((canvas.width() - picture.width()) / 2, (canvas.height() - picture.height()) / 2, picture);
    }
    app.library().setTrackListViewOptionsPresented(false);
    QCoreApplication::processEvents();
    auto* label = new QLabel;
    label->setPixmap(canvas);
    label->setWindowTitle(QStringLiteral("Kavro track list view options"));
    return label;
}

QWidget* showEveryMenu(KavroApp& app, bool dark)
{
    // The choice goes into the standard settings and outlasts this call, so both branches state it
    // rather than rely on what an earlier page left.
    if (dark)
        SettingsStore::standard().setString(AppearanceModes::storageKey, QStringLiteral("dark"));
    else
        SettingsStore::standard().remove(AppearanceModes::storageKey);
    MainWindow* window = app.mainWindow();
    window->setGeometry(0, 0, 1280, 800);
    window->show();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 800)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QMenuBar* bar = window->menuBar();
    // Taken once, before any menu opens; the menus are then painted onto this one canvas in bar
    // order, a later one covering an earlier one where they overlap.
    QPixmap canvas = WidgetAudit::auditedGrab(window);
    QPainter painter(&canvas);
    // Each menu of the bar opened as a click on its title would, looked over, and drawn where it opens.
    for (QAction* title : bar->actions()) {
        QMenu* menu = title->menu();
        if (!menu || !title->isVisible())
            continue;
        bar->setActiveAction(title);
        QCoreApplication::processEvents();
        if (!menu->isVisible())
            menu->popup(bar->mapToGlobal(bar->actionGeometry(title).bottomLeft()));
        QCoreApplication::processEvents();
        WidgetAudit::checkMenu(menu);
        painter.drawPixmap(window->mapFromGlobal(menu->pos()), WidgetAudit::auditedGrab(menu));
        // Closed and its events run before the next title is activated, so that only one menu is
        // open at a time.
        menu->close();
        bar->setActiveAction(nullptr);
        QCoreApplication::processEvents();
    }
    painter.end();
    auto* label = new QLabel;
    label->setPixmap(canvas);
    label->setWindowTitle(QStringLiteral("Kavro menus"));
    return label;
}
