// Kavro Support's live figures of one indexing run (a session): the phase and its time, the file
// rate, the artwork cache's tile and warm requests, the warm-up's album rate, the live browse
// refreshes and a one-line bottleneck verdict. The indexing overlay's perf panel shows them; the
// "IndexPerf" log gets a snapshot at most every 2 s, a line per closed phase and per live refresh,
// and a start and end line per session. Outside the support build every operation returns at once.
// Main thread; the artwork-cache hooks run on any thread and only queue their note to it.
#pragma once

#include <optional>
#include <QList>
#include <QObject>
#include <QString>

#include "LibraryCore/Indexing/IndexingPhase.h"
#include "LibraryCore/Indexing/IndexingProgress.h"
#include "LibraryCore/Support/Observable.h"

namespace kavro {

class Scheduler;

class IndexArtworkPerfMonitor final : public QObject {
    Q_OBJECT
public:
    struct PhaseDuration {
        IndexingPhase phase = IndexingPhase::idle;
        double ms = 0;
        friend bool operator==(const PhaseDuration&, const PhaseDuration&) = default;
    };
    using PhaseDurations = QList<PhaseDuration>;
    static constexpr int kMaximumPhaseDurations = 12;
    static constexpr double kTickSeconds = 0.5;
    static constexpr double kSnapshotThrottleSeconds = 2.0;
    // A warm rate over less time than this is noise (one report over a millisecond reads as
    // thousands of albums a second), so none is shown before it.
    static constexpr double kMinimumWarmRateSeconds = 1.0;

    // The application's one monitor, on the main scheduler.
    static IndexArtworkPerfMonitor& shared();
    // A monitor of its own on the given scheduler (its clock is "now"); for tests and the shared one.
    explicit IndexArtworkPerfMonitor(Scheduler& scheduler, QObject* parent = nullptr);

    KAVRO_OBSERVABLE(bool, isSessionActive, setIsSessionActive, private, false)
    KAVRO_OBSERVABLE(IndexingPhase, currentPhase, setCurrentPhase, private, IndexingPhase::idle)
    KAVRO_OBSERVABLE(double, phaseElapsedMs, setPhaseElapsedMs, private, 0)
    KAVRO_OBSERVABLE(qint64, tileInFlight, setTileInFlight, private, 0)
    KAVRO_OBSERVABLE(qint64, tileCompleted, setTileCompleted, private, 0)
    KAVRO_OBSERVABLE(qint64, tileExtracted, setTileExtracted, private, 0)
    KAVRO_OBSERVABLE(double, tileLastMs, setTileLastMs, private, 0)
    KAVRO_OBSERVABLE(double, tileAvgMs, setTileAvgMs, private, 0)
    KAVRO_OBSERVABLE(qint64, warmInFlight, setWarmInFlight, private, 0)
    KAVRO_OBSERVABLE(qint64, warmCompleted, setWarmCompleted, private, 0)
    KAVRO_OBSERVABLE(qint64, warmExtracted, setWarmExtracted, private, 0)
    KAVRO_OBSERVABLE(double, warmLastMs, setWarmLastMs, private, 0)
    KAVRO_OBSERVABLE(double, warmAvgMs, setWarmAvgMs, private, 0)
    KAVRO_OBSERVABLE(qint64, warmAlbumsDone, setWarmAlbumsDone, private, 0)
    KAVRO_OBSERVABLE(qint64, warmAlbumsTotal, setWarmAlbumsTotal, private, 0)
    // 0 until the warm-up has run for kMinimumWarmRateSeconds.
    KAVRO_OBSERVABLE(double, warmAlbumsPerSecond, setWarmAlbumsPerSecond, private, 0)
    KAVRO_OBSERVABLE(double, liveBrowseLastMs, setLiveBrowseLastMs, private, 0)
    KAVRO_OBSERVABLE(qint64, liveBrowseCount, setLiveBrowseCount, private, 0)
    KAVRO_OBSERVABLE(double, filesPerSecond, setFilesPerSecond, private, 0)
    KAVRO_OBSERVABLE(QString, bottleneckLabel, setBottleneckLabel, private, QStringLiteral("\u2014"))
public:
    // The closed phases of the session, oldest first, at most 12; notifies on every assignment.
    const PhaseDurations& phaseDurationsMs() const noexcept { return m_phaseDurationsMs; }
    Q_SIGNAL void phaseDurationsMsChanged();
    // Any figure changed (one signal for views that redraw on every change).
    Q_SIGNAL void figuresChanged();

    // Installs the artwork cache's begin and end hooks once, aimed at this monitor.
    void installHooksIfNeeded();
    bool hooksInstalled() const noexcept { return m_hooksInstalled; }

    void noteSessionStarted();
    void noteSessionEnded();
    void noteProgress(const IndexingProgress& progress);
    void noteLiveBrowseRefresh(double elapsedMs);
    void noteArtworkWarmProgress(qint64 done, qint64 total);

    // The warm rate as the panel and the verdict show it: "—" while there is none yet.
    QString warmRateText() const;

private:
    void noteEnsureCachedBegin(const QString& source);
    void noteEnsureCachedEnd(const QString& source, double ms, bool ok, bool didExtract);
    void resetCounters();
    void startTicker();
    void scheduleTick(quint64 ticker, double delaySeconds);
    void tick(quint64 ticker);
    void refreshDerived();
    void logSnapshot(bool force);
    void closeCurrentPhase(IndexingPhase next);
    void noteWarmCounts(qint64 done, qint64 total);
    QString computeBottleneck() const;
    double now() const;
    void setPhaseDurationsMs(PhaseDurations value);

    Scheduler& m_scheduler;
    PhaseDurations m_phaseDurationsMs;
    std::optional<double> m_phaseEnteredAt;
    std::optional<double> m_warmStartedAt;
    double m_tileMsSum = 0;
    double m_warmMsSum = 0;
    std::optional<double> m_lastLogAt;
    quint64 m_ticker = 0; // the running ticker's number; 0 when none runs
    quint64 m_tickerSequence = 0;
    bool m_hooksInstalled = false;
};

} // namespace kavro
