// The question before a fix from the repair table is applied: how many tracks it touches, whether
// matching tags are also written into the audio files (tied to the application-wide permission,
// which the sheet can turn on), a warning while that choice is on, and whether to ask again. A
// window-modal dialog: Return is Fix, Escape is Cancel. It decides nothing; it hands two Bools on.
#pragma once

#include <functional>
#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

namespace kavro {

class SettingsStore;

class MetadataFixApplyPreflightSheet final : public QDialog {
    Q_OBJECT

public:
    // onApply takes (write tags into files, do not show again).
    MetadataFixApplyPreflightSheet(SettingsStore& settings, int patchCount, bool suggestedWriteInitially,
                                   std::function<void()> onCancel, std::function<void(bool, bool)> onApply,
                                   QWidget* parent = nullptr);

    static QString affectedTracksText(int patchCount);
    // "2 of the affected files (FLAC, Ogg …) cannot take tag writes: only the library index changes
    // for them."; empty for none.
    static QString indexOnlyFilesText(int indexOnlyCount);
    // How many of the affected files no tag write can reach; the sheet says so while writes are on.
    void setIndexOnlyFileCount(int count);
    QLabel* indexOnlyNote() const noexcept { return m_indexOnly; }

    bool allowFileTagWrites() const;
    QLabel* countLabel() const noexcept { return m_count; }
    QWidget* fileWritesDisabledBanner() const noexcept { return m_disabledBanner; }
    QWidget* embeddedWriteRiskBanner() const noexcept { return m_riskBanner; }
    QPushButton* enableFileTagWritesButton() const noexcept { return m_enableWrites; }
    QCheckBox* writeToggle() const noexcept { return m_write; }
    QCheckBox* dontShowAgainToggle() const noexcept { return m_dontShowAgain; }
    QPushButton* fixButton() const noexcept { return m_fix; }
    QPushButton* cancelButton() const noexcept { return m_cancel; }

protected:
    void done(int result) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void fitHeightToContent();

    SettingsStore& m_settings;
    bool m_suggestedWriteInitially;
    std::function<void()> m_onCancel;
    std::function<void(bool, bool)> m_onApply;
    bool m_answered = false;
    QLabel* m_count = nullptr;
    QLabel* m_indexOnly = nullptr;
    QWidget* m_disabledBanner = nullptr;
    QWidget* m_riskBanner = nullptr;
    QPushButton* m_enableWrites = nullptr;
    QCheckBox* m_write = nullptr;
    QCheckBox* m_dontShowAgain = nullptr;
    QPushButton* m_fix = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace kavro
