// One track list read page by page (Songs, a library folder's songs): its rows, its sort and filter,
// and where its loaded rows stand in the whole list. Every list that pages owns one of these; no other
// list writes it. Lives on the main thread; its fields are only touched there.
//
// The loaded rows are one window of the list, [windowStart, windowStart + tracks.size()), 200 rows a
// read: the first page, then pages appended or prepended as the view moves next to them; a view far
// from the window gets a window of its own where it stands, so the end of a list of any length is one
// read away. Each read runs on a worker of the list's own pool and is applied on the main thread under
// a generation: a sort, filter or source change drops every read asked for before it, so a page
// always lands on the list state it was asked for. A first page, or a range read again, comes after
// the whole list's count and length, read without ordering the list. A page that finds the list moved
// under the loaded rows (another count, or a row already loaded) is not joined to them: the window
// plus that page is read again in one go from the new order, so the rows never repeat and never skip
// a track. A preview mode serves a fixed list with no library.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include "LibraryCore/Browse/LibraryPage.h"
#include "LibraryCore/Model/SongsSortKey.h"
#include "LibraryCore/Model/Track.h"
#include "LibraryCore/Support/Observable.h"

namespace kavro {

class Scheduler;

class PagedTrackList : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kPageSize = 200;
    // Rows a window holds at most: past it, the end away from the view is let go.
    static constexpr qint64 kMaxWindowRows = 50000;
    // A view this many rows or more away from the window gets a window of its own instead of every
    // row in between.
    static constexpr qint64 kJumpRows = 2 * kPageSize;

    // What one list reads, for a filter (blank: none) and a sort. Any thread; each may throw.
    struct Reading {
        std::function<LibraryPage(const QString& filter, qint64 offset, qint64 limit, SongsSortKey sort, bool ascending)> page;
        // The count and length of the whole list, without ordering it.
        std::function<TrackListTotals(const QString& filter)> totals;
        // The ids of the whole list in its order, without reading rows.
        std::function<QList<qint64>(const QString& filter, SongsSortKey sort, bool ascending)> ids;
        // The tracks with these ids, in the order given.
        std::function<QList<Track>(const QList<qint64>& ids)> tracksWithIds;
    };

    // The end of one load: no error when its page was applied (or there was nothing to read), else the
    // reader's error. Not called for a page dropped because the list changed while it was read.
    using LoadCompletion = std::function<void(std::exception_ptr error)>;
    // Runs one read away from the main thread.
    using PageRunner = std::function<void(std::function<void()> read)>;

    // Pages come back through the scheduler (the application's own by default).
    explicit PagedTrackList(QObject* parent = nullptr);
    PagedTrackList(Scheduler& scheduler, const QString& poolName, QObject* parent = nullptr);
    ~PagedTrackList() override;

    // The loaded window's rows, in list order; the first is row windowStart of the whole list.
    KAVRO_OBSERVABLE(QList<Track>, tracks, setTracks, public)
    KAVRO_OBSERVABLE(qint64, windowStart, setWindowStart, public, 0)
    KAVRO_OBSERVABLE(qint64, totalCount, setTotalCount, public, 0)
    // The summed length of the whole list totalCount counts, loaded or not, in seconds.
    KAVRO_OBSERVABLE(double, totalSeconds, setTotalSeconds, public, 0.0)
    // Rows of the list come after the window.
    KAVRO_OBSERVABLE(bool, hasMore, setHasMore, public, false)
    KAVRO_OBSERVABLE(bool, isLoading, setIsLoading, public, false)
    KAVRO_OBSERVABLE(bool, isRefreshing, setIsRefreshing, public, false)
    KAVRO_OBSERVABLE(SongsSortKey, sortKey, setSortKey, public, SongsSortKey::title)
    KAVRO_OBSERVABLE(bool, sortAscending, setSortAscending, public, true)
    // Trimmed; empty means no filter. Written as is by assignFilterQuery, trimmed by setFilterQuery.
    KAVRO_OBSERVABLE(QString, filterQuery, assignFilterQuery, public)

public:
    // Emitted once after every change of the rows (window, count, or a list replaced), when all the
    // fields above already hold their new values.
    Q_SIGNAL void rowsChanged();

    // Replaces what the list reads (none: loads change nothing). Reads in flight are dropped; the rows
    // stay until the next reset load replaces them.
    void bindReading(std::shared_ptr<const Reading> reading);
    bool isBound() const noexcept { return m_reading != nullptr; }
    // Bumped whenever other rows may stand at the same positions (a new first page, a preview, a
    // reset): a view starts afresh; otherwise rows changed in place, or rows came or went at the end.
    quint64 listGeneration() const noexcept { return m_listGeneration; }

    // Store the sort or the trimmed filter and restart paging from the top (rows and count stay until
    // the caller's reset load replaces them). Pages in flight are dropped.
    void setSort(SongsSortKey key, bool ascending);
    void setFilterQuery(const QString& text);

    // Reset: the first page, replacing the list. Otherwise the page after the loaded rows, appended;
    // asked while another page is read, it runs after that one. A failed page keeps the rows, the
    // count and the offset.
    void loadPage(bool reset, LoadCompletion done = {});
    // After a library change: the window read again in one go from the current order (at least one
    // page), replacing the rows in place without a refresh state. Pages in flight are dropped. Without
    // rows loaded it loads the first page.
    void reloadLoadedRange(LoadCompletion done = {});
    // Every row of the list, from the first to the last, in one read. Pages in flight are dropped;
    // with every row loaded it is done at once. A reload or a new sort drops it in turn, done never
    // called: whoever needs the whole list whatever happens meanwhile reads readWholeListIds.
    void loadRest(LoadCompletion done = {});
    // The rows first..last of the whole list are in view: the window grows to them, or moves there
    // when they are far from it. Asked again while a read runs, the latest wish is kept and read
    // after it; done runs once the rows are loaded (at once when they are).
    void loadAround(qint64 first, qint64 last, LoadCompletion done = {});
    // The next page, when the row that came into view is the last one loaded (by id).
    void loadMoreIfNeeded(const Track& currentTrack, LoadCompletion done = {});
    // No rows, no filter; in preview mode the preview list again.
    void reset();
    void applyPreview(const QList<Track>& tracks);
    void clearPreview();
    // Takes a first page read elsewhere for this reading, sort and filter (the library folder page
    // reads it beside its albums and artists), as a reset load would apply it.
    void adoptFirstPage(std::shared_ptr<const Reading> reading, SongsSortKey sort, bool ascending, const LibraryPage& page,
                        std::optional<TrackListTotals> totals);

    // The whole list in its order (for playing it), and `count` of its tracks drawn at random from all
    // of it (for shuffling it); done gets them on the main thread, or the reader's error. A preview
    // hands its own rows.
    using TracksRead = std::function<void(const QList<Track>& tracks, std::exception_ptr error)>;
    void readWholeList(TracksRead done);
    // The whole list in its order as tracks that hold only their ids (an editor stepping through
    // it reads each row it shows): cheap at any length, and no page load drops or replaces it.
    void readWholeListIds(TracksRead done);
    void readRandomTracks(int count, TracksRead done);

    // A listen or an edit changed one track: its loaded row takes the update and moves to where the
    // list's order now puts it (see patchOrderedTrack). False when no row holds it.
    bool patchTrack(qint64 id, const std::function<void(Track&)>& update);

    // Where the next page starts: the row after the window.
    qint64 offset() const noexcept { return windowStart() + tracks().size(); }
    // The loaded track of a row of the whole list; null outside the window.
    const Track* trackAt(qint64 row) const noexcept;

    // Test seam: where reads run (a worker of the list's pool by default).
    void setPageRunnerForTesting(PageRunner runner);

private:
    struct PageResult;
    // reset replaces the list (with the refresh state), range replaces the window in place, next
    // appends and previous prepends.
    enum class ReadKind { reset, next, previous, range };
    // trims: a read the view asked for, after which the window lets its far end go past its bound.
    void startRead(ReadKind kind, qint64 offset, qint64 limit, LoadCompletion done, bool trims = false);
    void finishRead(quint64 generation, ReadKind kind, qint64 offset, qint64 limit, const PageResult& result,
                    LoadCompletion done, bool trims);
    void applyTotals(quint64 generation, const TrackListTotals& totals);
    // Whether a page fits beside the loaded rows: the same count, and none of its rows loaded already.
    bool pageContinuesLoadedRows(const LibraryPage& page) const;
    void dropPagesInFlight();
    void runQueuedLoad();
    // Starts the read the view's latest wish needs, if any; true when one started.
    bool serveWanted();
    void finishWanted(std::exception_ptr error);
    void trimWindow(bool keepEnd);
    void replaceTracks(const QList<Track>& tracks);
    void updateHasMore();
    void readOffMainThread(std::function<QList<Track>()> read, TracksRead done);
    // The whole list read by READ from the reading, filter and sort held now; a preview, or a list
    // with no reading, hands its own rows at once.
    using WholeListRead = std::function<QList<Track>(const Reading&, const QString& filter, SongsSortKey, bool ascending)>;
    void readWholeListAsItStands(WholeListRead read, TracksRead done);

    Scheduler& m_scheduler;
    qint64 m_loadedTotal = 0; // the list's count when the loaded rows were read
    // The count and length shown were read for this reading and filter, since the last library
    // change; and the sort changed since the last first page.
    bool m_totalsCurrent = false;
    bool m_resorted = false;
    // The ids of the loaded rows, kept up as pages append so a next page's check does not go over
    // every loaded row; rebuilt on first use after the rows are replaced or patched.
    mutable QSet<qint64> m_loadedIds;
    mutable bool m_loadedIdsCurrent = false;
    std::shared_ptr<const Reading> m_reading;
    bool m_usingPreviewData = false;
    QList<Track> m_previewTracks;
    quint64 m_listGeneration = 0;

    quint64 m_generation = 0;        // bumped by every change that makes pages in flight stale
    bool m_readInFlight = false;     // a page of the current generation is being read
    QList<LoadCompletion> m_queued;  // next-page loads asked while one was read, in order
    // The rows the view last asked for, and who waits for them.
    std::optional<std::pair<qint64, qint64>> m_wanted;
    QList<LoadCompletion> m_wantedDone;
    PageRunner m_runPage;
    // Expires with the list; reads coming back after it are ignored.
    std::shared_ptr<char> m_alive = std::make_shared<char>();
    QThreadPool m_pool; // last: destroyed (waiting for running reads) first
};

} // namespace kavro
