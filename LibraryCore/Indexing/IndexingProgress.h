// One progress sample of an indexing session, published by the indexer on its own worker and by the
// indexing coordinator on the main thread, with its derived fraction, elapsed time and remaining-time
// estimate. A plain value; any thread. Times are seconds since 1 January 2001, 00:00 UTC.
#pragma once

#include <optional>
#include <QDateTime>
#include <QString>

#include "LibraryCore/Indexing/IndexingPhase.h"
#include "LibraryCore/Support/Clock.h"

namespace kavro {


struct IndexingProgress {
    IndexingPhase phase = IndexingPhase::idle;
    int completed = 0;             // work units done (files in the file phases)
    int total = 0;                 // 0 when unknown
    double filesPerSecond = 0;     // the reporter's own figure; not used by the estimate
    std::optional<QString> detail; // short line under the phase title
    std::optional<double> sessionStartedAt;

    // sessionStartedAt is left out: a new session start alone is not a change worth publishing.
    friend bool operator==(const IndexingProgress& a, const IndexingProgress& b)
    {
        return a.phase == b.phase && a.completed == b.completed && a.total == b.total
            && a.filesPerSecond == b.filesPerSecond && a.detail == b.detail;
    }

    // completed / total in the file phases (not clamped); 1 or 0 by phase otherwise.
    double fraction() const noexcept;
    // Seconds since sessionStartedAt; 0 without a start or when the start lies ahead.
    double elapsedSeconds(const Clock& clock = Clock::system()) const;
    // Remaining files at the session's average rate; none unless a file phase has work left, at
    // least one file done and at least one second elapsed.
    std::optional<double> estimatedRemainingSeconds(const Clock& clock = Clock::system()) const;
};

} // namespace kavro
