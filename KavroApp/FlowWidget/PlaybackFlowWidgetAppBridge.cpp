/*
 * Keeps the floating panel in step with the preferences, the current track and the screens. The
 * lifecycle object calls attach() when the main window shows; attach() stores the sources,
 * connects their signals and syncs at once. Later signals post a sync through the scheduler.
 * sync() reads everything afresh and either shuts the controller down or creates, places and
 * raises the panel, so it can be repeated freely.
 */
#include "KavroApp/FlowWidget/PlaybackFlowWidgetAppBridge.h"

#include "KavroApp/FlowWidget/FloatingPanelHost.h"
#include "KavroApp/FlowWidget/PlaybackFlowWidgetController.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/PlaybackFlowPreferences.h"
#include "KavroApp/Queue/QueuePanelSession.h"
#include "KavroApp/Theme/ThemeController.h"
#include "LibraryCore/Support/Scheduler.h"
#include "LibraryCore/Support/SettingsStore.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <QEvent>
#include <QWidget>

namespace kavro {

namespace Prefs = PlaybackFlowPreferences;

namespace {

// Turns a stored value into text for comparison, with "nil" for a missing key. The values are
// dereferenced unchecked because typeOf() has just named the type that is present.
QString storedText(const SettingsStore& defaults, QStringView key)
{
    const QString k = key.toString();
    const auto type = defaults.typeOf(k);
    if (!type)
        return QStringLiteral("nil");
    switch (*type) {
    case SettingsStore::ValueType::Bool:
        return *defaults.boolValue(k) ? QStringLiteral("true") : QStringLiteral("false");
    case SettingsStore::ValueType::Int:
        return QString::number(*defaults.intValue(k));
    case SettingsStore::ValueType::Double:
        return QString::number(*defaults.doubleValue(k));
    case SettingsStore::ValueType::String:
        return *defaults.stringValue(k);
    default:
        return QStringLiteral("<other>");
    }
}

} // namespace

PlaybackFlowWidgetAppBridge& PlaybackFlowWidgetAppBridge::shared()
{
    // The null store makes defaults() look up the standard store on each call instead of fixing
    // one here.
    static PlaybackFlowWidgetAppBridge instance(PlaybackFlowWidgetController::shared(), nullptr, FlowWidgetScreenSource::standard(),
                                                Scheduler::main());
    return instance;
}

PlaybackFlowWidgetAppBridge::PlaybackFlowWidgetAppBridge(PlaybackFlowWidgetController& controller, SettingsStore& defaults,
                                                         FlowWidgetScreenSource& screens, Scheduler& scheduler, QObject* parent)
    : PlaybackFlowWidgetAppBridge(controller, &defaults, screens, scheduler, parent)
{
}

PlaybackFlowWidgetAppBridge::PlaybackFlowWidgetAppBridge(PlaybackFlowWidgetController& controller, SettingsStore* defaults,
                                                         FlowWidgetScreenSource& screens, Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_controller(controller), m_fixedDefaults(defaults), m_screens(screens), m_scheduler(scheduler)
{
}

SettingsStore& PlaybackFlowWidgetAppBridge::defaults() const
{
    return m_fixedDefaults ? *m_fixedDefaults : SettingsStore::standard();
}

// Holds the preferences that should cause a sync when they change. The position hint counter is
// left out on purpose: sync() writes it, and listing it would make that write trigger another
// sync.
QStringList PlaybackFlowWidgetAppBridge::widgetPreferencesSnapshot(const SettingsStore& defaults)
{
    return {storedText(defaults, Prefs::enabledKey), storedText(defaults, Prefs::anchorKey), storedText(defaults, Prefs::displayIDKey),
            storedText(defaults, Prefs::alwaysShowInitialBarKey)};
}

void PlaybackFlowWidgetAppBridge::attach(LibraryModel& library, PlaybackEngine& playback, QueuePanelSession& queuePanel,
                                         ThemeController& theme)
{
    if (m_playback && m_playback != &playback)
        disconnect(m_playback, nullptr, this, nullptr);
    // Worked out before m_playback is overwritten. Attaching the same engine again must not
    // connect it twice, or each track change would post two syncs.
    const bool newEngine = m_playback != &playback;
    m_library = &library;
    m_playback = &playback;
    m_queuePanel = &queuePanel;
    m_theme = &theme;
    // The screen source is fixed for the bridge's lifetime, so one connection serves all later
    // attaches.
    if (!m_observersInstalled) {
        m_observersInstalled = true;
        connect(&m_screens, &FlowWidgetScreenSource::changed, this, [this] { scheduleSync(); });
    }
    // The shared bridge follows the standard store, which may have been replaced since the last attach.
    if (m_observedDefaults != &defaults()) {
        if (m_observedDefaults)
            disconnect(m_observedDefaults, nullptr, this, nullptr);
        // Remembered so the next attach can tell whether the store was replaced and move the
        // connection over.
        m_observedDefaults = &defaults();
        connect(m_observedDefaults, &SettingsStore::valueChanged, this, [this] { scheduleDefaultsSync(); });
    }
    // Every change of the current track syncs after it is applied; a sync reads the engine then.
    if (newEngine)
        connect(&playback, &PlaybackEngine::currentTrackChanged, this, [this] { scheduleSync(); });
    sync();
}

// Posts a sync per call without merging them; a repeated sync finds the same state and leaves the
// hint counter alone.
void PlaybackFlowWidgetAppBridge::scheduleSync()
{
    m_scheduler.post([this] { sync(); }, 0, this);
}

// Merges a burst: three changed values before the posted task runs lead to one comparison, and to
// a sync only if a listed preference differs from what the last sync saw.
void PlaybackFlowWidgetAppBridge::scheduleDefaultsSync()
{
    if (m_defaultsSyncPending)
        return;
    m_defaultsSyncPending = true;
    m_scheduler.post(
        [this] {
            // Cleared before the sync, so a value changed during it can post a new check.
            m_defaultsSyncPending = false;
            if (widgetPreferencesSnapshot(defaults()) != m_lastWidgetPreferences)
                sync();
        },
        0, this);
}

void PlaybackFlowWidgetAppBridge::sync()
{
    // Nothing can be shown until attach() has supplied all four sources.
    if (!m_library || !m_playback || !m_queuePanel || !m_theme)
        return;
    ++m_syncCount;
    SettingsStore& store = defaults();
    // Recorded before anything is written or shown, so the check posted by the counter's change
    // below finds no difference.
    m_lastWidgetPreferences = widgetPreferencesSnapshot(store);
    const bool enabled = Prefs::isEnabled(store);
    const PlaybackFlowWidgetAnchor anchor = Prefs::anchor(store);
    const quint32 displayID = Prefs::displayID(store);
    const bool alwaysShowInitialBar = Prefs::alwaysShowInitialBar(store);
    const bool hasTrack = m_playback->currentTrack().has_value();
    // A window system that cannot keep the panel above the others gets none (the switch says why).
    const bool show = enabled && (hasTrack || alwaysShowInitialBar) && PlaybackFlowWidgetDisplays::isFloatingPanelSupported();
    // Counts a change from hidden to shown, not each sync: going from one track to the next with
    // the panel up leaves the counter as it was. The previous state must therefore be updated
    // after this test.
    if (show && !m_wasWidgetVisible)
        Prefs::increaseCounter(store, Prefs::positionHintNonceKey);
    m_wasWidgetVisible = show;
    if (!show) {
        m_controller.shutdown();
        return;
    }
    m_controller.currentAnchor = anchor;
    m_controller.preferredDisplayID = displayID;
    m_controller.ensurePanel(*m_library, *m_playback, *m_queuePanel, *m_theme, anchor);
    if (FloatingPanelHost* panel = m_controller.panel()) {
        // Without a preferred screen the panel keeps its present frame but is still brought to the
        // front.
        if (const auto screen = m_controller.preferredScreen())
            panel->setFrame(m_controller.frameRect(anchor, *screen));
        panel->orderFrontRegardless();
    }
    m_controller.hasPresentedPanel = true;
}

// Becomes a child of the window, so it is destroyed with it. A window that is already visible has
// had its Show event, so the attach is requested here.
PlaybackFlowWidgetLifecycle::PlaybackFlowWidgetLifecycle(QWidget& window, LibraryModel& library, PlaybackEngine& playback,
                                                         QueuePanelSession& queuePanel, ThemeController& theme,
                                                         PlaybackFlowWidgetAppBridge& bridge)
    : QObject(&window), m_library(library), m_playback(playback), m_queuePanel(queuePanel), m_theme(theme), m_bridge(bridge)
{
    window.installEventFilter(this);
    if (window.isVisible())
        attachSoon();
}

bool PlaybackFlowWidgetLifecycle::eventFilter(QObject* watched, QEvent* event)
{
    // Each later show of the window attaches again, which attach() allows for. Returning false
    // lets the window handle the event as usual.
    if (event->type() == QEvent::Show && watched == parent())
        attachSoon();
    return false;
}

// The call is queued on this object, so it is dropped if the window is destroyed first.
void PlaybackFlowWidgetLifecycle::attachSoon()
{
    // A turn later: the main window maps (and takes the focus) before the panel can appear.
    QMetaObject::invokeMethod(this, [this] { m_bridge.attach(m_library, m_playback, m_queuePanel, m_theme); }, Qt::QueuedConnection);
}

} // namespace kavro
