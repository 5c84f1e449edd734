/*
 * Turns launch, reopen, tray and quit events into calls on the window-state, crash and playback
 * helpers. A tray click goes through reopen(), where applicationShouldHandleReopen() restores a
 * hidden or minimised primary window; otherwise reopen() raises the primary window or asks for a
 * new one by signal. One QMenu serves as dock menu and tray menu: it is refilled from
 * dockMenuItems() when about to show, and a chosen item comes back through perform(). The static
 * engine pointer starts out null, so both menu steps test it.
 */
#include "KavroApp/Shell/KavroApplicationDelegate.h"

#include "KavroApp/Browse/BrowseDockPlayback.h"
#include "KavroApp/Shell/KavroSoftwareUpdater.h"
#include "KavroApp/Shell/MainWindowStatePersistence.h"
#include "KavroApp/Shell/ShellSeams.h"
#include "KavroApp/Model/CrashDiagnostics.h"
#include "KavroApp/Shell/WindowAutosaveDefaultsPruner.h"
#include "KavroApp/Support/MenuText.h"
#include "LibraryCore/Support/Scheduler.h"
#include "LibraryCore/Support/SettingsStore.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>

namespace kavro {

PlaybackEngine* KavroApplicationDelegate::playback = nullptr;

// The menu is a widget, so the QApplication must exist before this runs.
KavroApplicationDelegate::KavroApplicationDelegate(Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_scheduler(scheduler), m_dockMenu(new QMenu)
{
    // Refilling at this moment makes titles and enabled states match playback as the menu opens.
    connect(m_dockMenu, &QMenu::aboutToShow, this, [this] { menuNeedsUpdate(m_dockMenu); });
}

KavroApplicationDelegate::~KavroApplicationDelegate()
{
    // The tray icon has no parent and uses the menu without owning it, so both are deleted here,
    // the icon first.
    delete m_tray.data();
    delete m_dockMenu;
}

bool KavroApplicationDelegate::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    QPointer<QWidget> primary = MainWindowStatePersistence::primaryWindow();
    if (!primary)
        return true;
    // A minimised window still counts as visible: it is brought back too, as it was (maximised or not).
    if (!primary->isVisible() || primary->isMinimized()) {
        // The flags combine: a maximised window that was minimised carries both, and testing
        // maximised before minimised brings it back maximised. showNormal() would drop that state.
        const Qt::WindowStates state = primary->windowState();
        if (state & Qt::WindowFullScreen)
            primary->showFullScreen();
        else if (state & Qt::WindowMaximized)
            primary->showMaximized();
        else if (state & Qt::WindowMinimized)
            primary->showNormal();
        else
            primary->show();
        primary->raise();
        primary->activateWindow();
    } else if (hasVisibleWindows) {
        return true;
    }
    // Holds a QPointer, so a primary window closed before the task runs turns it into a no-op.
    const auto closeExtras = [primary] {
        if (primary)
            MainWindowStatePersistence::closeExtraMainWindows(primary);
    };
    // Two passes, the second after a delay of 0.25, so that an extra main window appearing after
    // the first is still closed.
    m_scheduler.post(closeExtras, 0, this);
    m_scheduler.post(closeExtras, 0.25, this);
    return false;
}

void KavroApplicationDelegate::reopen()
{
    bool hasVisibleWindows = false;
    for (auto* window : QApplication::topLevelWidgets())
        hasVisibleWindows = hasVisibleWindows || (window->isWindow() && window->isVisible());
    // False means the primary window has been dealt with, so nothing more is raised or opened.
    if (!applicationShouldHandleReopen(hasVisibleWindows))
        return;
    if (auto* primary = MainWindowStatePersistence::primaryWindow()) {
        primary->raise();
        primary->activateWindow();
    } else {
        Q_EMIT newMainWindowRequested();
    }
}

void KavroApplicationDelegate::applicationDidFinishLaunching()
{
    KavroSoftwareUpdater::install(this);
    // Placement is applied at once and again from a posted task, which works on whatever window
    // exists by then.
    MainWindowStatePersistence::restorePrimaryWindowPlacementIfPresent();
    m_scheduler.post([] { MainWindowStatePersistence::restorePrimaryWindowPlacementIfPresent(); }, 0, this);
    // The settings store keeps no platform layout entries here, so there are no keys to walk.
    m_scheduler.post([] { WindowAutosaveDefaultsPruner::pruneStaleEntries(SettingsStore::standard(), {}); }, 2.0, this);
}

void KavroApplicationDelegate::applicationShouldTerminate()
{
    MainWindowStatePersistence::noteApplicationWillTerminate();
}

void KavroApplicationDelegate::applicationWillTerminate()
{
    // Repeats the call of applicationShouldTerminate(), so noting the termination has to tolerate
    // running twice. The clean mark comes last: a process that dies while noting the window state
    // is not recorded as shut down cleanly.
    MainWindowStatePersistence::noteApplicationWillTerminate();
    CrashDiagnostics::shared().markCleanShutdown();
}

QList<DockMenuItem> KavroApplicationDelegate::dockMenuItems() const
{
    // A snapshot of playback and browse state; DockMenuModel turns it into the items. With no
    // engine yet, both playback flags are false.
    DockMenuInput input;
    input.hasCurrentTrack = playback && playback->currentTrack().has_value();
    input.isPlaying = playback && playback->isPlaying();
    input.browseOffered = BrowseDockPlayback::hasOwner();
    input.browseCanPlay = BrowseDockPlayback::canPlay();
    input.browsePlayTitle = BrowseDockPlayback::titled(QStringLiteral("Play"));
    input.browseShuffleTitle = BrowseDockPlayback::titled(QStringLiteral("Shuffle All"));
    return DockMenuModel::items(input);
}

void KavroApplicationDelegate::perform(DockMenuItem::Action action)
{
    using Action = DockMenuItem::Action;
    switch (action) {
    case Action::togglePlayPause:
        if (playback)
            playback->togglePlayPause();
        break;
    case Action::advanceToNext:
        if (playback)
            playback->advanceToNext();
        break;
    case Action::skipToPrevious:
        if (playback)
            playback->skipToPrevious();
        break;
    case Action::browsePlay:
        // Looked up when the item is chosen, not when the menu was filled; an action withdrawn in
        // between is empty and skipped.
        if (const auto& play = BrowseDockPlayback::current().play)
            play();
        break;
    case Action::browseShuffle:
        if (const auto& shuffle = BrowseDockPlayback::current().shuffle)
            shuffle();
        break;
    case Action::none:
        break;
    }
}

void KavroApplicationDelegate::menuNeedsUpdate(QMenu* menu)
{
    if (menu != m_dockMenu)
        return;
    // clear() deletes the actions the menu owns, and their connections with them, so refilling
    // does not pile up handlers.
    menu->clear();
    for (const auto& item : dockMenuItems()) {
        if (item.isSeparator) {
            menu->addSeparator();
            continue;
        }
        auto* action = menu->addAction(menuText(item.title));
        action->setEnabled(item.enabled);
        // Copied out because the lambda outlives the list being looped over.
        const auto which = item.action;
        connect(action, &QAction::triggered, this, [this, which] { perform(which); });
    }
    // The quit item depends on m_tray being set already.
    if (m_tray) {
        menu->addSeparator();
        connect(menu->addAction(QStringLiteral("Quit Kavro")), &QAction::triggered, this,
                &KavroApplicationDelegate::quitRequested);
    }
}

void KavroApplicationDelegate::installTrayIfAvailable()
{
    if (m_tray || !QSystemTrayIcon::isSystemTrayAvailable())
        return;
    m_tray = new QSystemTrayIcon(QApplication::windowIcon());
    m_tray->setToolTip(QApplication::applicationDisplayName());
    m_tray->setContextMenu(m_dockMenu);
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Other activations, such as a double click or the context-menu request, do not reopen.
        if (reason == QSystemTrayIcon::Trigger)
            reopen();
    });
    // Fills the menu before its first aboutToShow. It has to follow the assignment of m_tray, or
    // this first filling would lack the quit item.
    menuNeedsUpdate(m_dockMenu);
    m_tray->show();
}

} // namespace kavro
