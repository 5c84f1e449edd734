// Decides when the floating widget is on screen and keeps it in step with its settings, the screens
// and the loaded track: each relevant change runs sync(), which places and shows the panel through
// the controller or closes it. Settings writes are coalesced into one check on the scheduler, and
// only a change of the four settings that decide visibility or place re-syncs. One process-wide
// instance (shared()) over whichever store is standard at the time; tests make their own. Main thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

namespace kavro {

class FlowWidgetScreenSource;
class LibraryModel;
class PlaybackEngine;
class PlaybackFlowWidgetController;
class QueuePanelSession;
class Scheduler;
class SettingsStore;
class ThemeController;

class PlaybackFlowWidgetAppBridge final : public QObject {
    Q_OBJECT
public:
    // Over the shared controller, the standard settings, the application's screens and scheduler.
    static PlaybackFlowWidgetAppBridge& shared();

    PlaybackFlowWidgetAppBridge(PlaybackFlowWidgetController& controller, SettingsStore& defaults, FlowWidgetScreenSource& screens,
                                Scheduler& scheduler, QObject* parent = nullptr);

    // Hands over the application's model objects (again each time the main window shows) and syncs.
    void attach(LibraryModel& library, PlaybackEngine& playback, QueuePanelSession& queuePanel, ThemeController& theme);
    // Shows and places, or closes, the widget; nothing until attach() supplied the model objects.
    void sync();

    // The last sync()'s decision (drives the position-hint counter only).
    bool wasWidgetVisible() const noexcept { return m_wasWidgetVisible; }
    // How many times sync() got past its first step.
    int syncCount() const noexcept { return m_syncCount; }
    // The stored values of enabled, anchor, display id and always-show-initial-bar, as text ("nil": absent).
    static QStringList widgetPreferencesSnapshot(const SettingsStore& defaults);

private:
    // defaults null: SettingsStore::standard() as it is at each use (the shared bridge outlives any one store).
    PlaybackFlowWidgetAppBridge(PlaybackFlowWidgetController& controller, SettingsStore* defaults, FlowWidgetScreenSource& screens,
                                Scheduler& scheduler, QObject* parent = nullptr);
    SettingsStore& defaults() const;
    void scheduleDefaultsSync();
    void scheduleSync();

    PlaybackFlowWidgetController& m_controller;
    SettingsStore* m_fixedDefaults;
    QPointer<SettingsStore> m_observedDefaults;
    FlowWidgetScreenSource& m_screens;
    Scheduler& m_scheduler;
    QPointer<LibraryModel> m_library;
    QPointer<PlaybackEngine> m_playback;
    QPointer<QueuePanelSession> m_queuePanel;
    QPointer<ThemeController> m_theme;
    bool m_observersInstalled = false;
    bool m_wasWidgetVisible = false;
    bool m_defaultsSyncPending = false;
    QStringList m_lastWidgetPreferences;
    int m_syncCount = 0;
};

// Attaches the application's model objects to the bridge each time the main window shows.
class PlaybackFlowWidgetLifecycle final : public QObject {
    Q_OBJECT
public:
    PlaybackFlowWidgetLifecycle(QWidget& window, LibraryModel& library, PlaybackEngine& playback, QueuePanelSession& queuePanel,
                                ThemeController& theme, PlaybackFlowWidgetAppBridge& bridge = PlaybackFlowWidgetAppBridge::shared());

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void attachSoon();

    LibraryModel& m_library;
    PlaybackEngine& m_playback;
    QueuePanelSession& m_queuePanel;
    ThemeController& m_theme;
    PlaybackFlowWidgetAppBridge& m_bridge;
};

} // namespace kavro
