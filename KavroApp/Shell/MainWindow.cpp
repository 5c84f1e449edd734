/*
 * Builds the window's two commands as actions that only emit its signals, and puts both in the
 * application menu. Quitting and opening the settings are left to whoever connects to those
 * signals.
 */
#include "KavroApp/Shell/MainWindow.h"

#include "KavroApp/Support/KeyboardShortcuts.h"
#include "LibraryCore/Support/KavroAppStorage.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace kavro {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(KavroAppStorage::displayName());
    resize(1200, 780);

    auto* quit = new QAction(tr("Quit %1").arg(KavroAppStorage::displayName()), this);
    quit->setObjectName(QStringLiteral("quitAction"));
    quit->setShortcut(KeyboardShortcuts::sequence(KeyboardShortcuts::Command::quit));
    // With the application context the shortcut works from any window of the program; the action
    // must also belong to a widget, which addAction below sees to.
    quit->setShortcutContext(Qt::ApplicationShortcut);
    quit->setMenuRole(QAction::QuitRole);
    connect(quit, &QAction::triggered, this, &MainWindow::quitRequested);
    addAction(quit);

    auto* preferences = new QAction(tr("Settings…"), this);
    preferences->setObjectName(QStringLiteral("preferencesAction"));
    preferences->setShortcut(KeyboardShortcuts::sequence(KeyboardShortcuts::Command::settings));
    preferences->setShortcutContext(Qt::ApplicationShortcut);
    preferences->setMenuRole(QAction::PreferencesRole);
    connect(preferences, &QAction::triggered, this, &MainWindow::settingsRequested);
    addAction(preferences);

    menuBar()->setAccessibleName(QStringLiteral("Menu bar"));
    // The application menu: the settings window is found by pointer too, not only by its shortcut.
    QMenu* application = menuBar()->addMenu(u'&' + KavroAppStorage::displayName());
    application->setObjectName(QStringLiteral("applicationMenu"));
    application->addAction(preferences);
    application->addSeparator();
    application->addAction(quit);
}

void MainWindow::setRootView(QWidget* rootView)
{
    // QMainWindow takes ownership of the widget and deletes the central widget it replaces, so the
    // caller must not keep using an earlier root view.
    setCentralWidget(rootView);
}

} // namespace kavro
