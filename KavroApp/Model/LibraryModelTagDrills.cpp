// The genre and composer pages' routes, and the genre list's one selection with its albums: shown
// from a per-genre cache while the genre list (and its pins) are unchanged since they were read, else
// read on a worker under the list's album generation. A newer selection, a park or a clear keeps a
// read still running from showing; its albums only go into the cache.
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/CrashDiagnostics.h"
#include "KavroApp/Model/GenreBrowseLiveDebug.h"
#include "KavroApp/Model/LiveDebugEvents.h"
#include "KavroApp/Model/RunOnPool.h"

#include "LibraryCore/Support/LibraryErrorDescription.h"
#include "LibraryCore/Support/MainThreadContext.h"

#include <QElapsedTimer>
#include <QPointer>


namespace kavro {

namespace {

using DrillRoute = LibraryNavigation::DrillRoute;

} // namespace

// Has no check for the genre already open, so asking for it again sets the route and loads its
// tracks once more; drillToComposer returns early in that case.
void LibraryModel::drillToGenre(const QString& name)
{
    collapseAlbumsExpansion(true);
    navigation.setDrill(DrillRoute::genre(name));
    loadDrillTracks();
}

// Opens a composer's page unless that composer is already open, in which case the route, its
// loaded tracks and the breadcrumb trail are left as they are.
void LibraryModel::drillToComposer(const QString& name)
{
    const std::optional<DrillRoute>& drill = navigation.drill();
    const auto* open = drill ? drill->as<DrillRoute::Composer>() : nullptr;
    // This is QString's exact comparison, so a name differing from the open one just in case or
    // accents still goes on to setDrill and a new track load.
    if (open && open->name == name)
        return;
    CrashDiagnostics::shared().recordBreadcrumb(QStringLiteral("navigation.drillToComposer"),
                                                {{QStringLiteral("name"), name}});
    navigation.setDrill(DrillRoute::composer(name));
    loadDrillTracks();
}

// Gives an empty list when there is no context, when the context belongs to another kind of page
// and when it belongs to another composer. A caller cannot tell these apart from a composer
// without tracks.
QList<Track> LibraryModel::composerDrillTracks(const std::optional<LibraryNavigation::DrillContext>& context,
                                               const QString& composer)
{
    if (!context)
        return {};
    // The route's own equality folds case and accents; a page shows only its own composer's tracks.
    const auto* route = context->route.as<DrillRoute::Composer>();
    return route && route->name == composer ? context->tracks : QList<Track>{};
}

// Takes a new selection from the genre list. No name drops the selection with its albums and
// caches, another name starts that genre's load, and the current name is at most a retry.
void LibraryModel::setGenreListSelection(const std::optional<QString>& name)
{
    // Two empty optionals compare equal, so clearing when nothing is selected ends here and leaves
    // the caches standing.
    if (name == genreListSelection()) {
        // Choosing the selected genre again reads it anew after a failed or empty read; with
        // albums on show or a read running it changes nothing.
        if (name && genreDrillAlbums().isEmpty() && !genreListAlbumsLoading())
            scheduleGenreListAlbumsLoad(*name, true);
        return;
    }
    if (!name) {
        dropGenreListSelectionAndAlbums();
        return;
    }
    selectGenreListGenre(*name);
}

// Gives the genre list a valid selection, and acts just while the Genres section shows without an
// open drill page. The present selection is kept if the list still holds it, otherwise the first
// genre is taken, and an empty list drops the selection and its caches.
void LibraryModel::applyDefaultGenreListSelectionIfNeeded()
{
    if (navigation.section() != Section::genres || navigation.drill())
        return;
    const QList<BrowseTagSummary> ordered = orderedGenresForListBrowse();
    if (ordered.isEmpty()) {
        dropGenreListSelectionAndAlbums();
        return;
    }
    // A selection survives just if a genre with exactly that name is still listed. With Jazz and
    // Rock listed and Folk selected, the loop finds no match and Jazz, the first, is selected
    // below.
    if (const std::optional<QString> selection = genreListSelection()) {
        for (const BrowseTagSummary& genre : ordered) {
            if (genre.name == *selection) {
                // Tried ahead of scheduling so that the log can tell a hit from a miss; on a miss
                // scheduleGenreListAlbumsLoad tries the cache once more before it starts a read.
                const bool cached = applyCachedGenreListAlbumsIfPossible(*selection);
                GenreBrowseLiveDebug::log(u"listSelection.restore", [&] {
                    return QStringLiteral("genre=") + *selection + (cached ? QStringLiteral(" cache=hit ") : QStringLiteral(" cache=miss "))
                        + GenreBrowseLiveDebug::sinceToggleSuffix();
                });
                if (!cached)
                    scheduleGenreListAlbumsLoad(*selection, true);
                return;
            }
        }
    }
    selectGenreListGenre(ordered.first().name);
}

// Emptying the albums first also makes canReuseCachedGenreListAlbums answer no, so the load that
// follows takes either the per-genre cache or a worker read and does not mistake the old genre's
// albums for the new one's.
void LibraryModel::selectGenreListGenre(const QString& genre)
{
    // Another genre's albums never stand under this one while it loads.
    setGenreDrillAlbums({});
    setGenreListSelectionValue(genre);
    scheduleGenreListAlbumsLoad(genre, true);
}

// Replaces the repository's albumsForGenre in readGenreListAlbums; an empty reader brings that
// back. It runs on a pool worker, and a read already started keeps the copy it took.
void LibraryModel::setGenreAlbumsReader(GenreAlbumsReader reader) { m_genreAlbumsReader = std::move(reader); }

// The warmer itself is called on the thread that starts a read; the function it returns then runs
// on the worker, with the albums, before they are handed back. An empty warmer skips this step.
void LibraryModel::setGenreAlbumsWarmer(GenreAlbumsWarmer warmer) { m_genreAlbumsWarmer = std::move(warmer); }

// Hashes what the cached albums depend on: each listed genre's name, track count and highest track
// id, then the pins. The combination depends on order, so a re-sorted list also counts as changed.
// A genre that stays at 12 tracks while its maxTrackId goes from 40 to 57 still feeds in a
// different value. The whole list is walked on each call.
size_t LibraryModel::genreListBrowseFingerprint() const
{
    QtPrivate::QHashCombine combine;
    size_t hash = 0;
    for (const BrowseTagSummary& genre : orderedGenresForListBrowse()) {
        hash = combine(hash, genre.name);
        hash = combine(hash, genre.trackCount);
        hash = combine(hash, genre.maxTrackId);
    }
    const QStringList pinned = pinnedGenreNames();
    hash = combine(hash, pinned.size());
    for (const QString& name : pinned)
        hash = combine(hash, name);
    return hash ? hash : 1; // 0 stands for "no fingerprint" in the cache fields
}

// True when the albums on show already are this genre's, so there is nothing to apply. The
// fingerprint is compared last because it walks the whole genre list, and the cheaper tests can
// rule that out.
bool LibraryModel::canReuseCachedGenreListAlbums(const QString& genre) const
{
    return !genreDrillAlbums().isEmpty() && !genreListAlbumsLoading() && genreListAlbumsCacheGenre == genre
           && genreListAlbumsCacheFingerprint == genreListBrowseFingerprint();
}

// One fingerprint vouches for the whole map. After an invalidation it is 0, which
// genreListBrowseFingerprint does not return, so no genre is answered. A genre stored with an
// empty album list does answer here; applyCachedGenreListAlbumsIfPossible turns that one away.
bool LibraryModel::genreListAlbumsCacheAnswers(const QString& genre) const
{
    return genreListAlbumsMultiFingerprint == genreListBrowseFingerprint() && genreListAlbumsByGenre.contains(genre);
}

// Stores a genre's albums and evicts by the order of storing, not of use: a cache hit does not
// renew an entry. With a limit of 3 and A, B, C stored, storing B again makes the order A, C, B,
// and storing D then removes A. The map and the order list must hold the same genres, or the
// eviction would remove the wrong ones.
void LibraryModel::rememberGenreListAlbums(const QList<AlbumSummary>& albums, const QString& genre)
{
    const size_t fingerprint = genreListBrowseFingerprint();
    // Entries stored under another fingerprint belong to another state of the list, so they all go
    // before the new fingerprint is taken on.
    if (fingerprint != genreListAlbumsMultiFingerprint) {
        genreListAlbumsByGenre.clear();
        m_genreListAlbumsStoreOrder.clear();
        genreListAlbumsMultiFingerprint = fingerprint;
    }
    m_genreListAlbumsStoreOrder.removeAll(genre);
    m_genreListAlbumsStoreOrder.append(genre);
    genreListAlbumsByGenre.insert(genre, albums);
    while (genreListAlbumsByGenre.size() > kGenreListAlbumsCacheGenreLimit)
        genreListAlbumsByGenre.remove(m_genreListAlbumsStoreOrder.takeFirst()); // never the one just stored
    // A superseded read is stored here too, so this can name a genre other than the one on show.
    // That stays harmless on a later selection because selectGenreListGenre empties the shown
    // albums before the cache is asked.
    genreListAlbumsCacheGenre = genre;
    genreListAlbumsCacheFingerprint = fingerprint;
}

// Returns true when the right albums are on show, either because they were already or because they
// were just taken from the map. False leaves the state untouched, and the caller has to read.
bool LibraryModel::applyCachedGenreListAlbumsIfPossible(const QString& genre)
{
    if (canReuseCachedGenreListAlbums(genre))
        return true;
    if (!genreListAlbumsCacheAnswers(genre))
        return false;
    const QList<AlbumSummary> albums = genreListAlbumsByGenre.value(genre);
    if (albums.isEmpty())
        return false; // an empty genre is read again: it may have gained albums
    ++genreListAlbumsLoadGeneration; // a read of an earlier selection must not replace these
    // The read overtaken by the new generation returns from finalizeGenreListAlbumLoad without
    // touching the loading state, so it has to be ended here.
    clearGenreListAlbumsLoadingState();
    setGenreDrillAlbums(albums);
    genreListAlbumsCacheGenre = genre;
    // genreListAlbumsCacheAnswers has just found this equal to the current fingerprint, so the
    // list need not be hashed again.
    genreListAlbumsCacheFingerprint = genreListAlbumsMultiFingerprint;
    GenreBrowseLiveDebug::log(u"albumsLoad.cacheHit", [&] {
        return QStringLiteral("genre=%1 albums=%2 ").arg(genre).arg(albums.size()) + GenreBrowseLiveDebug::sinceToggleSuffix();
    });
    scheduleGenreListColumnWarmup(albums);
    return true;
}

// The epoch catches what the fingerprint cannot see. If the cache is invalidated during a read
// while genres, counts and pins stay the same, the epoch goes from, say, 4 to 5 and the read's
// stamp no longer matches.
LibraryModel::GenreListAlbumsStamp LibraryModel::genreListAlbumsStamp() const
{
    return {genreListBrowseFingerprint(), m_genreListAlbumsCacheEpoch};
}

// Needs an open repository, since the worker dereferences it; scheduleGenreListAlbumsLoad checks
// that first. The job holds its own copies of the repository pointer, reader and genre, so it does
// not touch the model from the worker. A thrown std::exception comes back as text in the result.
QFuture<LibraryModel::GenreAlbumsRead> LibraryModel::readGenreListAlbums(const QString& genre, bool warm)
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    const GenreAlbumsReader reader = m_genreAlbumsReader;
    std::function<void(const QList<AlbumSummary>&)> prepare = warm && m_genreAlbumsWarmer ? m_genreAlbumsWarmer() : nullptr;
    return runOnPool(m_albumTracksPool, [repo, reader, genre, prepare = std::move(prepare)] {
        GenreAlbumsRead read;
        try {
            read.albums = reader ? reader(*repo, genre) : repo->albumsForGenre(genre);
        } catch (const std::exception& error) {
            read.error = LibraryErrorDescription::userMessage(error);
        }
        if (prepare && !read.error)
            prepare(read.albums);
        return read;
    });
}

// Starts a read of the genre's albums unless the cache or a read under way already serves. With
// showsLoadingChrome false the cache is passed over, the albums on show stay, and neither the
// loading flag nor the placeholders are set. Each started read gets a new generation, which is how
// finalizeGenreListAlbumLoad recognises the latest one.
void LibraryModel::scheduleGenreListAlbumsLoad(const QString& genre, bool showsLoadingChrome)
{
    if (showsLoadingChrome && applyCachedGenreListAlbumsIfPossible(genre))
        return;
    // A repeated request waits for the read already running for this genre. If albums are on show,
    // the request goes on to a fresh read.
    if (genreListAlbumsLoading() && genreListAlbumsLoadingGenre == genre && genreDrillAlbums().isEmpty()) {
        GenreBrowseLiveDebug::log(u"albumsLoad.schedule", [&] {
            return QStringLiteral("genre=") + genre + QStringLiteral(" skipped=alreadyLoading ") + GenreBrowseLiveDebug::sinceToggleSuffix();
        });
        return;
    }
    // Advanced before the repository is checked, so that earlier reads are outdated even when no
    // new one can start.
    const quint64 generation = ++genreListAlbumsLoadGeneration;
    if (showsLoadingChrome) {
        // The previous genre's track fetches and warm-up give way to this one's.
        ++genreListTracksLoadGeneration;
        cancelGenreListAlbumTracksTasks();
    }
    if (genreListWarmupTask) {
        genreListWarmupTask->cancel();
        genreListWarmupTask.reset();
    }
    if (!repository()) {
        clearGenreListAlbumsLoadingState();
        if (showsLoadingChrome)
            setGenreDrillAlbums({});
        return;
    }
    GenreBrowseLiveDebug::log(u"albumsLoad.schedule", [&] {
        return QStringLiteral("genre=") + genre + QStringLiteral(" chrome=") + LiveDebugEvents::flag(showsLoadingChrome) + u' '
            + GenreBrowseLiveDebug::sinceToggleSuffix();
    });
    const QPointer<LibraryModel> self(this);
    if (showsLoadingChrome) {
        genreListAlbumsLoadingGenre = genre;
        setGenreListAlbumsLoading(true);
        // Placeholders only for a load still running after the reveal delay.
        m_scheduler.post(
            [self, generation] {
                // Both tests are needed: a newer load has moved the generation on and posted its
                // own reveal, while a finished load keeps its generation but has the loading flag
                // off.
                if (self && self->genreListAlbumsLoadGeneration == generation && self->genreListAlbumsLoading())
                    self->setGenreListAlbumsShowsSkeleton(true);
            },
            kGenreListSkeletonRevealDelaySeconds, this);
    }
    // Taken before the read starts, so that a change made while it runs shows up as a different
    // stamp on landing.
    const GenreListAlbumsStamp stamp = genreListAlbumsStamp();
    QElapsedTimer timer;
    timer.start();
    landWhenFinished(readGenreListAlbums(genre, true), mainThreadContext(), [self, genre, generation, stamp, timer](const GenreAlbumsRead& read) {
        if (!self)
            return;
        GenreBrowseLiveDebug::log(u"albumsLoad.queryDone", [&] {
            return QStringLiteral("genre=") + genre + QStringLiteral(" queryMs=")
                + GenreBrowseLiveDebug::milliseconds(double(timer.nsecsElapsed()) / 1e6) + u' ' + GenreBrowseLiveDebug::sinceToggleSuffix();
        });
        self->finalizeGenreListAlbumLoad(genre, generation, stamp, read);
    });
}

// Handles a landed read on three questions: whether it may be stored, whether it is still the
// latest, and whether its genre is still selected. Storing is independent of showing, so a read
// may fill the cache without being seen, or be seen without being stored.
void LibraryModel::finalizeGenreListAlbumLoad(const QString& genre, quint64 generation,
                                              const GenreListAlbumsStamp& stamp, const GenreAlbumsRead& read)
{
    // Albums read while the genre list, its pins or the albums changed may be out of date: shown
    // when current, never stored.
    const bool storable = !read.error && stamp == genreListAlbumsStamp();
    // An overtaken read leaves the albums, the loading flag and the last error alone, because a
    // newer step owns them. If Rock started as generation 7 and Jazz as 8, Rock lands with 7
    // against 8 and at most goes into the cache.
    if (generation != genreListAlbumsLoadGeneration) {
        if (storable)
            rememberGenreListAlbums(read.albums, genre);
        return;
    }
    const std::optional<QString> selection = genreListSelection();
    if (read.error) {
        if (selection != genre)
            return;
        clearGenreListAlbumsLoadingState();
        setLastError(read.error);
        setGenreDrillAlbums({});
        genreListAlbumTracksCache.clear();
        GenreBrowseLiveDebug::log(u"albumsLoad.failed",
                                  [&] { return QStringLiteral("genre=") + genre + u' ' + GenreBrowseLiveDebug::sinceToggleSuffix(); });
        return;
    }
    if (storable)
        rememberGenreListAlbums(read.albums, genre);
    clearGenreListAlbumsLoadingState();
    if (selection == genre) {
        setGenreDrillAlbums(read.albums);
        GenreBrowseLiveDebug::log(u"albumsLoad.applied", [&] {
            return QStringLiteral("genre=%1 albums=%2 ").arg(genre).arg(read.albums.size()) + GenreBrowseLiveDebug::sinceToggleSuffix();
        });
        scheduleGenreListColumnWarmup(read.albums);
        return;
    }
    // The selection moved on without a load of its own.
    if (selection)
        scheduleGenreListAlbumsLoad(*selection, true);
}

// Advancing the generation keeps a running read from showing, and the epoch advanced by
// invalidateGenreListAlbumsCache keeps it from being stored. The genre list is then as if no genre
// had been opened.
void LibraryModel::dropGenreListSelectionAndAlbums()
{
    ++genreListAlbumsLoadGeneration;
    ++genreListTracksLoadGeneration;
    clearGenreListAlbumsLoadingState();
    if (genreListWarmupTask) {
        genreListWarmupTask->cancel();
        genreListWarmupTask.reset();
    }
    setGenreListSelectionValue(std::nullopt);
    setGenreDrillAlbums({});
    genreListAlbumTracksCache.clear();
    invalidateGenreListAlbumsCache();
    cancelGenreListAlbumTracksTasks();
}

// Unlike dropGenreListSelectionAndAlbums this leaves the album caches and their epoch alone, so a
// read still running can be stored when it lands, though not shown.
void LibraryModel::parkGenreListBrowseStateForGrid()
{
    // The list's selection and albums stay for the kept-alive grid; only its loads stop.
    QElapsedTimer timer;
    timer.start();
    const QString kept = genreListSelection().value_or(QStringLiteral("nil"));
    const qsizetype count = genreDrillAlbums().size();
    ++genreListAlbumsLoadGeneration;
    ++genreListTracksLoadGeneration;
    clearGenreListAlbumsLoadingState();
    if (genreListWarmupTask) {
        genreListWarmupTask->cancel();
        genreListWarmupTask.reset();
    }
    cancelGenreListAlbumTracksTasks();
    GenreBrowseLiveDebug::log(u"listState.park", [&] {
        return QStringLiteral("kept=%1 albums=%2 ms=").arg(kept).arg(count) + GenreBrowseLiveDebug::milliseconds(double(timer.nsecsElapsed()) / 1e6)
            + u' ' + GenreBrowseLiveDebug::sinceToggleSuffix();
    });
}

void LibraryModel::clearGenreListBrowseState()
{
    QElapsedTimer timer;
    timer.start();
    dropGenreListSelectionAndAlbums();
    GenreBrowseLiveDebug::log(u"listState.clear", [&] {
        return QStringLiteral("ms=") + GenreBrowseLiveDebug::milliseconds(double(timer.nsecsElapsed()) / 1e6) + u' '
            + GenreBrowseLiveDebug::sinceToggleSuffix();
    });
}

// These three belong together: scheduleGenreListAlbumsLoad skips a request on the loading flag and
// the loading genre, so a leftover pair would hold back a later load of that genre.
void LibraryModel::clearGenreListAlbumsLoadingState()
{
    setGenreListAlbumsLoading(false);
    setGenreListAlbumsShowsSkeleton(false);
    genreListAlbumsLoadingGenre.reset();
}

void LibraryModel::invalidateGenreListAlbumsCache()
{
    genreListAlbumsCacheGenre.reset();
    genreListAlbumsCacheFingerprint = 0;
    genreListAlbumsByGenre.clear();
    m_genreListAlbumsStoreOrder.clear();
    genreListAlbumsMultiFingerprint = 0;
    // Emptying the fields does not reach a read already on a worker; the new epoch makes its stamp
    // differ, so it cannot put old albums back.
    ++m_genreListAlbumsCacheEpoch;
}

// Stops the running track fetches before their handles are dropped. The three callers also advance
// genreListTracksLoadGeneration.
void LibraryModel::cancelGenreListAlbumTracksTasks()
{
    for (const auto& fetch : std::as_const(genreListAlbumTracksTasks))
        fetch->cancelAll();
    genreListAlbumTracksTasks.clear();
}

} // namespace kavro
