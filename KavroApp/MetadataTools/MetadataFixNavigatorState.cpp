/*
 * Keeps the window's scope, rules and settings in step with the store and the model, and gathers
 * them into an Analyze run. A scope change triggers a recount on a worker pool, and its result
 * lands back here only if no newer count was requested. Scope, count and model changes all funnel
 * into one gate signal, so whatever shows the Analyze button needs a single connection. Plain
 * settings go straight to the store, while rules are cached in members and saved on change. The
 * capture of the embedded-tags sample reports success, an empty scope and errors through the same
 * few observable values.
 */
#include "KavroApp/MetadataTools/MetadataFixNavigatorState.h"

#include <QtConcurrent>

#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/RunOnPool.h"
#include "LibraryCore/MusicBrainz/MusicBrainzFixRules.h"
#include "LibraryCore/Metadata/MetadataAnalyzeProgressTick.h"
#include "LibraryCore/Metadata/MetadataAuditLimits.h"
#include "LibraryCore/Metadata/MetadataFixPatchFacetFilter.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"
#include "LibraryCore/Support/SettingsStore.h"

namespace kavro {

// The rule members load from the settings parameter, not from m_settings, which is declared after
// them and is not yet bound at that point. No count starts here; the first one comes with a scope
// change or a direct call to refreshScopedTrackCount().
MetadataFixNavigatorState::MetadataFixNavigatorState(LibraryModel& model, SettingsStore& settings,
                                                     bool showsDismissToolbarButton,
                                                     std::function<void()> onDismissRequested, QObject* parent)
    : QObject(parent),
      m_disabledSuggestionRules(MetadataFixSuggestionRulePreferences::loadDisabledRules(settings)),
      m_disabledRepairFacetKeys(LibraryMetadataPreferences::loadDisabledRepairFacetKeys(settings)),
      m_musicBrainzRules(MusicBrainzFixRulesStore::load(settings)),
      m_model(model),
      m_settings(settings),
      m_showsDismissToolbarButton(showsDismissToolbarButton),
      m_onDismissRequested(std::move(onDismissRequested))
{
    // One thread each, so counts run one after another. An outdated count still runs to its end;
    // its result is dropped on landing.
    m_scopeCountPool.setObjectName(QStringLiteral("kavro.fixMetadata.scopeCount"));
    m_scopeCountPool.setMaxThreadCount(1);
    m_repairPool.setObjectName(QStringLiteral("kavro.fixMetadata.repairPrefetch"));
    m_repairPool.setMaxThreadCount(1);
    m_showLandedRepairTimer.setSingleShot(true);
    m_showLandedRepairTimer.setInterval(0);
    connect(&m_showLandedRepairTimer, &QTimer::timeout, this, [this] {
        // If generation 4 has landed but 5 has been requested by the time the timer fires, the
        // in-flight flag is left for run 5 to clear.
        if (m_landedRepairGeneration == m_repairPrefetchGeneration)
            setRepairPrefetchInFlight(false);
    });
    // Connected before the gate below, and slots run in connection order, so the recount has
    // started before analyzeGateChanged goes out for the same change.
    connect(this, &MetadataFixNavigatorState::selectedFolderIdsChanged, this, &MetadataFixNavigatorState::refreshScopedTrackCount);
    connect(this, &MetadataFixNavigatorState::includeOrphansChanged, this, &MetadataFixNavigatorState::refreshScopedTrackCount);
    // The setters for these keys emit nothing themselves; settingsChanged comes from here, so a
    // change made elsewhere through the same store is announced too. The rules have their own
    // change signals and need no key here.
    connect(&settings, &SettingsStore::valueChanged, this, [this](const QString& key) {
        if (key == allowWritingTagsToFilesKey || key == showApplyPreflightKey || key == preflightWriteDefaultKey
            || key == MusicBrainzPreferences::lookupEnabledKey)
            Q_EMIT settingsChanged();
    });
    const auto gate = [this] { Q_EMIT analyzeGateChanged(); };
    // The loop works because the listed signals share one pointer type; a signal with another
    // signature needs its own connect.
    for (auto signal : {&MetadataFixNavigatorState::selectedFolderIdsChanged, &MetadataFixNavigatorState::includeOrphansChanged,
                        &MetadataFixNavigatorState::scopedTrackCountChanged})
        connect(this, signal, this, gate);
    for (auto signal : {&LibraryModel::repositoryChanged, &LibraryModel::isIndexingChanged, &LibraryModel::libraryFoldersChanged,
                        &LibraryModel::metadataScanningChanged, &LibraryModel::metadataQuietPatchRescanRunningChanged,
                        &LibraryModel::metadataSequentialSuggestedFixRunningChanged})
        connect(&model, signal, this, gate);
}

MetadataFixNavigatorState::~MetadataFixNavigatorState()
{
    // Workers finish while all members are still alive. This blocks the calling thread for as long
    // as a running count or prefetch takes.
    m_scopeCountPool.waitForDone();
    m_repairPool.waitForDone();
}

void MetadataFixNavigatorState::requestDismiss() const
{
    // Calling an empty std::function would throw, and the callback is optional.
    if (m_onDismissRequested)
        m_onDismissRequested();
}

bool MetadataFixNavigatorState::allowWritingTagsToFiles() const
{
    return m_settings.boolValue(allowWritingTagsToFilesKey).value_or(false);
}

void MetadataFixNavigatorState::setAllowWritingTagsToFiles(bool on)
{
    m_settings.setBool(allowWritingTagsToFilesKey, on);
}

bool MetadataFixNavigatorState::metadataFixShowApplyPreflight() const
{
    // Unset counts as on, so the preflight question appears until it is turned off; the two write
    // settings default to off instead.
    return m_settings.boolValue(showApplyPreflightKey).value_or(true);
}

void MetadataFixNavigatorState::setMetadataFixShowApplyPreflight(bool on)
{
    m_settings.setBool(showApplyPreflightKey, on);
}

bool MetadataFixNavigatorState::metadataFixPreflightWriteDefault() const
{
    return m_settings.boolValue(preflightWriteDefaultKey).value_or(false);
}

void MetadataFixNavigatorState::setMetadataFixPreflightWriteDefault(bool on)
{
    m_settings.setBool(preflightWriteDefaultKey, on);
}

bool MetadataFixNavigatorState::musicBrainzLookupEnabled() const
{
    return MusicBrainzPreferences::isLookupEnabled(m_settings);
}

void MetadataFixNavigatorState::setMusicBrainzLookupEnabled(bool on)
{
    m_settings.setBool(MusicBrainzPreferences::lookupEnabledKey, on);
}

// ---- Rules ----

void MetadataFixNavigatorState::setDisabledSuggestionRules(const SuggestionRules& rules)
{
    // Stored before anything observes the change, so an Analyze started from a handler reads it.
    if (rules != m_disabledSuggestionRules)
        MetadataFixSuggestionRulePreferences::saveDisabledRules(m_settings, rules);
    setDisabledSuggestionRulesValue(rules);
}

void MetadataFixNavigatorState::setSuggestionRuleEnabled(MetadataFixSuggestionRule rule, bool on)
{
    // Edits a copy: the setter compares its argument with the member, and a change made in place
    // would look like no change and not be saved.
    SuggestionRules rules = m_disabledSuggestionRules;
    if (on)
        rules.remove(rule);
    else
        rules.insert(rule);
    setDisabledSuggestionRules(rules);
}

void MetadataFixNavigatorState::setDisabledRepairFacetKeys(const QSet<QString>& keys)
{
    // The comparison has to come before the member is updated, or the two would be equal and
    // nothing would be stored.
    if (keys != m_disabledRepairFacetKeys)
        LibraryMetadataPreferences::saveDisabledRepairFacetKeys(m_settings, keys);
    setDisabledRepairFacetKeysValue(keys);
}

void MetadataFixNavigatorState::setMusicBrainzRules(const MusicBrainzFixRules& rules)
{
    MusicBrainzFixRules clamped = rules;
    clamped.lookupCap = MusicBrainzFixRules::clampedLookupCap(rules.lookupCap);
    setMusicBrainzRulesValue(clamped);
    // Saves the member rather than the argument, so the clamped cap is what reaches the store.
    MusicBrainzFixRulesStore::save(m_musicBrainzRules, m_settings);
}

void MetadataFixNavigatorState::setMusicBrainzLookupCap(qint64 cap)
{
    MusicBrainzFixRules rules = m_musicBrainzRules;
    rules.lookupCap = MusicBrainzFixRules::clampedLookupCap(cap);
    setMusicBrainzRules(rules);
}

bool MetadataFixNavigatorState::rulesAtDefaults() const
{
    // An empty disabled set means every suggestion rule is on. Repair facet keys and the lookup
    // switch take no part, just as restoreRuleDefaults() leaves them alone.
    return m_disabledSuggestionRules.isEmpty() && m_musicBrainzRules == MusicBrainzFixRules::defaults();
}

void MetadataFixNavigatorState::restoreRuleDefaults()
{
    setDisabledSuggestionRules({});
    setMusicBrainzRules(MusicBrainzFixRules::defaults());
}

QFuture<void> MetadataFixNavigatorState::retryMusicBrainzLookups()
{
    return m_model.resetMusicBrainzLookupCursor();
}

// ---- Scope and Analyze ----

QSet<qint64> MetadataFixNavigatorState::allLibraryFolderIds() const
{
    QSet<qint64> ids;
    for (const LibraryFolderRoot& folder : m_model.libraryFolders())
        ids.insert(folder.id);
    return ids;
}

QSet<qint64> MetadataFixNavigatorState::defaultVisibleFolderIds() const
{
    QSet<qint64> ids;
    for (const LibraryFolderRoot& folder : m_model.libraryFolders()) {
        if (folder.isVisible)
            ids.insert(folder.id);
    }
    // With folder 1 visible and 2 hidden this gives {1}; with both hidden, {1, 2}; with no
    // folders, an empty set.
    return ids.isEmpty() ? allLibraryFolderIds() : ids;
}

bool MetadataFixNavigatorState::allFoldersSelected() const
{
    const QSet<qint64> all = allLibraryFolderIds();
    // Every set contains the empty set, so without the first test a library with no folders would
    // count as fully selected. Extra ids do no harm: {1, 2, 9} still covers {1, 2}.
    return !all.isEmpty() && m_selectedFolderIds.contains(all);
}

bool MetadataFixNavigatorState::fixMetadataInteractionsBusy() const
{
    return m_model.metadataScanning() || m_model.metadataQuietPatchRescanRunning()
        || m_model.metadataSequentialSuggestedFixRunning();
}

std::optional<QString> MetadataFixNavigatorState::analyzeDisabledReason() const
{
    // The count may be empty, or still that of the previous scope while a recount runs; the gate
    // signal fires again when the new one lands.
    return MetadataAuditEmptyScope::analyzeDisabledReason(m_selectedFolderIds.isEmpty(), m_includeOrphans, m_scopedTrackCount,
                                                          m_model.isIndexing(), m_model.repository() != nullptr,
                                                          MetadataAuditLimits::hardTrackCap);
}

void MetadataFixNavigatorState::applyDefaultScope()
{
    // A selection already made survives showing the window again. Setting the default also starts
    // the recount through the constructor's connection.
    if (m_selectedFolderIds.isEmpty())
        setSelectedFolderIds(defaultVisibleFolderIds());
}

void MetadataFixNavigatorState::refreshScopedTrackCount()
{
    // Raised before the repository check, so that losing the repository also invalidates a count
    // still running.
    setScopedTrackCountGeneration(m_scopedTrackCountGeneration + 1);
    const int generation = m_scopedTrackCountGeneration;
    const QSet<qint64> folderIds = m_selectedFolderIds;
    const bool includeOrphans = m_includeOrphans;
    // The worker gets copies of the scope and shares ownership of the repository, which therefore
    // outlives the count even if the model lets go of it.
    const std::shared_ptr<LibraryRepository> repository = m_model.repository();
    if (!repository) {
        setScopedTrackCountInFlight(false);
        setScopedTrackCount(std::nullopt);
        return;
    }
    setScopedTrackCountInFlight(true);
    // The previous count stays on screen until this one lands.
    runOnPoolThenLand(m_scopeCountPool, this, [repository, folderIds, includeOrphans]() -> std::optional<qint64> {
                          try {
                              return repository->metadataAuditTrackCount(folderIds, includeOrphans);
                          } catch (const std::exception&) {
                              // A failed count lands as "no count", so the in-flight flag is still
                              // cleared.
                              return std::nullopt;
                          }
                      },
        [this, generation](std::optional<qint64> count) {
            // Change the folders (generation 5), then the orphans switch (6): count 5 lands,
            // differs from 6 and is dropped without touching the flag, which count 6 clears.
            if (generation != m_scopedTrackCountGeneration)
                return;
            setScopedTrackCount(count);
            setScopedTrackCountInFlight(false);
        });
}

QFuture<void> MetadataFixNavigatorState::runAnalyze()
{
    const QSet<qint64> folderIds = m_selectedFolderIds;
    const bool includeOrphans = m_includeOrphans;
    // Read from the settings, not the member, which is why setDisabledSuggestionRules() stores
    // first. A set naming every kind is passed on as no set at all.
    std::optional<QSet<MetadataFindingKind>> kinds = MetadataFixSuggestionRulePreferences::enabledFindingKindsForAnalyze(m_settings);
    if (kinds && kinds->size() == allMetadataFindingKinds().size())
        kinds.reset();
    // The model holds the scope as its own state, so all four values are set before the scan
    // starts. analyzeEnabled() is not tested here; that gate is the caller's.
    m_model.setMetadataAuditScopeFullIndex(false);
    m_model.setMetadataAuditFolderIds(folderIds);
    m_model.setMetadataAuditIncludeOrphans(includeOrphans);
    m_model.setMetadataAuditEnabledKinds(kinds);
    return m_model.scanMetadataFindingsAsync(LibraryModel::MetadataFindingsScanPresentation::userVisibleAnalyze);
}

// ---- Embedded-tags sample ----

QFuture<void> MetadataFixNavigatorState::loadEmbeddedTagsSample()
{
    setIsCapturingEmbedded(true);
    setEmbeddedCaptureError(std::nullopt);
    return landWhenFinished(m_model.captureEmbeddedMetadataFirstInScopedAudit(m_selectedFolderIds, m_includeOrphans), this,
        [this](QFuture<EmbeddedCapture> done) {
            try {
                done.waitForFinished(); // rethrows the capture's error
                // A future that finished without a result, such as a cancelled one, is treated
                // like a capture that found no track.
                const EmbeddedCapture capture = done.resultCount() > 0 ? done.result() : EmbeddedCapture{};
                setEmbeddedCaptureResult(capture);
                if (!capture)
                    setEmbeddedCaptureError(QStringLiteral("No tracks match the folder scope."));
            } catch (const std::exception& error) {
                setEmbeddedCaptureError(LibraryErrorDescription::userMessage(error));
                setEmbeddedCaptureResult(std::nullopt);
            }
            // Outside the try block, so the busy flag clears after an error as well.
            setIsCapturingEmbedded(false);
        });
}

QList<EmbeddedTagItem> MetadataFixNavigatorState::filteredEmbeddedTagItems(const QList<EmbeddedTagItem>& items,
                                                                         const QString& search)
{
    const QLocale locale;
    // Both sides are lowercased by the same locale, so its case rules apply equally to the search
    // and the fields. A search of only spaces keeps every item.
    const QString needle = locale.toLower(search.trimmed());
    if (needle.isEmpty())
        return items;
    QList<EmbeddedTagItem> kept;
    for (const EmbeddedTagItem& item : items) {
        for (const std::optional<QString>& field : {item.identifier, item.stringValue, item.commonKey, item.keySpace}) {
            // A missing field becomes an empty string, which cannot contain the non-empty needle.
            // The break keeps an item that matches in two fields from being listed twice.
            if (locale.toLower(field.value_or(QString())).contains(needle)) {
                kept.append(item);
                break;
            }
        }
    }
    return kept;
}

void MetadataFixNavigatorState::waitForBackgroundWork()
{
    // Waits for the workers only. A landing is a queued call, so its values appear once the event
    // loop has run.
    m_scopeCountPool.waitForDone();
    m_repairPool.waitForDone();
}

} // namespace kavro
