// The synthetic library the benches share: tracks under one folder "/music", twelve to an album,
// every tenth album a various-artists compilation. Writes inside the caller's transaction.
#pragma once

#include "LibraryCore/Database/Connection.h"

#include <QElapsedTimer>
#include <QString>

namespace kavro::BenchSeed {

// Genres and composers given album by album. Zero of each is the library the first benches were
// measured on: every track "Rock", no composer.
struct Tags {
    int genreCount = 0;    // genre 0 is largeGenre, on largeGenreAlbumCount albums; the others share the rest
    int composerCount = 0; // "Composer N", one to an album, in turn
    // A tenth of the tracks carry one of the faults the metadata analysis looks for, in turn: no
    // track number, a title with stray spaces, the "Unknown Artist" placeholder, an album title with
    // edition and format notes, the number of the track before, an artist with a guest credit.
    bool metadataFaults = false;
};

inline const QString largeGenre = QStringLiteral("Rock");
// Albums of largeGenre once the seed has largeGenreAlbumCount * largeGenreAlbumStride albums.
inline constexpr int largeGenreAlbumCount = 300;
inline constexpr int largeGenreAlbumStride = 27;

void seed(Connection& db, int trackCount, const Tags& tags = {});
// The seed with what the indexer writes after it for browsing: album display artists and the
// browse foreign keys.
void seedBrowsable(Connection& db, int trackCount, const Tags& tags = {});
// The name genre index takes (0 is largeGenre); for tags.genreCount > 0.
QString genreName(int index);

// Writes count tagged audio files into folder as the tag-fixture script makes them; false on failure.
bool makeTaggedFolder(const QString& folder, int count);

// A kilobyte line of /proc/self/status ("VmHWM", "VmRSS", "RssFile") in megabytes; 0 when it cannot be read.
double statusMegabytes(const char* field);
// The process's peak resident memory (VmHWM) in megabytes.
inline double peakRssMegabytes() { return statusMegabytes("VmHWM"); }
// Resets the peak to the current resident size; false when the system refuses.
bool resetPeakRss();

// Milliseconds the call took.
template <typename F>
double timeMs(F&& f)
{
    QElapsedTimer timer;
    timer.start();
    f();
    return timer.nsecsElapsed() / 1e6;
}

} // namespace kavro::BenchSeed
