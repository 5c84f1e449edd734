#include "FixMetadataPages.h"

#include "DialogOverWindow.h"
#include "PageSettle.h"

#include "KavroApp/MetadataTools/MetadataFixApplyPreflightSheet.h"
#include "KavroApp/MetadataTools/MetadataFixNavigatorState.h"
#include "KavroApp/MetadataTools/MetadataFixNavigatorView.h"
#include "KavroApp/MetadataTools/MetadataFixNavigatorWindow.h"
#include "KavroApp/MetadataTools/MetadataFixRepairTable.h"
#include "KavroApp/MetadataTools/MetadataFixRepairTrackTable.h"
#include <QScrollArea>
#include "KavroApp/MetadataTools/MetadataFixSuggestedFixesView.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Shell/KavroApp.h"
#include "LibraryCore/MusicBrainz/MusicBrainzScanPhase.h"
#include "LibraryCore/MusicBrainz/MusicBrainzScanProgress.h"

#include <algorithm>
#include <QPushButton>
#include <QScrollBar>

namespace kavro {
namespace {

MetadataFixNavigatorWindow* openFixMetadata(KavroApp& app)
{
    auto* window = qobject_cast<MetadataFixNavigatorWindow*>(app.openWindow(QStringLiteral("fixMetadata")));
    if (!window)
        return nullptr;
    window->setGeometry(0, 0, 1280, 800);
    shots::settleWhen([window] { return window->isVisible() && window->state().scopedTrackCount().has_value(); }, 5000, 200);
    return window;
}

// Scrolls the column so the widget's top sits near the top of the window.
void scrollTo(MetadataFixNavigatorWindow* window, QWidget* widget)
{
    MetadataFixNavigatorView* view = window->view();
    const int top = widget->mapTo(view->widget(), QPoint(0, 0)).y();
    view->verticalScrollBar()->setValue(std::max(0, top - 24));
    shots::settle(300);
}

MetadataFixNavigatorWindow* analyzed(KavroApp& app)
{
    MetadataFixNavigatorWindow* window = openFixMetadata(app);
    if (!window)
        return nullptr;
    MetadataFixNavigatorState& state = window->state();
    // The MusicBrainz shots turn look-ups on; a real Analyze here must never ask the service.
    state.setMusicBrainzLookupEnabled(false);
    if (app.library().metadataFindings().isEmpty() && state.analyzeEnabled()) {
        state.runAnalyze();
        shots::settleWhen([&] { return !app.library().metadataScanning() && !state.repairPrefetchInFlight()
                                       && !state.cachedRepairSections().isEmpty(); },
                          60000, 300);
    }
    return window;
}

} // namespace

QWidget* showFixMetadata(KavroApp& app)
{
    return openFixMetadata(app);
}

QWidget* showFixMetadataScanning(KavroApp& app)
{
    MetadataFixNavigatorWindow* window = openFixMetadata(app);
    if (!window)
        return nullptr;
    // A scan caught at its middle, as the relay publishes it; the tool's library scans too fast to catch.
    LibraryModel& model = app.library();
    model.setMetadataScanPhase(MetadataAnalyzeScanPhase::local);
    model.setMetadataScanIncludesMusicBrainz(false);
    model.setMetadataScanProgress(0.42);
    model.setMetadataScanStepLabel(QStringLiteral("Checking album consistency"));
    model.setMetadataScanDetailCaption(QStringLiteral("41 of 98 tracks"));
    model.setMetadataScanning(true);
    shots::settle(200);
    scrollTo(window, window->view()->scanningBlock());
    return window;
}

// The MusicBrainz step caught at its middle (the local step done), as the relay publishes it; with
// `paused` the service stopped answering and the batch stopped.
QWidget* showFixMetadataMusicBrainz(KavroApp& app, bool paused)
{
    MetadataFixNavigatorWindow* window = openFixMetadata(app);
    if (!window)
        return nullptr;
    window->state().setMusicBrainzLookupEnabled(true);
    MusicBrainzScanProgress progress;
    progress.lookupTotal = 98;
    progress.eligibleTrackCount = 98;
    progress.completedLookups = paused ? 61 : 37;
    progress.successfulLookups = paused ? 55 : 37;
    progress.failedLookups = paused ? 6 : 0;
    progress.networkRequestCount = progress.completedLookups;
    progress.elapsedSeconds = progress.completedLookups * 1.12;
    progress.pausedForConnectionProblems = paused;
    if (paused)
        progress.connectionNotice = MusicBrainzScanPhase::pauseText();
    LibraryModel& model = app.library();
    model.setMetadataScanPhase(MetadataAnalyzeScanPhase::musicBrainz);
    model.setMetadataScanIncludesMusicBrainz(true);
    model.setMetadataScanProgress(double(progress.completedLookups) / double(progress.lookupTotal));
    model.setMetadataScanStepLabel(MusicBrainzScanProgressCopy::stepLabel(progress));
    model.setMetadataScanDetailCaption(MusicBrainzScanProgressCopy::caption(progress));
    model.setMetadataScanCaptionWarning(progress.showsConnectionWarning());
    model.setMetadataScanning(true);
    shots::settle(200);
    scrollTo(window, window->view()->scanningBlock());
    return window;
}

QWidget* showFixMetadataSuggestions(KavroApp& app)
{
    LibraryModel& model = app.library();
    // Back from the staged scan: the ended scan lets the window prefetch.
    model.setMetadataScanning(false);
    MetadataFixNavigatorWindow* window = analyzed(app);
    if (!window)
        return nullptr;
    scrollTo(window, window->view()->findingsBlock());
    shots::settleWhen([window] { return window->view()->suggestedFixes()->builtSectionCount() > 0; }, 5000, 300);
    return window;
}

QWidget* showFixMetadataPreflight(KavroApp& app)
{
    static QWidget* page = nullptr;
    delete page;
    page = nullptr;
    MetadataFixNavigatorWindow* window = analyzed(app);
    if (!window || window->state().cachedRepairSections().isEmpty())
        return nullptr;
    scrollTo(window, window->view()->findingsBlock());
    // Writes into files off: the sheet shows its red banner.
    window->state().setAllowWritingTagsToFiles(false);
    window->state().setMetadataFixShowApplyPreflight(true);
    for (const RepairFixSectionModel& section : window->state().cachedRepairSections()) {
        if (auto finding = window->state().aggregatedFindingForRepairSection(section)) {
            window->state().queueSuggestedTableFix(*finding, true, section.id);
            break;
        }
    }
    shots::settleWhen([window] { return window->preflightSheet() && window->preflightSheet()->isVisible(); }, 3000, 200);
    MetadataFixApplyPreflightSheet* sheet = window->preflightSheet();
    if (!sheet)
        return nullptr;
    const shots::DialogOverWindow shot = shots::dialogOverWindow(*window, QStringLiteral("Apply fix"), 480, 420, 90);
    page = shot.page;
    sheet->setParent(shot.frame, Qt::Widget);
    sheet->setAutoFillBackground(true); // a window of its own fills its background; a child does not
    sheet->setGeometry(shot.content);
    sheet->show();
    shots::settle(300);
    return page;
}

QWidget* showFixMetadataTable(KavroApp& app)
{
    MetadataFixNavigatorWindow* window = analyzed(app);
    if (!window || window->state().cachedRepairSections().size() < 2)
        return nullptr;
    MetadataFixNavigatorState& state = window->state();
    LibraryModel& model = app.library();
    MetadataFixSuggestedFixesView* fixes = window->view()->suggestedFixes();
    // Applied once: the surface made again shows the same sections, the same row applied.
    static const QString first = state.cachedRepairSections()[0].id;
    static const QString second = state.cachedRepairSections()[1].id;
    // One row of the second album applied for real: after the quiet rescan it has nothing left to
    // change, which is when a failed file write offers its retry.
    static const RepairDisplayRow applied = state.cachedRepairSections()[1].rows.last();
    static const QFuture<bool> done = model.applyMetadataPatchesAwaitable({applied.mergedPatch}, false, std::nullopt, QStringLiteral("manual"),
                                                                          LibraryModel::MetadataFindingsScanPresentation::quietPostApply);
    const auto sectionRow = [&](const QString& id, qint64 trackId) -> std::optional<RepairDisplayRow> {
        for (const RepairFixSectionModel& section : state.cachedRepairSections())
            if (section.id == id)
                for (const RepairDisplayRow& row : section.rows)
                    if (row.trackId == trackId)
                        return row;
        return std::nullopt;
    };
    shots::settleWhen([&] {
        const auto row = sectionRow(second, applied.trackId);
        return done.isFinished() && !model.metadataScanning() && !state.repairPrefetchInFlight() && row && row->mergedPatch.materiallyEmpty();
    }, 20000, 300);
    // A blue override of the first album's first genre; the second album's other row waits in a
    // section run, and the applied one's file write failed.
    const RepairDisplayRow overridden = state.cachedRepairSections()[0].rows.first();
    MetadataPatchItem fragment{overridden.trackId, {}, std::nullopt};
    fragment.patch.genre = QStringLiteral("Dream Pop");
    state.setOperatorOverlay(overridden.trackId, fragment);
    // The applied track moved to the album of its new title; the rest of its old album waits.
    QList<qint64> queued;
    QString appliedSection;
    for (const RepairFixSectionModel& section : state.cachedRepairSections()) {
        for (const RepairDisplayRow& row : section.rows) {
            if (section.id == second && row.trackId != applied.trackId)
                queued.append(row.trackId);
            if (row.trackId == applied.trackId)
                appliedSection = section.id;
        }
    }
    model.setMetadataSequentialPatchQueuedTrackIds(queued);
    model.setMetadataSequentialSuggestedFixRunning(true);
    model.setMetadataPatchEmbeddedWriteFailedTrackIds({applied.trackId});
    scrollTo(window, fixes);
    shots::settleWhen([&] { return fixes->sectionBlock(first) && fixes->sectionBlock(second) && fixes->sectionBlock(appliedSection); },
                      5000, 300);
    if (MetadataFixRepairSectionTrackBlock* block = fixes->sectionBlock(first))
        scrollTo(window, block);
    // Those two tables scrolled to their end, where the fix controls stand.
    for (const QString& id : {second, appliedSection}) {
        if (MetadataFixRepairSectionTrackBlock* block = fixes->sectionBlock(id); block && block->table()) {
            QScrollBar* sideways = block->table()->scrollArea()->horizontalScrollBar();
            sideways->setValue(sideways->maximum());
        }
    }
    shots::settle(400);
    return window;
}

} // namespace kavro
