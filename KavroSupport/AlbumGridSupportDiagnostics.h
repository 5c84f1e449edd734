// The watch on album expansions and other slow steps (support build only). An expand sequence that
// is still open 2 s after its request writes expand.noProgress with the last event reached; a
// watched step still running at 50, 150 and 2000 ms writes expand.warn, expand.stall and
// expand.freeze once each, and one that took 50 ms or more writes expand.stepDone when it ends.
// State under one lock; lines are written only after it is released (writing an "expand." line
// takes the lock again through noteExpandProgress). Deadlines wait on one timer thread. Any thread.
#pragma once

#include <QString>

namespace kavro {

class Clock;
class SupportDeadlines;

namespace AlbumGridSupportDiagnostics {

inline constexpr double warnSeconds = 0.050;
inline constexpr double stallSeconds = 0.150;
inline constexpr double freezeSeconds = 2.0;
inline constexpr double noProgressSeconds = 2.0;

struct WatchHandle {
    quint64 id = 0; // 0: no watch was registered
    QString step;
    QString detail;
};

void beginExpandSequence(const QString& artist, const QString& album);
void noteExpandProgress(QStringView event, const QString& detail);
void markExpandSequenceComplete(const QString& event, const QString& detail);
void cancelExpandSequence();

WatchHandle beginWatch(const QString& step, const QString& detail);
void endWatch(const WatchHandle& handle);
void endWatch(quint64 id);

// The tap line of the album grid: "expand.tap surface=<surface> artist=<artist> album=<album>".
void logTap(const QString& surface, const QString& artist, const QString& album);

// The monotonic clock the watch times steps on (the deadlines' clock); the playback record uses it too.
const Clock& clock();

// Where the deadlines wait (the timer thread unless set) and whose clock times the steps; tests
// pass a scheduler's. Null restores the timer thread. Set while no watch is running.
void setDeadlinesForTesting(SupportDeadlines* deadlines);
// Tests: forgets every sequence and watch.
void resetForTesting();

} // namespace AlbumGridSupportDiagnostics
} // namespace kavro
