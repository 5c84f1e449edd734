/*
 * Brings the metadata review window into four states for the screenshots: a finding selected, a
 * scan under way, a duplicate finding and an empty list. All shots open the window through
 * openReview, and two of them then wait for real findings through analyzed. The other states are
 * staged by writing straight into the LibraryModel, which the shots share. What one shot leaves
 * there is seen by the next, so each sets or clears the values it depends on.
 */
#include "MetadataReviewPages.h"

#include "PageSettle.h"

#include "KavroApp/MetadataTools/MetadataReviewFindingsList.h"
#include "KavroApp/MetadataTools/MetadataReviewView.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Shell/KavroApp.h"
#include "LibraryCore/Support/SettingsStore.h"

#include <QApplication>
#include <QScrollBar>

namespace kavro {
namespace {

MetadataReviewView* openReview(KavroApp& app)
{
    LibraryModel& model = app.library();
    // Back from a staged scan.
    model.setMetadataScanning(false);
    // The action may be unset, so it is tested before the call. The window itself is fetched by
    // its key in both cases.
    if (model.openMetadataReviewWindowAction)
        model.openMetadataReviewWindowAction();
    auto* view = qobject_cast<MetadataReviewView*>(app.openWindow(QStringLiteral("metadataReview")));
    if (!view)
        return nullptr;
    view->setGeometry(0, 0, 1280, 800);
    shots::settle(200);
    return view;
}

// The window after an analysis of the whole library (the one it starts when it opens with none).
MetadataReviewView* analyzed(KavroApp& app)
{
    // Written before the window opens, so the value is already there if the view reads it while it
    // is being built.
    SettingsStore::standard().setBool(QString::fromLatin1(MetadataReviewView::allowFileWriteKey), true);
    MetadataReviewView* view = openReview(app);
    if (!view)
        return nullptr;
    LibraryModel& model = app.library();
    // Findings left by an earlier shot are used again; only an empty list asks for a scan.
    if (model.metadataFindings().isEmpty())
        view->rescanButton()->click();
    // The scanning flag alone could be false before the scan has begun, so findings are required
    // as well. A library that yields none waits out the full 60 seconds.
    shots::settleWhen([&] { return !model.metadataScanning() && !model.metadataFindings().isEmpty(); }, 60000, 300);
    return view;
}

// Selects the row near the top of the list, as a user would after scrolling to it.
void selectRow(MetadataReviewView* view, int row)
{
    MetadataReviewFindingsList* list = view->findingsList();
    // Also takes the -1 that stands for no match, and leaves the selection as it was.
    if (row < 0 || row >= list->findings().size())
        return;
    // The row's top is relative to the current scroll position, so that position is added. At 300
    // with the row's top at 250 the new value is 546, which leaves the row 4 below the upper edge;
    // the scroll bar limits values outside its range.
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->value() + list->rowRect(row).top() - 4);
    view->select(list->findings()[row].id);
    shots::settle(600);
}

int firstRow(MetadataReviewView* view, const std::function<bool(const MetadataFinding&)>& wanted)
{
    const QList<MetadataFinding>& findings = view->findingsList()->findings();
    for (int i = 0; i < findings.size(); ++i)
        if (wanted(findings[i]))
            return i;
    return -1;
}

} // namespace

QWidget* showMetadataReview(KavroApp& app)
{
    MetadataReviewView* view = analyzed(app);
    if (!view)
        return nullptr;
    // The finding with the most before/after cards.
    const QList<MetadataFinding>& findings = view->findingsList()->findings();
    // Ties go to the earlier row, as only a larger count replaces the best: counts of 1, 3 and 3
    // select row 1. With no findings it stays -1 and nothing is selected.
    int best = -1;
    for (int i = 0; i < findings.size(); ++i)
        if (best < 0 || findings[i].materiallyNonEmptyPatchCount() > findings[best].materiallyNonEmptyPatchCount())
            best = i;
    selectRow(view, best);
    return view;
}

QWidget* showMetadataReviewScanning(KavroApp& app)
{
    MetadataReviewView* view = openReview(app);
    if (!view)
        return nullptr;
    // A scan caught at its middle, as the relay publishes it: the model empties the list at the start.
    LibraryModel& model = app.library();
    model.setMetadataFindings({});
    model.setMetadataScanPhase(MetadataAnalyzeScanPhase::local);
    model.setMetadataScanIncludesMusicBrainz(true);
    // Agrees with the caption below: 41 of 98 is about 0.418.
    model.setMetadataScanProgress(0.42);
    model.setMetadataScanStepLabel(QStringLiteral("Checking album consistency"));
    model.setMetadataScanDetailCaption(QStringLiteral("41 of 98 tracks"));
    model.setMetadataScanCaptionWarning(false);
    // Raised last, so the progress values are in place when the window turns to its scanning
    // state. It stays raised after the shot, until the next openReview lowers it.
    model.setMetadataScanning(true);
    shots::settle(300);
    return view;
}

QWidget* showMetadataReviewDuplicates(KavroApp& app)
{
    MetadataReviewView* view = analyzed(app);
    if (!view)
        return nullptr;
    LibraryModel& model = app.library();
    QList<MetadataFinding> findings = model.metadataFindings();
    const auto existing = std::find_if(findings.begin(), findings.end(), [](const MetadataFinding& f) {
        return f.kind == MetadataFindingKind::duplicateTrackCandidate || f.kind == MetadataFindingKind::duplicateTrackAcrossLibrary;
    });
    if (existing == findings.end()) {
        // The demo library holds no copies: two tracks of one album staged as a possible duplicate.
        QList<qint64> ids;
        // Takes the first two distinct ids in list order: findings on track 7 and on tracks 7 and
        // 9 give 7 and 9.
        for (const MetadataFinding& f : std::as_const(findings))
            for (qint64 id : f.affectedTrackIds)
                if (ids.size() < 2 && !ids.contains(id))
                    ids.append(id);
        MetadataFinding duplicate;
        duplicate.id = QStringLiteral("dup-album|staged");
        duplicate.kind = MetadataFindingKind::duplicateTrackCandidate;
        duplicate.summary = QStringLiteral("Possible duplicate tracks on one album");
        duplicate.detail = QStringLiteral("These tracks share a title and length on the same album.\nCompare their files before "
                                          "removing one.");
        duplicate.albumArtist = findings.isEmpty() ? std::nullopt : findings.first().albumArtist;
        duplicate.albumTitle = findings.isEmpty() ? std::nullopt : findings.first().albumTitle;
        duplicate.affectedTrackIds = ids;
        // Inserting can move the list's storage, so the iterator found above must not be used
        // after this.
        findings.prepend(duplicate);
        // The model keeps the staged finding, so a repeated call finds it and doesn't add another.
        model.setMetadataFindings(findings);
        shots::settle(200);
    }
    // Searched in the view's list, not in the local copy, because selectRow needs the row as the
    // window lists it.
    selectRow(view, firstRow(view, [](const MetadataFinding& f) {
        return f.kind == MetadataFindingKind::duplicateTrackCandidate || f.kind == MetadataFindingKind::duplicateTrackAcrossLibrary;
    }));
    return view;
}

QWidget* showMetadataReviewEmpty(KavroApp& app)
{
    MetadataReviewView* view = openReview(app);
    if (!view)
        return nullptr;
    // Before any analysis has finished: what the window shows until its own scan ends.
    LibraryModel& model = app.library();
    // Opening the window may have started a scan. Clearing the list before it ends would let its
    // results fill the list again.
    shots::settleWhen([&] { return !model.metadataScanning(); }, 60000, 0);
    model.setMetadataFindings({});
    model.setMetadataLastUserAnalyzeTrackCount(std::nullopt);
    shots::settle(300);
    return view;
}

} // namespace kavro
