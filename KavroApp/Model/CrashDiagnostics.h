// What the last sessions of the application did, kept for the next launch and for crash reports:
// the session marker (last_launch.json), a rolling trail of 200 breadcrumbs (breadcrumbs.json) and
// a persistent log (session-log.txt) in the flavour's Diagnostics folder. One shared instance;
// any thread (one plain mutex guards the state). The trail file is rewritten by the store's own
// writer thread, newest trail only, so recording never waits on the disk. File failures are never
// reported: the in-memory state carries on.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <thread>

namespace kavro {

class Clock;

struct CrashBreadcrumb {
    QDateTime timestamp;
    QString name;
    QMap<QString, QString> details;
    bool operator==(const CrashBreadcrumb&) const = default;
};

struct CrashSessionMarker {
    QString sessionId;
    QString appVersion;
    QDateTime launchedAt;
    bool cleanShutdown = false;
    std::optional<QDateTime> cleanShutdownAt;
    bool operator==(const CrashSessionMarker&) const = default;
};

struct CrashDiagnosticsSnapshot {
    std::optional<CrashSessionMarker> currentSession;
    std::optional<CrashSessionMarker> previousSession;
    QList<CrashBreadcrumb> breadcrumbs;
};

class CrashDiagnostics {
public:
    static constexpr int maxBreadcrumbs = 200;
    static constexpr int maxPersistentLogLines = 1000;

    // The process-wide store in the flavour's folder, created on first use.
    static CrashDiagnostics& shared();

    // A store over its own folder and clock (tests, benches).
    CrashDiagnostics(const QString& diagnosticsDirectory, const Clock& clock);
    CrashDiagnostics(const CrashDiagnostics&) = delete;
    CrashDiagnostics& operator=(const CrashDiagnostics&) = delete;
    // Writes the trail still pending before it goes.
    ~CrashDiagnostics();

    void startSession(const QString& appVersion);
    void recordBreadcrumb(const QString& name, const QMap<QString, QString>& details = {});
    // Also waits until the trail, its own breadcrumb included, is on disk.
    void markCleanShutdown();
    // Returns once every breadcrumb recorded before the call is in the trail file.
    void flushBreadcrumbs();
    void appendPersistentLog(const QString& line);

    CrashDiagnosticsSnapshot snapshot() const;
    bool previousSessionEndedUnclean() const;
    std::optional<QString> previousSessionIdForRecovery() const;
    // Seconds from an unclean previous session's launch to this session's start.
    std::optional<double> previousSessionUncleanDuration() const;

    const QString& diagnosticsDirectory() const noexcept { return m_directory; }
    QString breadcrumbsPath() const;
    QString sessionPath() const;
    QString persistentLogPath() const;

    // The store's JSON form: sorted keys, indented, "/" escaped, whole-second UTC dates.
    static QByteArray encode(const CrashSessionMarker& marker);
    static QByteArray encode(const QList<CrashBreadcrumb>& breadcrumbs);
    static std::optional<CrashSessionMarker> decodeMarker(const QByteArray& json);
    static std::optional<QList<CrashBreadcrumb>> decodeBreadcrumbs(const QByteArray& json);

    // Runs on the writer thread before each trail write (tests hold the writer with it).
    void setBeforeTrailWriteForTesting(std::function<void()> hook);

private:
    static QByteArray encodeEntry(const CrashBreadcrumb& crumb);
    static QByteArray encodeEntries(const QList<QByteArray>& entries);
    void appendBreadcrumbLocked(const QString& name, const QMap<QString, QString>& details);
    std::optional<CrashSessionMarker> readMarkerLocked() const;
    void queueTrailWriteLocked();
    void runTrailWriter();

    const Clock& m_clock;
    const QString m_directory;
    mutable std::mutex m_lock;
    QList<CrashBreadcrumb> m_breadcrumbs;                  // guarded by m_lock
    QList<QByteArray> m_encodedBreadcrumbs;                // guarded by m_lock; one per breadcrumb
    std::optional<CrashSessionMarker> m_currentSession;    // guarded by m_lock
    std::optional<CrashSessionMarker> m_previousSession;   // guarded by m_lock
    std::optional<double> m_previousSessionUncleanDuration; // guarded by m_lock

    // Taken after m_lock when both are held. The writer takes only the newest pending trail:
    // every trail holds all the ones before it.
    std::mutex m_writeLock;
    std::condition_variable m_writeChanged;
    std::optional<QList<QByteArray>> m_pendingTrail;       // guarded by m_writeLock
    std::uint64_t m_queuedTrails = 0;                      // guarded by m_writeLock
    std::uint64_t m_writtenTrails = 0;                     // guarded by m_writeLock
    bool m_stopWriter = false;                             // guarded by m_writeLock
    std::function<void()> m_beforeTrailWrite;              // guarded by m_writeLock
    std::thread m_writer;                                  // started on the first trail write
};

} // namespace kavro
