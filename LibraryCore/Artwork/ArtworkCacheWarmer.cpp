#include "LibraryCore/Artwork/ArtworkCacheWarmer.h"

#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include "LibraryCore/Artwork/ArtworkCache.h"
#include "LibraryCore/Browse/LibraryReading.h"

namespace kavro {

ArtworkCacheWarmer::ArtworkCacheWarmer(QObject* parent) : QObject(parent)
{
    m_pool.setObjectName(QStringLiteral("ArtworkCacheWarmer"));
    m_pool.setMaxThreadCount(1);
    m_pool.setThreadPriority(QThread::LowPriority);
}

ArtworkCacheWarmer::~ArtworkCacheWarmer()
{
    m_pool.clear();
    m_pool.waitForDone();
}

QFuture<void> ArtworkCacheWarmer::warm(std::shared_ptr<ArtworkCache> cache, std::shared_ptr<LibraryReading> reader)
{
    const QPointer<ArtworkCacheWarmer> self(this);
    return QtConcurrent::run(&m_pool, [self, cache = std::move(cache), reader = std::move(reader)] {
        cache->warmAllAlbums(*reader, [self](int done, int total) {
            QMetaObject::invokeMethod(self, [self, done, total] {
                if (self)
                    Q_EMIT self->progressChanged(done, total);
            }, Qt::QueuedConnection);
        });
        QMetaObject::invokeMethod(self, [self] {
            if (self)
                Q_EMIT self->artworkRevisionChanged();
        }, Qt::QueuedConnection);
    });
}

} // namespace kavro
