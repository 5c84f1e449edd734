// The application's lifecycle answers: the process keeps running when its last window closes, a
// reopen (second launch, tray click) brings the primary main window back, the tray menu offers
// playback and browse commands, and termination saves the window state and marks a clean shutdown.
// One per process, made first by the application object; main thread.
#pragma once

#include "KavroApp/Shell/DockMenuModel.h"

#include <QObject>
#include <QPointer>

class QMenu;
class QSystemTrayIcon;

namespace kavro {

class PlaybackEngine;
class Scheduler;

class KavroApplicationDelegate final : public QObject {
    Q_OBJECT
public:
    explicit KavroApplicationDelegate(Scheduler& scheduler, QObject* parent = nullptr);
    ~KavroApplicationDelegate() override;

    // The engine the dock menu controls; set when the main window first shows, never cleared.
    static PlaybackEngine* playback;

    static constexpr bool applicationShouldTerminateAfterLastWindowClosed() { return false; }
    // True: the platform's default applies (no primary window: a new one is opened; one is visible:
    // it is brought forward). False: the primary window was brought back here.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    // A second launch or a tray click: the reopen rule, then the platform's default when it asks.
    void reopen();
    void applicationDidFinishLaunching();
    // Saves the window state; termination then proceeds at once.
    void applicationShouldTerminate();
    void applicationWillTerminate();

    // The dock menu as it would show now, and the action of one of its items.
    QList<DockMenuItem> dockMenuItems() const;
    void perform(DockMenuItem::Action action);
    // Rebuilds the menu in place from dockMenuItems(); nothing for any other menu.
    void menuNeedsUpdate(QMenu* menu);

    // Where a tray exists: its click is a reopen, its menu the dock menu plus a quit item.
    void installTrayIfAvailable();
    QMenu* dockMenu() const { return m_dockMenu; }

Q_SIGNALS:
    // A reopen found no primary window: the application should open a new main window.
    void newMainWindowRequested();
    // The user chose to quit (tray item).
    void quitRequested();

private:
    Scheduler& m_scheduler;
    QMenu* m_dockMenu = nullptr; // owned here; not a widget child so it outlives no window
    QPointer<QSystemTrayIcon> m_tray;
};

} // namespace kavro
