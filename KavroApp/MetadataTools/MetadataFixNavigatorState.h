// The "Fix metadata" window's own state: the folder scope of the next Analyze and its track count,
// the settings the window binds, the suggestion and MusicBrainz rules, the embedded-tags sample, and
// the rules that enable Analyze. One object owned by the window, on the main thread; the scope count
// runs on its own pool and lands only while its generation is current.
#pragma once

#include <functional>
#include <optional>
#include <utility>
#include <QFuture>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include "LibraryCore/Metadata/MetadataFixSuggestionRule.h"
#include "LibraryCore/Metadata/MusicBrainzFixRules.h"
#include "LibraryCore/Model/Track.h"
#include "LibraryCore/Support/Observable.h"
#include "LibraryCore/Tags/EmbeddedTagPayload.h"

namespace kavro {

class LibraryModel;
class SettingsStore;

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

    // Waits for a count still running (tests and teardown).
    void waitForBackgroundWork();

private:
    LibraryModel& m_model;
    SettingsStore& m_settings;
    bool m_showsDismissToolbarButton = false;
    std::function<void()> m_onDismissRequested;
    QThreadPool m_scopeCountPool;
};

} // namespace kavro
