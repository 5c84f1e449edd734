// The genre list's part of the first-screen prefetch: the default genre's albums loaded quietly
// (no placeholders) and waited for on the scheduler, then up to two genres the user is likely to open
// next read into the per-genre cache. Runs on the main thread; only the reads go to the worker.
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/RunOnPool.h"

#include "LibraryCore/Support/KavroPerf.h"
#include "LibraryCore/Support/MainThreadContext.h"

#include <algorithm>
#include <cstdlib>
#include <QPointer>
#include <QPromise>

namespace kavro {

namespace {

constexpr int kDefaultGenreWaitPolls = 100;
constexpr double kDefaultGenreWaitPollSeconds = 0.02;
constexpr qint64 kPrefetchMinTracks = 200;
constexpr qint64 kPrefetchMaxTracks = 8000;
constexpr qint64 kPrefetchTypicalTracks = 2000;
constexpr qsizetype kPrefetchExtraGenres = 2;

} // namespace

struct LibraryModel::GenreListPrefetchRun {
    QPromise<void> promise;
    CancelToken cancel;
    QString defaultGenre;
    int polls = 0;
    std::optional<QStringList> extras; // chosen once the default genre is done with
    qsizetype nextExtra = 0;
};

QStringList LibraryModel::genreListPrefetchCandidates(const QList<BrowseTagSummary>& ordered,
                                                      const std::optional<QString>& selection,
                                                      const std::function<bool(const QString&)>& cached)
{
    QList<BrowseTagSummary> candidates;
    for (const BrowseTagSummary& genre : ordered) {
        if (genre.name == selection || genre.trackCount < kPrefetchMinTracks || genre.trackCount > kPrefetchMaxTracks
            || genre.name.compare(u"Unknown", Qt::CaseInsensitive) == 0 || cached(genre.name))
            continue;
        candidates.append(genre);
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const BrowseTagSummary& a, const BrowseTagSummary& b) {
        return std::abs(a.trackCount - kPrefetchTypicalTracks) < std::abs(b.trackCount - kPrefetchTypicalTracks);
    });
    QStringList names;
    for (qsizetype i = 0; i < candidates.size() && i < kPrefetchExtraGenres; ++i)
        names.append(candidates[i].name);
    return names;
}

QFuture<void> LibraryModel::prefetchDefaultGenreListAlbumsIfNeeded(CancelToken cancel)
{
    const auto run = std::make_shared<GenreListPrefetchRun>();
    run->cancel = std::move(cancel);
    run->promise.start();
    QFuture<void> future = run->promise.future();
    if (genres().isEmpty()) {
        run->promise.finish();
        return future;
    }
    const std::optional<QString> selection = genreListSelection();
    if (selection && canReuseCachedGenreListAlbums(*selection)) {
        prefetchNextGenreListAlbums(run);
        return future;
    }
    if (selection) {
        run->defaultGenre = *selection;
    } else {
        const QList<BrowseTagSummary> ordered = orderedGenresForListBrowse();
        if (ordered.isEmpty()) {
            run->promise.finish();
            return future;
        }
        run->defaultGenre = ordered.first().name;
        setGenreListSelectionValue(run->defaultGenre);
    }
    // Albums stored under an older fingerprint still beat an empty column on the first screen.
    if (canReuseCachedGenreListAlbums(run->defaultGenre) || genreListAlbumsByGenre.contains(run->defaultGenre)) {
        prefetchNextGenreListAlbums(run);
        return future;
    }
    KavroPerf::info(QStringLiteral("firstScreenPrefetch.genreAlbums genre=") + run->defaultGenre);
    scheduleGenreListAlbumsLoad(run->defaultGenre, false);
    waitForDefaultGenreListAlbums(run);
    return future;
}

void LibraryModel::waitForDefaultGenreListAlbums(const std::shared_ptr<GenreListPrefetchRun>& run)
{
    if (run->cancel.isCancelled()) {
        run->promise.finish();
        return;
    }
    const bool arrived =
        canReuseCachedGenreListAlbums(run->defaultGenre) || genreListAlbumsByGenre.contains(run->defaultGenre);
    // At most about 2 s: the other genres are worth reading even when this one is slow.
    if (arrived || run->polls == kDefaultGenreWaitPolls) {
        prefetchNextGenreListAlbums(run);
        return;
    }
    ++run->polls;
    const QPointer<LibraryModel> self(this);
    // A model gone first drops the run, whose promise then finishes cancelled.
    m_scheduler.post(
        [self, run] {
            if (self)
                self->waitForDefaultGenreListAlbums(run);
        },
        kDefaultGenreWaitPollSeconds, this);
}

void LibraryModel::prefetchNextGenreListAlbums(const std::shared_ptr<GenreListPrefetchRun>& run)
{
    if (!run->extras) {
        const bool cacheValid = genreListAlbumsMultiFingerprint == genreListBrowseFingerprint();
        run->extras = genreListPrefetchCandidates(orderedGenresForListBrowse(), genreListSelection(), [&](const QString& genre) {
            return cacheValid && genreListAlbumsByGenre.contains(genre);
        });
    }
    if (run->cancel.isCancelled() || run->nextExtra >= run->extras->size()) {
        run->promise.finish();
        return;
    }
    const QString genre = run->extras->at(run->nextExtra++);
    const QPointer<LibraryModel> self(this);
    landWhenFinished(prefetchGenreListAlbumsIntoCache(genre, run->cancel), mainThreadContext(), [self, run] {
        if (self)
            self->prefetchNextGenreListAlbums(run);
        else
            run->promise.finish();
    });
}

QFuture<void> LibraryModel::prefetchGenreListAlbumsIntoCache(const QString& genre, CancelToken cancel)
{
    if (genreListAlbumsCacheAnswers(genre) || !repository())
        return QtFuture::makeReadyFuture();
    const GenreListAlbumsStamp stamp = genreListAlbumsStamp();
    const QPointer<LibraryModel> self(this);
    return landWhenFinished(readGenreListAlbums(genre), mainThreadContext(), [self, genre, cancel, stamp](const GenreAlbumsRead& read) {
        // Background reads never report: a failure counts as no data.
        if (!self || cancel.isCancelled() || read.error || stamp != self->genreListAlbumsStamp())
            return;
        self->rememberGenreListAlbums(read.albums, genre);
        KavroPerf::info(QStringLiteral("firstScreenPrefetch.genreAlbumsCache genre=%1 albums=%2")
                            .arg(genre)
                            .arg(read.albums.size()));
    });
}

} // namespace kavro
