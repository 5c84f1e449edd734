// The main column of the "Fix metadata" window: the folder scope with its track count, where
// suggestions come from and how long Analyze will take, the suggestion and MusicBrainz rules with
// the embedded-tags sample, and the Analyze button with the reason it is disabled. Reads and writes
// MetadataFixNavigatorState; a scroll area whose column is at most 980 wide. Main thread.
#pragma once

#include <QHash>
#include <QPointer>
#include <QScrollArea>

#include "LibraryCore/Metadata/MetadataFixSuggestionRule.h"
#include "LibraryCore/MusicBrainz/MusicBrainzFixRules.h"

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;
class QVBoxLayout;

namespace kavro {

class MetadataFixGroupedCard;
class MetadataFixScanSummaries;
class MetadataFixSuggestedFixesView;
class MetadataScanProgressChrome;
class MetadataFixLookupSourceCard;
class MetadataFixNavigatorState;
class ThemeController;

class MetadataFixNavigatorView final : public QScrollArea {
    Q_OBJECT

public:
    static constexpr int kMaximumColumnWidth = 980;

    MetadataFixNavigatorView(MetadataFixNavigatorState& state, ThemeController& theme, QWidget* parent = nullptr);

    // Named for the tests and the accessibility tree.
    QPushButton* analyzeButton() const noexcept { return m_analyze; }
    QLabel* analyzeReasonLabel() const noexcept { return m_analyzeReason; }
    QLabel* scopeCountLabel() const noexcept { return m_scopeCount; }
    QLabel* largeScopeWarning() const noexcept { return m_largeScopeWarning; }
    QPushButton* selectAllButton() const noexcept { return m_selectAll; }
    QCheckBox* includeUnassignedToggle() const noexcept { return m_includeUnassigned; }
    QCheckBox* folderToggle(qint64 folderId) const { return m_folderToggles.value(folderId); }
    MetadataFixLookupSourceCard* localCard() const noexcept { return m_localCard; }
    MetadataFixLookupSourceCard* musicBrainzCard() const noexcept { return m_musicBrainzCard; }
    QPushButton* restoreDefaultsButton() const noexcept { return m_restoreDefaults; }
    QCheckBox* suggestionRuleToggle(MetadataFixSuggestionRule rule) const { return m_ruleToggles.value(rule); }
    QWidget* musicBrainzRulesBlock() const noexcept { return m_musicBrainzBlock; }
    QCheckBox* musicBrainzRuleToggle(const QString& field) const { return m_musicBrainzToggles.value(field); }
    QSpinBox* lookupCapStepper() const noexcept { return m_lookupCap; }
    QPushButton* retryLookupsButton() const noexcept { return m_retryLookups; }
    QToolButton* embeddedTagsDisclosure() const noexcept { return m_embeddedDisclosure; }
    QPushButton* loadSampleButton() const noexcept { return m_loadSample; }
    QLabel* sampleErrorLabel() const noexcept { return m_sampleError; }
    QLabel* sampleCountLabel() const noexcept { return m_sampleCount; }
    QLineEdit* sampleFilter() const noexcept { return m_sampleFilter; }
    // The identifiers the sample list shows, in order.
    QStringList shownSampleIdentifiers() const;
    // The blocks under the scope.
    QWidget* noFoldersPlaceholder() const noexcept { return m_noFolders; }
    QWidget* scopeSection() const noexcept { return m_scopeSection; }
    QWidget* scanningBlock() const noexcept { return m_scanningBlock; }
    MetadataScanProgressChrome* scanProgress() const noexcept { return m_scanProgress; }
    QWidget* noIssuesPlaceholder() const noexcept { return m_noIssues; }
    QWidget* noMusicPlaceholder() const noexcept { return m_noMusic; }
    QLabel* cappedBatchNote() const noexcept { return m_cappedBatchNote; }
    QWidget* findingsBlock() const noexcept { return m_findingsBlock; }
    MetadataFixScanSummaries* scanSummaries() const noexcept { return m_summaries; }
    QWidget* preparingRow() const noexcept { return m_preparing; }
    MetadataFixSuggestedFixesView* suggestedFixes() const noexcept { return m_suggestedFixes; }

protected:
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void followAnalyzeFocus(QWidget* old, QWidget* now);
    QWidget* buildFolderSelection();
    QWidget* buildLookupSource();
    QWidget* buildRules();
    QWidget* buildEmbeddedTags();
    QWidget* buildAnalyze();
    void rebuildFolderRows();
    void refreshScope();
    void refreshLookupSource();
    void refreshRules();
    void refreshSample();
    void rebuildSampleRows();
    void refreshAnalyze();
    QWidget* placeholder(const QString& title, const QString& systemImage, const QString& description, QWidget* parent);
    void buildHeroBlocks(QVBoxLayout* hero, QWidget* column);
    void refreshScanProgress();
    void refreshHero();

    MetadataFixNavigatorState& m_state;
    ThemeController& m_theme;
    // Folder selection.
    QLabel* m_scopeCount = nullptr;
    QPushButton* m_selectAll = nullptr;
    QLabel* m_largeScopeWarning = nullptr;
    QVBoxLayout* m_folderRows = nullptr;
    QHash<qint64, QCheckBox*> m_folderToggles;
    QCheckBox* m_includeUnassigned = nullptr;
    // Lookup source.
    MetadataFixLookupSourceCard* m_localCard = nullptr;
    MetadataFixLookupSourceCard* m_musicBrainzCard = nullptr;
    // Rules.
    QPushButton* m_restoreDefaults = nullptr;
    QHash<MetadataFixSuggestionRule, QCheckBox*> m_ruleToggles;
    QWidget* m_musicBrainzBlock = nullptr;
    QHash<QString, QCheckBox*> m_musicBrainzToggles;
    QSpinBox* m_lookupCap = nullptr;
    QPushButton* m_retryLookups = nullptr;
    // Embedded tags sample.
    QToolButton* m_embeddedDisclosure = nullptr;
    QWidget* m_embeddedContent = nullptr;
    QPushButton* m_loadSample = nullptr;
    QLabel* m_sampleProgress = nullptr;
    QLabel* m_sampleError = nullptr;
    QWidget* m_samplePanel = nullptr;
    QLabel* m_sampleTitle = nullptr;
    QLabel* m_samplePath = nullptr;
    QLabel* m_sampleCount = nullptr;
    QLineEdit* m_sampleFilter = nullptr;
    QVBoxLayout* m_sampleRows = nullptr;
    QStringList m_shownSampleIdentifiers;
    // Hero.
    QWidget* m_noFolders = nullptr;
    QWidget* m_scopeSection = nullptr;
    QFrame* m_scanningBlock = nullptr;
    MetadataScanProgressChrome* m_scanProgress = nullptr;
    QWidget* m_noIssues = nullptr;
    QWidget* m_noMusic = nullptr;
    QLabel* m_cappedBatchNote = nullptr;
    QWidget* m_findingsBlock = nullptr;
    MetadataFixScanSummaries* m_summaries = nullptr;
    QWidget* m_preparing = nullptr;
    MetadataFixSuggestedFixesView* m_suggestedFixes = nullptr;
    // Analyze.
    QLabel* m_analyzeReason = nullptr;
    QPushButton* m_analyze = nullptr;
    bool m_handingOnAnalyzeFocus = false; // while Analyze, disabled with the focus, or a hidden block hands it on
    // Where the focus Analyze gave up as its run began stands (the run's progress, or what a hidden
    // block handed it on to), until the user moves it; Analyze takes it back once enabled.
    QPointer<QWidget> m_analyzeFocusHolder;
    // The progress opened under a pressed Analyze in view is followed while the run grows or moves
    // it, until the run ends, the window is resized or anything else moves the page (the user's
    // scroll).
    bool m_followScanningBlock = false;
    bool m_scrollingToScanningBlock = false; // the following's own scroll, which does not end it
    bool m_scanningBlockShowQueued = false;
    // Shown short of its foot at the page's end: the page had not grown to hold it yet, and its new
    // range finishes the scroll.
    bool m_scanningBlockAwaitsRange = false;
    void followScanningBlock();
    void stopFollowingScanningBlock();
    void showScanningBlock();
};

} // namespace kavro
