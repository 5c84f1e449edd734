#include "KavroApp/Model/SongsBrowseStore.h"

#include <algorithm>
#include <optional>
#include <QSet>

#include "LibraryCore/Support/Scheduler.h"

namespace kavro {

namespace {

double summedSeconds(const QList<Track>& tracks)
{
    double total = 0;
    for (const Track& track : tracks)
        total += track.durationSeconds;
    return total;
}

} // namespace

struct SongsBrowseStore::PageResult {
    std::optional<LibraryPage> page;
    std::exception_ptr error;
};

SongsBrowseStore::SongsBrowseStore(QObject* parent)
    : SongsBrowseStore(Scheduler::main(), parent)
{
}

SongsBrowseStore::SongsBrowseStore(Scheduler& scheduler, QObject* parent)
    : QObject(parent)
    , m_scheduler(scheduler)
{
    m_pool.setObjectName(QStringLiteral("kavro.songsPages"));
    // Two, so a page dropped by a sort change never holds up the page of the new sort.
    m_pool.setMaxThreadCount(2);
    m_runPage = [this](std::function<void()> read) { m_pool.start(std::move(read)); };
}

SongsBrowseStore::~SongsBrowseStore() = default;

void SongsBrowseStore::setPageRunnerForTesting(PageRunner runner)
{
    m_runPage = std::move(runner);
}

void SongsBrowseStore::setSort(SongsSortKey key, bool ascending)
{
    dropPagesInFlight();
    setSortKey(key);
    setSortAscending(ascending);
    m_offset = 0;
    setHasMore(false);
}

void SongsBrowseStore::setFilterQuery(const QString& text)
{
    dropPagesInFlight();
    assignFilterQuery(text.trimmed());
    m_offset = 0;
    setHasMore(false);
}

void SongsBrowseStore::loadPage(bool reset, LoadCompletion done)
{
    if (m_usingPreviewData) {
        // The filter applies to the fixed list; the sort does not.
        QList<Track> shown;
        if (filterQuery().isEmpty()) {
            shown = m_previewTracks;
        } else {
            const QString needle = filterQuery().toLower();
            for (const Track& track : m_previewTracks)
                if (track.title.toLower().contains(needle) || track.artist.toLower().contains(needle)
                    || track.album.toLower().contains(needle))
                    shown.append(track);
        }
        replaceTracks(shown);
        setTotalCount(shown.size());
        setTotalSeconds(summedSeconds(shown));
        setHasMore(false);
        m_offset = shown.size();
        if (done)
            done(nullptr);
        return;
    }
    if (!m_reader) {
        if (done)
            done(nullptr);
        return;
    }
    if (reset) {
        // The list is about to be replaced: whatever is being read for the old one is stale.
        dropPagesInFlight();
        m_offset = 0;
        setHasMore(false);
    } else if (m_readInFlight) {
        // Reading the same offset twice would repeat rows: wait for the running page.
        m_queued.append(std::move(done));
        return;
    }
    startRead(reset ? ReadKind::reset : ReadKind::next, m_offset, kPageSize, std::move(done));
}

void SongsBrowseStore::reloadLoadedRange(LoadCompletion done)
{
    if (m_usingPreviewData || !m_reader || m_tracks.isEmpty()) {
        loadPage(true, std::move(done));
        return;
    }
    dropPagesInFlight();
    startRead(ReadKind::range, 0, std::max<qint64>(m_tracks.size(), kPageSize), std::move(done));
}

void SongsBrowseStore::loadRest(LoadCompletion done)
{
    if (m_usingPreviewData || !m_reader || !hasMore()) {
        if (done)
            done(nullptr);
        return;
    }
    dropPagesInFlight();
    startRead(ReadKind::next, m_offset, std::max<qint64>(totalCount() - m_offset, kPageSize), std::move(done));
}

void SongsBrowseStore::startRead(ReadKind kind, qint64 offset, qint64 limit, LoadCompletion done)
{
    m_readInFlight = true;
    setIsLoading(true);
    setIsRefreshing(kind == ReadKind::reset);

    const quint64 generation = m_generation;
    const std::shared_ptr<LibraryReading> reader = m_reader;
    const QString query = filterQuery();
    const SongsSortKey sort = sortKey();
    const bool ascending = sortAscending();
    Scheduler* scheduler = &m_scheduler;
    const std::weak_ptr<char> alive = m_alive;
    m_runPage([=, this, done = std::move(done)]() mutable {
        if (kind != ReadKind::next) {
            // The count and length first: a title has them before the whole list is ordered. A
            // failure here is the page's to report.
            std::optional<TrackListTotals> totals;
            try {
                totals = reader->trackTotals(query);
            } catch (...) {
            }
            if (totals)
                scheduler->post([=, this] {
                    if (!alive.expired())
                        applyTotals(generation, *totals);
                });
        }
        PageResult result;
        try {
            result.page = query.isEmpty() ? reader->tracksPage(offset, limit, sort, ascending)
                                          : reader->searchTracksPage(query, offset, limit, sort, ascending);
        } catch (...) {
            result.error = std::current_exception();
        }
        scheduler->post([=, this, result = std::move(result), done = std::move(done)]() {
            if (!alive.expired())
                finishRead(generation, kind, limit, result, done);
        });
    });
}

void SongsBrowseStore::applyTotals(quint64 generation, const TrackListTotals& totals)
{
    if (generation != m_generation)
        return;
    setTotalCount(totals.count);
    setTotalSeconds(totals.seconds);
}

bool SongsBrowseStore::pageContinuesLoadedRows(const LibraryPage& page) const
{
    if (page.totalCount != m_loadedTotal)
        return false;
    if (!m_loadedIdsCurrent) {
        m_loadedIds.clear();
        m_loadedIds.reserve(m_tracks.size());
        for (const Track& track : m_tracks)
            m_loadedIds.insert(track.id);
        m_loadedIdsCurrent = true;
    }
    return std::none_of(page.tracks.cbegin(), page.tracks.cend(), [&](const Track& t) { return m_loadedIds.contains(t.id); });
}

void SongsBrowseStore::replaceTracks(const QList<Track>& tracks)
{
    m_loadedIdsCurrent = false;
    setTracks(tracks);
}

void SongsBrowseStore::finishRead(quint64 generation, ReadKind kind, qint64 limit, const PageResult& result, LoadCompletion done)
{
    if (generation != m_generation)
        return;
    m_readInFlight = false;
    if (result.error) {
        setIsLoading(false);
        setIsRefreshing(false);
        if (done)
            done(result.error);
        runQueuedLoad();
        return;
    }
    const LibraryPage& page = *result.page;
    if (kind == ReadKind::next && !pageContinuesLoadedRows(page)) {
        // The list changed under the loaded rows (tracks added, removed or moved): appending would
        // repeat some rows and skip others. Read the loaded range and this page again, in one go.
        startRead(ReadKind::range, 0, m_tracks.size() + limit, std::move(done));
        return;
    }
    if (kind != ReadKind::next) {
        replaceTracks(page.tracks);
    } else if (!page.tracks.isEmpty()) {
        // In place: copying the whole list for every page would grow with the list.
        m_tracks.append(page.tracks);
        if (m_loadedIdsCurrent)
            for (const Track& track : page.tracks)
                m_loadedIds.insert(track.id);
        Q_EMIT tracksChanged();
    }
    m_offset = m_tracks.size();
    m_loadedTotal = page.totalCount;
    setTotalCount(page.totalCount);
    setHasMore(m_offset < page.totalCount);
    setIsLoading(false);
    setIsRefreshing(false);
    if (done)
        done(nullptr);
    runQueuedLoad();
}

void SongsBrowseStore::runQueuedLoad()
{
    if (m_queued.isEmpty() || m_readInFlight)
        return;
    loadPage(false, m_queued.takeFirst());
}

void SongsBrowseStore::dropPagesInFlight()
{
    ++m_generation;
    m_queued.clear();
    if (m_readInFlight) {
        m_readInFlight = false;
        setIsLoading(false);
        setIsRefreshing(false);
    }
}

void SongsBrowseStore::loadMoreIfNeeded(const Track& currentTrack, LoadCompletion done)
{
    if (!hasMore() || isLoading() || tracks().isEmpty() || tracks().last().id != currentTrack.id)
        return;
    loadPage(false, std::move(done));
}

bool SongsBrowseStore::patchTrack(qint64 id, const std::function<void(Track&)>& update)
{
    if (!patchOrderedTrack(m_tracks, id, update, songsSortOrdering(sortKey(), sortAscending()), hasMore()))
        return false;
    m_loadedIdsCurrent = false; // a row may have been dropped
    if (!m_usingPreviewData)
        m_offset = m_tracks.size();
    Q_EMIT tracksChanged();
    return true;
}

void SongsBrowseStore::reset()
{
    dropPagesInFlight();
    m_offset = 0;
    replaceTracks({});
    setHasMore(false);
    setIsRefreshing(false);
    assignFilterQuery({});
    if (m_usingPreviewData) {
        replaceTracks(m_previewTracks);
        setTotalCount(m_previewTracks.size());
        setTotalSeconds(summedSeconds(m_previewTracks));
        m_offset = m_previewTracks.size();
    }
}

void SongsBrowseStore::applyPreview(const QList<Track>& tracks)
{
    dropPagesInFlight();
    m_usingPreviewData = true;
    m_previewTracks = tracks;
    replaceTracks(tracks);
    setTotalCount(tracks.size());
    setTotalSeconds(summedSeconds(tracks));
    setHasMore(false);
    m_offset = tracks.size();
    setIsLoading(false);
    setIsRefreshing(false);
}

void SongsBrowseStore::clearPreview()
{
    m_usingPreviewData = false;
    m_previewTracks.clear();
}

} // namespace kavro
