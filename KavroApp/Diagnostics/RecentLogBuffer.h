// The process's own recent log for crash reports: every Qt message (fed by qInstallMessageHandler,
// which still passes it on to the handler before it) kept with its time and category, the newest
// 4000 only. Any thread (one mutex); the clock is injectable so tests step time.
#pragma once

#include <deque>
#include <mutex>
#include <QDateTime>
#include <QString>

namespace kavro {

class Clock;

class RecentLogBuffer {
public:
    static constexpr int capacity = 4000;

    struct Entry {
        QDateTime time;
        QString category;
        QString message;
    };

    explicit RecentLogBuffer(const Clock& clock);

    // The application's buffer; install() makes it receive every message of the process.
    static RecentLogBuffer& shared();
    static void install();

    void append(const QString& category, const QString& message);
    // "yyyy-MM-dd HH:mm:ss +0000 [category] message" lines of the entries of the last `seconds`,
    // oldest first, the newest maxLines of them.
    QStringList recentLines(double seconds, int maxLines) const;

private:
    const Clock& m_clock;
    mutable std::mutex m_lock;
    std::deque<Entry> m_entries; // guarded by m_lock
};

} // namespace kavro
