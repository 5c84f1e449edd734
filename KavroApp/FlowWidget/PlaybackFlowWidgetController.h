// Owns the floating widget's one panel and places it: at the chosen edge point of the chosen screen,
// growing away from that edge as the widget view reports its size and expansion progress. Whether
// the panel is up is the app bridge's decision. The view is built once per panel and kept until
// shutdown(), so a re-placement (a track change, a settings write) never resets what the user has
// open. One process-wide instance (shared()); tests make their own with a fake host and fixed
// screens. Main thread.
#pragma once

// The view's header holds QPointers to these and names QAbstractButton: they come first.
#include "KavroApp/FlowWidget/FlowWidgetCardView.h"
#include "KavroApp/FlowWidget/FlowWidgetVolumePanel.h"
#include "KavroApp/NowPlayingBar/NowPlayingCompactBar.h"
#include <QAbstractButton>

#include "KavroApp/FlowWidget/PlaybackFlowWidgetView.h"
#include "KavroApp/Model/PlaybackFlowPreferences.h"

#include <functional>
#include <memory>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSizeF>

namespace kavro {

class BrowseEnvironment;
class FloatingPanelHost;
class OutsideClickWatcher;
class LibraryModel;
class PlaybackEngine;
class PlaybackExtrasPanelSession;
class QueuePanelSession;
class ThemeController;

class PlaybackFlowWidgetController final : public QObject {
    Q_OBJECT
public:
    using HostFactory = std::function<std::unique_ptr<FloatingPanelHost>()>;

    // The real panel window on the application's screens, views on the application's services.
    static PlaybackFlowWidgetController& shared();

    // viewServices: what each view gets besides its environment (no settings: the standard store
    // when the view is built); the controller adds the outside-click watch, which runs on a watcher
    // of its own (OutsideClickWatcher::create()).
    PlaybackFlowWidgetController(FlowWidgetScreenSource& screens, HostFactory makeHost,
                                 PlaybackFlowWidgetView::Services viewServices, QObject* parent = nullptr);
    ~PlaybackFlowWidgetController() override;

    // The panel while it exists (made by ensurePanel, gone after shutdown).
    FloatingPanelHost* panel() const { return m_panel.get(); }
    PlaybackFlowWidgetView* view() const;
    // The last size and progress the view reported; they outlive the panel.
    QSizeF contentSize() const noexcept { return m_contentSize; }
    double expansionProgress() const noexcept { return m_expansionProgress; }

    // Set by the app bridge before each placement.
    PlaybackFlowWidgetAnchor currentAnchor = PlaybackFlowWidgetAnchor::topCenter;
    quint32 preferredDisplayID = 0;
    // The bridge has shown the panel since it was last closed: later layout changes keep its edge.
    bool hasPresentedPanel = false;

    // Takes the panel off screen and destroys it with its view.
    void shutdown();
    // Makes the panel and its view when there is none; otherwise gives the kept view the anchor
    // (a view is rebuilt only for other model objects). Neither shows nor moves the panel.
    void ensurePanel(LibraryModel& library, PlaybackEngine& playback, QueuePanelSession& queuePanel, ThemeController& theme,
                     PlaybackFlowWidgetAnchor anchor);
    // The view's report, a turn after it was made.
    void updateLayout(QSizeF size, double expansionProgress);

    // The panel's frame for the current content size and progress, in global coordinates.
    QRect frameRect(PlaybackFlowWidgetAnchor anchor, const FlowWidgetScreen& screen) const;
    // Top edge of the collapsed top-centre panel: 2 px under the available area (no notch here).
    static int collapsedTopCenterPanelTop(const FlowWidgetScreen& screen);
    std::optional<FlowWidgetScreen> preferredScreen() const;

    // How many views this controller has built (tests: a re-placement builds none).
    int viewBuildCount() const noexcept { return m_viewBuildCount; }

private:
    struct PanelInputs;
    void buildView(LibraryModel& library, PlaybackEngine& playback, QueuePanelSession& queuePanel, ThemeController& theme,
                   PlaybackFlowWidgetAnchor anchor);

    FlowWidgetScreenSource& m_screens;
    HostFactory m_makeHost;
    PlaybackFlowWidgetView::Services m_viewServices;
    std::unique_ptr<OutsideClickWatcher> m_outsideClicks;
    std::unique_ptr<PanelInputs> m_inputs; // the view's environment; outlives the panel that shows it
    std::unique_ptr<FloatingPanelHost> m_panel;
    QSizeF m_contentSize{56, 10};
    double m_expansionProgress = 0;
    int m_viewBuildCount = 0;
};

} // namespace kavro
