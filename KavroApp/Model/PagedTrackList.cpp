/*
 * Keeps a contiguous window of a longer filtered, sorted track list and reads its pages on a small
 * thread pool. Page loads pass through startRead, which copies the query, sort and generation,
 * reads off thread and posts the result to finishRead. That joins the page to the window or
 * replaces it, then starts a queued load or the range the view wants. Changing the reading, sort
 * or filter raises the generation, so late pages are ignored. A reading must be bound or preview
 * tracks applied first; otherwise loads complete without reading.
 */
#include "KavroApp/Model/PagedTrackList.h"

#include <algorithm>
#include <limits>
#include <QRandomGenerator>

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

// Holds either the page or the exception its read threw, so a failure crosses from the pool thread
// to finishRead as a value.
struct PagedTrackList::PageResult {
    std::optional<LibraryPage> page;
    std::exception_ptr error;
};

PagedTrackList::PagedTrackList(QObject* parent)
    : PagedTrackList(Scheduler::main(), QStringLiteral("kavro.trackListPages"), parent)
{
}

PagedTrackList::PagedTrackList(Scheduler& scheduler, const QString& poolName, QObject* parent)
    : QObject(parent)
    , m_scheduler(scheduler)
{
    m_pool.setObjectName(poolName);
    // Two, so a page dropped by a sort change never holds up the page of the new sort.
    m_pool.setMaxThreadCount(2);
    m_runPage = [this](std::function<void()> read) { m_pool.start(std::move(read)); };
}

PagedTrackList::~PagedTrackList() = default;

void PagedTrackList::setPageRunnerForTesting(PageRunner runner)
{
    m_runPage = std::move(runner);
}

// Starts no read: the rows of the old reading stay until a later load replaces them.
void PagedTrackList::bindReading(std::shared_ptr<const Reading> reading)
{
    dropPagesInFlight();
    m_reading = std::move(reading);
    m_totalsCurrent = false;
}

// Takes a row of the whole list, not of the window: with a window starting at 400, row 405 is
// index 5. Rows outside the window give null. A later change of the rows can invalidate the
// pointer.
const Track* PagedTrackList::trackAt(qint64 row) const noexcept
{
    const qint64 at = row - windowStart();
    return at >= 0 && at < tracks().size() ? &tracks().at(at) : nullptr;
}

// Starts no read; the caller follows with a reset. hasMore goes false so loadMoreIfNeeded cannot
// append a page of the new order to rows of the old one, and m_resorted tells that reset that
// count and length are unaffected.
void PagedTrackList::setSort(SongsSortKey key, bool ascending)
{
    dropPagesInFlight();
    setSortKey(key);
    setSortAscending(ascending);
    setHasMore(false);
    m_resorted = true;
}

// A filter changes which tracks count, so the totals become stale here and the next reset reads
// them even if a sort change came before it.
void PagedTrackList::setFilterQuery(const QString& text)
{
    dropPagesInFlight();
    assignFilterQuery(text.trimmed());
    setHasMore(false);
    m_totalsCurrent = false;
}

// A reset replaces the list with its first page; otherwise the page after the window is read. For
// preview data, or with no reading bound, done runs before this returns.
void PagedTrackList::loadPage(bool reset, LoadCompletion done)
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
        ++m_listGeneration;
        replaceTracks(shown);
        setWindowStart(0);
        setTotalCount(shown.size());
        setTotalSeconds(summedSeconds(shown));
        setHasMore(false);
        Q_EMIT rowsChanged();
        if (done)
            done(nullptr);
        return;
    }
    if (!m_reading) {
        if (done)
            done(nullptr);
        return;
    }
    if (reset) {
        // The list is about to be replaced: whatever is being read for the old one is stale.
        dropPagesInFlight();
        setHasMore(false);
    } else if (m_readInFlight) {
        // Reading the same offset twice would repeat rows: wait for the running page.
        m_queued.append(std::move(done));
        return;
    }
    if (reset)
        startRead(ReadKind::reset, 0, kPageSize, std::move(done));
    else
        startRead(ReadKind::next, offset(), kPageSize, std::move(done));
}

// Reads the held rows again in one go, so the window keeps its place in the list. With nothing
// loaded it is an ordinary reset.
void PagedTrackList::reloadLoadedRange(LoadCompletion done)
{
    if (m_usingPreviewData || !m_reading || tracks().isEmpty()) {
        loadPage(true, std::move(done));
        return;
    }
    dropPagesInFlight();
    m_totalsCurrent = false;
    startRead(ReadKind::range, windowStart(), std::max<qint64>(tracks().size(), kPageSize), std::move(done));
}

// A window that starts at the top lacks only the rows below it, so those are appended. One that
// starts further down has a gap above it too, so the whole list is read again from row 0.
void PagedTrackList::loadRest(LoadCompletion done)
{
    if (m_usingPreviewData || !m_reading || (windowStart() == 0 && !hasMore())) {
        if (done)
            done(nullptr);
        return;
    }
    dropPagesInFlight();
    if (windowStart() == 0)
        startRead(ReadKind::next, offset(), std::max<qint64>(totalCount() - offset(), kPageSize), std::move(done));
    else
        startRead(ReadKind::range, 0, std::max<qint64>(totalCount(), kPageSize), std::move(done));
}

void PagedTrackList::loadAround(qint64 first, qint64 last, LoadCompletion done)
{
    const qint64 end = offset();
    // A view may ask beyond the end, so last is cut to the final row: with 120 rows all loaded, a
    // request for 100 to 150 counts as covered.
    const bool covered = first >= windowStart() && std::min(last, totalCount() - 1) < end;
    if (m_usingPreviewData || !m_reading || totalCount() <= 0 || last < first || covered) {
        if (done)
            done(nullptr);
        return;
    }
    // A newer range replaces the older one, but completions of earlier requests stay in
    // m_wantedDone and are answered together with it.
    m_wanted = std::pair{first, last};
    if (done)
        m_wantedDone.append(std::move(done));
    // A reset in flight replaces the whole list: the view asks again once it has landed.
    if (!m_readInFlight)
        serveWanted();
}

// Starts at most one read and returns whether it did. m_wanted stays set while that read runs;
// finishRead calls this again when it lands, and the covered test then runs the completions.
bool PagedTrackList::serveWanted()
{
    if (!m_wanted || m_readInFlight || !m_reading)
        return false;
    const qint64 total = totalCount();
    const qint64 last = std::min(m_wanted->second, total - 1);
    const qint64 first = std::clamp<qint64>(m_wanted->first, 0, std::max<qint64>(0, last));
    const qint64 start = windowStart();
    const qint64 end = offset();
    if (total <= 0 || (first >= start && last < end)) {
        finishWanted(nullptr);
        return false;
    }
    // A little beyond what shows, so the next wheel turn finds its rows.
    const qint64 margin = kPageSize / 2;
    if (!tracks().isEmpty() && first >= start && first <= end + kJumpRows && last >= end) {
        // Scrolling down: the range starts in the window or at most kJumpRows below it, so the gap
        // is read and appended. With rows 0 to 299 held and 290 to 320 wanted, the read starts at
        // 300 and takes 21 rows plus the margin, or a full page if that is more.
        startRead(ReadKind::next, end, std::max(kPageSize, last + 1 - end + margin), {}, true);
    } else if (!tracks().isEmpty() && last < end && last + kJumpRows >= start && first < start) {
        // Scrolling up: the page must end exactly where the window starts. If kPageSize were 100,
        // with the window at 400 and row 380 wanted, from is the smaller of 330 and 300, so rows
        // 300 to 399 are read.
        const qint64 from = std::max<qint64>(0, std::min(first - margin, start - kPageSize));
        startRead(ReadKind::previous, from, start - from, {}, true);
    } else {
        // Nothing is loaded, the range is too far away to bridge, or it reaches past both ends of
        // the window: a new window around it replaces the old one.
        const qint64 from = std::max<qint64>(0, first - margin);
        startRead(ReadKind::range, from, std::max(kPageSize, last + 1 - from + margin), {});
    }
    return true;
}

void PagedTrackList::finishWanted(std::exception_ptr error)
{
    m_wanted.reset();
    // The list is emptied before the first call, so a completion that asks for another range adds
    // to a new list and not to the one being walked.
    for (const LoadCompletion& done : std::exchange(m_wantedDone, {}))
        if (done)
            done(error);
}

void PagedTrackList::startRead(ReadKind kind, qint64 offset, qint64 limit, LoadCompletion done, bool trims)
{
    m_readInFlight = true;
    setIsLoading(true);
    setIsRefreshing(kind == ReadKind::reset);

    // Copied on the calling thread, because the members may change while the pool thread reads.
    // The generation lets applyTotals and finishRead recognise a result that such a change has
    // overtaken.
    const quint64 generation = m_generation;
    const std::shared_ptr<const Reading> reading = m_reading;
    const QString query = filterQuery();
    const SongsSortKey sort = sortKey();
    const bool ascending = sortAscending();
    Scheduler* scheduler = &m_scheduler;
    // Tested in the posted calls before this object is touched: once the list is destroyed the
    // pointer has expired, and the result is dropped without calling done.
    const std::weak_ptr<char> alive = m_alive;
    // Another order of the same tracks has the count and length already: reading them again over
    // the whole list would hold back the re-sorted first page.
    const bool resorted = kind == ReadKind::reset && std::exchange(m_resorted, false);
    // Range reads fetch the totals each time and joining pages do not. A reset leaves them out
    // only when it follows a sort change and the known totals still hold.
    const bool readsTotals = kind == ReadKind::range || (kind == ReadKind::reset && !(resorted && m_totalsCurrent));
    m_runPage([=, this, done = std::move(done)]() mutable {
        if (readsTotals) {
            // The count and length first: a title has them before the whole list is ordered. A
            // failure here is the page's to report.
            std::optional<TrackListTotals> totals;
            try {
                if (reading->totals)
                    totals = reading->totals(query);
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
            result.page = reading->page(query, offset, limit, sort, ascending);
        } catch (...) {
            result.error = std::current_exception();
        }
        scheduler->post([=, this, result = std::move(result), done = std::move(done)]() {
            if (!alive.expired())
                finishRead(generation, kind, offset, limit, result, done, trims);
        });
    });
}

// Lands ahead of the page from the same read, so hasMore is worked out against the rows still
// held. m_loadedTotal is left alone: it is the count those rows were read with, and
// pageContinuesLoadedRows compares against it.
void PagedTrackList::applyTotals(quint64 generation, const TrackListTotals& totals)
{
    if (generation != m_generation)
        return;
    const bool counted = setTotalCount(totals.count);
    setTotalSeconds(totals.seconds);
    m_totalsCurrent = true;
    if (counted) {
        updateHasMore();
        Q_EMIT rowsChanged();
    }
}

// Decides whether a page comes from the same state of the list as the loaded rows. A track added
// elsewhere turns a count of 500 into 501 and the page is refused; with the count unchanged, a
// loaded track that moved into the page shows up as a repeated id. The id set is rebuilt only when
// something has marked it stale.
bool PagedTrackList::pageContinuesLoadedRows(const LibraryPage& page) const
{
    if (page.totalCount != m_loadedTotal)
        return false;
    if (!m_loadedIdsCurrent) {
        m_loadedIds.clear();
        m_loadedIds.reserve(tracks().size());
        for (const Track& track : tracks())
            m_loadedIds.insert(track.id);
        m_loadedIdsCurrent = true;
    }
    return std::none_of(page.tracks.cbegin(), page.tracks.cend(), [&](const Track& t) { return m_loadedIds.contains(t.id); });
}

// Rows replaced through here also mark m_loadedIds stale; calling setTracks alone would leave the
// old ids to be compared with new pages.
void PagedTrackList::replaceTracks(const QList<Track>& tracks)
{
    m_loadedIdsCurrent = false;
    setTracks(tracks);
}

void PagedTrackList::updateHasMore()
{
    setHasMore(offset() < totalCount());
}

// Drops rows at the end opposite to the one that grew. Rows cut from the front move windowStart by
// the same number, so the others keep their row numbers: if the limit were 1,000, rows 0 to 1,099
// would become 100 to 1,099. The caller emits tracksChanged.
void PagedTrackList::trimWindow(bool keepEnd)
{
    const qint64 excess = m_tracks.size() - kMaxWindowRows;
    if (excess <= 0)
        return;
    m_loadedIdsCurrent = false;
    if (keepEnd) {
        m_tracks.remove(0, excess);
        setWindowStart(windowStart() + excess);
    } else {
        m_tracks.remove(m_tracks.size() - excess, excess);
    }
}

void PagedTrackList::finishRead(quint64 generation, ReadKind kind, qint64 offset, qint64 limit, const PageResult& result,
                                LoadCompletion done, bool trims)
{
    // The loading flags may already belong to a newer read, so an overtaken result touches nothing
    // and its completion is not called.
    if (generation != m_generation)
        return;
    m_readInFlight = false;
    if (result.error) {
        setIsLoading(false);
        setIsRefreshing(false);
        if (done)
            done(result.error);
        // The view's wish is not read again and again against a failing library.
        finishWanted(result.error);
        runQueuedLoad();
        return;
    }
    const LibraryPage& page = *result.page;
    const bool joins = kind == ReadKind::next || kind == ReadKind::previous;
    // A next page must begin where the window ends now, and a previous page must end where it
    // starts. For a window of rows 300 to 499 that means offset 500, or offset 200 with a limit of
    // 100.
    const bool inPlace = kind == ReadKind::next ? offset == this->offset() : offset + limit == windowStart();
    if (joins && (tracks().isEmpty() || !inPlace || !pageContinuesLoadedRows(page))) {
        // The list changed under the loaded rows (tracks added, removed or moved): joining would
        // repeat some rows and skip others. Read the window and this page again, in one go.
        const qint64 from = std::min(windowStart(), offset);
        const qint64 to = std::max(this->offset(), offset + limit);
        // The completion travels with the new read, so the caller hears once, after the rows fit.
        // A range replaces the window and is not tested for joining, so this step cannot repeat
        // itself.
        startRead(ReadKind::range, from, std::max<qint64>(to - from, kPageSize), std::move(done));
        return;
    }
    if (kind == ReadKind::range && page.tracks.isEmpty() && page.totalCount > 0 && offset >= page.totalCount) {
        // The list got shorter than where the window was: its last page instead.
        startRead(ReadKind::range, std::max<qint64>(0, page.totalCount - kPageSize), kPageSize, std::move(done));
        return;
    }
    switch (kind) {
    case ReadKind::reset:
        // Raised when a list is shown afresh, as by a reset, a preview or an adopted page; range
        // reads and joined pages leave it as it is.
        ++m_listGeneration;
        replaceTracks(page.tracks);
        setWindowStart(0);
        break;
    case ReadKind::range:
        replaceTracks(page.tracks);
        setWindowStart(page.tracks.isEmpty() ? 0 : offset);
        break;
    case ReadKind::next:
        if (!page.tracks.isEmpty()) {
            // In place: copying the whole list for every page would grow with the list.
            m_tracks.append(page.tracks);
            // Extending a set that is already built spares walking the whole window for the next
            // page. If rows are then trimmed, trimWindow marks the set stale.
            if (m_loadedIdsCurrent)
                for (const Track& track : page.tracks)
                    m_loadedIds.insert(track.id);
            if (trims)
                trimWindow(true);
            Q_EMIT tracksChanged();
        }
        break;
    case ReadKind::previous:
        if (!page.tracks.isEmpty()) {
            m_tracks = page.tracks + m_tracks;
            m_loadedIdsCurrent = false;
            // The start moves before trimming and before tracksChanged, so listeners that call
            // trackAt get the track that belongs to the row.
            setWindowStart(offset);
            if (trims)
                trimWindow(false);
            Q_EMIT tracksChanged();
        }
        break;
    }
    m_loadedTotal = page.totalCount;
    setTotalCount(page.totalCount);
    updateHasMore();
    setIsLoading(false);
    setIsRefreshing(false);
    Q_EMIT rowsChanged();
    // Rows, counts and flags are settled before done runs, since it may start another load. The
    // queued page goes next; if either has started a read, serveWanted does nothing until that
    // read lands.
    if (done)
        done(nullptr);
    runQueuedLoad();
    serveWanted();
}

// Takes one load at a time, because each page must start at the offset the page before it left
// behind.
void PagedTrackList::runQueuedLoad()
{
    if (m_queued.isEmpty() || m_readInFlight)
        return;
    loadPage(false, m_queued.takeFirst());
}

// The running read is not stopped, only disowned by the new generation, and another may start at
// once. Completions of the dropped read, the queued loads and the wanted range are not called, so
// callers must not depend on hearing back.
void PagedTrackList::dropPagesInFlight()
{
    ++m_generation;
    m_queued.clear();
    m_wanted.reset();
    m_wantedDone.clear();
    if (m_readInFlight) {
        m_readInFlight = false;
        setIsLoading(false);
        setIsRefreshing(false);
    }
}

// Acts only for the last loaded track. The isLoading test keeps repeated calls from queueing
// further pages, and done is not called when no load is started.
void PagedTrackList::loadMoreIfNeeded(const Track& currentTrack, LoadCompletion done)
{
    if (!hasMore() || isLoading() || tracks().isEmpty() || tracks().last().id != currentTrack.id)
        return;
    loadPage(false, std::move(done));
}

// Changes a held track and lets patchOrderedTrack place it in the current order, telling it
// whether more rows follow. Returns false, with no signal, when that reports no patch. Ids are
// compared before and after only for a window that starts below the top.
bool PagedTrackList::patchTrack(qint64 id, const std::function<void(Track&)>& update)
{
    QList<qint64> before;
    const bool windowed = windowStart() > 0 && !m_usingPreviewData;
    if (windowed) {
        before.reserve(m_tracks.size());
        for (const Track& track : std::as_const(m_tracks))
            before.append(track.id);
    }
    if (!patchOrderedTrack(m_tracks, id, update, songsSortOrdering(sortKey(), sortAscending()), hasMore()))
        return false;
    m_loadedIdsCurrent = false; // a row may have been dropped
    if (windowed) {
        // A row moved inside a window that does not start at the top may belong above it: the
        // window is read again from the new order.
        bool moved = before.size() != m_tracks.size();
        for (qsizetype i = 0; !moved && i < before.size(); ++i)
            moved = before.at(i) != m_tracks.at(i).id;
        if (moved) {
            // The patched rows are shown right away, while the window is being read again.
            Q_EMIT tracksChanged();
            Q_EMIT rowsChanged();
            reloadLoadedRange();
            return true;
        }
    }
    updateHasMore();
    Q_EMIT tracksChanged();
    Q_EMIT rowsChanged();
    return true;
}

// Clears rows and filter but keeps the reading and the sort. In preview mode the complete preview
// list comes back, since its filter is gone.
void PagedTrackList::reset()
{
    dropPagesInFlight();
    ++m_listGeneration;
    replaceTracks({});
    setWindowStart(0);
    setHasMore(false);
    setIsRefreshing(false);
    assignFilterQuery({});
    m_totalsCurrent = false;
    if (m_usingPreviewData) {
        replaceTracks(m_previewTracks);
        setTotalCount(m_previewTracks.size());
        setTotalSeconds(summedSeconds(m_previewTracks));
    }
    Q_EMIT rowsChanged();
}

void PagedTrackList::applyPreview(const QList<Track>& tracks)
{
    dropPagesInFlight();
    ++m_listGeneration;
    m_usingPreviewData = true;
    m_totalsCurrent = false;
    // Kept apart from the shown rows, because a filter narrows those and clearing it has to bring
    // the full list back.
    m_previewTracks = tracks;
    replaceTracks(tracks);
    setWindowStart(0);
    setTotalCount(tracks.size());
    setTotalSeconds(summedSeconds(tracks));
    setHasMore(false);
    setIsLoading(false);
    setIsRefreshing(false);
    Q_EMIT rowsChanged();
}

// The shown rows stay until something replaces them; from here on loads go to the reading again.
void PagedTrackList::clearPreview()
{
    m_usingPreviewData = false;
    m_previewTracks.clear();
}

// Takes a page read elsewhere as if a reset had just landed, so the page must be the first one,
// unfiltered and in the given order. Without totals the length covers this page alone and
// m_totalsCurrent stays false, which makes the next reset read them even after a sort change.
void PagedTrackList::adoptFirstPage(std::shared_ptr<const Reading> reading, SongsSortKey sort, bool ascending,
                                    const LibraryPage& page, std::optional<TrackListTotals> totals)
{
    dropPagesInFlight();
    m_reading = std::move(reading);
    m_usingPreviewData = false;
    m_previewTracks.clear();
    setSortKey(sort);
    setSortAscending(ascending);
    assignFilterQuery({});
    ++m_listGeneration;
    replaceTracks(page.tracks);
    setWindowStart(0);
    m_loadedTotal = page.totalCount;
    setTotalCount(page.totalCount);
    setTotalSeconds(totals ? totals->seconds : summedSeconds(page.tracks));
    m_totalsCurrent = totals.has_value();
    m_resorted = false;
    updateHasMore();
    setIsLoading(false);
    setIsRefreshing(false);
    Q_EMIT rowsChanged();
}

// Does not look at the generation: a new sort or filter leaves the result valid, and only
// destroying the list drops it. An exception from read reaches done as the error, with an empty
// list.
void PagedTrackList::readOffMainThread(std::function<QList<Track>()> read, TracksRead done)
{
    Scheduler* scheduler = &m_scheduler;
    const std::weak_ptr<char> alive = m_alive;
    m_runPage([scheduler, alive, read = std::move(read), done = std::move(done)] {
        QList<Track> tracks;
        std::exception_ptr error;
        try {
            tracks = read();
        } catch (...) {
            error = std::current_exception();
        }
        scheduler->post([alive, tracks = std::move(tracks), error, done] {
            if (!alive.expired())
                done(tracks, error);
        });
    });
}

void PagedTrackList::readWholeListAsItStands(WholeListRead read, TracksRead done)
{
    // Here done runs before the call returns, with the preview rows as filtered now, or with an
    // empty list when no reading is bound.
    if (m_usingPreviewData || !m_reading) {
        done(m_usingPreviewData ? m_tracks : QList<Track>{}, nullptr);
        return;
    }
    // The reading, filter and sort of now: a change after this call leaves the read alone.
    readOffMainThread([reading = m_reading, query = filterQuery(), sort = sortKey(), ascending = sortAscending(),
                       read = std::move(read)] { return read(*reading, query, sort, ascending); },
                      std::move(done));
}

void PagedTrackList::readWholeList(TracksRead done)
{
    readWholeListAsItStands(
        [](const Reading& reading, const QString& query, SongsSortKey sort, bool ascending) {
            // The largest int stands for no limit, so the result does not depend on the window or
            // on how much of it is loaded.
            return reading.page(query, 0, std::numeric_limits<int>::max(), sort, ascending).tracks;
        },
        std::move(done));
}

// The tracks handed to done carry their id and defaults for everything else, in list order, which
// spares reading full rows when ids are enough.
void PagedTrackList::readWholeListIds(TracksRead done)
{
    readWholeListAsItStands(
        [](const Reading& reading, const QString& query, SongsSortKey sort, bool ascending) {
            const QList<qint64> ids = reading.ids(query, sort, ascending);
            QList<Track> stubs(ids.size());
            for (qsizetype i = 0; i < ids.size(); ++i)
                stubs[i].id = ids.at(i);
            return stubs;
        },
        std::move(done));
}

// Draws among the ids of the whole filtered list and then reads only the tracks drawn, so rows
// outside the window have the same chance.
void PagedTrackList::readRandomTracks(int count, TracksRead done)
{
    const auto draw = [count](QList<qint64> ids) {
        // A partial shuffle: the first `count` are a uniform draw from all of them.
        QRandomGenerator& random = *QRandomGenerator::global();
        const qsizetype taken = std::min<qsizetype>(count, ids.size());
        // Step i swaps a random entry from position i onwards into place i. With 5 ids and a count
        // of 2, the first step picks among 5 and the second among the 4 left, so no position is
        // drawn twice. A count above the size yields all of them, shuffled.
        for (qsizetype i = 0; i < taken; ++i)
            std::swap(ids[i], ids[i + qsizetype(random.bounded(quint64(ids.size() - i)))]);
        ids.resize(taken);
        return ids;
    };
    if (m_usingPreviewData || !m_reading) {
        QList<qint64> ids;
        for (const Track& track : std::as_const(m_tracks))
            ids.append(track.id);
        QList<Track> drawn;
        // Looked up one drawn id at a time, so the tracks come out in the order drawn and not in
        // list order.
        for (qint64 id : draw(ids))
            for (const Track& track : std::as_const(m_tracks))
                if (track.id == id) {
                    drawn.append(track);
                    break;
                }
        done(drawn, nullptr);
        return;
    }
    const std::shared_ptr<const Reading> reading = m_reading;
    const QString query = filterQuery();
    const SongsSortKey sort = sortKey();
    const bool ascending = sortAscending();
    readOffMainThread([reading, query, sort, ascending, draw] { return reading->tracksWithIds(draw(reading->ids(query, sort, ascending))); },
                      std::move(done));
}

} // namespace kavro
