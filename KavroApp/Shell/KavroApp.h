// The application object: makes the process's long-lived objects in a fixed order (delegate, model,
// engine, the two panel sessions, the desktop playback integration), prepares window and crash
// state before any window exists, shows the main window and runs the library start-up when it first
// shows; holds the auxiliary window slots. One per process, made by main(); main thread.
#pragma once

#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/NowPlayingBar/PlaybackExtrasPanelSession.h"
#include "KavroApp/Queue/QueuePanelSession.h"
#include "KavroApp/Shell/KavroApplicationDelegate.h"
#include "KavroApp/Shell/MainWindow.h"
#include "KavroApp/Theme/ThemeController.h"
#include "Playback/Engine/PlaybackEngine.h"
#include "Playback/NowPlaying/SystemPlaybackIntegration.h"

#include <memory>
#include <QHash>
#include <QPointer>
#include <QSize>
#include <QVariant>

namespace kavro {

class AudioOutput;
class Scheduler;

class KavroApp final : public QObject {
    Q_OBJECT
public:
    // A window other than the main one: its identifier, title and default size.
    struct SceneSlot {
        QString identifier;
        QString title;
        QSize defaultSize;
        QString probeTag; // empty: none
        bool hiddenTitleBar = false;
    };
    // The five auxiliary windows, then the settings window, in declaration order.
    static const QList<SceneSlot>& auxiliaryScenes();
    // Whether the window with this identifier has its content yet; menu items of the others are disabled.
    static bool hasWindowContent(const QString& identifier);

    // "short (build)", the short version, the build, or "unknown"; a value counts only when it is text.
    static QString appVersionText(const QVariant& shortVersion, const QVariant& build);
    // From the application version and the "kavroBuildVersion" property of the application object.
    static QString appVersionForDiagnostics();
    // The saved frame's size, else the preferred initial size of the primary screen, else 1280 x 800.
    static QSize mainWindowDefaultSize();

    explicit KavroApp(AudioOutput& output, Scheduler& scheduler, QObject* parent = nullptr);
    ~KavroApp() override;

    KavroApplicationDelegate& applicationDelegate() { return *m_applicationDelegate; }
    LibraryModel& library() { return *m_library; }
    PlaybackEngine& playback() { return *m_playback; }
    QueuePanelSession& queuePanel() { return *m_queuePanel; }
    PlaybackExtrasPanelSession& playbackExtrasPanel() { return *m_playbackExtrasPanel; }
    SystemPlaybackIntegration& system() { return *m_system; }
    ThemeController& theme() { return *m_theme; }

    // Makes and shows a main window: its chrome binds, the appear action runs, and the start-up task
    // follows once the first frame is drawn.
    MainWindow* showMainWindow();
    MainWindow* mainWindow() const { return m_mainWindow; }
    // Opens (making it on first use) the auxiliary window with this identifier; null when unknown.
    QWidget* openWindow(const QString& identifier);
    // The terminate path (Ctrl+Q, the tray's quit, SIGTERM): saves the window state, then quits.
    void requestTermination();

    // The start-up task's steps, in order; public so a tool can run them without the event loop.
    void runStartupTask();
    void finishStartupTask();

Q_SIGNALS:
    void startupFinished();

private:
    void runAppearAction();
    // Posts the start-up task once the window's first frame is drawn (or a second passed without one).
    void startAfterFirstFrame(QWidget* window);
    // The current theme on the window; every open window follows later changes.
    void applyTheme(QWidget* window);
    void applyThemeToOpenWindows();

    Scheduler& m_scheduler;
    // Declared in the order they are made; they go in reverse.
    std::unique_ptr<KavroApplicationDelegate> m_applicationDelegate;
    std::unique_ptr<LibraryModel> m_library;
    std::unique_ptr<PlaybackEngine> m_playback;
    std::unique_ptr<QueuePanelSession> m_queuePanel;
    std::unique_ptr<PlaybackExtrasPanelSession> m_playbackExtrasPanel;
    std::unique_ptr<SystemPlaybackIntegration> m_system;
    std::unique_ptr<PortalColorSchemeSource> m_colorScheme;
    std::unique_ptr<ThemeController> m_theme;
    QPointer<MainWindow> m_mainWindow;
    QHash<QString, QPointer<QWidget>> m_auxiliaryWindows;
};

} // namespace kavro
