// The "Metadata Review" window: a toolbar row (Rescan and the two low-risk bulk applies), then a
// splitter with the sidebar (the audit-scope footnote, the summary ribbon by kind and the list of
// findings, or the empty state) and the detail column of the selected finding. While a user-visible
// scan runs, the compact progress header lies over the sidebar. The window owns no findings: it
// follows the model's list and scan state and keeps only which finding is selected. Main thread.
#pragma once

#include <optional>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <utility>

#include "KavroApp/Support/ClampedTextLabel.h"
#include "KavroTheme/ThemeTokens.h"
#include "LibraryCore/Metadata/MetadataFinding.h"

class QLabel;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QVBoxLayout;

namespace kavro {

class BrowseEnvironment;
class LibraryModel;
class MetadataReviewFindingDetailPanel;
class MetadataReviewFindingsList;
class MetadataScanProgressChrome;
class Scheduler;
class SettingsStore;

using MetadataKindCount = std::pair<MetadataFindingKind, int>;

// The summary above the list: "3 issues · 2 kinds" and one cell per kind with its count.
class MetadataReviewSummaryRibbon final : public QWidget {
    Q_OBJECT

public:
    static constexpr int cellMinimumWidth = 140;

    explicit MetadataReviewSummaryRibbon(QWidget* parent = nullptr);
    void setFindings(const QList<MetadataFinding>& findings);
    const QList<MetadataKindCount>& cells() const noexcept { return m_cells; }
    QLabel* issuesLabel() const noexcept { return m_issues; }
    QLabel* kindsLabel() const noexcept { return m_kinds; }
    int columnCount() const;

    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int gridHeight(int width) const;
    int gridTop() const;
    QList<MetadataKindCount> m_cells;
    QLabel* m_issues;
    QLabel* m_dot;
    QLabel* m_kinds;
};

class MetadataReviewView final : public QWidget {
    Q_OBJECT

public:
    static constexpr char allowFileWriteKey[] = "libraryMetadataAllowWritingTagsToFiles";

    MetadataReviewView(BrowseEnvironment& environment, SettingsStore& settings, Scheduler& scheduler, QWidget* parent = nullptr);
    ~MetadataReviewView() override;

    bool toolbarBusy() const;
    bool allowFileWrite() const;
    const std::optional<QString>& selection() const noexcept { return m_selection; }
    void select(const std::optional<QString>& id);
    // On the next turn: drops the selection when the model's list no longer holds it.
    void validateSelectionSoon();

    // What the window shows, for its tests and the screenshot tool.
    QPushButton* rescanButton() const noexcept { return m_rescan; }
    QPushButton* applyLowRiskButton() const noexcept { return m_applyLowRisk; }
    QPushButton* applyLowRiskFilesButton() const noexcept { return m_applyLowRiskFiles; }
    QLabel* statusLabel() const noexcept { return m_status; }
    QLabel* footnoteLabel() const noexcept { return m_footnote; }
    MetadataReviewSummaryRibbon* ribbon() const noexcept { return m_ribbon; }
    MetadataReviewFindingsList* findingsList() const noexcept { return m_list; }
    QWidget* emptyState() const noexcept { return m_emptyState; }
    QString emptyStateTitle() const;
    QWidget* progressOverlay() const noexcept { return m_overlay; }
    MetadataScanProgressChrome* progressChrome() const noexcept { return m_chrome; }
    QSplitter* splitter() const noexcept { return m_splitter; }
    QWidget* sidebar() const noexcept { return m_sidebar; }
    // The detail column's scroll area: the finding detail panel.
    MetadataReviewFindingDetailPanel* detailArea() const noexcept { return m_panel; }
    QWidget* detailPlaceholder() const noexcept { return m_selectPlaceholder; }
    QLabel* detailTitle() const noexcept { return m_detailTitle; }
    // The finding the detail column shows, when one is selected and still listed.
    const MetadataFinding* detailFinding() const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildToolbar(QVBoxLayout* layout);
    void buildSidebar();
    void buildDetail();
    void findingsChanged();
    void refreshSidebar();
    void refreshToolbar();
    void takeFocusIfNone();
    void refreshProgress();
    void refreshFootnote();
    void refreshStatus();
    void refreshDetail();
    void placeOverlay();
    void setTokens(const ThemeTokens& tokens);
    void startUserVisibleScan();

    BrowseEnvironment& m_environment;
    LibraryModel& m_model;
    SettingsStore& m_settings;
    Scheduler& m_scheduler;
    ThemeTokens m_tokens;
    std::optional<QString> m_selection;
    QStringList m_findingIds;

    QPushButton* m_rescan = nullptr;
    QPushButton* m_applyLowRisk = nullptr;
    QPushButton* m_applyLowRiskFiles = nullptr;
    ClampedTextLabel* m_status = nullptr;
    QSplitter* m_splitter = nullptr;
    QWidget* m_sidebar = nullptr;
    QLabel* m_footnote = nullptr;
    MetadataReviewSummaryRibbon* m_ribbon = nullptr;
    MetadataReviewFindingsList* m_list = nullptr;
    QStackedWidget* m_emptyStates = nullptr;
    QWidget* m_emptyState = nullptr;
    QWidget* m_overlay = nullptr;
    MetadataScanProgressChrome* m_chrome = nullptr;
    QStackedWidget* m_detailStack = nullptr;
    QWidget* m_selectPlaceholder = nullptr;
    QWidget* m_detailPage = nullptr;
    QLabel* m_detailTitle = nullptr;
    MetadataReviewFindingDetailPanel* m_panel = nullptr;
};

} // namespace kavro
