/*
 * Puts the main window into a known state (light scheme, no drill, chosen section, given width)
 * and has the root view show the badge over it. The badge stays on the window afterwards, so
 * dropSupportBadge has to run before a shot that should be without it.
 */
#include "SupportBadgePages.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Shell/KavroApp.h"
#include "KavroApp/Shell/MainWindow.h"
#include "KavroApp/Shell/RootSupportBadge.h"
#include "KavroApp/Shell/RootView.h"
#include "KavroApp/Sidebar/SidebarPanel.h"
#include "KavroTheme/ThemePreferences.h"
#include "LibraryCore/Support/SettingsStore.h"

using namespace kavro;

QWidget* showSupportBadge(KavroApp& app, int width, bool genres)
{
    // In the light scheme whatever the shot before chose: the walk then compares it with the dark one.
    SettingsStore::standard().remove(AppearanceModes::storageKey);
    app.library().closeDrill();
    app.library().selectSection(genres ? LibraryNavigation::Section::genres : LibraryNavigation::Section::albums, true);
    MainWindow* window = app.mainWindow();
    window->setGeometry(0, 0, width, 800);
    window->show();
    if (auto* root = window->findChild<RootView*>()) {
        root->sidebar()->setVisible(true);
        root->showSupportBadge();
    }
    // A fixed wait of 800 ms with events running, since no condition is checked for the badge
    // being ready.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 800)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return window;
}

void dropSupportBadge(KavroApp& app)
{
    // Does nothing when there is no main window or root view, and deleting a null badge is
    // harmless, so it can be called before any shot.
    if (auto* root = app.mainWindow() ? app.mainWindow()->findChild<RootView*>() : nullptr)
        delete root->supportBadge();
}
