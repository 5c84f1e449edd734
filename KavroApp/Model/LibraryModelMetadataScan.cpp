// The metadata findings scan on the model: whether a scan runs, the progress state the metadata
// windows read, the workload on the library pool and the stored outcome.
#include <QCoreApplication>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include "KavroApp/Model/CrashDiagnostics.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/RunOnPool.h"
#include "LibraryCore/MusicBrainz/MusicBrainzFixRules.h"
#include "LibraryCore/MusicBrainz/MusicBrainzWS2Client.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Metadata/MetadataAuditLog.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"
#include "LibraryCore/Support/SettingsStore.h"

namespace kavro {

namespace {

QString scanFlag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

const QString kScopedFootnote = QStringLiteral(
    "This run only includes tracks from the folders you chose. \u201CPossible duplicate files\u201D compares tracks "
    "inside that selection, not the entire library database.");

} // namespace

// The names go into breadcrumbs and the timing log. The final return sits outside the switch, so
// every path gives a name and the compiler can still warn about an enum value without a case.
QString LibraryModel::presentationName(MetadataFindingsScanPresentation presentation)
{
    switch (presentation) {
    case MetadataFindingsScanPresentation::userVisibleAnalyze:
        return QStringLiteral("userVisibleAnalyze");
    case MetadataFindingsScanPresentation::quietPostApply:
        return QStringLiteral("quietPostApply");
    case MetadataFindingsScanPresentation::skip:
        break;
    }
    return QStringLiteral("skip");
}

// An empty probe selects the embedded-artwork check on the file, so this setter never leaves the
// member without something to call.
void LibraryModel::setMetadataScanArtworkProbe(MetadataFindingsScanWorkload::ArtworkProbe probe)
{
    m_metadataScanArtworkProbe = probe ? std::move(probe) : MetadataFindingsScanWorkload::fileHasEmbeddedRasterArtwork;
}

// Clears the per-track marks of the last patch run: being applied, succeeded, failed, written and
// waiting for a retry. A user-visible scan calls it before its work starts; a quiet scan leaves
// the marks in place, since it runs after a patch whose marks are still of interest.
void LibraryModel::emptyMetadataPatchRowState()
{
    setApplyingMetadataPatchTrackIds({});
    setMetadataPatchApplySucceededTrackIds({});
    setMetadataPatchEmbeddedWriteFailedTrackIds({});
    setMetadataPatchFileTagsWrittenTrackIds({});
    setMetadataPatchEmbeddedWriteRetryItems({});
}

// Goes from the main thread to the pool and back: the scope is gathered here, the workload runs on
// the library pool, and finishMetadataScan stores what it found. The future finishes after that,
// so code waiting on it sees the new findings. No repository, the skip presentation or a running
// scan of the same kind gives a finished future at once.
QFuture<void> LibraryModel::scanMetadataFindingsAsync(MetadataFindingsScanPresentation presentation)
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!repo || presentation == MetadataFindingsScanPresentation::skip)
        return QtFuture::makeReadyFuture();
    CrashDiagnostics::shared().recordBreadcrumb(
        QStringLiteral("metadata.scanStarted"),
        {{QStringLiteral("presentation"), presentationName(presentation)},
         {QStringLiteral("fullIndex"), scanFlag(metadataAuditScopeFullIndex())},
         {QStringLiteral("folderScopeCount"), QString::number(metadataAuditFolderIds().size())}});
    const bool userVisible = presentation == MetadataFindingsScanPresentation::userVisibleAnalyze;
    // Each kind of scan checks its own flag. A quiet rescan can therefore run beside a
    // user-visible one, but two of the same kind cannot overlap.
    if (userVisible ? metadataScanning() : metadataQuietPatchRescanRunning())
        return QtFuture::makeReadyFuture();
    // Only the user-visible scan drives the progress state. Its fields are set to their starting
    // values here, so the windows do not show the end of an earlier run.
    if (userVisible) {
        setMetadataScanning(true);
        setMetadataScanProgress(0);
        setMetadataScanPhase(MetadataAnalyzeScanPhase::local);
        setMetadataScanIncludesMusicBrainz(MusicBrainzPreferences::isLookupEnabled(m_settings));
        setMetadataScanDetailCaption({});
        setMetadataScanCaptionWarning(false);
        setMetadataScanStepIndex(0);
        setMetadataScanStepLabel(metadataAuditScopeFullIndex() ? QStringLiteral("Loading library tracks\u2026")
                                                              : QStringLiteral("Loading scoped tracks\u2026"));
    } else {
        setMetadataQuietPatchRescanRunning(true);
    }

    // Everything the workload needs from the model and the settings is collected on the main
    // thread. A change of folders or kinds during the scan affects the next run, not this one.
    MetadataFindingsScanWorkload::Scope scope;
    scope.full = metadataAuditScopeFullIndex();
    scope.folderIds = metadataAuditFolderIds();
    scope.includeOrphans = metadataAuditIncludeOrphans();
    scope.kindsForScan = metadataAuditEnabledKinds();
    // A quiet scan does no MusicBrainz lookups, whatever the setting says.
    scope.musicBrainzLookupEnabled = userVisible && MusicBrainzPreferences::isLookupEnabled(m_settings);
    scope.musicBrainzUserAgent = MusicBrainzWS2Client::userAgent(QCoreApplication::applicationVersion(),
                                                                 MusicBrainzPreferences::contact(m_settings));
    scope.musicBrainzRules = MusicBrainzFixRulesStore::load(m_settings);
    scope.musicBrainzBaseUrl = QUrl(MusicBrainzPreferences::serviceBaseURL(m_settings));
    scope.musicBrainzSleeper = m_musicBrainzSleeper;

    // The running state shows before the work starts: the marks are emptied one turn later.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QPointer<LibraryModel> self(this);
    m_scheduler.post([self, this, repo, scope, presentation, userVisible, promise] {
        // The model may be gone when this turn comes. The promise is still finished, so nobody
        // waits on it for ever.
        if (!self) {
            promise->finish();
            return;
        }
        // A quiet rescan keeps the old findings on screen until the new ones replace them.
        if (userVisible) {
            emptyMetadataPatchRowState();
            setMetadataFindings({});
        }
        const Clock& clock = m_metadataScanClock ? *m_metadataScanClock : Clock::system();
        // The relay is used by the workload on the pool, so its callback does not touch the model
        // directly. It queues each report to the model's thread, where applyMetadataScanReport
        // decides whether it still counts.
        auto relay = std::make_shared<MetadataScanProgressRelay>(
            [self, userVisible](const MetadataScanProgressReport& report) {
                // Quiet scans show no progress, so their reports end here.
                if (!userVisible)
                    return;
                QMetaObject::invokeMethod(
                    self.data(), [self, report] { if (self) self->applyMetadataScanReport(report); }, Qt::QueuedConnection);
            },
            clock);
        // Copied on the main thread, so the pool does not read a member that
        // setMetadataScanArtworkProbe may replace meanwhile.
        const MetadataFindingsScanWorkload::ArtworkProbe probe = m_metadataScanArtworkProbe;
        using Outcome = std::pair<std::optional<MetadataFindingsScanWorkload::Result>, std::optional<QString>>;
        // The pair holds either a result or an error message. Catching here turns a failed scan
        // into an ordinary landing, which is what lowers the running flag.
        runOnPoolThenLand(m_libraryWorkPool, this, [repo, scope, relay, probe]() -> Outcome {
            try {
                return {MetadataFindingsScanWorkload::run(*repo, scope, *relay, probe), std::nullopt};
            } catch (const std::exception& error) {
                return {std::nullopt, LibraryErrorDescription::userMessage(error)};
            }
        }, [this, presentation, scope, promise](const Outcome& outcome) {
            finishMetadataScan(presentation, scope.full, outcome.first, outcome.second);
            promise->finish();
        });
    }, 0, this);
    return promise->future();
}

// Stores the outcome on the main thread and ends the running state of the scan's own kind. Success
// replaces the findings and counts. Failure leaves them as they stand, which means empty after a
// user-visible scan, since that one cleared them at its start, and unchanged after a quiet one.
void LibraryModel::finishMetadataScan(MetadataFindingsScanPresentation presentation, bool fullIndex,
                                      const std::optional<MetadataFindingsScanWorkload::Result>& result,
                                      const std::optional<QString>& error)
{
    const bool userVisible = presentation == MetadataFindingsScanPresentation::userVisibleAnalyze;
    if (result) {
        setMetadataFindings(result->findings);
        setMetadataMusicBrainzRemainingEligible(int(result->musicBrainzRemainingEligible));
        setMetadataMusicBrainzFailedLookups(int(result->musicBrainzFailedLookups));
        // A quiet scan may raise the paused state but not lower it. If an analyze run ended paused
        // and a quiet scan reports false, the state stays true; the next user-visible run writes
        // whichever value it got.
        if (result->musicBrainzPaused || userVisible)
            setMetadataMusicBrainzPaused(result->musicBrainzPaused);
        if (userVisible)
            setMetadataLastUserAnalyzeTrackCount(int(result->trackCount));
        // The footnote belongs to scoped runs, so a full-index run removes the one an earlier
        // scoped run left.
        setMetadataAuditScopeFootnote(fullIndex ? std::nullopt : std::optional(kScopedFootnote));
        MetadataAuditLog::findingsScanPhaseTiming(presentationName(presentation), result->trackCount,
                                                  result->embeddedSnapshotCount, result->findings.size(),
                                                  result->loadTracksMs, result->artworkAlbumKeysMs,
                                                  result->fetchEmbeddedSnapshotsMs, result->analyzeMs, result->totalMs);
        CrashDiagnostics::shared().recordBreadcrumb(
            QStringLiteral("metadata.scanFinished"),
            {{QStringLiteral("presentation"), presentationName(presentation)},
             {QStringLiteral("trackCount"), QString::number(result->trackCount)},
             {QStringLiteral("findingCount"), QString::number(result->findings.size())}});
    } else {
        CrashDiagnostics::shared().recordBreadcrumb(QStringLiteral("metadata.scanFailed"),
                                                    {{QStringLiteral("error"), error.value_or(QString())}});
        setLastError(error);
    }
    // The scanning flag goes down before the progress is reset. Reports still queued then meet a
    // false flag and cannot fill the reset fields again.
    if (userVisible) {
        setMetadataScanning(false);
        resetMetadataScanProgressUI();
    } else {
        setMetadataQuietPatchRescanRunning(false);
    }
}

void LibraryModel::applyMetadataScanReport(const MetadataScanProgressReport& report)
{
    // Reports queued before the scan ended must not bring its progress back.
    if (!metadataScanning())
        return;
    // Keeps the bar within 0 to 1 whatever the report says, and the step index below is derived
    // from the same clamped value.
    const double fraction = std::clamp(report.fraction, 0.0, 1.0);
    setMetadataScanPhase(report.phase);
    setMetadataScanProgress(fraction);
    setMetadataScanStepLabel(report.label);
    setMetadataScanDetailCaption(report.caption);
    setMetadataScanCaptionWarning(report.captionWarning);
    // The local phase is cut into thirds by truncation: 0.2 gives step 0, 0.5 gives int(1.5) = 1,
    // 0.7 gives int(2.1) = 2 and 1.0 gives 3. The MusicBrainz phase stays on 3 for its whole
    // length, so the index does not fall back when that phase counts its own fraction.
    setMetadataScanStepIndex(report.phase == MetadataAnalyzeScanPhase::musicBrainz ? 3 : std::min(3, int(3 * fraction)));
}

// Resets what the progress display reads, but not the scanning flag, which the caller lowers
// itself.
void LibraryModel::resetMetadataScanProgressUI()
{
    setMetadataScanProgress(0);
    setMetadataScanPhase(MetadataAnalyzeScanPhase::local);
    setMetadataScanIncludesMusicBrainz(false);
    setMetadataScanDetailCaption({});
    setMetadataScanCaptionWarning(false);
    setMetadataScanStepIndex(0);
    setMetadataScanStepLabel({});
}

// Puts every part of the audit scope back to its default. The findings are emptied as well, since
// they came from the scope that was just dropped. No scan is started here.
void LibraryModel::resetMetadataAuditToFullLibrary()
{
    setMetadataAuditScopeFullIndex(true);
    setMetadataAuditFolderIds({});
    setMetadataAuditIncludeOrphans(false);
    setMetadataAuditEnabledKinds(std::nullopt);
    setMetadataAuditScopeFootnote(std::nullopt);
    setMetadataFindings({});
}

// The repository work runs on the pool and the counts are zeroed when it lands. Without a
// repository the call returns early and the counts keep their values.
QFuture<void> LibraryModel::resetMusicBrainzLookupCursor()
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!repo)
        return QtFuture::makeReadyFuture();
    return runOnPoolThenLand(m_libraryWorkPool, this, [repo] {
               try {
                   repo->resetMusicBrainzLookupCursor();
               } catch (const std::exception&) {
                   // The count goes to 0 all the same; the rows go with the next change of rules.
               }
           },
        [this] {
            setMetadataMusicBrainzRemainingEligible(0);
            setMetadataMusicBrainzFailedLookups(0);
        });
}

} // namespace kavro
