// The browse-visible tracks without and with a complete analysis, read in one pass: a drain
// recounts both every quarter second. Any thread (its own read on the repository's database).
#pragma once

#include <QtGlobal>

namespace kavro {

class LibraryRepository;

struct TrackAnalysisCompletion {
    qint64 incomplete = 0; // as LibraryRepository::trackAnalysisIncompleteCount()
    qint64 complete = 0;   // as LibraryRepository::trackAnalysisCount(complete)
    friend bool operator==(const TrackAnalysisCompletion&, const TrackAnalysisCompletion&) = default;
};

namespace TrackAnalysisCompletionCounts {
// Throws DatabaseError.
TrackAnalysisCompletion read(const LibraryRepository& repository);
} // namespace TrackAnalysisCompletionCounts

} // namespace kavro
