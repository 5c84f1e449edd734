// The Analysis tab: the background-analysis switch, how many tracks still need analysis or failed,
// and either the running drain's progress with Cancel or "Analyze now" and "Analyze all again…"
// (after a confirmation). Holds no analysis logic: reads the model's counts and the coordinator's
// state and calls the model's commands. Main thread.
#pragma once

#include <functional>
#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;

namespace kavro {

class LibraryModel;
class SettingsStore;
class TrackAnalysisProgressPanel;

class AudioAnalysisSettingsPane final : public QWidget {
    Q_OBJECT
public:
    AudioAnalysisSettingsPane(LibraryModel& model, SettingsStore& settings, QWidget* parent = nullptr);

    // "12 tracks still need analysis for tempo and mood smart playlists." (one: "track").
    static QString incompleteLine(qint64 count);
    static QString failedLine(qint64 count);

    // Asks before analysing everything again; true to go on. Replaceable in tests.
    std::function<bool()> confirmReanalyzeAll;

    QCheckBox* backgroundSwitch() const { return m_switch; }
    QLabel* incompleteLabel() const { return m_incomplete; }
    QLabel* failedLabel() const { return m_failed; }
    QPushButton* analyzeNowButton() const { return m_analyzeNow; }
    QPushButton* analyzeAllButton() const { return m_analyzeAll; }
    QPushButton* cancelButton() const { return m_cancel; }
    TrackAnalysisProgressPanel* progressPanel() const { return m_progress; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    LibraryModel& m_model;
    SettingsStore& m_settings;
    QCheckBox* m_switch = nullptr;
    QLabel* m_incomplete = nullptr;
    QLabel* m_failed = nullptr;
    QWidget* m_running = nullptr;
    QWidget* m_idle = nullptr;
    TrackAnalysisProgressPanel* m_progress = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_analyzeNow = nullptr;
    QPushButton* m_analyzeAll = nullptr;
};

} // namespace kavro
