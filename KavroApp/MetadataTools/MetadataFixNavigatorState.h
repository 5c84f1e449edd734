// The "Fix metadata" window's own state: the folder scope of the next Analyze and its track count,
// the settings the window binds, the suggestion and MusicBrainz rules, the embedded-tags sample, and
// the rules that enable Analyze. One object owned by the window, on the main thread; the scope count
// runs on its own pool and lands only while its generation is current.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <QFuture>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>

#include "KavroApp/MetadataTools/MetadataFixRepairSections.h"
#include "LibraryCore/Metadata/MetadataFinding.h"
#include "LibraryCore/Metadata/MetadataFixSuggestionRule.h"
#include "LibraryCore/MusicBrainz/MusicBrainzFixRules.h"
#include "LibraryCore/Model/Track.h"
#include "LibraryCore/Support/Observable.h"
#include "LibraryCore/Tags/EmbeddedTagPayload.h"

namespace kavro {

class LibraryModel;
class SettingsStore;

// A fix that waits for the preflight question; a new request replaces a waiting one.
struct PendingFixPreflightFinding {
    QUuid id;
    MetadataFinding finding;
    bool sequentialByTrack = false;
    std::optional<QString> sequentialSourceSectionId;

    // At least 1, also for a finding without patches.
    int patchCount() const { return std::max<int>(1, int(finding.suggestedPatches.size())); }
    friend bool operator==(const PendingFixPreflightFinding&, const PendingFixPreflightFinding&) = default;
};

class MetadataFixNavigatorState final : public QObject {
    Q_OBJECT

public:
    using EmbeddedCapture = std::optional<std::pair<Track, EmbeddedTagPayload>>;
    using SuggestionRules = QSet<MetadataFixSuggestionRule>;

    static inline const QString allowWritingTagsToFilesKey = QStringLiteral("libraryMetadataAllowWritingTagsToFiles");
    static inline const QString showApplyPreflightKey = QStringLiteral("metadataFixShowApplyPreflight");
    static inline const QString preflightWriteDefaultKey = QStringLiteral("metadataFixPreflightWriteDefault");
    static constexpr qint64 largeScopeWarningThreshold = 28000;

    // The rules and facet keys are read from the settings once, here.
    MetadataFixNavigatorState(LibraryModel& model, SettingsStore& settings, bool showsDismissToolbarButton,
                              std::function<void()> onDismissRequested = {}, QObject* parent = nullptr);
    ~MetadataFixNavigatorState() override;

    LibraryModel& model() const noexcept { return m_model; }
    SettingsStore& settings() const noexcept { return m_settings; }
    bool showsDismissToolbarButton() const noexcept { return m_showsDismissToolbarButton; }
    void requestDismiss() const;

    // Settings, read on every call and written at once.
    bool allowWritingTagsToFiles() const;
    void setAllowWritingTagsToFiles(bool on);
    bool metadataFixShowApplyPreflight() const;
    void setMetadataFixShowApplyPreflight(bool on);
    bool metadataFixPreflightWriteDefault() const;
    void setMetadataFixPreflightWriteDefault(bool on);
    bool musicBrainzLookupEnabled() const;
    void setMusicBrainzLookupEnabled(bool on);
    Q_SIGNAL void settingsChanged();

    // Scope; a change of either recounts.
    KAVRO_OBSERVABLE(QSet<qint64>, selectedFolderIds, setSelectedFolderIds, public)
    KAVRO_OBSERVABLE(bool, includeOrphans, setIncludeOrphans, public, false)
    KAVRO_OBSERVABLE(std::optional<qint64>, scopedTrackCount, setScopedTrackCount, private)
    KAVRO_OBSERVABLE(int, scopedTrackCountGeneration, setScopedTrackCountGeneration, private, 0)
    // A count asked for has not landed yet (the one shown, if any, is the previous).
    KAVRO_OBSERVABLE(bool, scopedTrackCountInFlight, setScopedTrackCountInFlight, private, false)
    // Embedded-tags sample.
    KAVRO_OBSERVABLE(EmbeddedCapture, embeddedCaptureResult, setEmbeddedCaptureResult, private)
    KAVRO_OBSERVABLE(std::optional<QString>, embeddedCaptureError, setEmbeddedCaptureError, private)
    KAVRO_OBSERVABLE(bool, isCapturingEmbedded, setIsCapturingEmbedded, private, false)
    KAVRO_OBSERVABLE(QString, embeddedSearch, setEmbeddedSearch, public)
    KAVRO_OBSERVABLE(bool, embeddedTagsExpanded, setEmbeddedTagsExpanded, public, false)
    // Rules; every change is stored at once.
    KAVRO_OBSERVABLE(SuggestionRules, disabledSuggestionRules, setDisabledSuggestionRulesValue, private)
    KAVRO_OBSERVABLE(QSet<QString>, disabledRepairFacetKeys, setDisabledRepairFacetKeysValue, private)
    KAVRO_OBSERVABLE(MusicBrainzFixRules, musicBrainzRules, setMusicBrainzRulesValue, private)

public:
    void setDisabledSuggestionRules(const SuggestionRules& rules);
    bool suggestionRuleEnabled(MetadataFixSuggestionRule rule) const { return !m_disabledSuggestionRules.contains(rule); }
    void setSuggestionRuleEnabled(MetadataFixSuggestionRule rule, bool on);
    void setDisabledRepairFacetKeys(const QSet<QString>& keys);
    // Stored through MusicBrainzFixRulesStore with the cap clamped.
    void setMusicBrainzRules(const MusicBrainzFixRules& rules);
    void setMusicBrainzLookupCap(qint64 cap);
    // Disabled exactly when nothing differs from the defaults.
    bool rulesAtDefaults() const;
    // Every family on, the MusicBrainz rules at their defaults; the lookup switch stays.
    void restoreRuleDefaults();
    // Clears the stored lookup progress so the next Analyze asks MusicBrainz again.
    QFuture<void> retryMusicBrainzLookups();

    // Derived, recomputed on every read.
    QSet<qint64> allLibraryFolderIds() const;
    // The folders shown in Browse, or every folder when all are hidden.
    QSet<qint64> defaultVisibleFolderIds() const;
    bool allFoldersSelected() const;
    bool fixMetadataInteractionsBusy() const;
    std::optional<QString> analyzeDisabledReason() const;
    bool analyzeEnabled() const { return !analyzeDisabledReason() && !fixMetadataInteractionsBusy(); }
    // Emitted when something the two above read changes.
    Q_SIGNAL void analyzeGateChanged();

    // When the window is shown: an empty selection takes the default folders.
    void applyDefaultScope();
    void refreshScopedTrackCount();
    // Copies the scope and the allowed finding kinds into the model and runs the user-visible scan.
    QFuture<void> runAnalyze();
    QFuture<void> loadEmbeddedTagsSample();
    // The sample's items the filter keeps, in payload order.
    static QList<EmbeddedTagItem> filteredEmbeddedTagItems(const QList<EmbeddedTagItem>& items, const QString& search);

    // ---- Suggested fixes: the repair rows, their tracks and sections ----
    // The heavy containers are plain fields; repairSectionsChanged says a landing replaced them.
    KAVRO_OBSERVABLE(bool, repairPrefetchInFlight, setRepairPrefetchInFlight, private, false)
    KAVRO_OBSERVABLE(int, repairPrefetchGeneration, setRepairPrefetchGeneration, private, 0)
    KAVRO_OBSERVABLE(bool, repairPrefetchTracksWereCapped, setRepairPrefetchTracksWereCapped, private, false)
    KAVRO_OBSERVABLE(bool, resetRepairUIScaleDefaultsOnNextPrefetch, setResetRepairUIScaleDefaultsOnNextPrefetch, public, false)
    KAVRO_OBSERVABLE(QSet<QString>, repairSectionCollapsedIds, setRepairSectionCollapsedIds, private)
    KAVRO_OBSERVABLE(std::optional<AlbumBrowseIdentity>, albumReviewTarget, setAlbumReviewTarget, public)
    // The window can present the album review (it has the artwork environment the sheet needs).
    KAVRO_OBSERVABLE(bool, albumReviewAvailable, setAlbumReviewAvailable, public, false)
    // ---- Applying ----
    KAVRO_OBSERVABLE(std::optional<PendingFixPreflightFinding>, pendingFixPreflight, setPendingFixPreflight, public)
    KAVRO_OBSERVABLE(bool, sequentialFixCancelPending, setSequentialFixCancelPending, private, false)
    KAVRO_OBSERVABLE(int, sequentialFixSweepGeneration, setSequentialFixSweepGeneration, private, 0)
    KAVRO_OBSERVABLE(std::optional<QString>, sequentialFixSourceSectionId, setSequentialFixSourceSectionId, private)

public:
    const QList<MergedRepairRow>& cachedMergedRepairRows() const noexcept { return m_cachedMergedRepairRows; }
    const QList<MergedRepairRow>& sortedMergedRepairRows() const noexcept { return m_sortedMergedRepairRows; }
    const QList<RepairFixSectionModel>& cachedRepairSections() const noexcept { return m_cachedRepairSections; }
    const RepairTracks& repairPrefetchTracks() const noexcept { return m_repairPrefetchTracks; }
    const QHash<qint64, ArtworkKey>& repairPrefetchBrowseIdentities() const noexcept { return m_repairPrefetchBrowseIdentities; }
    const QHash<QString, int>& groupedRepairShownRowCounts() const noexcept { return m_groupedRepairShownRowCounts; }
    // The user's cell overrides, which every apply from the table lays over the suggestions.
    const QHash<qint64, MetadataPatchItem>& operatorOverlays() const noexcept { return m_operatorOverlays; }
    void setOperatorOverlay(qint64 trackId, const std::optional<MetadataPatchItem>& overlay);
    // The tables write the whole overlay back at once; the tracks whose entry changed are announced.
    void setOperatorOverlays(const QHash<qint64, MetadataPatchItem>& overlays);
    void clearOperatorOverlays();
    Q_SIGNAL void operatorOverlaysChanged(const QSet<qint64>& trackIds);
    // Rows, tracks or sections replaced (a landing or the reset).
    Q_SIGNAL void repairSectionsChanged();
    // The collapse or shown count of one section changed.
    Q_SIGNAL void repairSectionWindowChanged(const QString& sectionId);

    // A new prefetch run; only the latest lands.
    void scheduleRepairTrackPrefetch();
    void rebuildRepairSectionsCache();
    void applyRepairUIScaleDefaultsAfterAnalyzePrefetch();
    QList<RepairDisplayRow> suggestedFixRowsForDisplay(const RepairFixSectionModel& section) const;
    int suggestedFixRowCountForDisplay(const RepairFixSectionModel& section) const;
    int remainingGroupedRepairRows(const RepairFixSectionModel& section) const;
    void toggleRepairSectionCollapsed(const QString& sectionId);
    void increaseGroupedRepairVisibleRows(const RepairFixSectionModel& section);
    void revealAllGroupedRepairRows(const RepairFixSectionModel& section);
    int expandedRepairSurfaceRowTotal() const { return MetadataFixRepairSections::surfaceRowTotal(m_cachedRepairSections); }
    QList<MergedRepairRow> repairRowsMatchingAlbum(const AlbumBrowseIdentity& album) const;
    // Findings became empty outside a scan: every repair structure and the model's apply state cleared.
    void resetRepairState();

    // Row Fix, Fix Section and the cancel of a section run.
    void pickFix(const RepairDisplayRow& row);
    void fixSection(const RepairFixSectionModel& section);
    void cancelSequentialFix();
    std::optional<MetadataFinding> aggregatedFindingForRepairSection(const RepairFixSectionModel& section) const;
    void queueSuggestedTableFix(const MetadataFinding& finding, bool sequentialByTrack,
                                const std::optional<QString>& sequentialSourceSectionId);
    void applySuggestedFixFromTable(const MetadataFinding& finding, bool requestedWriteToFiles, bool sequentialByTrack,
                                    const std::optional<QString>& sequentialSourceSectionId);
    // The preflight sheet's outcomes.
    void cancelPreflight();
    void confirmPreflight(bool writeToFiles, bool dontShowAgain);
    bool sequentialFixRunning() const noexcept { return m_sectionRun != nullptr; }
    // The section whose run shows its Cancel.
    bool showsSequentialFixCancel(const QString& sectionId) const;

    // Waits for a count still running (tests and teardown).
    void waitForBackgroundWork();

private:
    struct SectionRun;
    void prefetchMergedRepairTracks(int generation);
    void landRepairPrefetch(int generation, QList<MergedRepairRow> rows, QList<MergedRepairRow> sortedRows,
                            RepairPrefetchResult result, QList<RepairFixSectionModel> sections);
    void clearSequentialRunState();
    void stepSectionRun(const std::shared_ptr<SectionRun>& run);
    void endSectionRun(const std::shared_ptr<SectionRun>& run, const std::optional<QString>& message);

    QList<MergedRepairRow> m_cachedMergedRepairRows;
    QList<MergedRepairRow> m_sortedMergedRepairRows;
    QList<RepairFixSectionModel> m_cachedRepairSections;
    RepairTracks m_repairPrefetchTracks;
    QHash<qint64, ArtworkKey> m_repairPrefetchBrowseIdentities;
    QHash<QString, int> m_groupedRepairShownRowCounts;
    QHash<qint64, MetadataPatchItem> m_operatorOverlays;
    // The running section run (its cancel flag is the task's cancellation).
    std::shared_ptr<SectionRun> m_sectionRun;
    QThreadPool m_repairPool;
    // Shows the landed sections a turn after the swap. A timer, not a queued call: the landing is a
    // queued call, and a chain of them runs in one pass of the event loop.
    QTimer m_showLandedRepairTimer;
    int m_landedRepairGeneration = 0;

    LibraryModel& m_model;
    SettingsStore& m_settings;
    bool m_showsDismissToolbarButton = false;
    std::function<void()> m_onDismissRequested;
    QThreadPool m_scopeCountPool;
};

} // namespace kavro
