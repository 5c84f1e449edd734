#include "KavroApp/Model/AlbumSortWarmup.h"

#include <atomic>
#include <QtConcurrent>

namespace kavro::AlbumSortWarmup {

namespace {

std::atomic<Warmer> installed{nullptr};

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
        (void)QtConcurrent::run([warmer, albums] { warmer(albums); });
}

} // namespace kavro::AlbumSortWarmup
