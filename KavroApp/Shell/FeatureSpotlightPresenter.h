// The one-time feature cards over the main window. One presenter per root view, a
// full-size layer above the content that takes clicks only while a card shows. Each time the root
// view shows, and whenever something that may block or unblock a card changes, it evaluates: after
// 0.25 s (nothing blocking) and another 0.5 s (still nothing blocking, still unseen) it offers the
// analysis prompt when an index run queued it, or else the widget card, switching the widget on so
// that card opens with its switch on. A card the user acts on is recorded as seen and never offered
// again; a card withdrawn because something else took the user's attention is not. Waits run on the
// model's scheduler; a newer evaluation cancels the older. Main thread.
#pragma once

#include <functional>
#include <QPointer>
#include <QWidget>

namespace kavro {

class BrowseEnvironment;
class CardOverlay;
class LibraryModel;
class MotionPreference;
class PlaybackFlowWidgetSpotlightOverlay;
class Scheduler;
class SettingsStore;
class TrackAnalysisSpotlightOverlay;

// Whatever holds the user's attention; cards wait while any field is true.
struct FeatureSpotlightBlockingState {
    bool isIndexing = false;
    bool playbackFailureActive = false;
    bool largeArtworkActive = false;
    bool removalSheetActive = false;
    bool trackListOptionsSheetActive = false;
    bool metadataEditorSheetActive = false; // the metadata editor is not built: always false
    bool settingsWindowVisible = false;
    bool modalWindowVisible = false; // an alert or a question of its own (a modal window) is up

    explicit FeatureSpotlightBlockingState(const LibraryModel& model);
    FeatureSpotlightBlockingState() = default;
    bool blocks() const;
    friend bool operator==(const FeatureSpotlightBlockingState&, const FeatureSpotlightBlockingState&) = default;

    // A visible top-level window whose class or trimmed title says "settings" (ignoring case).
    static bool isSettingsWindowVisible();
};

namespace MarketingVersionTracker {
inline const QString lastLaunchedKey = QStringLiteral("lastLaunchedMarketingVersion");
// The trimmed version text, or nothing when it is blank.
std::optional<QString> currentMarketingVersion(const QString& applicationVersion);
} // namespace MarketingVersionTracker

class FeatureSpotlightPresenter final : public QWidget {
    Q_OBJECT
public:
    enum class Active { none, trackAnalysis, playbackFlowWidget };

    static constexpr double firstWaitSeconds = 0.25;
    static constexpr double secondWaitSeconds = 0.5;
    static constexpr double fadeSeconds = 0.2;


    FeatureSpotlightPresenter(BrowseEnvironment& environment, SettingsStore& settings, Scheduler& scheduler,
                              MotionPreference& motion, QWidget* parent);
    ~FeatureSpotlightPresenter() override;

    // Brings the application to the front and opens the settings window.
    std::function<void()> openSettings;
    // Shows or hides the floating widget at once after its setting changed.
    std::function<void()> syncFlowWidget;

    // The application's scheduler in place of the model's; before the host first shows.
    void setScheduler(Scheduler& scheduler) { m_scheduler = &scheduler; }

    // The root view came on screen, or left it.
    void hostShown();
    void hostHidden();

    Active active() const noexcept { return m_active; }
    PlaybackFlowWidgetSpotlightOverlay* widgetSpotlight() const;
    TrackAnalysisSpotlightOverlay* trackAnalysisSpotlight() const;
    // Evaluations started so far (each replaces the one before).
    quint64 evaluationCount() const noexcept { return m_evaluation; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void scheduleEvaluation();
    void evaluationStart(quint64 evaluation);
    void afterFirstWait(quint64 evaluation);
    void afterSecondWait(quint64 evaluation);
    bool widgetSpotlightWanted() const;
    bool trackAnalysisSpotlightWanted() const;
    void showTrackAnalysisSpotlight();
    void dismissTrackAnalysisSpotlight();
    void presentCard(CardOverlay* card);
    // The card dims the whole window, sidebar included, so the layer moves up to the window itself.
    void coverWholeWindow();
    void recordLaunchVersionIfNeeded();
    void blockingInputsChanged();
    void windowsChanged();
    void applyWidgetEnabledChange(bool enabled);
    void showWidgetSpotlight();
    void dismissPlaybackFlowWidgetSpotlight();
    void withdraw();
    void removeCard(bool animated);
    bool widgetEnabled() const;

    BrowseEnvironment& m_environment;
    SettingsStore& m_settings;
    Scheduler* m_scheduler;
    MotionPreference& m_motion;
    Active m_active = Active::none;
    quint64 m_evaluation = 0; // the live evaluation; an older one's waits change nothing
    bool m_didRecordLaunchVersion = false;
    FeatureSpotlightBlockingState m_lastBlocking;
    bool m_lastIndexing = false;
    bool m_lastWidgetEnabled = false;
    QPointer<CardOverlay> m_card; // the card on screen, of either kind
};

} // namespace kavro
