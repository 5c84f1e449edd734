// The first-screen prefetch: after start-up, in a fixed order and without competing with the first
// screen, the grid sections are built off screen, the default genre's albums, the first Songs page,
// artist covers, the first 40 albums' artwork and the all-music library source are loaded, and, once
// that source has landed, six parked sections are built and waited for, each until its first frame
// is painted off screen. The model builds no view: it posts section requests that the main surface
// router consumes and watches the registries the hosts record built sections in.
// Every pause runs on the injected scheduler under the run's cancel token.
#include "KavroApp/Model/LibraryModel.h"

#include "KavroApp/Model/AlbumSortWarmup.h"
#include "KavroApp/Model/BrowseArtworkMemoryCache.h"
#include "KavroApp/Model/BrowseSectionRegistries.h"
#include "KavroApp/Model/RunOnPool.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Support/KavroPerf.h"
#include "LibraryCore/Support/MainThreadContext.h"

#include <algorithm>
#include <QPointer>
#include <QPromise>
#include <utility>

namespace kavro {

namespace {

using Section = LibraryNavigation::Section;

constexpr double kScheduleDelaySeconds = 0.9;
constexpr double kKeepAliveSpacingSeconds = 0.12;
constexpr double kEphemeralSpacingSeconds = 0.18;
constexpr double kParkPollSeconds = 0.1;
constexpr int kParkPolls = 50;
constexpr double kSourcePollSeconds = 0.02;
constexpr int kSourcePolls = 150;
constexpr qsizetype kArtworkAlbums = 40;
constexpr int kArtworkConcurrency = 4;
constexpr int kArtistCoverLimit = 40;

const QList<Section>& keepAliveList()
{
    static const QList<Section> list{Section::albums, Section::artists, Section::genres};
    return list;
}

const QList<Section>& ephemeralList()
{
    static const QList<Section> list{Section::search, Section::library, Section::songs,
                                     Section::playlists, Section::favourites, Section::composers};
    return list;
}

QString sectionList(const QSet<Section>& sections)
{
    QStringList names;
    for (const Section section : sections)
        names.append(u'"' + toText(section) + u'"');
    std::sort(names.begin(), names.end());
    return u'[' + names.join(QStringLiteral(", ")) + u']';
}

} // namespace

struct LibraryModel::FirstScreenPrefetchRun {
    QPromise<void> promise;
    CancelToken cancel;
    qsizetype keepAliveIndex = 0;
    QList<Section> pendingEphemeral;
    qsizetype ephemeralIndex = 0;
    int sourcePolls = 0;
    int parkPolls = 0;
};

void LibraryModel::scheduleFirstScreenPrefetch()
{
    if (firstScreenPrefetchTask)
        firstScreenPrefetchTask->cancel();
    setFirstScreenPrefetchCompleted(false);
    // During the wait: the sections the run builds (the grid, the genre's column, the library
    // source) then look their album texts and artist names up on the main thread instead of
    // collating them there.
    AlbumSortWarmup::startOnWorker(albums());
    AlbumSortWarmup::startOnWorker(artists());
    const CancelToken task;
    firstScreenPrefetchTask = task;
    const QPointer<LibraryModel> self(this);
    m_scheduler.post(
        [self, task] {
            // Cancelled while waiting: the flag stays as the newer schedule set it.
            if (!self || task.isCancelled())
                return;
            landWhenFinished(self->runFirstScreenPrefetch(task), mainThreadContext(), [self] {
                if (self)
                    self->setFirstScreenPrefetchCompleted(true);
            });
        },
        kScheduleDelaySeconds, this);
}

QFuture<void> LibraryModel::runFirstScreenPrefetch(CancelToken cancel)
{
    const auto run = std::make_shared<FirstScreenPrefetchRun>();
    run->cancel = std::move(cancel);
    run->promise.start();
    QFuture<void> future = run->promise.future();
    KavroPerf::info(QStringLiteral("firstScreenPrefetch.begin albums=%1 artists=%2").arg(albums().size()).arg(artists().size()));
    // Albums and artists the schedule did not see: collated before the sections that sort them are built.
    AlbumSortWarmup::startOnWorker(albums());
    AlbumSortWarmup::startOnWorker(artists());
    firstScreenPrefetchKeepAliveStep(run);
    return future;
}

void LibraryModel::afterFirstScreenPrefetchPause(const std::shared_ptr<FirstScreenPrefetchRun>& run, double seconds,
                                                 FirstScreenPrefetchStep next)
{
    const QPointer<LibraryModel> self(this);
    m_scheduler.post(
        [self, run, next] {
            if (self)
                (self.data()->*next)(run);
            else
                run->promise.finish();
        },
        seconds, this);
}

bool LibraryModel::stopFirstScreenPrefetchIfCancelled(const std::shared_ptr<FirstScreenPrefetchRun>& run)
{
    if (!run->cancel.isCancelled())
        return false;
    run->promise.finish(); // stopped: no done line
    return true;
}

void LibraryModel::requestKeepAlivePrefetch(Section section)
{
    if (BrowseKeepAliveRegistry::warm().contains(section) || keepAlivePrefetchRequest().contains(section))
        return;
    QSet<Section> request = keepAlivePrefetchRequest();
    request.insert(section);
    setKeepAlivePrefetchRequest(request);
}

void LibraryModel::firstScreenPrefetchKeepAliveStep(const std::shared_ptr<FirstScreenPrefetchRun>& run)
{
    if (stopFirstScreenPrefetchIfCancelled(run))
        return;
    if (run->keepAliveIndex >= keepAliveList().size()) {
        firstScreenPrefetchLoadStep(run);
        return;
    }
    const Section section = keepAliveList().at(run->keepAliveIndex++);
    requestKeepAlivePrefetch(section);
    // The pause follows a section that was already warm too.
    afterFirstScreenPrefetchPause(run, kKeepAliveSpacingSeconds, &LibraryModel::firstScreenPrefetchKeepAliveStep);
}

void LibraryModel::firstScreenPrefetchLoadStep(const std::shared_ptr<FirstScreenPrefetchRun>& run)
{
    if (stopFirstScreenPrefetchIfCancelled(run))
        return;
    const QPointer<LibraryModel> self(this);
    landWhenFinished(prefetchDefaultGenreListAlbumsIfNeeded(run->cancel), mainThreadContext(), [self, run] {
        if (!self)
            return run->promise.finish();
        if (self->stopFirstScreenPrefetchIfCancelled(run))
            return;
        landWhenFinished(self->prefetchSongsFirstPageIfNeeded(), mainThreadContext(), [self, run] {
            if (!self)
                return run->promise.finish();
            if (self->stopFirstScreenPrefetchIfCancelled(run))
                return;
            self->loadArtistCoverAlbumsIfNeeded(self->artists(), kArtistCoverLimit);
            if (self->stopFirstScreenPrefetchIfCancelled(run))
                return;
            const QList<AlbumSummary> leading = self->albums().first(std::min(self->albums().size(), kArtworkAlbums));
            QFuture<void> artwork =
                leading.isEmpty() ? QtFuture::makeReadyFuture() : self->prewarmBrowseArtwork(leading, true, kArtworkConcurrency);
            landWhenFinished(artwork, mainThreadContext(), [self, run] {
                if (!self)
                    return run->promise.finish();
                if (self->stopFirstScreenPrefetchIfCancelled(run))
                    return;
                self->prefetchLibraryAllMusicIfNeeded();
                self->firstScreenPrefetchEphemeralStep(run);
            });
        });
    });
}

void LibraryModel::firstScreenPrefetchEphemeralStep(const std::shared_ptr<FirstScreenPrefetchRun>& run)
{
    if (run->ephemeralIndex == 0 && run->pendingEphemeral.isEmpty()) {
        for (const Section section : ephemeralList())
            if (!BrowseEphemeralParkRegistry::warm().contains(section))
                run->pendingEphemeral.append(section);
        if (run->pendingEphemeral.isEmpty())
            return finishFirstScreenPrefetch(run);
    }
    if (stopFirstScreenPrefetchIfCancelled(run))
        return;
    // The first is built once the library source's read has landed: built beside it, each build's
    // turn shares the cores with the read and takes the longer for it. At most about 3 s: after
    // the last poll the run goes on regardless.
    if (run->ephemeralIndex == 0 && sourceContentLoading() && run->sourcePolls < kSourcePolls) {
        ++run->sourcePolls;
        afterFirstScreenPrefetchPause(run, kSourcePollSeconds, &LibraryModel::firstScreenPrefetchEphemeralStep);
        return;
    }
    if (run->ephemeralIndex >= run->pendingEphemeral.size()) {
        firstScreenPrefetchParkWaitStep(run);
        return;
    }
    QSet<Section> request = ephemeralPrefetchRequest();
    request.insert(run->pendingEphemeral.at(run->ephemeralIndex++));
    setEphemeralPrefetchRequest(request);
    afterFirstScreenPrefetchPause(run, kEphemeralSpacingSeconds, &LibraryModel::firstScreenPrefetchEphemeralStep);
}

void LibraryModel::firstScreenPrefetchParkWaitStep(const std::shared_ptr<FirstScreenPrefetchRun>& run)
{
    if (stopFirstScreenPrefetchIfCancelled(run))
        return;
    const QSet<Section>& warm = BrowseEphemeralParkRegistry::warm();
    const QSet<Section>& painting = BrowseEphemeralParkRegistry::firstPaintPending();
    // Parked, and each one's off-screen first frame painted.
    const bool parked = std::all_of(run->pendingEphemeral.cbegin(), run->pendingEphemeral.cend(), [&](Section section) {
        return warm.contains(section) && !painting.contains(section);
    });
    // At most about 5 s: after the last poll the run goes on regardless.
    if (parked || run->parkPolls == kParkPolls)
        return finishFirstScreenPrefetch(run);
    ++run->parkPolls;
    afterFirstScreenPrefetchPause(run, kParkPollSeconds, &LibraryModel::firstScreenPrefetchParkWaitStep);
}

void LibraryModel::finishFirstScreenPrefetch(const std::shared_ptr<FirstScreenPrefetchRun>& run)
{
    KavroPerf::info(QStringLiteral("firstScreenPrefetch.done keepAlive=%1 ephemeral=%2 songs=%3 libraryKey=%4")
                        .arg(sectionList(BrowseKeepAliveRegistry::warm()), sectionList(BrowseEphemeralParkRegistry::warm()))
                        .arg(songsBrowse.tracks().size())
                        .arg(librarySourceLoadedKey.value_or(QStringLiteral("nil"))));
    // The first screen is up: the search index builds on a worker now, not at the first keystroke.
    if (const auto repo = repository())
        repo->prewarmSearchIndex();
    // What the launch's reads freed goes back: the allocator kept about 70 MB of it at 100,000 tracks
    // (when a search came first, the index's own build had returned its memory before these reads).
    returnFreedMemoryAfterLibraryWork();
    run->promise.finish();
}

QFuture<void> LibraryModel::prefetchSongsFirstPageIfNeeded()
{
    if (!songsBrowse.tracks().isEmpty())
        return QtFuture::makeReadyFuture();
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    const auto finish = [promise, finished = std::make_shared<bool>(false)] {
        if (!std::exchange(*finished, true))
            promise->finish();
    };
    // A page the store drops (a newer reset) never answers: its end of loading ends the wait.
    auto stopped = std::make_shared<QMetaObject::Connection>();
    *stopped = connect(&songsBrowse, &SongsBrowseStore::isLoadingChanged, this, [this, finish, stopped] {
        if (songsBrowse.isLoading())
            return;
        disconnect(*stopped);
        finish();
    });
    const QPointer<LibraryModel> self(this);
    songsBrowse.loadPage(true, [self, finish, stopped](std::exception_ptr error) {
        // A failed page is only logged: prefetches never report to the user.
        if (error)
            KavroPerf::info(QStringLiteral("firstScreenPrefetch.songs failed"));
        else if (self)
            KavroPerf::info(QStringLiteral("firstScreenPrefetch.songs tracks=%1").arg(self->songsBrowse.tracks().size()));
        disconnect(*stopped);
        finish();
    });
    return future;
}

void LibraryModel::prefetchLibraryAllMusicIfNeeded()
{
    if (selectedLibraryFolderId())
        return;
    if (librarySourceLoadedKey == u"all" && !sourceAlbums().isEmpty())
        return;
    reloadLibrarySourceData(std::nullopt);
    // The source reads on its worker: the counts are logged once they landed.
    auto connection = std::make_shared<QMetaObject::Connection>();
    const auto log = [this, connection] {
        if (sourceContentLoading())
            return;
        disconnect(*connection);
        KavroPerf::info(QStringLiteral("firstScreenPrefetch.library albums=%1 artists=%2 tracks=%3")
                            .arg(sourceAlbums().size())
                            .arg(sourceArtists().size())
                            .arg(sourceTracks().size()));
    };
    *connection = connect(this, &LibraryModel::sourceContentLoadingChanged, this, log);
    log();
}

// ---- Artwork pre-warm ----

struct LibraryModel::BrowseArtworkWarmRun {
    QPromise<void> promise;
    QList<AlbumSummary> albums;
    bool decodeIntoMemory = false;
    int limit = 1;
    qsizetype next = 0;
    int inFlight = 0;
    bool finished = false;
    // Once only: Qt 6.4 runs a future's continuation again on every finish of its promise, and
    // the second run starts a continuation whose promise has moved on.
    void finish()
    {
        if (!std::exchange(finished, true))
            promise.finish();
    }
};

LibraryModel::BrowseArtworkWarmResult LibraryModel::prewarmOneBrowseAlbumArtwork(const AlbumSummary& album,
                                                                                   ArtworkCache& artworkCache,
                                                                                   LibraryRepository& repository,
                                                                                   bool decodeIntoMemory,
                                                                                   const CancelToken& cancel)
{
    // The summary's own album key is not used: the cache keys by artist and album.
    const ArtworkKey key = ArtworkKey::from(album);
    const QString storageKey = key.storageKey();
    if (artworkCache.cachedArtworkImageIfReady(storageKey) || artworkCache.cachedArtworkImage(storageKey))
        return {}; // already cached: nothing more, not even with decodeIntoMemory
    QStringList candidates;
    try {
        candidates = repository.sortedPathsForAlbumArtwork(key);
    } catch (const std::exception&) {
        candidates.clear(); // counts as no candidates
    }
    bool cached = false;
    for (qsizetype i = 0; i < candidates.size() && i < ArtworkCache::artworkWarmMaxPathsPerAlbum; ++i) {
        if (cancel.isCancelled())
            return {};
        if (artworkCache.ensureCached(key, candidates.at(i), ArtworkCachePerfHooks::kSourceWarm)) {
            cached = true;
            break;
        }
    }
    if (!cached || !decodeIntoMemory)
        return {};
    BrowseArtworkWarmResult result;
    result.storageKey = storageKey;
    result.preview = artworkCache.cachedPreviewImage(storageKey);
    result.full = artworkCache.cachedArtworkImage(storageKey);
    return result;
}

void LibraryModel::setBrowseArtworkWarmerForTesting(BrowseArtworkWarmer warmer) { m_browseArtworkWarmer = std::move(warmer); }

QFuture<void> LibraryModel::prewarmBrowseArtwork(const QList<AlbumSummary>& albumsToWarm, bool decodeIntoMemory, int maxConcurrent)
{
    const std::shared_ptr<ArtworkCache> cache = artworkCache();
    const std::shared_ptr<LibraryRepository> repo = repository();
    if ((!m_browseArtworkWarmer && (!cache || !repo)) || albumsToWarm.isEmpty())
        return QtFuture::makeReadyFuture();
    if (m_browseArtworkWarmPool.objectName().isEmpty()) {
        m_browseArtworkWarmPool.setObjectName(QStringLiteral("kavro.browseArtworkWarm"));
        m_browseArtworkWarmPool.setMaxThreadCount(kArtworkConcurrency);
    }
    const auto run = std::make_shared<BrowseArtworkWarmRun>();
    run->albums = albumsToWarm;
    run->decodeIntoMemory = decodeIntoMemory;
    run->limit = std::max(maxConcurrent, 1);
    run->promise.start();
    QFuture<void> future = run->promise.future();
    startNextBrowseArtworkWarm(run);
    return future;
}

void LibraryModel::startNextBrowseArtworkWarm(const std::shared_ptr<BrowseArtworkWarmRun>& run)
{
    // Children start in list order; a finished one makes room for the next.
    while (run->inFlight < run->limit && run->next < run->albums.size()) {
        const AlbumSummary album = run->albums.at(run->next++);
        ++run->inFlight;
        BrowseArtworkWarmer warmer = m_browseArtworkWarmer;
        if (!warmer) {
            const std::shared_ptr<ArtworkCache> cache = artworkCache();
            const std::shared_ptr<LibraryRepository> repo = repository();
            const CancelToken cancel = firstScreenPrefetchTask.value_or(CancelToken());
            warmer = [cache, repo, cancel](const AlbumSummary& one, bool decode) {
                return cache && repo ? prewarmOneBrowseAlbumArtwork(one, *cache, *repo, decode, cancel) : BrowseArtworkWarmResult{};
            };
        }
        const bool decode = run->decodeIntoMemory;
        const QPointer<LibraryModel> self(this);
        runOnPoolThenLand(m_browseArtworkWarmPool, mainThreadContext(), [warmer, album, decode] { return warmer(album, decode); },
            [self, run](const BrowseArtworkWarmResult& result) {
                // The model is gone (its library closed): the first child back ends the run, the
                // others find it ended.
                if (!self)
                    return run->finish();
                // The one step on the main thread: the browse memory cache.
                if (result.full)
                    BrowseArtworkMemoryCache::store(*result.full, result.storageKey, BrowseArtworkMemoryCache::Quality::full);
                else if (result.preview)
                    BrowseArtworkMemoryCache::store(*result.preview, result.storageKey, BrowseArtworkMemoryCache::Quality::preview);
                --run->inFlight;
                self->startNextBrowseArtworkWarm(run);
            });
    }
    if (run->inFlight == 0 && run->next >= run->albums.size())
        run->finish();
}

} // namespace kavro
