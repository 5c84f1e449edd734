// The user's two analysis commands, the library-wide analysis counts and the snapshot cache the
// views read tempo and mood from. Main thread; the counts are read on the composer's reader thread.
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/RunOnPool.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Repository/TrackAnalysisCompletionCounts.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"
#include "LibraryCore/Support/MainThreadContext.h"

#include <algorithm>
#include <QDateTime>
#include <QPointer>
#include <QTimer>

namespace kavro {

namespace {

// A drain reports several times per track: the counts follow at most this often.
constexpr qint64 kStatsReadIntervalMs = 250;
// ...and a read that takes long (100,000 tracks on a busy machine) waits this many times its own
// time after it began: recounting back to back took a third of a core from the drain it follows.
constexpr qint64 kStatsReadCostMultiple = 5;

// The zero defaults are also what shows when a count cannot be read.
struct TrackAnalysisCounts {
    qint64 incomplete = 0;
    qint64 complete = 0;
    qint64 failed = 0;
};

// Guards one count by itself, so that a failure in it leaves the counts read before it standing.
template <typename F>
qint64 countOrNone(F&& count)
{
    try {
        return count();
    } catch (const std::exception&) {
        return 0; // a failed count reads as none
    }
}

} // namespace

// Empties the snapshot cache before recounting. loadTrackAnalysisSnapshots skips ids it already
// holds, so without this the old tempo and mood would stay after an analysis.
void LibraryModel::refreshTrackAnalysisStats()
{
    if (!repository())
        return;
    if (!assignTrackAnalysisSnapshotsByTrackId({}))
        Q_EMIT trackAnalysisSnapshotsByTrackIdChanged(); // even when it was empty already
    readTrackAnalysisStats();
}

// Brings the counts up to date with at most one read running and a pause between reads. A request
// ends in one of three ways: it is noted for after the running read, it waits on a timer, or it
// starts a read now.
void LibraryModel::readTrackAnalysisStats()
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!repo)
        return;
    // One read at a time; a request meanwhile reads again after it.
    if (trackAnalysisStatsReadRunning) {
        trackAnalysisStatsReadAgain = true;
        return;
    }
    const qint64 sinceLast = QDateTime::currentMSecsSinceEpoch() - trackAnalysisStatsLastReadMs;
    // Counted from the start of the last read. If that took 400 ms the interval is 2000 ms, so a
    // request 700 ms after its start waits another 1300; if it took 20 ms, five times that is 100
    // and the 250 ms floor applies.
    const qint64 interval = std::max(kStatsReadIntervalMs, kStatsReadCostMultiple * trackAnalysisStatsLastReadCostMs);
    if (sinceLast < interval) {
        // The timer is found by name among the model's own children, so one timer serves all waits
        // and goes with the model.
        auto* wait = findChild<QTimer*>(QStringLiteral("trackAnalysisStatsWait"), Qt::FindDirectChildrenOnly);
        if (!wait) {
            wait = new QTimer(this);
            wait->setObjectName(QStringLiteral("trackAnalysisStatsWait"));
            wait->setSingleShot(true);
            connect(wait, &QTimer::timeout, this, &LibraryModel::readTrackAnalysisStats);
        }
        // A running wait is left alone. Restarting it on each request would let a steady stream of
        // reports put the read off again and again.
        if (!wait->isActive())
            wait->start(int(interval - sinceLast));
        return;
    }
    // Cleared as the read starts: it covers the requests made so far, and later ones set the flag
    // again.
    trackAnalysisStatsReadAgain = false;
    trackAnalysisStatsReadRunning = true;
    trackAnalysisStatsLastReadMs = QDateTime::currentMSecsSinceEpoch();
    const quint64 generation = ++trackAnalysisStatsGeneration;
    const QPointer<LibraryModel> self(this);
    runOnPoolThenLand(m_composerPool, mainThreadContext(),
              [repo] {
                  TrackAnalysisCounts counts;
                  try {
                      const TrackAnalysisCompletion completion = TrackAnalysisCompletionCounts::read(*repo);
                      counts.incomplete = completion.incomplete;
                      counts.complete = completion.complete;
                  } catch (const std::exception&) {
                      // both read as none
                  }
                  counts.failed = countOrNone([&] { return repo->trackAnalysisCount(TrackAnalysisStatus::failed); });
                  return counts;
              },
        [self, generation](const TrackAnalysisCounts& counts) {
            if (!self)
                return;
            // Must come before the repeat at the end, which would otherwise find a read still
            // running and just set the flag again.
            self->trackAnalysisStatsReadRunning = false;
            // Includes the time spent queued for the pool and for the main thread, so a busy
            // machine lengthens the next interval too.
            self->trackAnalysisStatsLastReadCostMs = QDateTime::currentMSecsSinceEpoch() - self->trackAnalysisStatsLastReadMs;
            if (generation == self->trackAnalysisStatsGeneration) {
                self->setTrackAnalysisIncompleteCount(counts.incomplete);
                self->setTrackAnalysisCompleteCount(counts.complete);
                self->trackAnalysis.setFailedTrackCount(int(counts.failed));
                // Home's preset counts read the whole library on this thread: not during a drain,
                // whose end recounts once more.
                if (!self->trackAnalysis.isAnalyzing() && self->navigation.section() == Section::home
                    && self->libraryTrackCount() >= 1)
                    self->reloadListeningContextMatchCounts();
            }
            // The interval is at least five times the cost just measured, so this normally starts
            // the wait timer and not an immediate read.
            if (self->trackAnalysisStatsReadAgain)
                self->readTrackAnalysisStats();
        });
}

// Puts unfinished tracks back in the queue, for one folder or, with no id given, without a folder
// limit, and starts the drain if anything is pending. If nothing is, the message depends on
// whether any track was requeued.
void LibraryModel::analyzeIncompleteLibraryAudio(std::optional<qint64> libraryFolderId)
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!repo)
        return;
    qint64 requeued = 0;
    qint64 pending = 0;
    try {
        requeued = repo->requeueIncompleteTrackAnalysis(libraryFolderId);
        refreshTrackAnalysisStats();
        // Counted without the folder, so tracks already waiting elsewhere start the drain as well:
        // with 0 requeued and 3 pending it still runs.
        pending = repo->trackAnalysisCount(TrackAnalysisStatus::pending);
    } catch (const std::exception& error) {
        setLastError(LibraryErrorDescription::userMessage(error));
        return;
    }
    if (pending >= 1)
        trackAnalysis.startDrain();
    else if (requeued != 0)
        setLastError(QStringLiteral("No tracks are waiting for analysis in the selected library scope."));
    else
        setLastError(QStringLiteral("Every visible track is already analyzed. Use Analyze all again\u2026 in Settings if you "
                                    "want to run analysis again."));
}

// Here the number requeued decides, not the number pending. If requeuing throws, the snapshot
// cache and the counts stay as they were; once it succeeds they are refreshed even when it found
// no track.
void LibraryModel::reanalyzeAllLibraryAudio(std::optional<qint64> libraryFolderId)
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!repo)
        return;
    qint64 requeued = 0;
    try {
        requeued = repo->requeueAllTrackAnalysis(libraryFolderId);
    } catch (const std::exception& error) {
        setLastError(LibraryErrorDescription::userMessage(error));
        return;
    }
    refreshTrackAnalysisStats();
    if (requeued < 1)
        setLastError(QStringLiteral("No indexed tracks were found to analyze."));
    else
        trackAnalysis.startDrain();
}

// Reads just the ids the cache lacks and adds them in one assignment. A failed read reports its
// error and leaves the cache unchanged, so those ids can be asked for again.
void LibraryModel::loadTrackAnalysisSnapshots(const QList<qint64>& trackIds)
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!repo)
        return;
    QList<qint64> wanted;
    for (qint64 id : trackIds)
        if (!trackAnalysisSnapshotsByTrackId().contains(id))
            wanted.append(id);
    if (wanted.isEmpty())
        return;
    QHash<qint64, TrackAnalysisSnapshot> found;
    try {
        found = repo->fetchTrackAnalysisSnapshots(wanted);
    } catch (const std::exception& error) {
        setLastError(LibraryErrorDescription::userMessage(error));
        return;
    }
    TrackAnalysisSnapshots cache = trackAnalysisSnapshotsByTrackId();
    // An id without a stored analysis is entered as missing, so it is not read again until the
    // cache is emptied. With 2 cached, asking for 1, 2 and 3 reads 1 and 3; if just 1 is found, 3
    // goes in as missing.
    for (qint64 id : wanted)
        cache.insert(id, found.value(id, TrackAnalysisSnapshot::missing(id)));
    assignTrackAnalysisSnapshotsByTrackId(cache);
}

// Gathers the requests made before control returns to the event loop into one database read.
// Asking for 4, 9 and 4 again queues a single call that loads 4 and 9.
void LibraryModel::requestTrackAnalysisSnapshot(qint64 trackId)
{
    if (trackAnalysisSnapshotRequests.contains(trackId))
        return;
    trackAnalysisSnapshotRequests.append(trackId);
    // The first id in the list has already queued the call; later ones just join the list.
    if (trackAnalysisSnapshotRequests.size() > 1)
        return;
    const QPointer<LibraryModel> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self)
                return;
            // The list is emptied before the load, so a request made while the load announces its
            // results queues a new call and is not lost.
            const QList<qint64> ids = std::exchange(self->trackAnalysisSnapshotRequests, {});
            self->loadTrackAnalysisSnapshots(ids);
        },
        Qt::QueuedConnection);
}

} // namespace kavro
