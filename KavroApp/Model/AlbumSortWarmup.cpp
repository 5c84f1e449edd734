#include "KavroApp/Model/AlbumSortWarmup.h"

#include "KavroApp/Model/RunOnPool.h"

#include <atomic>
#include <QtConcurrent>

namespace kavro::AlbumSortWarmup {

namespace {

std::atomic<Warmer> installed{nullptr};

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

void startOnWorker(const QList<AlbumSummary>& albums)
{
    const Warmer warmer = installed.load();
    if (warmer && !albums.isEmpty())
        (void)QtConcurrent::run(&warmupPool(), [warmer, albums] { warmer(albums); });
}

} // namespace kavro::AlbumSortWarmup
