/*
 * Builds the floating panel and its view on demand, computes the frame they need and tears them
 * down in a fixed order. ensurePanel() gets the host from the factory and either re-anchors the
 * kept view or has buildView() replace it. The view's reports come back as queued calls to
 * updateLayout(), which stores size and progress and then moves the panel; frameRect() reads both
 * stored values. The view reads the environment held in m_inputs by reference, so at each teardown
 * or rebuild the view has to go first.
 */
#include "KavroApp/FlowWidget/PlaybackFlowWidgetController.h"

#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/FlowWidget/FloatingPanelHost.h"
#include "KavroApp/FlowWidget/OutsideClickWatcher.h"
#include "KavroApp/NowPlayingBar/PlaybackExtrasPanelSession.h"
#include "KavroApp/Queue/QueuePanelSession.h"
#include "LibraryCore/Support/SettingsStore.h"

#include <cmath>
#include <QVBoxLayout>

namespace kavro {

// What the kept view was built with: a panel's own extras session and environment.
struct PlaybackFlowWidgetController::PanelInputs {
    // These four pointers serve as identities: ensurePanel() compares them with its arguments to
    // decide whether the kept view still fits.
    LibraryModel* library = nullptr;
    PlaybackEngine* playback = nullptr;
    QueuePanelSession* queuePanel = nullptr;
    ThemeController* theme = nullptr;
    // Declared before the environment, which is given a raw pointer to it: members are destroyed
    // in reverse order, so the session outlives its reader.
    std::unique_ptr<PlaybackExtrasPanelSession> extrasPanel;
    std::unique_ptr<BrowseEnvironment> environment;
    // The panel's container owns the view as its Qt parent. This pointer clears itself when the
    // view is destroyed, and ensurePanel() then builds a new one.
    QPointer<PlaybackFlowWidgetView> view;
};

PlaybackFlowWidgetController& PlaybackFlowWidgetController::shared()
{
    // The store is the standard one at each build, not at the first: one installed for a while (a
    // test's) is gone by the next.
    static PlaybackFlowWidgetController instance(FlowWidgetScreenSource::standard(), &FloatingPanelHost::create, [] {
        PlaybackFlowWidgetView::Services services = PlaybackFlowWidgetView::Services::standard();
        services.settings = nullptr;
        return services;
    }());
    return instance;
}

PlaybackFlowWidgetController::PlaybackFlowWidgetController(FlowWidgetScreenSource& screens, HostFactory makeHost,
                                                           PlaybackFlowWidgetView::Services viewServices, QObject* parent)
    : QObject(parent), m_screens(screens), m_makeHost(std::move(makeHost)), m_viewServices(std::move(viewServices))
{
}

PlaybackFlowWidgetController::~PlaybackFlowWidgetController()
{
    m_panel.reset(); // the view goes before the environment it reads
}

PlaybackFlowWidgetView* PlaybackFlowWidgetController::view() const
{
    return m_inputs ? m_inputs->view.data() : nullptr;
}

// Stops the click watch before the panel goes, and drops the inputs after it, since the view reads
// them. Each step copes with a missing object, so a second call does nothing more. The stored size
// and progress stay and give the next panel its first frame.
void PlaybackFlowWidgetController::shutdown()
{
    if (m_outsideClicks)
        m_outsideClicks->stop();
    if (m_panel)
        m_panel->orderOut();
    m_panel.reset();
    m_inputs.reset();
    hasPresentedPanel = false;
}

void PlaybackFlowWidgetController::ensurePanel(LibraryModel& library, PlaybackEngine& playback, QueuePanelSession& queuePanel,
                                               ThemeController& theme, PlaybackFlowWidgetAnchor anchor)
{
    if (!m_panel) {
        m_panel = m_makeHost();
        auto* layout = new QVBoxLayout(m_panel->container());
        layout->setContentsMargins(0, 0, 0, 0);
        // The view's reports size the panel, never the view's size hints.
        layout->setSizeConstraint(QLayout::SetNoConstraint);
        // A provisional frame at the origin, 56 by 10 until a view has reported. The real position
        // comes from a later setFrame().
        m_panel->setFrame(QRect(QPoint(0, 0), m_contentSize.toSize()));
    }
    const bool sameInputs = m_inputs && m_inputs->view && m_inputs->library == &library && m_inputs->playback == &playback
        && m_inputs->queuePanel == &queuePanel && m_inputs->theme == &theme;
    if (sameInputs)
        m_inputs->view->setAnchor(anchor);
    else
        buildView(library, playback, queuePanel, theme, anchor);
}

void PlaybackFlowWidgetController::buildView(LibraryModel& library, PlaybackEngine& playback, QueuePanelSession& queuePanel,
                                             ThemeController& theme, PlaybackFlowWidgetAnchor anchor)
{
    // Deleted at once rather than later: the assignment to m_inputs further down frees the
    // environment this view still refers to.
    if (m_inputs && m_inputs->view)
        delete m_inputs->view.data();
    auto inputs = std::make_unique<PanelInputs>();
    inputs->library = &library;
    inputs->playback = &playback;
    inputs->queuePanel = &queuePanel;
    inputs->theme = &theme;
    inputs->extrasPanel = std::make_unique<PlaybackExtrasPanelSession>(queuePanel.scheduler());
    inputs->environment = std::make_unique<BrowseEnvironment>(library, playback, theme);
    inputs->environment->queuePanel = &queuePanel;
    inputs->environment->playbackExtrasPanel = inputs->extrasPanel.get();
    // Each report is applied a turn later, never inside the view's own layout pass.
    auto onLayoutChange = [controller = QPointer<PlaybackFlowWidgetController>(this)](QSizeF size, double progress) {
        QMetaObject::invokeMethod(
            controller.data(),
            [controller, size, progress] {
                if (controller)
                    controller->updateLayout(size, progress);
            },
            Qt::QueuedConnection);
    };
    // Works on a copy, so the store picked for this view is not written back to m_viewServices and
    // the next build picks afresh.
    PlaybackFlowWidgetView::Services services = m_viewServices;
    if (!services.settings)
        services.settings = &SettingsStore::standard();
    // Clicks outside the panel close the volume panel; the watch runs only while it is open.
    services.startOutsideClickWatch = [this](std::function<void()> onOutsideClick) {
        // Created at the first watch, then reused by later views; shutdown() stops it but keeps
        // it.
        if (!m_outsideClicks)
            m_outsideClicks = OutsideClickWatcher::create();
        // The frame is handed over as a function, not a value, so each query sees the panel as it
        // has grown or moved by then, and gets nothing once the panel is gone.
        m_outsideClicks->start(
            [this]() -> std::optional<QRect> {
                if (!m_panel)
                    return std::nullopt;
                return m_panel->frame();
            },
            std::move(onOutsideClick));
    };
    services.stopOutsideClickWatch = [this] {
        if (m_outsideClicks)
            m_outsideClicks->stop();
    };
    auto* view = new PlaybackFlowWidgetView(*inputs->environment, anchor, onLayoutChange, services, m_panel->container());
    m_panel->container()->layout()->addWidget(view);
    inputs->view = view;
    // Moving the unique_ptr leaves the environment object where it is, so the reference the view
    // was built with stays valid.
    m_inputs = std::move(inputs);
    ++m_viewBuildCount;
}

std::optional<FlowWidgetScreen> PlaybackFlowWidgetController::preferredScreen() const
{
    return PlaybackFlowWidgetDisplays::screen(preferredDisplayID, m_screens.screens());
}

// Drops a report that changes nothing, then stores the values before looking for a panel or
// screen, so a report that cannot be applied now still counts in the next frameRect().
void PlaybackFlowWidgetController::updateLayout(QSizeF size, double expansionProgress)
{
    if (size == m_contentSize && std::abs(expansionProgress - m_expansionProgress) <= 0.0001)
        return;
    const QRect before = m_panel ? m_panel->frame() : QRect();
    m_contentSize = size;
    m_expansionProgress = expansionProgress;
    if (!m_panel)
        return;
    const std::optional<FlowWidgetScreen> screen = preferredScreen();
    if (!screen)
        return;
    const QRect target = frameRect(currentAnchor, *screen);
    // Top centre takes the computed frame as it is, because its top edge itself moves with the
    // progress. A panel not yet presented may still sit at the provisional origin, so its old edge
    // is not worth keeping.
    if (currentAnchor == PlaybackFlowWidgetAnchor::topCenter || !hasPresentedPanel) {
        m_panel->setFrame(target);
        return;
    }
    // A shown panel keeps the edge it hangs from and grows away from it.
    QRect frame = target;
    // moveTop() and moveBottom() shift the rectangle without resizing it. A bottom-anchored panel
    // growing from 10 to 100 px in height keeps its bottom edge and gains 90 px upwards; x still
    // comes from the target.
    if (isTopAnchor(currentAnchor))
        frame.moveTop(before.top());
    else
        frame.moveBottom(before.bottom());
    m_panel->setFrame(frame);
}

int PlaybackFlowWidgetController::collapsedTopCenterPanelTop(const FlowWidgetScreen& screen)
{
    return screen.availableGeometry.top() + 2;
}

QRect PlaybackFlowWidgetController::frameRect(PlaybackFlowWidgetAnchor anchor, const FlowWidgetScreen& screen) const
{
    // As QRectF, right() and bottom() are the true edges, one more than QRect reports. With an
    // available area of 1920 by 1040 at the origin and a 56 by 10 panel, bottomTrailing gives x =
    // 1920 - 56 - 8 = 1856 and y = 1040 - 8 - 10 = 1022.
    const QRectF available(screen.availableGeometry);
    const QRectF full(screen.geometry);
    // Whole pixels first, so the edge the panel keeps its margin from stays exact.
    const int w = qRound(m_contentSize.width());
    const int h = qRound(m_contentSize.height());
    double x = 0;
    double y = 0;
    switch (anchor) {
    case PlaybackFlowWidgetAnchor::bottomCenter:
        x = available.center().x() - w / 2.0;
        y = available.bottom() - 8 - h;
        break;
    case PlaybackFlowWidgetAnchor::bottomTrailing:
        x = available.right() - w - 8;
        y = available.bottom() - 8 - h;
        break;
    case PlaybackFlowWidgetAnchor::bottomLeading:
        x = available.left() + 8;
        y = available.bottom() - 8 - h;
        break;
    case PlaybackFlowWidgetAnchor::topTrailing:
        x = available.right() - w - 8;
        y = available.top() + 8;
        break;
    case PlaybackFlowWidgetAnchor::topLeading:
        x = available.left() + 8;
        y = available.top() + 8;
        break;
    case PlaybackFlowWidgetAnchor::topCenter: {
        // Centred on the whole screen; the top edge slides from the collapsed hang to 8 px under
        // the available area as the widget opens.
        const double collapsedTop = collapsedTopCenterPanelTop(screen);
        // Clamped so that a progress outside 0 to 1 cannot push the panel past either end. With
        // the available top at 30, the edge runs from 32 to 38 and stands at 35 for a progress of
        // 0.5.
        const double p = std::clamp(m_expansionProgress, 0.0, 1.0);
        x = full.center().x() - w / 2.0;
        y = collapsedTop + (available.top() + 8 - collapsedTop) * p;
        break;
    }
    }
    return QRect(qRound(x), qRound(y), w, h);
}

} // namespace kavro
