// The settings window's General tab: genre tile art, the browse status line, the Various Artists
// abbreviation, the diagnostic report export and the reset of all settings. In the support build
// the same form also carries forced browse skeletons, the stress tools, the slow-drive presets, the
// library database check and the stress data seed. Every value lives in the settings store; the
// pane keeps none and follows changes made elsewhere. Main thread.
#pragma once

#include <functional>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace kavro {

class LibraryHealthCheckSection;
class LibraryModel;
class PlaybackEngine;
class SettingsForm;
class SettingsStore;

class GeneralSettingsPane final : public QWidget {
    Q_OBJECT
public:
    GeneralSettingsPane(LibraryModel& library, PlaybackEngine& playback, SettingsStore& settings,
                        std::function<void()> onResetAllSettings, QWidget* parent = nullptr);

    static QString resetConfirmationTitle();
    static QString resetConfirmationMessage();

    // The controls, for tests and the screenshot tool. Support-only ones are null in the regular build.
    QButtonGroup* genreArtGroup() const { return m_genreArt; }
    QCheckBox* showBrowseStatusToggle() const { return m_showStatus; }
    QCheckBox* trackCountsToggle() const { return m_trackCounts; }
    QCheckBox* durationsToggle() const { return m_durations; }
    QComboBox* durationFormatPicker() const { return m_durationFormat; }
    QCheckBox* nowPlayingFormatToggle() const { return m_nowPlayingFormat; }
    QCheckBox* abbreviateVariousArtistsToggle() const { return m_abbreviate; }
    QCheckBox* forceSkeletonsToggle() const { return m_skeletons; }
    QPushButton* fullBrowseStressButton() const { return m_fullStress; }
    QPushButton* playbackStressButton() const { return m_playbackStress; }
    // The last stress check's result as shown under the buttons (hidden before the first run).
    QLabel* stressResultLabel() const { return m_stressResult; }
    QComboBox* slowDrivePicker() const { return m_slowDrive; }
    QLabel* slowDriveNote() const { return m_slowDriveNote; }
    QPushButton* rescanNowButton() const { return m_rescanNow; }
    QPushButton* rescanNextLaunchButton() const { return m_rescanNextLaunch; }
    LibraryHealthCheckSection* healthCheck() const { return m_healthCheck; }
    QList<QPushButton*> seedButtons() const { return m_seedButtons; }
    QPushButton* exportReportButton() const { return m_export; }
    QPushButton* resetButton() const { return m_reset; }
    // The open reset confirmation, if any.
    QMessageBox* resetConfirmation() const { return m_confirmation; }
    QPushButton* resetConfirmButton() const { return m_confirmReset; }
    // The open confirmation of a seed button, and the "Browse stress seed" alert, if any.
    QMessageBox* seedConfirmation() const { return m_seedConfirmation; }
    QMessageBox* seedResultAlert() const { return m_seedResult; }

private:
    void buildSupportSections(SettingsForm* form);
    void confirmReset();
    // A confirmation with its action button and Cancel (the default); calls onConfirm only on the action.
    QMessageBox* confirm(const QString& title, const QString& message, const QString& action, QMessageBox::ButtonRole role,
                         std::function<void()> onConfirm, QPushButton** actionButton = nullptr);
    void runBrowseStressSeedAction(int which);
    void refresh();

    LibraryModel& m_library;
    PlaybackEngine& m_playback;
    SettingsStore& m_settings;
    std::function<void()> m_onResetAllSettings;

    QButtonGroup* m_genreArt = nullptr;
    QCheckBox* m_showStatus = nullptr;
    QCheckBox* m_trackCounts = nullptr;
    QCheckBox* m_durations = nullptr;
    QComboBox* m_durationFormat = nullptr;
    QCheckBox* m_nowPlayingFormat = nullptr;
    QCheckBox* m_abbreviate = nullptr;
    QCheckBox* m_skeletons = nullptr;
    QPushButton* m_fullStress = nullptr;
    QPushButton* m_playbackStress = nullptr;
    QLabel* m_stressResult = nullptr;
    QComboBox* m_slowDrive = nullptr;
    QLabel* m_slowDriveNote = nullptr;
    QPushButton* m_rescanNow = nullptr;
    QPushButton* m_rescanNextLaunch = nullptr;
    LibraryHealthCheckSection* m_healthCheck = nullptr;
    QList<QPushButton*> m_seedButtons;
    QPushButton* m_export = nullptr;
    QPushButton* m_reset = nullptr;
    QPointer<QMessageBox> m_confirmation;
    QPointer<QPushButton> m_confirmReset;
    QPointer<QMessageBox> m_seedConfirmation;
    QPointer<QMessageBox> m_seedResult;
};

} // namespace kavro
