/*
 * Fills an artwork cache in the background in two stages, each on its own single-thread pool.
 * While a scan is still storing tracks, prepare starts extracting covers ahead into a shared
 * Preparation, and noteScanStored tells it how far the scan has come. warm then stops that
 * preparation, takes it over and runs the full pass, which uses the covers already extracted. The
 * current preparation is swapped in and out without a lock, so prepare, noteScanStored, warm and
 * destruction belong on one thread.
 */
#include "LibraryCore/Artwork/ArtworkCacheWarmer.h"

#include <algorithm>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include "LibraryCore/Artwork/ArtworkCache.h"
#include "LibraryCore/Browse/LibraryReading.h"
#include "LibraryCore/Support/BackgroundThreadPriority.h"

namespace kavro {

// Shared between the warmer and the running task, so a dropped preparation stays alive until its
// task has returned.
struct ArtworkCacheWarmer::Preparation {
    std::shared_ptr<ArtworkCache> cache;
    ArtworkCache::PreparedExtractions extractions;
    QFuture<void> done;
};

ArtworkCacheWarmer::ArtworkCacheWarmer(QObject* parent) : QObject(parent)
{
    m_pool.setObjectName(QStringLiteral("ArtworkCacheWarmer"));
    m_pool.setMaxThreadCount(1);
    m_pool.setThreadPriority(QThread::LowPriority);
    m_preparePool.setObjectName(QStringLiteral("ArtworkWarmPrepare"));
    m_preparePool.setMaxThreadCount(1);
}

ArtworkCacheWarmer::~ArtworkCacheWarmer()
{
    // Stopping first keeps the waits short: queued passes are discarded, but a pass already
    // running is waited for to its end.
    dropPreparation();
    m_pool.clear();
    m_pool.waitForDone();
    m_preparePool.waitForDone();
}

void ArtworkCacheWarmer::prepare(std::shared_ptr<ArtworkCache> cache, std::shared_ptr<LibraryReading> reader)
{
    dropPreparation();
    auto preparation = std::make_shared<Preparation>();
    preparation->cache = cache;
    preparation->extractions.noteStoredShare(m_storedShare);
    // The pass works on this thread and one helper: on one core its CPU is its wall time.
    const double passCpuSeconds = kPassSecondsAfterScan * std::clamp(QThread::idealThreadCount(), 1, 2);
    // The thread serves only preparations: lowered, it takes what the scan's end and the window leave.
    preparation->done = QtConcurrent::run(&m_preparePool, [preparation, passCpuSeconds, cache = std::move(cache),
                                                           reader = std::move(reader)] {
        lowerCurrentThreadPriority();
        cache->prepareWarm([&reader] { return reader->representativeTrackPathsPerAlbum(); }, preparation->extractions,
                           passCpuSeconds);
    });
    m_preparation = std::move(preparation);
}

void ArtworkCacheWarmer::dropPreparation()
{
    if (const std::shared_ptr<Preparation> dropped = std::exchange(m_preparation, {}))
        dropped->extractions.stop();
}

void ArtworkCacheWarmer::noteScanStored(int completed, int total)
{
    // With 500 of 2000 tracks stored the share is 0.25; a total of zero counts as fully stored.
    // The value is kept so that a preparation started later begins with it.
    m_storedShare = total > 0 ? std::clamp(double(completed) / total, 0.0, 1.0) : 1.0;
    if (m_preparation)
        m_preparation->extractions.noteStoredShare(m_storedShare);
}

QFuture<void> ArtworkCacheWarmer::warm(std::shared_ptr<ArtworkCache> cache, std::shared_ptr<LibraryReading> reader)
{
    std::shared_ptr<Preparation> prepared = std::exchange(m_preparation, {});
    if (prepared)
        prepared->extractions.stop();
    // Entries extracted for another cache are not used, though that preparation has still been
    // told to stop.
    if (prepared && prepared->cache != cache)
        prepared.reset();
    const QPointer<ArtworkCacheWarmer> self(this);
    return QtConcurrent::run(&m_pool, [self, cache = std::move(cache), reader = std::move(reader), prepared] {
        // The preparation ends after its current album; then its entries stay as they are.
        if (prepared)
            prepared->done.waitForFinished();
        const auto listAlbums = [&reader] { return reader->sortedAlbumArtworkPathsPerAlbum(); };
        cache->warmAlbums(listAlbums, [self](int done, int total) {
            QMetaObject::invokeMethod(self, [self, done, total] {
                if (self)
                    Q_EMIT self->progressChanged(done, total);
            }, Qt::QueuedConnection);
        }, prepared ? &prepared->extractions : nullptr);
        // Posted after the pass's progress calls from the same thread, so it arrives after them,
        // even when listing the albums failed.
        QMetaObject::invokeMethod(self, [self] {
            if (self)
                Q_EMIT self->artworkRevisionChanged();
        }, Qt::QueuedConnection);
    });
}

} // namespace kavro
