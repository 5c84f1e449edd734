/*
 * Builds the long-lived objects of the application (library, playback engine, panel sessions,
 * theme), opens the main and auxiliary windows over them, and runs start-up and quitting. The
 * constructor sets up process-wide services first; showMainWindow then wires a window to the
 * shared objects and shows it. Loading the library waits until that window has had its first
 * frame, or until a fallback delay has passed. From there control goes from runStartupTask,
 * through the model's validation callback, to finishStartupTask, which emits startupFinished.
 * Auxiliary windows are found by a text identifier, built on first request and kept in a map for
 * later ones.
 */
#include "KavroApp/Shell/KavroApp.h"
#include "KavroApp/Support/LabelledComboBoxAccessible.h"
#include "KavroApp/Support/PageFocus.h"
#include "KavroApp/Support/AccessibleWindow.h"
#include "KavroApp/Support/WindowCloseKeys.h"
#include "KavroApp/Support/WindowPlacement.h"
#include "KavroApp/Model/LibraryIOStressPreferences.h"
#include "KavroApp/ResizeStress/AlbumGridGutterStress.h"
#include "KavroApp/StressHarness/BrowseGridResizeStressRun.h"
#include "KavroApp/Support/BrowseGridResizeStress.h"
#include "KavroApp/Shell/FeatureSpotlightPresenter.h"

#include "KavroApp/Equalizer/ParametricEQWindowView.h"
#include "KavroApp/MetadataTools/MetadataFixNavigatorWindow.h"
#include "KavroApp/MetadataTools/MetadataReviewView.h"
#include "KavroApp/MetadataTools/TableHierarchyProbe.h"
#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/Visualizer/VisualizerWindowView.h"
#include "KavroApp/MetadataTools/MetadataPatchHistoryView.h"
#include "KavroApp/Shell/MainWindow.h"
#include "KavroApp/Shell/MainWindowCommandMenus.h"
#include "KavroApp/Shell/PlaybackCommandsMenu.h"
#include "KavroApp/Shell/LiveResizeSource.h"
#include "KavroApp/Shell/MainWindowChromeConfigurator.h"
#include "KavroApp/Shell/MainWindowStatePersistence.h"
#include "KavroApp/Shell/RootModelSources.h"
#include "KavroApp/Shell/RootView.h"
#include "KavroApp/AlbumGrid/AlbumGridBulkCommands.h"
#include "KavroApp/AlbumGrid/AlbumGridNativeTrackTable.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/FlowWidget/PlaybackFlowWidgetAppBridge.h"
#include "KavroApp/FlowWidget/PlaybackFlowWidgetController.h"
#include "KavroApp/Chrome/OverlayScrollbarStyle.h"
#include "KavroApp/Indexing/LibraryErrorAlerts.h"
#include "KavroApp/Settings/SettingsWindow.h"
#include "KavroApp/Shell/ShellSeams.h"
#include "KavroApp/Model/CrashDiagnostics.h"
#include "KavroApp/Model/ModelFileDialogs.h"
#include "KavroApp/Support/ThemedFileDialog.h"
#include "KavroApp/Diagnostics/CrashReportExportFlow.h"
#include "KavroApp/Diagnostics/FatalSignalHandler.h"
#include "KavroApp/Diagnostics/RecentLogBuffer.h"
#include "KavroApp/Shell/LibraryCommandsMenu.h"
#include "KavroApp/Shell/UncleanShutdownRecoveryOverlay.h"
#include "KavroApp/Theme/ThemeApplication.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/KavroSupportLog.h"
#include "LibraryCore/Support/Scheduler.h"
#include "LibraryCore/Support/SettingsStore.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QWindow>
#include <utility>

namespace kavro {

namespace {
constexpr char kRescanOnceKey[] = "kavro.support.libraryIOStress.rescanOnce";

// Accepts only a variant that already holds a QString. A number or an unset variant gives nothing
// instead of being converted, so a build property stored as the integer 42 counts as absent.
std::optional<QString> textValue(const QVariant& value)
{
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}
} // namespace

// The table openWindow searches, so an identifier without a row here opens nothing. A new window
// needs a row here, an entry in hasWindowContent to be offered by the menus, and a branch in
// openWindow; with the row alone it opens as a bare widget with the row's title and size. The list
// is built on the first call and lives until the process ends, so references and iterators into it
// stay valid.
const QList<KavroApp::SceneSlot>& KavroApp::auxiliaryScenes()
{
    static const QList<SceneSlot> scenes{
        {QStringLiteral("metadataReview"), QStringLiteral("Metadata Review"), {840, 640}, QStringLiteral("metadata-review-window")},
        {QStringLiteral("fixMetadata"), QStringLiteral("Fix metadata"), {1000, 720}, QStringLiteral("fix-metadata-window")},
        {QStringLiteral("metadataPatchHistory"), QStringLiteral("Recent metadata changes"), {900, 640},
         QStringLiteral("metadata-patch-history-window")},
        {QStringLiteral("parametricEQ"), QStringLiteral("Equalizer"), {760, 740}, QStringLiteral("parametric-eq-window")},
        {QStringLiteral("visualizer"), QStringLiteral("Visualizer"), {1280, 720}, {}, true},
        // The settings window has no identifier of its own elsewhere; this one is ours.
        {QStringLiteral("settings"), QStringLiteral("Settings"), {560, 440}, QStringLiteral("settings-window")},
    };
    return scenes;
}

// The command menus receive this function as their test for available windows. Matching is exact,
// including case, and the names must be kept in step with the rows of auxiliaryScenes.
bool KavroApp::hasWindowContent(const QString& identifier)
{
    return identifier == u"settings" || identifier == u"metadataReview" || identifier == u"parametricEQ" || identifier == u"visualizer"
           || identifier == u"metadataPatchHistory" || identifier == u"fixMetadata";
}

// Two non-empty texts are joined, so "2.1" and "345" give "2.1 (345)". Otherwise the short version
// is returned if present, then the build, then "unknown". Present here means holding a string: an
// empty short version is still returned as it is.
QString KavroApp::appVersionText(const QVariant& shortVersion, const QVariant& build)
{
    const auto shortText = textValue(shortVersion);
    const auto buildText = textValue(build);
    if (shortText && buildText && !shortText->isEmpty() && !buildText->isEmpty())
        return *shortText + QStringLiteral(" (") + *buildText + QLatin1Char(')');
    if (shortText)
        return *shortText;
    if (buildText)
        return *buildText;
    return QStringLiteral("unknown");
}

QString KavroApp::appVersionForDiagnostics()
{
    const QString version = QCoreApplication::applicationVersion();
    // An empty application version is passed as an unset variant, because appVersionText would
    // return an empty string unchanged. Unset, it falls through to the build property or to
    // "unknown".
    return appVersionText(version.isEmpty() ? QVariant() : QVariant(version),
                          qApp ? qApp->property("kavroBuildVersion") : QVariant());
}

// Takes only the size of the saved frame, not its position. Without a saved frame the size is
// worked out from the primary screen's available area, and the fixed 1280 by 800 remains for the
// case where Qt reports no screen at all.
QSize KavroApp::mainWindowDefaultSize()
{
    if (const auto saved = MainWindowStatePersistence::savedFrame())
        return saved->size().toSize();
    if (auto* screen = QGuiApplication::primaryScreen())
        return MainWindowStatePersistence::preferredInitialFrame(QRectF(screen->availableGeometry())).size().toSize();
    return {1280, 800};
}

KavroApp::KavroApp(AudioOutput& output, Scheduler& scheduler, QObject* parent) : QObject(parent), m_scheduler(scheduler)
{
    // Before any window and before the theme's palette, which a style change would reset.
    OverlayScrollbarStyle::install();
    LabelledComboBoxAccessible::install();
    ModelFileDialogs::dressing() = ThemedFileDialog::dress;
    m_applicationDelegate = std::make_unique<KavroApplicationDelegate>(scheduler);
    QApplication::setQuitOnLastWindowClosed(KavroApplicationDelegate::applicationShouldTerminateAfterLastWindowClosed());
    // The delegate is the connection's context object, so the connection ends with the delegate
    // and the raw pointer captured in the lambda is not used after it is gone.
    connect(qApp, &QCoreApplication::aboutToQuit, m_applicationDelegate.get(),
            [delegate = m_applicationDelegate.get()] { delegate->applicationWillTerminate(); });
    m_library = std::make_unique<LibraryModel>();
    m_playback = std::make_unique<PlaybackEngine>(output, scheduler);
    m_queuePanel = std::make_unique<QueuePanelSession>(scheduler);
    m_playbackExtrasPanel = std::make_unique<PlaybackExtrasPanelSession>(scheduler);
    m_system = std::make_unique<SystemPlaybackIntegration>();
    // The desktop's media controls bring the window back as a second launch does.
    m_system->raiseWindow = [delegate = m_applicationDelegate.get()] { delegate->reopen(); };
    m_colorScheme = std::make_unique<PortalColorSchemeSource>();
    // The controller is given the colour scheme source by reference, so the source has to exist
    // first.
    m_theme = std::make_unique<ThemeController>(SettingsStore::standard(), *m_colorScheme);
    connect(m_theme.get(), &ThemeController::tokensChanged, this, [this] { applyThemeToOpenWindows(); });
    MainWindowStatePersistence::registerApplicationLifecycleObservers();
    CrashDiagnostics::shared().startSession(appVersionForDiagnostics());
    // What a crash report carries: this process's recent messages and, after a fatal signal, its stack.
    RecentLogBuffer::install();
    FatalSignalHandler::install(CrashReportExporter::crashReportsDirectory(CrashDiagnostics::shared()), appVersionForDiagnostics());
    KavroSupportBuild::onSessionStarted(appVersionForDiagnostics());
    // Qt calls slots in the order they were connected, so on quitting this runs after the
    // delegate's applicationWillTerminate, connected above.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [] { PlaybackFlowWidgetController::shared().shutdown(); });
}

// The windows are deleted first, while the library, playback engine and theme they were handed by
// reference still exist; the members themselves are destroyed only after this body ends. Deleting
// a null pointer does nothing, so a window that was never opened is no special case.
KavroApp::~KavroApp()
{
    delete m_mainWindow.data();
    for (const auto& window : std::as_const(m_auxiliaryWindows))
        delete window.data();
    // The static pointer is cleared only while it still names this object's engine. If another
    // KavroApp has published its own engine since, that one stays in place.
    if (KavroApplicationDelegate::playback == m_playback.get())
        KavroApplicationDelegate::playback = nullptr;
    MainWindowStatePersistence::unregisterApplicationLifecycleObservers();
}

// Hooks on the environment and the root view are filled in before the window is shown.
// m_mainWindow has to be set before runAppearAction, which raises and activates whatever it points
// to. The environment and the model sources are parented to the window and go with it.
MainWindow* KavroApp::showMainWindow()
{
    auto* window = new MainWindow;
    // Closing hides the window instead of deleting it, so the environment, root view and menus
    // attached to it survive a close.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->resize(mainWindowDefaultSize());
    ThemeApplication::applyToApplication(m_theme->tokens(), m_theme->colorScheme());
    applyTheme(window);
    auto* environment = new BrowseEnvironment(*m_library, *m_playback, *m_theme, window);
    environment->queuePanel = m_queuePanel.get();
    environment->playbackExtrasPanel = m_playbackExtrasPanel.get();
    // The model keeps this callback and could call it after the panel session is gone, so the
    // session is held through a QPointer and checked on each call.
    m_library->requestQueueRevealAfterLoad = [panel = QPointer<QueuePanelSession>(m_queuePanel.get())] {
        if (panel)
            panel->pendingRevealAfterLoad = true;
    };
    AlbumGridNativeInlineTrackListHost::installAsPanelTable(*environment);
    auto* sources = new DefaultRootModelSources(*m_library, window);
    auto* root = new RootView(*environment, *m_system, *sources, SettingsStore::standard());
    root->openWindow = [this](const QString& identifier) { openWindow(identifier); };
    root->openSettings = [this] { openWindow(QStringLiteral("settings")); };
    // The spotlight's switch shows or hides the floating widget at once.
    root->featureSpotlights()->syncFlowWidget = [] { PlaybackFlowWidgetAppBridge::shared().sync(); };
    root->featureSpotlights()->setScheduler(m_scheduler);
    window->setRootView(root);
    auto* menus = new MainWindowCommandMenus(*window, *m_library, *m_playback);
    menus->setWindowAvailable(&KavroApp::hasWindowContent);
    window->setCommandMenus(menus);
    // The crash report export, from the Help menu, the unclean-shutdown banner and the failure card.
    const auto exportCrashReport = [this, window = QPointer<MainWindow>(window)] {
        CrashReportExportFlow::exportCrashReport(*m_library, *m_playback, window);
    };
    menus->help().setExportCrashReportAction(exportCrashReport);
    root->exportDiagnosticReport = exportCrashReport;
    if (root->recoveryOverlay())
        root->recoveryOverlay()->exportReport = exportCrashReport;
    // The Controls menu's selected-album items run the album grid's bulk actions.
    for (const KeyboardShortcuts::Command command : AlbumGridBulkCommands::bound())
        menus->controls().setSelectedAlbumsAction(command, AlbumGridBulkCommands::action(command, *m_library, *m_playback));
    auto* coordinator = new MainWindowChromeConfigurator::Coordinator(m_scheduler, window);
    coordinator->bind(window);
    connect(window, &MainWindow::quitRequested, this, &KavroApp::requestTermination);
    connect(window, &MainWindow::settingsRequested, this, [this] {
        // Looked up on each request and not when the signal is connected, so an action the model
        // receives later still takes precedence over opening the window directly.
        if (m_library->openSettingsWindowAction)
            m_library->openSettingsWindowAction();
        else
            openWindow(QStringLiteral("settings"));
    });
    // A main window that already exists keeps its role; a later one takes over only after the
    // earlier has been destroyed.
    if (!m_mainWindow)
        m_mainWindow = window;
    new PlaybackFlowWidgetLifecycle(*window, *m_library, *m_playback, *m_queuePanel, *m_theme);
    AlbumGridGutterStress::playback() = m_playback.get();
    window->show();
    runAppearAction();
    startAfterFirstFrame(window);
    return window;
}

namespace {

// Sees a window's first exposure through: once the platform has shown it and the widgets have
// painted into it, the work runs on the next turn of the loop. Deletes itself with its window.
class FirstFrameWatcher final : public QObject {
public:
    FirstFrameWatcher(QWidget* window, std::function<void()> afterFirstFrame)
        : QObject(window), m_afterFirstFrame(std::move(afterFirstFrame))
    {
        window->winId(); // the platform window exists from here
        // windowHandle() is null for a widget without a native window, which is why winId() is
        // called first to create one.
        window->windowHandle()->installEventFilter(this);
    }
    // Runs the work now unless the first frame already started it.
    void fire()
    {
        // The member is emptied before the work is called. Whichever of the expose and the
        // fallback timer comes second finds an empty function and does nothing, and so does a call
        // made from inside the work itself.
        if (auto work = std::exchange(m_afterFirstFrame, {}))
            work();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The expose is handled (painted and flushed) after this filter returns: the work goes after it.
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed() && m_afterFirstFrame) {
            // Later exposes, such as after the window was covered, must not queue the work again.
            watched->removeEventFilter(this);
            QMetaObject::invokeMethod(this, [this] { fire(); }, Qt::QueuedConnection);
        }
        // False lets the window go on to handle the event; returning true would swallow the expose
        // and nothing would be painted for it.
        return false;
    }

private:
    std::function<void()> m_afterFirstFrame;
};

// A window that is never exposed (started minimised, on another desktop) still gets its library.
constexpr double kStartupWithoutFrameSeconds = 1.0;

} // namespace

// Two routes lead to runStartupTask, and the watcher lets only the first one through. If the
// window is exposed after 0.1 s, the work is queued then, and the timer at 1.0 s finds nothing
// left to run. If no expose has come by 1.0 s, the timer starts the work and a later expose is
// ignored.
void KavroApp::startAfterFirstFrame(QWidget* window)
{
    auto* watcher = new FirstFrameWatcher(window, [this, window] {
        m_scheduler.post([this] { runStartupTask(); }, 0, window);
    });
    // The watcher is a child of the window and may be destroyed before the delay ends; the
    // QPointer is then null and the timer does nothing.
    m_scheduler.post([watcher = QPointer<FirstFrameWatcher>(watcher)] {
        if (watcher)
            watcher->fire();
    }, kStartupWithoutFrameSeconds, window);
}

void KavroApp::applyTheme(QWidget* window)
{
    ThemeApplication::apply(window, m_theme->tokens(), m_theme->colorScheme());
}

// Runs whenever the theme reports new tokens. The application-wide theme is set first and then
// each window's own, including auxiliary windows that are in the map but not visible at the
// moment.
void KavroApp::applyThemeToOpenWindows()
{
    ThemeApplication::applyToApplication(m_theme->tokens(), m_theme->colorScheme());
    applyTheme(m_mainWindow);
    for (const auto& window : std::as_const(m_auxiliaryWindows))
        applyTheme(window);
}

// Makes the two side panels exclusive: each, when about to expand, collapses the other. It also
// publishes the playback engine through the delegate's static pointer, which the destructor takes
// back.
void KavroApp::runAppearAction()
{
    m_queuePanel->onWillExpand = [this] { m_playbackExtrasPanel->setExpanded(false, true); };
    m_playbackExtrasPanel->onWillExpand = [this] { m_queuePanel->setExpanded(false, true); };
    KavroApplicationDelegate::playback = m_playback.get();
    // A resize stress run stays behind the front application.
    if (m_mainWindow && !BrowseGridResizeStress::isEnabled()) {
        m_mainWindow->raise();
        m_mainWindow->activateWindow();
    }
}

// The core is brought up before any content is read from the database, and the content is loaded
// before validation begins. The remaining steps wait for the validation's callback.
void KavroApp::runStartupTask()
{
    m_library->bootstrapCore();
    m_library->loadBrowseContentFromDatabase();
    // Validation may report back after this object has been destroyed, so the callback checks a
    // weak pointer before going on.
    const QPointer<KavroApp> self(this);
    m_library->performStartupLibraryValidation(false, [self] {
        if (self)
            self->finishStartupTask();
    });
}

// Second half of start-up, entered from the validation callback. Statistics are refreshed on each
// launch, background analysis starts only if its preference is on, and the stored drive preset and
// one-off rescan apply to the support build alone.
void KavroApp::finishStartupTask()
{
    LibraryStartupSeams::refreshTrackAnalysisStats(*m_library);
    if (TrackAnalysisPreferences::isBackgroundAnalysisEnabled())
        LibraryStartupSeams::startTrackAnalysisDrain(*m_library);
    if (KavroAppStorage::isSupportApp()) {
        auto& settings = SettingsStore::standard();
        // The slow-drive delays do not outlive a process: the stored preset applies again.
        if (const auto preset = settings.stringValue(LibraryIOStressPreferences::presetKey))
            LibraryIOStressPreferences::apply(*preset);
        // Handled after the preset above, so that the rescan runs with the stored delays already
        // in force. A missing key reads as false.
        const QString key = QString::fromLatin1(kRescanOnceKey);
        if (settings.boolValue(key).value_or(false)) {
            // Cleared before the rescan begins, so a run that dies partway through does not repeat
            // it on the next launch.
            settings.setBool(key, false);
            KavroSupportLog::log(u"IOStress", u"autoRescan begin");
            LibraryStartupSeams::refreshAllLibraryFolderSecurityAccess(*m_library, true);
            KavroSupportLog::log(u"IOStress", u"autoRescan end");
        }
    }
    // The start-up error, and every later one, in an alert over the window the user looks at.
    if (m_mainWindow)
        (new LibraryErrorAlerts(*m_library, m_mainWindow))->showCurrentError();
    // A library last closed uncleanly keeps an earlier build's unsigned tokens: those folders are
    // named now, over the window.
    m_library->nameLibraryFoldersToChooseAgain();
    BrowseGridResizeStress::runIfEnabled(m_mainWindow, m_library.get());
    Q_EMIT startupFinished();
}

// Returns the window for the identifier, or null if auxiliaryScenes has no such row. The first
// request builds and prepares the window; later requests find it in the map, show it if hidden,
// and bring it to the front.
QWidget* KavroApp::openWindow(const QString& identifier)
{
    const auto& scenes = auxiliaryScenes();
    const auto scene = std::find_if(scenes.begin(), scenes.end(), [&](const SceneSlot& s) { return s.identifier == identifier; });
    if (scene == scenes.end())
        return nullptr;
    // Looking up a new identifier inserts an empty entry, and the reference lets the branches
    // below store the new window straight into the map. An entry whose window is gone tests as
    // null too, and the window is built again.
    auto& window = m_auxiliaryWindows[identifier];
    if (!window) {
        if (identifier == u"settings") {
            // No size or title is set here for the settings window, so changing those columns of
            // its row has no effect through this method.
            window = new SettingsWindow(*m_library, *m_playback, SettingsStore::standard(), PlaybackFormatPreferencesStore::shared(),
                                        m_theme.get());
        } else if (identifier == u"parametricEQ") {
            window = new ParametricEQWindowView(*m_playback, *m_theme);
            window->setWindowTitle(scene->title);
            window->resize(scene->defaultSize);
        } else if (identifier == u"metadataPatchHistory") {
            window = new MetadataPatchHistoryView(*m_library);
            window->resize(scene->defaultSize);
        } else if (identifier == u"visualizer") {
            window = new VisualizerWindowView(*m_playback, *m_library, MotionPreference::system(), m_scheduler,
                                              SettingsStore::standard());
            window->resize(scene->defaultSize);
        } else if (identifier == u"fixMetadata") {
            auto* fix = new MetadataFixNavigatorWindow(*m_library, SettingsStore::standard(), *m_theme);
            // Its album review shows artwork through a window environment of its own, as the main window's surfaces do.
            fix->setBrowseEnvironment(new BrowseEnvironment(*m_library, *m_playback, *m_theme, fix));
            window = fix;
            window->resize(scene->defaultSize);
        } else if (identifier == u"metadataReview") {
            // The view needs the environment in its constructor, before there is a window to own
            // it. It is therefore created without a parent and handed to the view afterwards,
            // which then deletes it as its child.
            auto* environment = new BrowseEnvironment(*m_library, *m_playback, *m_theme);
            window = new MetadataReviewView(*environment, SettingsStore::standard(), m_scheduler);
            environment->setParent(window);
            debugNSTableProbe(window, scene->probeTag, m_scheduler);
            window->resize(scene->defaultSize);
        } else {
            window = new QWidget;
            window->setWindowTitle(scene->title);
            window->resize(scene->defaultSize);
        }
        window->setObjectName(scene->identifier);
        // A screen reader announces each as a window, by its title, as it activates.
        AccessibleWindow::follow(window);
        // Covers the theme in force at creation; later changes reach the window through
        // applyThemeToOpenWindows, because it is now in the map.
        applyTheme(window);
        WindowCloseKeys::install(*window);
    }
    // Every window opens over the window it was asked from, inside the screen's available area, not
    // where the window manager puts it.
    if (!window->isVisible()) {
        // Only a window that is not on screen is placed, so asking again for one the user has
        // moved leaves it where it is. A missing or hidden main window is passed as null.
        WindowPlacement::placeOver(window, m_mainWindow && m_mainWindow->isVisible() ? m_mainWindow.data() : nullptr);
        PageFocus::enterWhenActivated(window);
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

// Each step prepares the next: the delegate is told first, then the editor session is dropped, and
// quit() comes last because it asks the open windows to close and then leads to aboutToQuit, where
// the handlers connected in the constructor run.
void KavroApp::requestTermination()
{
    m_applicationDelegate->applicationShouldTerminate();
    // An open tag editor ends with its unsaved edits, as closing it would: it must not hold the quit.
    if (m_library)
        m_library->setMetadataEditorSession(std::nullopt);
    QCoreApplication::quit();
}

} // namespace kavro
