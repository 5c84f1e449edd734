// The controls that edit the stored import options: the copy switch with its "Import settings…"
// sheet, the sheet's organise and re-encode switches, and the four encoder pickers. Every control
// writes the standard settings store the moment it changes (no apply step) and follows changes
// made to the same keys elsewhere. Main thread.
#pragma once

#include "LibraryCore/Model/LibraryImportEncoderSettings.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kavro {

class SettingsStore;

// The picker rows: (label, value) in the order offered; formats and channel modes by enum value.
namespace LibraryImportEncoderOptions {
QList<std::pair<QString, int>> formats();
QList<std::pair<QString, int>> channelModes();
QList<std::pair<QString, int>> bitrates();
QList<std::pair<QString, int>> sampleRates();
} // namespace LibraryImportEncoderOptions

// Outside a settings form the switch takes the small control size of the form's switches; inside
// it keeps its container's look.
void settingsFormMatchedToggleStyle(QCheckBox* toggle, bool outsideForm);

// "Format", "Channels", "Bitrate", "Sample rate". The bitrate picker is disabled for Apple Lossless
// and keeps its value. Holds a working copy; reports the user's edits.
class LibraryImportEncoderControls final : public QWidget {
    Q_OBJECT
public:
    explicit LibraryImportEncoderControls(QWidget* parent = nullptr);

    const LibraryImportEncoderSettings& encoderSettings() const noexcept { return m_settings; }
    // Shows the settings without reporting them.
    void setEncoderSettings(const LibraryImportEncoderSettings& settings);

    QComboBox* formatPicker() const { return m_format; }
    QComboBox* channelsPicker() const { return m_channels; }
    QComboBox* bitratePicker() const { return m_bitrate; }
    QComboBox* sampleRatePicker() const { return m_sampleRate; }

Q_SIGNALS:
    void encoderSettingsChanged(const kavro::LibraryImportEncoderSettings& settings);

private:
    void display(const LibraryImportEncoderSettings& settings);
    void edited();

    LibraryImportEncoderSettings m_settings;
    QComboBox* m_format;
    QComboBox* m_channels;
    QComboBox* m_bitrate;
    QComboBox* m_sampleRate;
};

// The organise and re-encode switches, and while re-encoding the pickers and the capping note.
// The pickers' working copy is read again from the store each time the form is shown.
class LibraryImportCopyOptionsForm final : public QWidget {
    Q_OBJECT
public:
    explicit LibraryImportCopyOptionsForm(QWidget* parent = nullptr);

    QCheckBox* organizeToggle() const { return m_organize; }
    QCheckBox* reencodeToggle() const { return m_reencode; }
    LibraryImportEncoderControls* encoderControls() const { return m_encoder; }
    QLabel* cappingNote() const { return m_note; }
    // Reads the encoder settings from the store into the pickers.
    void reloadEncoderSettings();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refreshSwitches();

    SettingsStore& m_settings;
    QCheckBox* m_organize;
    QCheckBox* m_reencode;
    LibraryImportEncoderControls* m_encoder;
    QLabel* m_note;
};

// The "Import settings" sheet around the copy options form; "Done" (Return) closes it.
class LibraryImportOptionsSheet final : public QDialog {
    Q_OBJECT
public:
    explicit LibraryImportOptionsSheet(QWidget* parent = nullptr);

    LibraryImportCopyOptionsForm* form() const { return m_form; }
    QPushButton* doneButton() const { return m_done; }

private:
    LibraryImportCopyOptionsForm* m_form;
    QPushButton* m_done;
};

// "Copy into Kavro Library when adding music" and, while copying, "Import settings…".
class LibraryImportSettingsControls : public QWidget {
    Q_OBJECT
public:
    explicit LibraryImportSettingsControls(bool outsideSettingsForm, QWidget* parent = nullptr);

    QCheckBox* copyToggle() const { return m_copy; }
    QPushButton* importSettingsButton() const { return m_importSettings; }
    // The open options sheet; null while none shows.
    LibraryImportOptionsSheet* optionsSheet() const { return m_sheet; }
    bool showsImportSettings() const { return m_sheet != nullptr; }
    // Centres the switch and the button (screens that centre their text).
    void setCentred(bool centred);

private:
    void refresh();
    void openImportSettings();

    SettingsStore& m_settings;
    QVBoxLayout* m_column;
    QCheckBox* m_copy;
    QPushButton* m_importSettings;
    QPointer<LibraryImportOptionsSheet> m_sheet;
};

// The controls as placed outside any settings form (the empty-library home, the first-folder sheet).
class LibraryImportOnboardingControls final : public LibraryImportSettingsControls {
    Q_OBJECT
public:
    explicit LibraryImportOnboardingControls(QWidget* parent = nullptr) : LibraryImportSettingsControls(true, parent) {}
};

} // namespace kavro
