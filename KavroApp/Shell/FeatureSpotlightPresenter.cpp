/*
 * Decides when a feature card may appear over the main window, and shows, fades and removes it.
 * Changes in the model, the settings or the open windows lead to scheduleEvaluation, which starts
 * a chain of two waits; the blocking state is read afresh at each step, and a card appears at the
 * end if nothing blocks. A shared counter, m_evaluation, makes older chains stale, while m_active
 * and m_card tell which card is up. Dismissing a card marks it seen, whereas withdrawing it for a
 * blocker does not.
 */
#include "KavroApp/Shell/FeatureSpotlightPresenter.h"

#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/FlowWidget/PlaybackFlowWidgetSpotlightOverlay.h"
#include "KavroApp/Model/FeatureSpotlightPreferences.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/PlaybackFlowPreferences.h"
#include "KavroApp/Settings/SettingsWindow.h"
#include "KavroApp/Shell/TrackAnalysisSpotlightOverlay.h"
#include "LibraryCore/Support/Scheduler.h"
#include "LibraryCore/Support/SettingsStore.h"

#include <memory>
#include <QApplication>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QWindow>

namespace kavro {

namespace Prefs = PlaybackFlowPreferences;

// ---- Blocking state ----

FeatureSpotlightBlockingState::FeatureSpotlightBlockingState(const LibraryModel& model)
    : isIndexing(model.isIndexing()), playbackFailureActive(model.playbackFailure().has_value()),
      largeArtworkActive(model.playbackLargeArtworkTrack().has_value()),
      removalSheetActive(model.activeRemovalRequest().has_value()),
      trackListOptionsSheetActive(model.trackListViewOptionsPresented()), settingsWindowVisible(isSettingsWindowVisible()),
      modalWindowVisible(QApplication::activeModalWidget() != nullptr)
{
}

// One true flag is enough to hold back a new card or to withdraw the one on screen.
bool FeatureSpotlightBlockingState::blocks() const
{
    return isIndexing || playbackFailureActive || largeArtworkActive || removalSheetActive || trackListOptionsSheetActive
        || metadataEditorSheetActive || settingsWindowVisible || modalWindowVisible;
}

// Goes by isSettingsWindow and not by a kept pointer, so it needs no link to whoever opened the
// window. Hidden settings windows do not block.
bool FeatureSpotlightBlockingState::isSettingsWindowVisible()
{
    for (const QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && isSettingsWindow(window))
            return true;
    return false;
}

// A blank version gives no value, so the caller leaves the stored version alone instead of writing
// an empty one.
std::optional<QString> MarketingVersionTracker::currentMarketingVersion(const QString& applicationVersion)
{
    const QString trimmed = applicationVersion.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// ---- Presenter ----

namespace {

// Windows the user works in; menus, tooltips and tool panels (the floating widget) do not count.
bool isSpotlightBlockingCandidate(const QObject* object)
{
    // The application-wide filter also sees events of objects that are not widgets, such as
    // QWindow, so this test must come before the static_cast.
    if (!object->isWidgetType())
        return false;
    const auto* widget = static_cast<const QWidget*>(object);
    if (!widget->isWindow())
        return false;
    const Qt::WindowType type = widget->windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet;
}

} // namespace

FeatureSpotlightPresenter::FeatureSpotlightPresenter(BrowseEnvironment& environment, SettingsStore& settings,
                                                     Scheduler& scheduler, MotionPreference& motion, QWidget* parent)
    : QWidget(parent), m_environment(environment), m_settings(settings), m_scheduler(&scheduler), m_motion(motion)
{
    setObjectName(QStringLiteral("FeatureSpotlightPresenter"));
    // Off screen (and out of hit testing) while no card shows.
    hide();
    if (parent) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
    // Sees the events of the whole application, which is how other windows' coming and going is
    // noticed. The destructor takes it off again.
    qApp->installEventFilter(this);
    // A window that becomes or stops being the active one may block or unblock a card.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &FeatureSpotlightPresenter::windowsChanged);

    LibraryModel& model = environment.model();
    // Starting values for the comparisons in blockingInputsChanged and the settings handler, so
    // that the first signal counts as a change just when something differs.
    m_lastBlocking = FeatureSpotlightBlockingState(model);
    m_lastIndexing = model.isIndexing();
    m_lastWidgetEnabled = widgetEnabled();
    for (auto signal : {&LibraryModel::isIndexingChanged, &LibraryModel::playbackFailureChanged,
                        &LibraryModel::playbackLargeArtworkTrackChanged, &LibraryModel::activeRemovalRequestChanged,
                        &LibraryModel::trackListViewOptionsPresentedChanged})
        connect(&model, signal, this, &FeatureSpotlightPresenter::blockingInputsChanged);
    // The card is refreshed on each write of the key, but the rest runs only when the value really
    // changes. The new value is remembered before applyWidgetEnabledChange, which writes settings
    // itself and so may bring this handler back.
    connect(&settings, &SettingsStore::valueChanged, this, [this](const QString& key) {
        if (key != Prefs::enabledKey)
            return;
        const bool enabled = widgetEnabled();
        if (PlaybackFlowWidgetSpotlightOverlay* card = widgetSpotlight())
            card->refresh();
        if (enabled == m_lastWidgetEnabled)
            return;
        m_lastWidgetEnabled = enabled;
        applyWidgetEnabledChange(enabled);
    });
}

FeatureSpotlightPresenter::~FeatureSpotlightPresenter() { qApp->removeEventFilter(this); }

// Null when no card is up and also when the card is of the other kind, so callers need not look at
// m_active first.
PlaybackFlowWidgetSpotlightOverlay* FeatureSpotlightPresenter::widgetSpotlight() const
{
    return qobject_cast<PlaybackFlowWidgetSpotlightOverlay*>(m_card.data());
}

TrackAnalysisSpotlightOverlay* FeatureSpotlightPresenter::trackAnalysisSpotlight() const
{
    return qobject_cast<TrackAnalysisSpotlightOverlay*>(m_card.data());
}

bool FeatureSpotlightPresenter::widgetEnabled() const { return Prefs::isEnabled(m_settings); }

// The migration runs before the evaluation is scheduled, so the evaluation reads the seen and
// queued marks as the migration left them.
void FeatureSpotlightPresenter::hostShown()
{
    FeatureSpotlightPreferences::migrateTrackAnalysisSpotlightIfNeeded(m_environment.model().trackAnalysisCompleteCount(),
                                                                       m_settings);
    recordLaunchVersionIfNeeded();
    scheduleEvaluation();
}

// Raising the counter makes the pending waits stale, so no card opens for a hidden host. A card
// already up is left as it is.
void FeatureSpotlightPresenter::hostHidden() { ++m_evaluation; }

void FeatureSpotlightPresenter::recordLaunchVersionIfNeeded()
{
    // Lets the version be written once in this presenter's life, however often the host is shown.
    if (std::exchange(m_didRecordLaunchVersion, true))
        return;
    if (const auto version = MarketingVersionTracker::currentMarketingVersion(QCoreApplication::applicationVersion()))
        m_settings.setString(MarketingVersionTracker::lastLaunchedKey, *version);
}

// The end of indexing is tracked apart because windowsChanged also updates m_lastBlocking. If that
// has already stored the state without indexing, the comparison finds no difference, and the flag
// still starts an evaluation.
void FeatureSpotlightPresenter::blockingInputsChanged()
{
    const FeatureSpotlightBlockingState state(m_environment.model());
    const bool indexingEnded = m_lastIndexing && !state.isIndexing;
    m_lastIndexing = state.isIndexing;
    if (state == m_lastBlocking && !indexingEnded)
        return;
    m_lastBlocking = state;
    scheduleEvaluation();
}

// Does not compare states, so each window change restarts the waits and a card does not come up
// while windows are still opening and closing.
void FeatureSpotlightPresenter::windowsChanged()
{
    if (!parentWidget() || !parentWidget()->isVisible())
        return;
    m_lastBlocking = FeatureSpotlightBlockingState(m_environment.model());
    scheduleEvaluation();
}

// Each call takes a new number and so restarts the wait. If two changes raise the counter from 5
// to 6 and then 7, the step carrying 6 finds 7 and returns, and one chain goes on.
void FeatureSpotlightPresenter::scheduleEvaluation()
{
    const quint64 evaluation = ++m_evaluation;
    m_scheduler->post([this, evaluation] { evaluationStart(evaluation); }, 0, this);
}

// With a card up, this step can only withdraw it and then ends the chain; the waits are for a card
// yet to come.
void FeatureSpotlightPresenter::evaluationStart(quint64 evaluation)
{
    if (evaluation != m_evaluation)
        return;
    if (m_active != Active::none) {
        // A card on screen only gives way; it is not recorded as seen.
        if (FeatureSpotlightBlockingState(m_environment.model()).blocks())
            withdraw();
        return;
    }
    m_scheduler->post([this, evaluation] { afterFirstWait(evaluation); }, firstWaitSeconds, this);
}

bool FeatureSpotlightPresenter::widgetSpotlightWanted() const
{
    // Native Wayland cannot place the widget: offering it there would switch on something that never shows.
    if (!PlaybackFlowWidgetDisplays::isFloatingPanelSupported())
        return false;
    return !widgetEnabled() && !FeatureSpotlightPreferences::isSeen(FeatureSpotlightID::playbackFlowWidget, m_settings);
}

// A blocker ends the chain here without a retry. Its going away is what starts the next one,
// through blockingInputsChanged or windowsChanged.
void FeatureSpotlightPresenter::afterFirstWait(quint64 evaluation)
{
    if (evaluation != m_evaluation || FeatureSpotlightBlockingState(m_environment.model()).blocks())
        return;
    // The analysis prompt comes first; only when it is not queued is the widget card considered.
    if (!trackAnalysisSpotlightWanted() && !widgetSpotlightWanted())
        return;
    m_scheduler->post([this, evaluation] { afterSecondWait(evaluation); }, secondWaitSeconds, this);
}

// Asks everything again, since a card, a blocker or an answer in the settings may have come during
// the second wait. With both cards wanted, the analysis card is shown and the widget card has to
// wait for a later evaluation.
void FeatureSpotlightPresenter::afterSecondWait(quint64 evaluation)
{
    if (evaluation != m_evaluation || m_active != Active::none)
        return;
    if (FeatureSpotlightBlockingState(m_environment.model()).blocks())
        return;
    if (trackAnalysisSpotlightWanted()) {
        showTrackAnalysisSpotlight();
        return;
    }
    if (!widgetSpotlightWanted())
        return;
    // The card opens with its switch on: the widget shows beside it at once.
    m_settings.setBool(Prefs::enabledKey.toString(), true);
    // The setting is written first, so the card's widgetEnabled callback already answers with the
    // switch on.
    showWidgetSpotlight();
}

// Switching the widget off may make its card wanted, hence a new evaluation. When the widget's own
// card is up, the switch was most likely its own, and that card simply stays.
void FeatureSpotlightPresenter::applyWidgetEnabledChange(bool enabled)
{
    if (enabled)
        m_settings.setBool(Prefs::alwaysShowInitialBarKey.toString(), true);
    if (syncFlowWidget)
        syncFlowWidget();
    if (!enabled && m_active != Active::playbackFlowWidget)
        scheduleEvaluation();
}

// Needs both marks: queued and not yet seen. A missing queued key counts as false.
bool FeatureSpotlightPresenter::trackAnalysisSpotlightWanted() const
{
    return m_settings.boolValue(FeatureSpotlightPreferences::trackAnalysisQueuedKey.toString()).value_or(false)
        && !FeatureSpotlightPreferences::isSeen(FeatureSpotlightID::trackAnalysis, m_settings);
}

// A card left over from before is deleted at once, so two cards never share the presenter. The
// model is captured by reference and must outlive the card.
void FeatureSpotlightPresenter::showTrackAnalysisSpotlight()
{
    m_active = Active::trackAnalysis;
    if (m_card)
        delete m_card.data();
    const QString key = QString::fromLatin1(TrackAnalysisPreferences::analyzeAudioInBackgroundKey);
    LibraryModel& model = m_environment.model();
    auto* card = new TrackAnalysisSpotlightOverlay(m_environment.theme(), this);
    // The card offers analysis: its switch starts on and Start now can act at once. Nothing is
    // stored until the user answers; a switch turned off here stores off (and stops a run).
    auto offered = std::make_shared<bool>(true);
    card->analyzeAudioEnabled = [offered] { return *offered; };
    // Switching on changes just the shared flag, which Start now reads later. Switching off is
    // stored at once and cancels a run in progress.
    card->setAnalyzeAudioEnabled = [this, key, &model, offered](bool on) {
        *offered = on;
        if (on)
            return;
        m_settings.setBool(key, false);
        if (model.trackAnalysis.isAnalyzing())
            model.trackAnalysis.requestCancellation();
    };
    // Runs inside a callback of the card that it dismisses. This works because the dismissal fades
    // the card and frees it with deleteLater, so the card still exists when the analysis starts.
    card->onStartNow = [this, key, &model, offered] {
        if (!*offered)
            return;
        m_settings.setBool(key, true);
        dismissTrackAnalysisSpotlight();
        model.analyzeIncompleteLibraryAudio(std::nullopt);
    };
    card->onSkip = [this, key] {
        m_settings.setBool(key, false);
        dismissTrackAnalysisSpotlight();
    };
    card->refresh();
    presentCard(card);
}

// The check on m_active makes a second call harmless. The card is marked seen before the new
// evaluation, which would otherwise find it still queued and show it again.
void FeatureSpotlightPresenter::dismissTrackAnalysisSpotlight()
{
    if (m_active != Active::trackAnalysis)
        return;
    FeatureSpotlightPreferences::markSeen(FeatureSpotlightID::trackAnalysis, m_settings);
    ++m_evaluation;
    m_active = Active::none;
    removeCard(true);
    // Another card may follow.
    scheduleEvaluation();
}

void FeatureSpotlightPresenter::showWidgetSpotlight()
{
    m_active = Active::playbackFlowWidget;
    if (m_card)
        delete m_card.data();
    auto* card = new PlaybackFlowWidgetSpotlightOverlay(m_environment.theme(), *m_scheduler, m_motion, this);
    card->widgetEnabled = [this] { return widgetEnabled(); };
    card->setWidgetEnabled = [this](bool on) { m_settings.setBool(Prefs::enabledKey.toString(), on); };
    card->onMaybeLater = [this] { dismissPlaybackFlowWidgetSpotlight(); };
    // The focus key is set before openSettings runs, because the settings view reads its focus
    // keys as it is shown.
    card->onCustomizeInSettings = [this] {
        m_settings.setBool(Prefs::focusSettingsTabKey.toString(), true);
        if (openSettings)
            openSettings();
        dismissPlaybackFlowWidgetSpotlight();
    };
    card->refresh();
    presentCard(card);
}

// Moves the presenter from the host to its top-level window, and the resize filter with it, since
// eventFilter compares with the current parent. On later calls the parent is itself the top
// window, so nothing happens. setParent hides the widget, and presentCard shows it again.
void FeatureSpotlightPresenter::coverWholeWindow()
{
    QWidget* host = parentWidget();
    QWidget* top = host ? host->window() : nullptr;
    if (!top || top == host)
        return;
    host->removeEventFilter(this);
    setParent(top);
    top->installEventFilter(this);
    setGeometry(top->rect());
}

// The parent is settled first, because the card takes its size from rect(). Opacity is set to 0
// before the card is shown, or it would flash at full strength before the fade begins.
void FeatureSpotlightPresenter::presentCard(CardOverlay* card)
{
    coverWholeWindow();
    m_card = card;
    card->setGeometry(rect());
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    show();
    raise();
    card->setFadeOpacity(0);
    card->show();
    auto* animation = new QPropertyAnimation(card, "fadeOpacity", card);
    animation->setDuration(int(fadeSeconds * 1000));
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    connect(animation, &QAbstractAnimation::finished, card, [card] { card->setFadeOpacity(1); });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    card->takeFocus();
}

// Unlike the analysis card's dismissal, this starts no new evaluation; the raised counter also
// ends any chain still waiting.
void FeatureSpotlightPresenter::dismissPlaybackFlowWidgetSpotlight()
{
    if (m_active != Active::playbackFlowWidget)
        return;
    FeatureSpotlightPreferences::markSeen(FeatureSpotlightID::playbackFlowWidget, m_settings);
    ++m_evaluation;
    m_active = Active::none;
    removeCard(true);
}

// Makes room for a blocker without a fade. The seen mark is not written, so the analysis card can
// come back in a later evaluation.
void FeatureSpotlightPresenter::withdraw()
{
    m_active = Active::none;
    removeCard(false);
}

// m_card is cleared before the fade starts, so from here on the fading card no longer counts as
// the current one.
void FeatureSpotlightPresenter::removeCard(bool animated)
{
    // The window beneath is usable again at once, also while the card fades.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    CardOverlay* card = m_card;
    m_card = nullptr;
    if (!card) {
        hide();
        return;
    }
    // The guarded pointer covers a card deleted before this runs. The presenter hides only if no
    // other card has come up in the meantime.
    const auto finish = [this, card = QPointer<CardOverlay>(card)] {
        if (card) {
            card->hide();
            card->deleteLater();
        }
        if (m_active == Active::none && !m_card)
            hide();
    };
    // A disabled card takes no clicks or keys while it fades, so its buttons cannot answer twice.
    card->setEnabled(false);
    if (!animated) {
        finish();
        return;
    }
    auto* animation = new QPropertyAnimation(card, "fadeOpacity", card);
    animation->setDuration(int(fadeSeconds * 1000));
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setStartValue(1.0);
    animation->setEndValue(0.0);
    connect(animation, &QAbstractAnimation::finished, this, finish);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Observes and passes events on through the base class. The check is queued because a filter runs
// before the window has handled the event: on Close it is still visible and would count as a
// blocker.
bool FeatureSpotlightPresenter::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched == parentWidget() && type == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    } else if ((type == QEvent::Show || type == QEvent::Hide || type == QEvent::Close) && watched != window()
               && isSpotlightBlockingCandidate(watched)) {
        // Another window came, went or closes: the settings window may block or unblock a card.
            QMetaObject::invokeMethod(this, &FeatureSpotlightPresenter::windowsChanged, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

// The card is not in a layout, so it gets its new size here whenever the presenter follows its
// parent.
void FeatureSpotlightPresenter::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_card)
        m_card->setGeometry(rect());
}

} // namespace kavro
