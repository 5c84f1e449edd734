// Turns the progress samples of one indexing session into a plain-text timeline report. The
// indexing coordinator makes a fresh one per session. Any thread: the event list is guarded by
// m_lock. record() keeps nothing, so a recorder's report is the empty-timeline line; formatLines()
// renders a filled list.
#pragma once

#include <cstdio>
#include <mutex>
#include <optional>
#include <QList>
#include <QString>
#include <QStringList>

#include "LibraryCore/Indexing/IndexingPhase.h"
#include "LibraryCore/Indexing/IndexingProgress.h"
#include "LibraryCore/Support/Clock.h"

namespace kavro {

class IndexingTimelineRecorder {
public:
    struct Event {
        double elapsedSeconds = 0; // since the recorder's start
        IndexingPhase phase = IndexingPhase::idle;
        int completed = 0;
        int total = 0;
        double filesPerSecond = 0;
        std::optional<QString> detail;

        friend bool operator==(const Event&, const Event&) = default;
    };

    explicit IndexingTimelineRecorder(const Clock& clock = Clock::system());
    IndexingTimelineRecorder(const IndexingTimelineRecorder&) = delete;
    IndexingTimelineRecorder& operator=(const IndexingTimelineRecorder&) = delete;

    // Seconds since 1 January 2001 when the recorder was made.
    double started() const noexcept { return m_started; }

    // Takes a sample and keeps nothing.
    void record(const IndexingProgress& progress);
    QList<Event> snapshot() const;
    QStringList formattedReportLines() const;
    // Each report line followed by a line feed.
    void printReport(std::FILE* stream) const;

    // The report of an event list: "(no indexing events recorded)" when empty, else a heading, a
    // column header, one line per event and a total line.
    static QStringList formatLines(const QList<Event>& events);

private:
    mutable std::mutex m_lock;
    const double m_started;
    QList<Event> m_events; // guarded by m_lock; oldest first
};

} // namespace kavro
