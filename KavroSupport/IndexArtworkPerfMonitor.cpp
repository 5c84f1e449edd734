/*
 * Gathers counts and timings while the library is indexed, names the likely bottleneck and writes
 * it all to the support log. Progress reports open a session and move it from phase to phase, the
 * artwork cache's hooks queue a note for the start and end of each request, and a ticker keeps the
 * elapsed time moving between reports. Changed figures reach listeners through one common signal.
 * A new session clears the figures; the end of a session leaves them readable.
 */
#include "KavroSupport/IndexArtworkPerfMonitor.h"

#include "LibraryCore/Artwork/ArtworkCache.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/KavroSupportLog.h"
#include "LibraryCore/Support/LibraryIOStressHooks.h"
#include "LibraryCore/Support/Scheduler.h"

#include <algorithm>
#include <QMetaObject>
#include <QPointer>

namespace kavro {

namespace indexperf {

// The tile queue counts from 4 upwards, inclusive. The two slow times must be exceeded, so exactly
// 250 ms or 200 ms is not slow, and a metadata rate is slow only above 0 and below 8.
constexpr double kTileQueueBottleneck = 4;
constexpr double kSlowWarmExtractMs = 250;
constexpr double kSlowLiveBrowseMs = 200;
constexpr double kSlowMetadataFilesPerSecond = 8;

void logLine(const QString& message)
{
    KavroSupportLog::log(u"IndexPerf", message);
}

QByteArray phaseRaw(IndexingPhase phase)
{
    return toText(phase).toUtf8();
}

// Resting phases are not timed, leave no entry among the phase durations and do not start a
// session.
bool isRestingPhase(IndexingPhase phase)
{
    return phase == IndexingPhase::idle || phase == IndexingPhase::finished;
}

} // namespace indexperf

using namespace indexperf;

IndexArtworkPerfMonitor& IndexArtworkPerfMonitor::shared()
{
    // Created on first use and never deleted, so hooks and queued calls that run late during exit
    // still find it.
    static IndexArtworkPerfMonitor* monitor = new IndexArtworkPerfMonitor(Scheduler::main());
    return *monitor;
}

IndexArtworkPerfMonitor::IndexArtworkPerfMonitor(Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_scheduler(scheduler)
{
    // Passes each figure's own signal on as figuresChanged. A new figure has to be added to this
    // list, or listeners such as the live panel will not hear of it.
    for (auto signal : {&IndexArtworkPerfMonitor::isSessionActiveChanged, &IndexArtworkPerfMonitor::currentPhaseChanged,
                        &IndexArtworkPerfMonitor::phaseElapsedMsChanged, &IndexArtworkPerfMonitor::phaseDurationsMsChanged,
                        &IndexArtworkPerfMonitor::tileInFlightChanged, &IndexArtworkPerfMonitor::tileCompletedChanged,
                        &IndexArtworkPerfMonitor::tileExtractedChanged, &IndexArtworkPerfMonitor::tileLastMsChanged,
                        &IndexArtworkPerfMonitor::tileAvgMsChanged, &IndexArtworkPerfMonitor::warmInFlightChanged,
                        &IndexArtworkPerfMonitor::warmCompletedChanged, &IndexArtworkPerfMonitor::warmExtractedChanged,
                        &IndexArtworkPerfMonitor::warmLastMsChanged, &IndexArtworkPerfMonitor::warmAvgMsChanged,
                        &IndexArtworkPerfMonitor::warmAlbumsDoneChanged, &IndexArtworkPerfMonitor::warmAlbumsTotalChanged,
                        &IndexArtworkPerfMonitor::warmAlbumsPerSecondChanged, &IndexArtworkPerfMonitor::liveBrowseLastMsChanged,
                        &IndexArtworkPerfMonitor::liveBrowseCountChanged, &IndexArtworkPerfMonitor::filesPerSecondChanged,
                        &IndexArtworkPerfMonitor::bottleneckLabelChanged})
        connect(this, signal, this, &IndexArtworkPerfMonitor::figuresChanged);
}

double IndexArtworkPerfMonitor::now() const
{
    // Monotonic time, so a change of the system clock cannot bend a duration. It comes from the
    // same scheduler that runs the ticks.
    return m_scheduler.clock().monotonicSeconds();
}

void IndexArtworkPerfMonitor::setPhaseDurationsMs(PhaseDurations value)
{
    m_phaseDurationsMs = std::move(value);
    Q_EMIT phaseDurationsMsChanged();
}

void IndexArtworkPerfMonitor::installHooksIfNeeded()
{
    // The flag makes later session starts skip this, so the hooks are set once per monitor.
    if (!KavroAppStorage::isSupportApp() || m_hooksInstalled)
        return;
    m_hooksInstalled = true;
    // The cache calls these on whichever thread runs a request: they only queue the note.
    QPointer<IndexArtworkPerfMonitor> self(this);
    // The queued call runs on the monitor's own thread, which is why the counters need no lock.
    // Source is captured by value because the note runs after the hook has returned.
    ArtworkCachePerfHooks::onBeginEnsureCached = [self](const QString& source) {
        QMetaObject::invokeMethod(
            self.data(), [self, source] {
                if (self)
                    self->noteEnsureCachedBegin(source);
            },
            Qt::QueuedConnection);
    };
    ArtworkCachePerfHooks::onEndEnsureCached = [self](const QString& source, double ms, bool ok, bool didExtract) {
        QMetaObject::invokeMethod(
            self.data(), [self, source, ms, ok, didExtract] {
                if (self)
                    self->noteEnsureCachedEnd(source, ms, ok, didExtract);
            },
            Qt::QueuedConnection);
    };
    logLine(QStringLiteral("hooks installed"));
}

void IndexArtworkPerfMonitor::noteSessionStarted()
{
    if (!KavroAppStorage::isSupportApp())
        return;
    installHooksIfNeeded();
    // Clearing comes before the session is marked active, so the new session starts from zero.
    resetCounters();
    setIsSessionActive(true);
    startTicker();
    logLine(QStringLiteral("session start"));
}

void IndexArtworkPerfMonitor::noteSessionEnded()
{
    if (!KavroAppStorage::isSupportApp())
        return;
    // The elapsed time and verdict are brought up to date first, so the forced closing snapshot
    // does not log figures from the last tick.
    refreshDerived();
    logSnapshot(true);
    setIsSessionActive(false);
    // A tick still waiting in the queue now finds a different number and stops without posting
    // another.
    m_ticker = 0;
    logLine(QStringLiteral("session end bottleneck=") + bottleneckLabel());
}

void IndexArtworkPerfMonitor::resetCounters()
{
    // The resets go through the setters so that listeners see the cleared figures too.
    setCurrentPhase(IndexingPhase::idle);
    setPhaseElapsedMs(0);
    setPhaseDurationsMs({});
    setTileInFlight(0);
    setTileCompleted(0);
    setTileExtracted(0);
    setTileLastMs(0);
    setTileAvgMs(0);
    setWarmInFlight(0);
    setWarmCompleted(0);
    setWarmExtracted(0);
    setWarmLastMs(0);
    setWarmAvgMs(0);
    setWarmAlbumsDone(0);
    setWarmAlbumsTotal(0);
    setWarmAlbumsPerSecond(0);
    setLiveBrowseLastMs(0);
    setLiveBrowseCount(0);
    setFilesPerSecond(0);
    setBottleneckLabel(QStringLiteral("\u2014"));
    m_phaseEnteredAt.reset();
    m_warmStartedAt.reset();
    // The sums must be cleared together with the completed counts, since each average is sum
    // divided by count.
    m_tileMsSum = 0;
    m_warmMsSum = 0;
    // With no last log time, the new session's first snapshot is written without waiting for the
    // throttle.
    m_lastLogAt.reset();
}

void IndexArtworkPerfMonitor::startTicker()
{
    // Each start takes a new number. If ticker 1 still has a tick queued when ticker 2 starts,
    // that tick sees 2 and ends, so two chains do not run side by side.
    m_ticker = ++m_tickerSequence;
    scheduleTick(m_ticker, 0); // the first tick at the next turn, after the report that started it
}

void IndexArtworkPerfMonitor::scheduleTick(quint64 ticker, double delaySeconds)
{
    // The posted tick may come due after the monitor is gone; the guarded pointer is then null and
    // nothing runs.
    QPointer<IndexArtworkPerfMonitor> self(this);
    m_scheduler.post(
        [self, ticker] {
            if (self)
                self->tick(ticker);
        },
        delaySeconds, this);
}

void IndexArtworkPerfMonitor::tick(quint64 ticker)
{
    // A newer ticker or the session's end retires this one.
    if (ticker != m_ticker || !m_isSessionActive)
        return;
    // The elapsed time grows without any report coming in, so each tick works it out again, then
    // posts the next tick.
    refreshDerived();
    logSnapshot(false);
    scheduleTick(ticker, kTickSeconds);
}

void IndexArtworkPerfMonitor::noteProgress(const IndexingProgress& p)
{
    if (!KavroAppStorage::isSupportApp())
        return;
    // Work seen without an open session opens one. This must come before any figure of the report
    // is stored, because starting a session clears them all.
    if (!m_isSessionActive && !isRestingPhase(p.phase))
        noteSessionStarted();
    setFilesPerSecond(p.filesPerSecond);
    if (p.phase == IndexingPhase::warmingArtwork) {
        // The phase change comes before the counts, so the warm-up's start time is set on entering
        // the phase. During the warm-up, completed and total are taken as albums.
        if (p.phase != m_currentPhase)
            closeCurrentPhase(p.phase);
        noteWarmCounts(p.completed, p.total);
    } else if (p.phase != m_currentPhase) {
        closeCurrentPhase(p.phase);
    }
    refreshDerived();
    logSnapshot(false);
    // Idle ends the session, finished does not. By now the last working phase has been closed and
    // its duration recorded.
    if (p.phase == IndexingPhase::idle)
        noteSessionEnded();
}

void IndexArtworkPerfMonitor::noteWarmCounts(qint64 done, qint64 total)
{
    setWarmAlbumsDone(done);
    setWarmAlbumsTotal(total);
    if (!m_warmStartedAt)
        m_warmStartedAt = now();
    const double elapsed = now() - *m_warmStartedAt;
    // Until the minimum time has passed the rate keeps its former value, as dividing by a tiny
    // elapsed time would give a wild figure. After that, 30 albums in 12 s give 2.5 per second.
    if (done >= 1 && elapsed >= kMinimumWarmRateSeconds)
        setWarmAlbumsPerSecond(double(done) / elapsed);
}

void IndexArtworkPerfMonitor::noteArtworkWarmProgress(qint64 done, qint64 total)
{
    if (!KavroAppStorage::isSupportApp())
        return;
    noteWarmCounts(done, total);
    refreshDerived();
}

void IndexArtworkPerfMonitor::noteLiveBrowseRefresh(double elapsedMs)
{
    // Refreshes outside a session are not counted.
    if (!KavroAppStorage::isSupportApp() || !m_isSessionActive)
        return;
    setLiveBrowseLastMs(elapsedMs);
    setLiveBrowseCount(m_liveBrowseCount + 1);
    refreshDerived();
    logLine(QString::asprintf("liveBrowse ms=%.1f count=%lld", elapsedMs, static_cast<long long>(m_liveBrowseCount)));
}

void IndexArtworkPerfMonitor::noteEnsureCachedBegin(const QString& source)
{
    if (!m_isSessionActive)
        return;
    // A source that is neither tile nor warm changes no counter.
    if (source == ArtworkCachePerfHooks::kSourceTile)
        setTileInFlight(m_tileInFlight + 1);
    else if (source == ArtworkCachePerfHooks::kSourceWarm)
        setWarmInFlight(m_warmInFlight + 1);
    refreshDerived();
}

void IndexArtworkPerfMonitor::noteEnsureCachedEnd(const QString& source, double ms, bool, bool didExtract)
{
    if (!m_isSessionActive)
        return;
    if (source == ArtworkCachePerfHooks::kSourceTile) {
        // A request may begin before the session and end within it. Its begin was not counted, so
        // its end would take 0 to -1; the clamp holds it at 0.
        setTileInFlight(std::max<qint64>(m_tileInFlight - 1, 0));
        setTileCompleted(m_tileCompleted + 1);
        setTileLastMs(ms);
        m_tileMsSum += ms;
        // The completed count is raised before this division, so it is at least 1. Requests of 30
        // and 50 ms give 80 / 2 = 40 ms.
        setTileAvgMs(m_tileMsSum / double(m_tileCompleted));
        if (didExtract)
            setTileExtracted(m_tileExtracted + 1);
    } else if (source == ArtworkCachePerfHooks::kSourceWarm) {
        setWarmInFlight(std::max<qint64>(m_warmInFlight - 1, 0));
        setWarmCompleted(m_warmCompleted + 1);
        setWarmLastMs(ms);
        m_warmMsSum += ms;
        setWarmAvgMs(m_warmMsSum / double(m_warmCompleted));
        if (didExtract)
            setWarmExtracted(m_warmExtracted + 1);
    }
    refreshDerived();
}

// Records how long the phase being left took, then enters the next one. Callers call it only when
// the phase differs; calling it for the same phase would split its time into two entries.
void IndexArtworkPerfMonitor::closeCurrentPhase(IndexingPhase next)
{
    if (m_phaseEnteredAt && !isRestingPhase(m_currentPhase)) {
        // Entered at 10.0 s and left at 12.5 s gives 2500 ms.
        const double ms = (now() - *m_phaseEnteredAt) * 1000.0;
        PhaseDurations durations = m_phaseDurationsMs;
        durations.append({m_currentPhase, ms});
        // Drops the oldest entries, so the list keeps the most recent phases in order.
        while (durations.size() > kMaximumPhaseDurations)
            durations.removeFirst();
        setPhaseDurationsMs(std::move(durations));
        logLine(QStringLiteral("phaseEnd ") + toText(m_currentPhase) + QString::asprintf(" ms=%.0f", ms));
    }
    // Set only after the old phase has been recorded and logged, since both steps read
    // m_currentPhase.
    setCurrentPhase(next);
    if (isRestingPhase(next))
        m_phaseEnteredAt.reset();
    else
        m_phaseEnteredAt = now();
    // The warm rate is timed from entering the warm-up, not from its first report.
    if (next == IndexingPhase::warmingArtwork && !m_warmStartedAt)
        m_warmStartedAt = now();
    setPhaseElapsedMs(0);
}

void IndexArtworkPerfMonitor::refreshDerived()
{
    // No entry time means a resting phase or a cleared session, and the elapsed time is then 0.
    setPhaseElapsedMs(m_phaseEnteredAt ? (now() - *m_phaseEnteredAt) * 1000.0 : 0.0);
    setBottleneckLabel(computeBottleneck());
}

void IndexArtworkPerfMonitor::logSnapshot(bool force)
{
    const double at = now();
    // Reports and ticks both come here, so the throttle holds their lines apart; a forced snapshot
    // passes it.
    if (!force && m_lastLogAt && at - *m_lastLogAt < kSnapshotThrottleSeconds)
        return;
    // Forced snapshots set the time as well, so they also hold back the next ordinary one.
    m_lastLogAt = at;
    logLine(QString::asprintf("phase=%s phaseMs=%.0f files/s=%.0f tile{in=%lld done=%lld extract=%lld last=%.0f avg=%.0f} "
                              "warm{in=%lld done=%lld extract=%lld albums=%lld/%lld rate=%.1f last=%.0f} "
                              "browse{count=%lld last=%.0f} bottleneck=%s",
                              phaseRaw(m_currentPhase).constData(), m_phaseElapsedMs, m_filesPerSecond,
                              static_cast<long long>(m_tileInFlight), static_cast<long long>(m_tileCompleted),
                              static_cast<long long>(m_tileExtracted), m_tileLastMs, m_tileAvgMs,
                              static_cast<long long>(m_warmInFlight), static_cast<long long>(m_warmCompleted),
                              static_cast<long long>(m_warmExtracted), static_cast<long long>(m_warmAlbumsDone),
                              static_cast<long long>(m_warmAlbumsTotal), m_warmAlbumsPerSecond, m_warmLastMs,
                              static_cast<long long>(m_liveBrowseCount), m_liveBrowseLastMs,
                              m_bottleneckLabel.toUtf8().constData()));
}

QString IndexArtworkPerfMonitor::warmRateText() const
{
    // A dash stands for a rate not yet measured. The verdict and the live panel both use this
    // text.
    return m_warmAlbumsPerSecond > 0 ? QString::asprintf("%.1f", m_warmAlbumsPerSecond) : QStringLiteral("\u2014");
}

// Tests run in order of priority and the first match gives the verdict. With 5 tile requests in
// flight during a warm-up whose last extract took 400 ms, and no IO stress, the answer is the tile
// queue, not the slow warm extract.
QString IndexArtworkPerfMonitor::computeBottleneck() const
{
    if (LibraryIOStressHooks::isActive()) {
        // The integer division drops fractions before the conversion: 1999999 ns becomes 1 ms.
        const auto metaMs = double(LibraryIOStressHooks::metadataReadExtraNanoseconds() / 1000000);
        const auto artMs = double(LibraryIOStressHooks::artworkExtractExtraNanoseconds() / 1000000);
        const std::uint64_t playNs = LibraryIOStressHooks::playbackOpenExtraNanoseconds();
        const auto playMs = double(playNs / 1000000);
        const std::optional<int> concurrency = LibraryIOStressHooks::metadataConcurrencyOverride();
        // "def" is shown when the concurrency is not overridden.
        const QByteArray c = concurrency ? QByteArray::number(*concurrency) : QByteArray("def");
        if (m_currentPhase == IndexingPhase::readingMetadata)
            return QString::asprintf("IO stress +%.0fms/file c=%s (%.0f files/s)", metaMs, c.constData(), m_filesPerSecond);
        if (m_currentPhase == IndexingPhase::warmingArtwork || m_tileInFlight >= 1)
            return QString::asprintf("IO stress art +%.0fms playOpen +%.0fms", artMs, playMs);
        // Needs at least one whole millisecond, so the text never reads "+0ms". If no stress case
        // matches, the ordinary tests below still decide.
        if (playNs >= 1000000)
            return QString::asprintf("IO stress play-open +%.0fms", playMs);
    }
    if (m_tileInFlight >= kTileQueueBottleneck)
        return QStringLiteral("visible ensureCached (inFlight=%1)").arg(m_tileInFlight);
    if (m_currentPhase == IndexingPhase::warmingArtwork) {
        if (m_warmLastMs > kSlowWarmExtractMs)
            return QString::asprintf("warm extract slow (last=%.0fms)", m_warmLastMs);
        return QStringLiteral("warmAllAlbums (%1 albums/s)").arg(warmRateText());
    }
    if (m_currentPhase == IndexingPhase::readingMetadata) {
        // A rate of 0 means no figure yet, not slow reading. 5 files/s is reported as slow; 12
        // goes on to the tests below.
        if (m_filesPerSecond > 0 && m_filesPerSecond < kSlowMetadataFilesPerSecond)
            return QString::asprintf("metadata slow (%.0f files/s)", m_filesPerSecond);
        // Only 1 to 3 tile requests can get here, as 4 or more were answered above.
        if (m_tileInFlight >= 1)
            return QStringLiteral("metadata + visible artwork");
        if (m_filesPerSecond > 0)
            return QString::asprintf("reading metadata (%.0f files/s)", m_filesPerSecond);
        return QStringLiteral("reading metadata");
    }
    // The last refresh time stays until another refresh or a new session, so a slow one outranks
    // idle and the phases not handled above.
    if (m_liveBrowseLastMs > kSlowLiveBrowseMs)
        return QString::asprintf("live browse refresh (%.0fms)", m_liveBrowseLastMs);
    if (isRestingPhase(m_currentPhase))
        return QStringLiteral("idle");
    return title(m_currentPhase);
}

} // namespace kavro
