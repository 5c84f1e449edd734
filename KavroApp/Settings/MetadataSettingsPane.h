// The settings window's Metadata tab: the two switches that govern automated metadata work (the
// low-risk fixes after indexing, and writing tags into audio files), each turned on only through a
// confirmation and off at once, and buttons to the metadata repair windows. Main thread.
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

class QCheckBox;
class QPushButton;

namespace kavro {

class LibraryModel;
class SettingsStore;

namespace MetadataPreferences {
inline const QString autoFixLowRiskAfterIndexKey = QStringLiteral("libraryMetadataAutoFixLowRiskAfterIndex");
inline const QString allowWritingTagsToFilesKey = QStringLiteral("libraryMetadataAllowWritingTagsToFiles");
}

class MetadataSettingsPane final : public QWidget {
    Q_OBJECT
public:
    MetadataSettingsPane(LibraryModel& library, SettingsStore& settings, QWidget* parent = nullptr);

    QCheckBox* autoFixToggle() const { return m_autoFix; }
    QCheckBox* fileTagWritesToggle() const { return m_fileWrites; }
    QPushButton* openFixMetadataButton() const { return m_openFix; }
    QPushButton* recentChangesButton() const { return m_recent; }
    // The open confirmation, if any.
    QMessageBox* confirmation() const { return m_confirmation; }
    bool confirmingEnableAutoFixLowRisk() const noexcept { return m_confirmingAutoFix; }
    bool confirmingEnableFileTagWrites() const noexcept { return m_confirmingFileWrites; }

private:
    // Off stores at once; on asks first and stores only on "Enable".
    void requestValue(const QString& key, bool on);
    void confirm(const QString& key, const QString& title, const QString& message);
    void refresh();

    LibraryModel& m_library;
    SettingsStore& m_settings;
    QCheckBox* m_autoFix = nullptr;
    QCheckBox* m_fileWrites = nullptr;
    QPushButton* m_openFix = nullptr;
    QPushButton* m_recent = nullptr;
    QPointer<QMessageBox> m_confirmation;
    bool m_confirmingAutoFix = false;
    bool m_confirmingFileWrites = false;
};

} // namespace kavro
