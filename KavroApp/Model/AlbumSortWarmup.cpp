/*
 * Stores one warm-up function per list type and runs it on a dedicated pool with a copy of the
 * list. Installing again replaces the earlier function, and a start before any install does
 * nothing.
 */
#include "KavroApp/Model/AlbumSortWarmup.h"

#include "KavroApp/Model/RunOnPool.h"

#include <atomic>
#include <QtConcurrent>

namespace kavro::AlbumSortWarmup {

namespace {

std::atomic<Warmer> installed{nullptr};
std::atomic<ArtistWarmer> installedArtists{nullptr};

// Not the global pool: tens of milliseconds of collating there would hold a frame.
QThreadPool& warmupPool()
{
    static QThreadPool* const pool = namedPool(QStringLiteral("kavro.albumSortWarmup"), 1);
    return *pool;
}

} // namespace

bool install(Warmer warmer)
{
    installed.store(warmer);
    return true;
}

bool install(ArtistWarmer warmer)
{
    installedArtists.store(warmer);
    return true;
}

void startOnWorker(const QList<AlbumSummary>& albums)
{
    // Loaded once, so the pointer tested is the one the task calls.
    const Warmer warmer = installed.load();
    if (warmer && !albums.isEmpty())
        (void)QtConcurrent::run(&warmupPool(), [warmer, albums] { warmer(albums); });
}

void startOnWorker(const QList<ArtistSummary>& artists)
{
    const ArtistWarmer warmer = installedArtists.load();
    // A list of one artist starts no task either, unlike the album overload, which runs for a
    // single album.
    if (warmer && artists.size() > 1)
        (void)QtConcurrent::run(&warmupPool(), [warmer, artists] { warmer(artists); });
}

} // namespace kavro::AlbumSortWarmup
