// The Library tab of the settings window: the registered folders (visibility, name, path, a mark for
// a folder gone from disk, a badge for skipped files, each folder's actions and its details sheet),
// adding a folder, the progress of running library work, the index maintenance blocks (the error
// banner with the schema repair, folder access problems, rows without a folder, re-scan all and
// clear the index, each guarded by its confirmation) and the Import section with the managed music
// folder's location. Owns no library data: every change goes through the model. Main thread.
#pragma once

#include <functional>
#include <optional>
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include "KavroApp/Support/ElidedLine.h"
#include "KavroApp/TrackList/TrackListMenuItem.h"
#include "LibraryCore/Model/IndexingFailure.h"
#include "LibraryCore/Model/LibraryFolderRoot.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kavro {

class IndexingProgressPanel;
class LibraryImportSettingsControls;
class LibraryModel;
class SettingsStore;

// The folder and its skipped files: name, visibility, whether its folder exists, its path, and each
// skipped file with its reason, with buttons to show it in the file manager and copy its path.
class FolderDetailsIssuesSheet final : public QDialog {
    Q_OBJECT
public:
    FolderDetailsIssuesSheet(LibraryModel& model, const LibraryFolderRoot& folder, const QList<IndexingFailure>& failures,
                             QWidget* parent = nullptr);
    QLabel* countLabel() const { return m_count; }
    QPushButton* revealButton() const { return m_reveal; }
    QLabel* statusLabel() const { return m_status; }

    // "1 skipped file", "2 skipped files".
    static QString skippedFilesText(qsizetype count);

private:
    QLabel* m_count = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_reveal = nullptr;
};

// "Import": the copy switch and its options, and where copied music goes.
class LibraryImportSettingsSection final : public QWidget {
    Q_OBJECT
public:
    explicit LibraryImportSettingsSection(SettingsStore& settings, QWidget* parent = nullptr);

    // Asks for a folder, starting in the given one; none when cancelled. Tests put their own here.
    std::function<std::optional<QString>(const QString& start)> chooseFolder;
    void chooseMusicFolderLocation();
    void useDefaultMusicFolder();
    void refreshMusicFolderDisplayPath();

    QLabel* pathLabel() const { return m_path; }
    QPushButton* chooseButton() const { return m_choose; }
    QPushButton* useDefaultButton() const { return m_useDefault; }
    LibraryImportSettingsControls* controls() const { return m_controls; }
    const QString& musicFolderDisplayPath() const noexcept { return m_displayPath; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    SettingsStore& m_settings;
    LibraryImportSettingsControls* m_controls = nullptr;
    ElidedLine* m_path = nullptr;
    QPushButton* m_choose = nullptr;
    QPushButton* m_useDefault = nullptr;
    QString m_displayPath;
};

class LibraryFolderSettingsPane final : public QWidget {
    Q_OBJECT
public:
    LibraryFolderSettingsPane(LibraryModel& model, SettingsStore& settings, QWidget* parent = nullptr);

    // Whether the path names no existing folder (a file there counts as missing); "~" is expanded.
    static bool folderPathMissingOnDisk(const QString& path);
    // The decimal count with the locale's grouping.
    static QString formattedCount(qint64 count);

    // Asks before a folder's removal / the clear / the orphan removal; true to go ahead. Tests answer.
    std::function<bool(const QString& title, const QString& message, const QString& confirm)> confirm;

    void openFolderDetailsSheet(const LibraryFolderRoot& folder);
    void requestFolderRemoval(qint64 id);
    void requestClearIndex();
    void requestOrphanRemoval();

    FolderDetailsIssuesSheet* detailsSheet() const { return m_details; }
    QWidget* folderList() const { return m_folderList; }
    // The row of a folder in the list; null when none.
    QWidget* folderRow(qint64 id) const;
    LibraryImportSettingsSection* importSection() const { return m_import; }
    std::optional<qint64> selectedFolderId() const noexcept { return m_selectedFolderId; }

protected:
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void buildFolderContent();
    void refreshProgress();
    QWidget* makeFolderRow(const LibraryFolderRoot& folder, int issueCount, QWidget* parent);
    QList<TrackListMenuItem> folderMenu(const LibraryFolderRoot& folder, int issueCount);

    LibraryModel& m_model;
    SettingsStore& m_settings;
    QVBoxLayout* m_folderGroup = nullptr;
    QWidget* m_folderContent = nullptr;
    QWidget* m_folderList = nullptr;
    QLabel* m_removalStatus = nullptr; // the running folder removal's line
    QWidget* m_progressAbove = nullptr;
    QWidget* m_progressBelow = nullptr;
    IndexingProgressPanel* m_progressAbovePanel = nullptr;
    IndexingProgressPanel* m_progressBelowPanel = nullptr;
    LibraryImportSettingsSection* m_import = nullptr;
    QPointer<FolderDetailsIssuesSheet> m_details;
    std::optional<qint64> m_selectedFolderId;
    QList<qint64> m_folderIds;
    bool m_repairing = false;
    bool m_rebuildQueued = false;
};

} // namespace kavro
