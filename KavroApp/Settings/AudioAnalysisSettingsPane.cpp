/*
 * Shows the state of the tempo and mood analysis and passes the user's commands on to the model
 * and its coordinator. Signals from the coordinator, the model and the settings store all lead to
 * refresh, which reads the whole state anew and decides what is visible and enabled. The buttons
 * therefore do not change the display themselves: they send a request, and the display follows
 * when the state changes. Showing the pane also asks the model for fresh counts.
 */
#include "KavroApp/Settings/AudioAnalysisSettingsPane.h"
#include "KavroApp/Support/Alert.h"

#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Settings/SettingsPaneBlocks.h"
#include "KavroApp/Support/TrackAnalysisStatusViews.h"
#include "LibraryCore/AnalysisWorker/TrackAnalysisWorker.h"
#include "LibraryCore/Support/SettingsStore.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace kavro {

namespace {

// Builds "1 track…" for exactly one and "tracks" otherwise, so 0 gives "0 tracks…" and 12 gives
// "12 tracks…". The rest of the sentence must bring its own leading space.
QString tracksSentence(qint64 count, const QString& rest)
{
    return QString::number(count) + QStringLiteral(" track") + (count == 1 ? QString() : QStringLiteral("s")) + rest;
}

} // namespace

QString AudioAnalysisSettingsPane::incompleteLine(qint64 count)
{
    return tracksSentence(count, QStringLiteral(" still need analysis for tempo and mood smart playlists."));
}

QString AudioAnalysisSettingsPane::failedLine(qint64 count)
{
    return tracksSentence(count, QStringLiteral(" failed analysis and will retry on the next run."));
}

AudioAnalysisSettingsPane::AudioAnalysisSettingsPane(LibraryModel& model, SettingsStore& settings, QWidget* parent)
    : QWidget(parent), m_model(model), m_settings(settings)
{
    setObjectName(QStringLiteral("AudioAnalysisSettingsPane"));
    // Set before the buttons are connected but looked up at each click, so a replacement assigned
    // after construction takes effect. The question blocks in exec until it is answered.
    confirmReanalyzeAll = [this] {
        Alert box(QMessageBox::Question, QStringLiteral("Analyze every track again?"), QStringLiteral("Analyze every track again?"),
                  window());
        box.setInformativeText(QStringLiteral("This clears existing tempo and mood results and queues every track in your "
                                              "library for analysis again. Use Analyze now instead if you only want to "
                                              "finish tracks that are still pending or failed."));
        QPushButton* go = box.addButton(QStringLiteral("Analyze all again"), QMessageBox::AcceptRole);
        box.addButton(QMessageBox::Cancel);
        box.setDefault(go);
        box.exec();
        // Cancel and closing the box both count as no, since just the one button gives true.
        return box.clickedButton() == go;
    };

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(10);
    auto* form = new SettingsForm(this);
    outer->addWidget(form);
    QVBoxLayout* section = form->addSection(
        QStringLiteral("Analysis"), QStringLiteral("Signal-derived tempo and mood for smart playlists. Works for every visible "
                                                   "library folder: Kavro Library and linked folders."));
    m_switch = new QCheckBox;
    m_switch->setObjectName(QStringLiteral("analyzeAudioInBackgroundToggle"));
    m_switch->setAccessibleName(QStringLiteral("Analyze audio in background"));
    section->addWidget(SettingsForm::row(
        new SettingsHelpLabel(QStringLiteral("Analyze audio in background"),
                              QStringLiteral("After indexing, Kavro estimates tempo and mood from audio for smart playlists. "
                                             "Analysis runs separately so indexing stays fast.")),
        m_switch));
    // toggled fires for changes made in code as well, which is why refresh blocks it. Switching
    // off during a run also stops a run started with Analyze now, as isAnalyzing does not tell how
    // it began.
    connect(m_switch, &QCheckBox::toggled, this, [this](bool on) {
        m_settings.setBool(QString::fromLatin1(TrackAnalysisPreferences::analyzeAudioInBackgroundKey), on);
        // Turning it on starts nothing: the next index run or launch does, or Analyze now.
        if (!on && m_model.trackAnalysis.isAnalyzing())
            m_model.trackAnalysis.requestCancellation();
    });

    m_incomplete = SettingsForm::caption({});
    m_incomplete->setObjectName(QStringLiteral("analysisIncompleteLine"));
    m_failed = SettingsForm::caption({});
    m_failed->setObjectName(QStringLiteral("analysisFailedLine"));
    section->addWidget(m_incomplete);
    section->addWidget(m_failed);

    // The running and idle blocks sit in containers of their own, so refresh can swap them as a
    // whole; one of the two is shown at a time.
    m_running = new QWidget;
    auto* running = new QVBoxLayout(m_running);
    running->setContentsMargins(0, 0, 0, 0);
    running->setSpacing(8);
    m_progress = new TrackAnalysisProgressPanel(m_running);
    running->addWidget(m_progress);
    auto* cancelRow = new QHBoxLayout;
    m_cancel = new QPushButton(QStringLiteral("Cancel"), m_running);
    m_cancel->setObjectName(QStringLiteral("analysisCancelButton"));
    // In a dialog, an auto-default button can be pressed by Enter from another control; that must
    // not cancel a run by accident.
    m_cancel->setAutoDefault(false);
    cancelRow->addStretch(1);
    cancelRow->addWidget(m_cancel);
    running->addLayout(cancelRow);
    section->addWidget(m_running);
    // Only a request: the running block stays until the coordinator reports that it is no longer
    // analyzing.
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_model.trackAnalysis.requestCancellation(); });

    m_idle = new QWidget;
    auto* idle = new QHBoxLayout(m_idle);
    idle->setContentsMargins(0, 0, 0, 0);
    idle->setSpacing(6);
    m_analyzeNow = new QPushButton(QStringLiteral("Analyze now"), m_idle);
    m_analyzeNow->setObjectName(QStringLiteral("analyzeNowButton"));
    m_analyzeAll = new QPushButton(QStringLiteral("Analyze all again\u2026"), m_idle);
    m_analyzeAll->setObjectName(QStringLiteral("analyzeAllAgainButton"));
    // As with Cancel, Enter elsewhere in a dialog must not start an analysis.
    for (QPushButton* button : {m_analyzeNow, m_analyzeAll})
        button->setAutoDefault(false);
    idle->addWidget(m_analyzeNow);
    idle->addWidget(m_analyzeAll);
    idle->addStretch(1);
    section->addWidget(m_idle);
    connect(m_analyzeNow, &QPushButton::clicked, this, [this] { m_model.analyzeIncompleteLibraryAudio(std::nullopt); });
    // Clears existing results, so it needs a yes. With an empty confirmReanalyzeAll nothing is
    // started, rather than going ahead unasked.
    connect(m_analyzeAll, &QPushButton::clicked, this, [this] {
        if (confirmReanalyzeAll && confirmReanalyzeAll())
            m_model.reanalyzeAllLibraryAudio(std::nullopt);
    });
    outer->addStretch(1);

    TrackAnalysisCoordinator& analysis = model.trackAnalysis;
    // The signals in one braced list must share one member function type, so those of the
    // coordinator and those of the model need separate loops.
    for (auto signal : {&TrackAnalysisCoordinator::isAnalyzingChanged, &TrackAnalysisCoordinator::isCancellingChanged,
                        &TrackAnalysisCoordinator::progressChanged, &TrackAnalysisCoordinator::failedTrackCountChanged})
        connect(&analysis, signal, this, &AudioAnalysisSettingsPane::refresh);
    for (auto signal : {&LibraryModel::trackAnalysisIncompleteCountChanged, &LibraryModel::trackAnalysisCompleteCountChanged,
                        &LibraryModel::repositoryChanged})
        connect(&model, signal, this, &AudioAnalysisSettingsPane::refresh);
    // Other settings do not affect this pane, so their changes are ignored.
    connect(&settings, &SettingsStore::valueChanged, this, [this](const QString& key) {
        if (key == QLatin1String(TrackAnalysisPreferences::analyzeAudioInBackgroundKey))
            refresh();
    });
    // Gives the still empty labels and both blocks their first state.
    refresh();
}

// Asks for new counts each time the pane is shown; if they differ, the model's count signals bring
// them in through refresh.
void AudioAnalysisSettingsPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_model.refreshTrackAnalysisStats();
}

// Derives everything from the current state and keeps nothing from the previous call, so signals
// may arrive in any order or several times over.
void AudioAnalysisSettingsPane::refresh()
{
    {
        // Unblocked, this would store a value just by showing it, and a change to off would ask a
        // running analysis to stop.
        const QSignalBlocker quiet(m_switch);
        m_switch->setChecked(TrackAnalysisPreferences::isBackgroundAnalysisEnabled(m_settings));
    }
    const TrackAnalysisCoordinator& analysis = m_model.trackAnalysis;
    const bool analyzing = analysis.isAnalyzing();
    const qint64 incomplete = m_model.trackAnalysisIncompleteCount();
    const qint64 failed = analysis.failedTrackCount();
    m_incomplete->setText(incompleteLine(incomplete));
    // Both count lines need at least one track and no run in progress: 12 incomplete tracks show
    // while idle and are hidden during analysis, and 0 is never shown.
    m_incomplete->setVisible(incomplete >= 1 && !analyzing);
    m_failed->setText(failedLine(failed));
    m_failed->setVisible(failed >= 1 && !analyzing);
    m_running->setVisible(analyzing);
    m_idle->setVisible(!analyzing);
    // The panel is filled only during a run, with the time taken afresh at each refresh.
    if (analyzing)
        m_progress->setPanel(TrackAnalysisStatusViews::describe(analysis.progress(), analysis.isCancelling(),
                                                                TrackAnalysisWorker::absoluteNow()));
    // Without an open repository there is nothing to analyze, so both buttons are off;
    // repositoryChanged brings the pane back here when that changes.
    const bool open = m_model.repository() != nullptr;
    m_analyzeNow->setEnabled(open);
    m_analyzeAll->setEnabled(open);
    // With no finished track there are no results to clear, and Analyze now is the one button
    // offered.
    m_analyzeAll->setVisible(m_model.trackAnalysisCompleteCount() >= 1);
}

} // namespace kavro
