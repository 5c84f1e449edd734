/*
 * Answers cover lookups from memory where it can and otherwise hands reading, decoding or
 * extraction to a thread pool and returns a future. load() asks the browse memory cache, then the
 * source's ready images, and only then starts a pool task, whose image it stores on return. The
 * source is fetched through m_library for each request, so every path also has an answer for when
 * there is none. The revision counter and the memory cache are shared by all loaders: raising the
 * counter empties the cache and makes load() discard decodes already under way.
 */
#include "KavroApp/Artwork/ArtworkBrowseLoader.h"

#include "KavroApp/Model/BrowseArtworkMemoryCache.h"
#include "KavroApp/Model/RunOnPool.h"
#include "LibraryCore/Support/Scheduler.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrent>

namespace kavro {

namespace {

const QString kTileSourceLabel = QStringLiteral("tile");

} // namespace

ArtworkBrowseLoader::ArtworkBrowseLoader(Library library, QThreadPool* pool, Scheduler* scheduler, QObject* parent)
    : QObject(parent),
      m_library(std::move(library)),
      m_pool(pool ? *pool : artworkPool()),
      m_scheduler(scheduler ? *scheduler : Scheduler::main())
{
    // With this as the context, the callbacks end with the loader, so the captured pointer does
    // not outlive it.
    if (m_library.followTrackArtworkKeys)
        m_library.followTrackArtworkKeys(this, [this] { Q_EMIT trackArtworkKeysChanged(); });
}

QThreadPool& ArtworkBrowseLoader::artworkPool()
{
    // Built once, on the first call. The exit routine's own call to artworkPool() runs only at
    // application teardown, when the pointer is set, so it does not re-enter this initialisation.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool; // lives for the process: pending decodes may outlast any window
        p->setObjectName(QStringLiteral("kavro-artwork"));
        // On a single core the pool still gets two threads, so one slow read does not hold up the
        // rest; with eight cores it gets eight.
        p->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
        // A cover still being encoded when the process ends ran into the image plugins' teardown:
        // the application object's end lets the started work finish first (bounded, so a quit
        // never hangs on a long queue).
        qAddPostRoutine([] { artworkPool().waitForDone(5000); });
        return p;
    }();
    return *pool;
}

std::shared_ptr<BrowseArtworkSource> ArtworkBrowseLoader::artworkSource() const
{
    return m_library.artworkSource ? m_library.artworkSource() : nullptr;
}

QFuture<std::optional<QString>> ArtworkBrowseLoader::representativeTrackPath(const ArtworkKey& album, int priority) const
{
    // The reader is fetched on the caller's thread and only its call goes to the pool, with its
    // own copy of the key.
    TrackPathReader reader = m_library.representativeTrackPathReader ? m_library.representativeTrackPathReader()
                                                                     : TrackPathReader{};
    if (!reader)
        return QtFuture::makeReadyFuture(std::optional<QString>{});
    return QtConcurrent::task([reader = std::move(reader), album] { return reader(album); })
        .onThreadPool(m_pool)
        .withPriority(priority)
        .spawn();
}

bool ArtworkBrowseLoader::metadataPatchApplySucceeded(qint64 trackId) const
{
    return m_library.metadataPatchApplySucceeded && m_library.metadataPatchApplySucceeded(trackId);
}

ArtworkKey ArtworkBrowseLoader::trackArtworkKey(const Track& track) const
{
    return m_library.trackArtworkKey ? m_library.trackArtworkKey(track) : ArtworkKey{track.artist, track.album};
}

ArtworkBrowseLoader::OptionalImage ArtworkBrowseLoader::thumbnail(const QString& albumKey)
{
    using namespace BrowseArtworkMemoryCache;
    if (auto box = entry(albumKey, Quality::full))
        return box->image;
    const auto source = artworkSource();
    if (!source)
        return std::nullopt;
    auto image = source->cachedArtworkImageIfReady(albumKey);
    // Copied up into the memory cache, so the next lookup can end at the first step.
    if (image)
        store(*image, albumKey, Quality::full);
    return image;
}

ArtworkBrowseLoader::OptionalImage ArtworkBrowseLoader::previewThumbnail(const QString& albumKey)
{
    using namespace BrowseArtworkMemoryCache;
    if (auto box = entry(albumKey, Quality::preview))
        return box->image;
    const auto source = artworkSource();
    if (!source)
        return std::nullopt;
    auto image = source->cachedPreviewImageIfReady(albumKey);
    if (image)
        store(*image, albumKey, Quality::preview);
    return image;
}

QFuture<ArtworkBrowseLoader::OptionalImage> ArtworkBrowseLoader::load(const QString& albumKey, bool preview)
{
    using namespace BrowseArtworkMemoryCache;
    const Quality quality = preview ? Quality::preview : Quality::full;
    if (auto image = preview ? previewThumbnail(albumKey) : thumbnail(albumKey))
        return QtFuture::makeReadyFuture(std::move(image));
    const auto source = artworkSource();
    if (!source)
        return QtFuture::makeReadyFuture(OptionalImage{});
    // The revision is noted at the start and compared at the end. A load started at 4 that lands
    // after a change to 5 yields no image, and the old cover does not return to the emptied cache.
    return landWhenFinished((preview ? cachedPreviewImage(albumKey) : cachedArtworkImage(albumKey)), this,
        [albumKey, quality, started = revision()](OptionalImage image) {
            if (started != revision())
                return OptionalImage{};
            // A missing cover is passed on but not remembered, so a later load asks the source
            // again.
            if (image)
                store(*image, albumKey, quality);
            return image;
        });
}

QFuture<ArtworkBrowseLoader::OptionalImage> ArtworkBrowseLoader::loadThumbnail(const QString& albumKey)
{
    return load(albumKey, false);
}

QFuture<ArtworkBrowseLoader::OptionalImage> ArtworkBrowseLoader::loadPreviewThumbnail(const QString& albumKey)
{
    return load(albumKey, true);
}

QFuture<ArtworkBrowseLoader::OptionalImage> ArtworkBrowseLoader::cachedArtworkImage(const QString& albumKey,
                                                                                   int priority) const
{
    const auto source = artworkSource();
    if (!source)
        return QtFuture::makeReadyFuture(OptionalImage{});
    // The task shares ownership of the source, which therefore lives until the decode ends even if
    // the library lets go of it.
    return QtConcurrent::task([source, albumKey] { return source->cachedArtworkImage(albumKey); })
        .onThreadPool(m_pool)
        .withPriority(priority)
        .spawn();
}

QFuture<ArtworkBrowseLoader::OptionalImage> ArtworkBrowseLoader::cachedPreviewImage(const QString& albumKey,
                                                                                   int priority) const
{
    const auto source = artworkSource();
    if (!source)
        return QtFuture::makeReadyFuture(OptionalImage{});
    return QtConcurrent::task([source, albumKey] { return source->cachedPreviewImage(albumKey); })
        .onThreadPool(m_pool)
        .withPriority(priority)
        .spawn();
}

// The future finishes when the attempt ends. The source's bool is dropped, so a caller learns
// whether there is a cover only by looking it up afterwards.
QFuture<void> ArtworkBrowseLoader::ensureCached(const ArtworkKey& key, const QString& sourceTrackPath, int priority) const
{
    const auto source = artworkSource();
    if (!source)
        return QtFuture::makeReadyFuture();
    return QtConcurrent::task([source, key, sourceTrackPath] {
               source->ensureCached(key, sourceTrackPath, kTileSourceLabel);
           })
        .onThreadPool(m_pool)
        .withPriority(priority)
        .spawn();
}

namespace {
// Not atomic, so the increment and the comparisons in load() must stay on one thread.
quint64 g_revision = 0; // main thread
} // namespace

quint64 ArtworkBrowseLoader::revision()
{
    return g_revision;
}

void ArtworkBrowseLoader::postArtworkRevisionDidChange()
{
    // The signal comes last: a tile that reloads inside its slot must find the cache empty and
    // note the new revision, or it would get the old image or have its fresh one discarded.
    ++g_revision;
    BrowseArtworkMemoryCache::removeAll();
    Q_EMIT notifier().revisionDidChange();
}

ArtworkBrowseLoaderNotifier& ArtworkBrowseLoader::notifier()
{
    static ArtworkBrowseLoaderNotifier n;
    return n;
}

} // namespace kavro
