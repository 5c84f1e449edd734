// The Home rows (most played albums and artists, favourites, top rated, recently played) and the
// artist cover albums. Reads run on the model's Home worker over a reader connection; results come
// back through the scheduler and publish on the main thread.
#include "KavroApp/Model/LibraryModel.h"

#include "LibraryCore/Support/LibraryErrorDescription.h"

namespace kavro {

namespace {

// Covers of one artist as the repository gives them; a miss falls back to albums grouped from the
// artist's tracks by their embedded album titles. Throws.
QList<AlbumSummary> readArtistCoverAlbums(LibraryRepository& repository, const ArtistSummary& artist, bool groupMisses)
{
    const int limit = LibraryModel::kArtistCoverAlbumLimit;
    // The browse id decides when there is one; the name is only used for artists without it.
    QList<AlbumSummary> albums = artist.browseArtistId
        ? repository.albumsForBrowseArtistId(*artist.browseArtistId, std::nullopt, limit)
        : repository.albumsForArtist(artist.artist, std::nullopt, limit);
    // Grouping reads all of the artist's tracks, so only the queued loads in
    // drainArtistCoverRequests ask for it. The Home reload and loadArtistCoverAlbums accept an
    // empty list instead.
    if (albums.isEmpty() && groupMisses) {
        const QList<Track> tracks = artist.browseArtistId ? repository.tracksForBrowseArtistId(*artist.browseArtistId)
                                                          : repository.tracksForArtist(artist.artist);
        albums = LibraryModel::albumSummariesGroupedByEmbeddedAlbumTitle(tracks, artist.artist);
    }
    // The grouped fallback is not bound by the query's limit, so the cut is made here for both
    // ways.
    return albums.mid(0, limit);
}

} // namespace

// Every read in this file starts through this runner, so a replacement decides when and on which
// thread the reads run. Their results still land through the scheduler.
void LibraryModel::setHomeReadRunnerForTesting(HomeReadRunner runner)
{
    m_runHomeRead = std::move(runner);
}

// Id 12 with the name Nina gives "12|Nina", and without an id "-|Nina". The same name with and
// without an id therefore counts as two requests.
QString LibraryModel::artistCoverKey(const ArtistSummary& artist)
{
    return (artist.browseArtistId ? QString::number(*artist.browseArtistId) : QStringLiteral("-")) + u'|' + artist.artist;
}

// Reads all rows in one worker job and publishes them in one main-thread turn. The newest call
// wins: a result whose generation is no longer current is dropped whole.
void LibraryModel::reloadHomeHighlights()
{
    // Counted up before the early return too, so a read still running cannot refill rows that were
    // just cleared.
    const quint64 generation = ++homeHighlightsGeneration;
    // A single-row refresh still reading is older than this reload.
    ++m_homeFavouriteTracksGeneration;
    ++m_homeRatedTracksGeneration;
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (libraryTrackCount() == 0 || !homeHasListenActivity() || !repo) {
        setHomeAlbums({});
        setHomeArtists({});
        setHomeFavouriteTracks({});
        setHomeFavouriteAlbums({});
        setHomeRatedTracks({});
        setHomeRecentlyPlayedTracks({});
        return;
    }

    // Each row is set once its read succeeded; the first failure leaves the rest unset.
    struct Read {
        std::optional<QList<AlbumSummary>> albums;
        std::optional<QList<ArtistSummary>> artists;
        std::optional<QList<Track>> favouriteTracks;
        std::optional<QList<Track>> ratedTracks;
        std::optional<QList<Track>> recentTracks;
        // Covers have their own error, because the rows are worth showing without them.
        std::optional<ArtistCoverBatch> covers;
        std::optional<QString> error;
        std::optional<QString> coverError;
    };
    // The worker reads this copy, so a favourite changed on the main thread meanwhile does not
    // disturb the running read.
    const QList<qint64> favouriteOrder = favouriteTrackIdOrder;
    Scheduler* scheduler = &m_scheduler;
    m_runHomeRead([=, this] {
        // Filled by the worker before the post and read on the main thread after it, so the two
        // never use it at the same time.
        auto read = std::make_shared<Read>();
        try {
            // The order decides what survives a failure: if topRatedTracks throws, albums, artists
            // and favourites are still published, while rated, recent and covers stay unset. The
            // covers come last because they need the artists read here.
            read->albums = repo->mostPlayedAlbums(kHomeRowLimit);
            read->artists = repo->mostPlayedArtists(kHomeRowLimit);
            read->favouriteTracks = repo->favouriteTracks(favouriteOrder, kHomeRowLimit);
            read->ratedTracks = repo->topRatedTracks(kHomeRowLimit);
            read->recentTracks = repo->recentlyPlayedTracks(kHomeRowLimit);
            // The inner try keeps a cover failure away from the rows. The batch moves to `read`
            // only when every artist was read, so a failure part-way stores no covers at all.
            try {
                ArtistCoverBatch covers;
                for (const ArtistSummary& artist : *read->artists)
                    covers.append({artist, readArtistCoverAlbums(*repo, artist, false)});
                read->covers = std::move(covers);
            } catch (const std::exception& error) {
                read->coverError = LibraryErrorDescription::userMessage(error);
            }
        } catch (const std::exception& error) {
            read->error = LibraryErrorDescription::userMessage(error);
        }
        scheduler->post(
            [this, generation, read] {
                if (generation != homeHighlightsGeneration)
                    return;
                // A row that was not read keeps what it showed before; only a successful read
                // replaces it, even with an empty list.
                if (read->albums)
                    setHomeAlbums(*read->albums);
                if (read->artists)
                    setHomeArtists(*read->artists);
                if (read->favouriteTracks) {
                    setHomeFavouriteTracks(*read->favouriteTracks);
                    refreshHomeFavouriteAlbums();
                }
                if (read->ratedTracks)
                    setHomeRatedTracks(*read->ratedTracks);
                if (read->recentTracks)
                    setHomeRecentlyPlayedTracks(*read->recentTracks);
                // Covers are stored only when neither the rows nor the covers failed.
                if (read->error || read->coverError)
                    setLastError(read->error ? read->error : read->coverError);
                else if (read->covers)
                    storeArtistCoverAlbumBatch(*read->covers);
            },
            0, this);
    });
}

void LibraryModel::refreshHomeFavouriteTracks()
{
    // Copied into the reader below, which runs on the worker.
    const QList<qint64> order = favouriteTrackIdOrder;
    refreshHomeTrackRow(
        m_homeFavouriteTracksGeneration,
        [order](LibraryRepository& repository) { return repository.favouriteTracks(order, kHomeRowLimit); },
        &LibraryModel::setHomeFavouriteTracks);
}

void LibraryModel::refreshHomeRatedTracks()
{
    refreshHomeTrackRow(
        m_homeRatedTracksGeneration, [](LibraryRepository& repository) { return repository.topRatedTracks(kHomeRowLimit); },
        &LibraryModel::setHomeRatedTracks);
}

// The shared path of the two single-row refreshes: read on the worker, then set the row through
// `set` on the main thread. `generation` must be a member of the model, since its address is still
// used when the result lands.
void LibraryModel::refreshHomeTrackRow(quint64& generation, std::function<QList<Track>(LibraryRepository&)> read,
                                       TrackRowSetter set)
{
    // Raised before the early return, so clearing the row also outdates a read that is under way.
    const quint64 current = ++generation;
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (libraryTrackCount() == 0 || !homeHasListenActivity() || !repo) {
        (this->*set)({});
        return;
    }
    Scheduler* scheduler = &m_scheduler;
    // A pointer and not a copy, because the landing must see the counter's value at that time. A
    // refresh that started as 3 is dropped if another refresh or a full reload has since made it
    // 4.
    quint64* latest = &generation;
    m_runHomeRead([=, this] {
        QList<Track> tracks;
        std::optional<QString> error;
        try {
            tracks = read(*repo);
        } catch (const std::exception& failure) {
            error = LibraryErrorDescription::userMessage(failure);
        }
        scheduler->post(
            [this, current, latest, set, tracks = std::move(tracks), error] {
                if (current != *latest)
                    return;
                // After a failed read the row keeps its content and only the error is shown.
                if (error)
                    setLastError(error);
                else
                    (this->*set)(tracks);
            },
            0, this);
    });
}

// Reads the given artists at once, past the request queue: nothing is marked as in flight and a
// miss starts no back-off. One artist that throws discards the whole batch.
void LibraryModel::loadArtistCoverAlbums(const QList<ArtistSummary>& artists)
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!repo || artists.isEmpty())
        return;
    Scheduler* scheduler = &m_scheduler;
    m_runHomeRead([=, this] {
        ArtistCoverBatch batch;
        std::optional<QString> error;
        try {
            for (const ArtistSummary& artist : artists)
                batch.append({artist, readArtistCoverAlbums(*repo, artist, false)});
        } catch (const std::exception& failure) {
            error = LibraryErrorDescription::userMessage(failure);
        }
        scheduler->post(
            [this, batch = std::move(batch), error] {
                if (error)
                    setLastError(error);
                else
                    storeArtistCoverAlbumBatch(batch);
            },
            0, this);
    });
}

// Merges a batch into copies of both dictionaries and sets each one once, so observers do not see
// every artist arrive separately.
void LibraryModel::storeArtistCoverAlbumBatch(const ArtistCoverBatch& batch)
{
    ArtistCoversByName byName = artistCoverAlbumsByArtistName();
    ArtistCoversById byId = artistCoverAlbumsByBrowseArtistId();
    for (const auto& [artist, albums] : batch) {
        // An empty result does not overwrite covers stored earlier.
        if (albums.isEmpty())
            continue;
        const QList<AlbumSummary> covers = albums.mid(0, kArtistCoverAlbumLimit);
        // An artist with both a name and an id is filed under both, so either lookup finds the
        // covers.
        if (!artist.artist.isEmpty())
            byName.insert(artist.artist, covers);
        if (artist.browseArtistId)
            byId.insert(*artist.browseArtistId, covers);
    }
    // The setters compare by content: an unchanged dictionary notifies nobody.
    setArtistCoverAlbumsByArtistName(byName);
    setArtistCoverAlbumsByBrowseArtistId(byId);
}

QList<AlbumSummary> LibraryModel::resolvedArtistCoverAlbums(const QString& artistName,
                                                            std::optional<qint64> browseArtistId) const
{
    // An empty list under the id counts as a miss and lets the name be tried.
    if (browseArtistId)
        if (const auto found = artistCoverAlbumsByBrowseArtistId().constFind(*browseArtistId);
            found != artistCoverAlbumsByBrowseArtistId().cend() && !found->isEmpty())
            return *found;
    if (QList<AlbumSummary> byName = artistCoverAlbumsByArtistName().value(artistName); !byName.isEmpty())
        return byName;
    // The artist's own page, open before the cover lists know the artist: its first albums.
    if (const auto& drill = navigation.drill(); drill && !artistAlbums().isEmpty()
        && (*drill == LibraryNavigation::DrillRoute::artist(artistName)
            || (browseArtistId && *drill == LibraryNavigation::DrillRoute::browseArtist(*browseArtistId))))
        return artistAlbums().mid(0, kArtistCoverAlbumLimit);
    return {};
}

// `limit` counts the artists without covers, not those looked at. With limit 2 and the artists A,
// B, C, D, of which A has covers, B and C are asked for and D is left.
void LibraryModel::loadArtistCoverAlbumsIfNeeded(const QList<ArtistSummary>& artists, int limit)
{
    QList<ArtistSummary> missing;
    for (const ArtistSummary& artist : artists) {
        if (missing.size() >= limit)
            break;
        if (resolvedArtistCoverAlbums(artist.artist, artist.browseArtistId).isEmpty())
            missing.append(artist);
    }
    if (!missing.isEmpty())
        enqueueArtistCoverLoads(missing);
}

void LibraryModel::ensureArtistCoverAlbumsLoaded(const QString& artistName, std::optional<qint64> browseArtistId)
{
    if (!resolvedArtistCoverAlbums(artistName, browseArtistId).isEmpty())
        return;
    ArtistSummary artist;
    artist.artist = artistName;
    artist.browseArtistId = browseArtistId;
    enqueueArtistCoverLoads({artist});
}

// Adds the artists to the pending requests and starts a drain if none is running. Skipped are
// artists being read, already pending, or still in back-off after a miss.
void LibraryModel::enqueueArtistCoverLoads(const QList<ArtistSummary>& artists)
{
    // Monotonic time, so setting the system clock neither shortens nor stretches a back-off.
    const double now = m_scheduler.clock().monotonicSeconds();
    for (const ArtistSummary& artist : artists) {
        const QString key = artistCoverKey(artist);
        if (artistCoverInFlightKeys.contains(key) || artistCoverPendingRequests.contains(key))
            continue;
        // A miss stored with retry time 500 blocks asks at 499 and lets them through from 500 on.
        // The next miss overwrites the entry.
        if (const auto retry = artistCoverMissRetryUptimeByKey.constFind(key);
            retry != artistCoverMissRetryUptimeByKey.cend() && now < *retry)
            continue;
        artistCoverPendingRequests.insert(key, artist);
    }
    // With a batch running the new requests simply wait; the drain at its end picks them up.
    if (artistCoverPendingRequests.isEmpty() || artistCoverBatchRunning)
        return;
    artistCoverBatchRunning = true;
    // One turn later, so the asks of this turn join one batch.
    m_scheduler.post([this] { drainArtistCoverRequests(); }, 0, this);
}

// Reads everything pending as one batch and calls itself again when it lands. The running flag
// stays set through the whole chain and is cleared only when nothing is pending or the repository
// is gone, so two batches never overlap.
void LibraryModel::drainArtistCoverRequests()
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!repo || artistCoverPendingRequests.isEmpty()) {
        artistCoverBatchRunning = false;
        return;
    }
    // Emptying the pending requests first lets new asks gather for the next batch, while the
    // in-flight keys turn away repeats of this one.
    const ArtistCoverRequests batch = std::exchange(artistCoverPendingRequests, {});
    for (auto it = batch.cbegin(); it != batch.cend(); ++it)
        artistCoverInFlightKeys.insert(it.key());
    Scheduler* scheduler = &m_scheduler;
    m_runHomeRead([=, this] {
        ArtistCoverBatch loaded;
        std::optional<QString> error;
        try {
            // Iterating the container yields its values, the artists; the keys are only needed for
            // the in-flight marks.
            for (const ArtistSummary& artist : batch)
                loaded.append({artist, readArtistCoverAlbums(*repo, artist, true)});
        } catch (const std::exception& failure) {
            error = LibraryErrorDescription::userMessage(failure);
        }
        scheduler->post(
            [this, batch, loaded = std::move(loaded), error] {
                // Cleared on success and failure alike; a key left behind would block that artist
                // from every later request.
                for (auto it = batch.cbegin(); it != batch.cend(); ++it)
                    artistCoverInFlightKeys.remove(it.key());
                if (error) {
                    // No back-off: the same artists may be asked for again at once.
                    setLastError(error);
                } else {
                    // Only artists that were read and had no albums wait. The time counts from the
                    // landing, not from when the read began.
                    const double retryAt = m_scheduler.clock().monotonicSeconds() + kArtistCoverMissBackoffSeconds;
                    for (const auto& [artist, albums] : loaded)
                        if (albums.isEmpty())
                            artistCoverMissRetryUptimeByKey.insert(artistCoverKey(artist), retryAt);
                    storeArtistCoverAlbumBatch(loaded);
                }
                // Asks that came while this batch was read form the next one.
                drainArtistCoverRequests();
            },
            0, this);
    });
}

} // namespace kavro
