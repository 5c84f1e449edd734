// The model side of the recent metadata changes: the history window's opener, the batch list and
// one batch's track changes, and the revert of a batch in the library index. Reads and the revert
// run on the library pool; state changes on the main thread.
#include <QtConcurrent/QtConcurrentRun>

#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/RunOnPool.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"

namespace kavro {

namespace {

using LibraryErrorDescription::userMessage;
// Handed to the repository as the most batches to fetch. A batch the fetch does not return cannot
// be matched by the load below, so asking for it focuses the first one in the list instead.
constexpr qint64 kHistoryBatchLimit = 200;

// Carries the outcome of a pool read to the main thread: the value, or the message of what was
// thrown. When error is set the value is just its default, so the landing code looks at error
// first.
template <typename Value>
struct HistoryRead {
    Value value{};
    std::optional<QString> error;
};

} // namespace

// The id is stored before the action runs, so a load started by the opening window already finds
// it. Passing nullopt clears an earlier selection. With no action set, the id simply waits for the
// next load.
void LibraryModel::openMetadataPatchHistoryWindowIfPossible(const std::optional<QString>& selectingBatchId)
{
    setMetadataPatchHistoryInitialBatchId(selectingBatchId);
    if (openMetadataPatchHistoryWindowAction)
        openMetadataPatchHistoryWindowAction();
}

// Loads in two steps: the batch list first, then the track changes of the batch that gets the
// focus. The future finishes after the second step, or earlier when there is no repository, the
// read failed or the list is empty.
QFuture<void> LibraryModel::loadMetadataPatchAuditHistory(const std::optional<QString>& selectingBatchId)
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!repo) {
        setMetadataPatchAuditBatches({});
        clearMetadataPatchAuditTrackChanges();
        return QtFuture::makeReadyFuture();
    }
    setMetadataPatchHistoryLoading(true);
    setMetadataPatchHistoryLastError(std::nullopt);
    // An id passed in wins over the one stored by the window opener. The stored id is used up
    // here, so it must be read before the next line clears it; a later load without an id then
    // does not jump back to it.
    const std::optional<QString> target = selectingBatchId ? selectingBatchId : metadataPatchHistoryInitialBatchId();
    setMetadataPatchHistoryInitialBatchId(std::nullopt);
    // The pool read's own future would end before the second step, so this promise spans both. It
    // is shared because QPromise cannot be copied, while several callbacks need it.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    using Batches = HistoryRead<QList<MetadataPatchAuditBatchSummary>>;
    runOnPoolThenLand(m_libraryWorkPool, this, [repo]() -> Batches {
        try {
            return {repo->fetchMetadataPatchAuditBatches(kHistoryBatchLimit), std::nullopt};
        } catch (const std::exception& error) {
            return {{}, userMessage(error)};
        }
    }, [this, target, promise](const Batches& read) {
        if (read.error) {
            setMetadataPatchHistoryLastError(read.error);
            setMetadataPatchAuditBatches({});
            clearMetadataPatchAuditTrackChanges();
            setMetadataPatchHistoryLoading(false);
            promise->finish();
            return;
        }
        setMetadataPatchAuditBatches(read.value);
        std::optional<QString> focus;
        // The wanted batch may not be in the list. With a target of b7 and a list of b9, b8,
        // nothing matches and the focus goes to b9, the first entry.
        if (target) {
            const auto match = std::find_if(read.value.begin(), read.value.end(),
                                            [&](const MetadataPatchAuditBatchSummary& batch) { return batch.batchId == *target; });
            if (match != read.value.end())
                focus = match->batchId;
        }
        if (!focus && !read.value.isEmpty())
            focus = read.value.first().batchId;
        setMetadataPatchHistoryFocusedBatchId(focus);
        if (!focus) {
            clearMetadataPatchAuditTrackChanges();
            setMetadataPatchHistoryLoading(false);
            promise->finish();
            return;
        }
        // The loading state covers the detail read too, so it drops only when the focused batch's
        // changes are in or have failed.
        landWhenFinished(loadMetadataPatchAuditTrackChanges(*focus), this, [this, promise] {
            setMetadataPatchHistoryLoading(false);
            promise->finish();
        });
    });
    return promise->future();
}

// Lowers the detail loading flag itself, because the read it outdates returns early on landing and
// never reaches the line that would.
void LibraryModel::clearMetadataPatchAuditTrackChanges()
{
    ++m_metadataPatchTrackChangesRead; // a read still running is of no batch shown now
    setMetadataPatchHistoryDetailLoading(false);
    setMetadataPatchAuditTrackChanges({});
}

QFuture<void> LibraryModel::loadMetadataPatchAuditTrackChanges(const QString& batchId)
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!repo) {
        clearMetadataPatchAuditTrackChanges();
        return QtFuture::makeReadyFuture();
    }
    setMetadataPatchHistoryDetailLoading(true);
    // Reads run side by side on the pool: the batch asked for last is the one shown, whichever lands last.
    const quint64 read = ++m_metadataPatchTrackChangesRead;
    using Changes = HistoryRead<QList<MetadataPatchAuditTrackChange>>;
    return runOnPoolThenLand(m_libraryWorkPool, this, [repo, batchId]() -> Changes {
               try {
                   return {repo->metadataPatchAuditTrackChanges(batchId), std::nullopt};
               } catch (const std::exception& error) {
                   return {{}, userMessage(error)};
               }
           },
        [this, read](const Changes& changes) {
            // Example: batch A is asked for as read 5, then batch B as read 6. If A lands last, 5
            // differs from 6 and it changes nothing, not even the loading flag, which belongs to
            // B's read.
            if (read != m_metadataPatchTrackChangesRead)
                return;
            if (changes.error) {
                setMetadataPatchHistoryLastError(changes.error);
                setMetadataPatchAuditTrackChanges({});
            } else {
                setMetadataPatchAuditTrackChanges(changes.value);
                setMetadataPatchHistoryLastError(std::nullopt);
            }
            setMetadataPatchHistoryDetailLoading(false);
        });
}

// Runs one revert at a time. The in-flight flag stays up through the revert and the quiet findings
// scan after it, and a call made meanwhile gets a finished future without reverting anything.
QFuture<void> LibraryModel::revertMetadataPatchBatch(const QString& batchId)
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!repo || metadataPatchRevertInFlight())
        return QtFuture::makeReadyFuture();
    setMetadataPatchRevertInFlight(true);
    setMetadataPatchHistoryLastError(std::nullopt);
    setMetadataPatchRevertLastResult(std::nullopt);
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    using Revert = HistoryRead<std::optional<MetadataPatchRevertResult>>;
    runOnPoolThenLand(m_libraryWorkPool, this, [repo, batchId]() -> Revert {
        try {
            return {repo->revertMetadataPatchBatch(batchId), std::nullopt};
        } catch (const std::exception& error) {
            return {std::nullopt, userMessage(error)};
        }
    }, [this, batchId, promise](const Revert& read) {
        // No error and no value means the repository had no result to report. That ends the same
        // way as a failure, without reloads or a rescan, and leaves the last error empty.
        if (read.error || !read.value) {
            setMetadataPatchHistoryLastError(read.error);
            setMetadataPatchRevertInFlight(false);
            promise->finish();
            return;
        }
        (void)reloadBrowseMetadataInBackground();
        setMetadataPatchRevertLastResult(read.value);
        setMetadataLastActionMessage(read.value->summaryLine());
        // Only the acknowledgment of the batch just reverted is dropped; one for another batch
        // stays.
        if (metadataPatchApplyAcknowledgment() && metadataPatchApplyAcknowledgment()->batchId == batchId)
            setMetadataPatchApplyAcknowledgment(std::nullopt);
        (void)loadMetadataPatchAuditHistory(batchId);
        // The future waits for this scan, not for the two reloads started above. If a quiet scan
        // is already running, the call returns a finished future and the flag drops without
        // waiting for that scan.
        landWhenFinished(scanMetadataFindingsAsync(MetadataFindingsScanPresentation::quietPostApply), this, [this, promise] {
            setMetadataPatchRevertInFlight(false);
            promise->finish();
        });
    });
    return promise->future();
}

} // namespace kavro
