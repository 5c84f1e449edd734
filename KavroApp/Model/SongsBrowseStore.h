// The Songs list: every listed track, sorted by a column and narrowed by a filter, loaded from the
// library's read interface 200 rows at a time so a library of any size opens at once. Lives on the
// main thread; its fields are only touched there. Each page is read on a worker of the store's own
// "kavro.songsPages" pool (the reader takes a reader connection there) and applied on the main thread
// under a generation: a sort, filter or list change drops every page asked for before it, so a page
// always lands on the list state it was asked for. A first page, or a range read again, comes after
// the whole list's count and length, read without ordering the list. A next page that finds the list
// moved under the loaded rows (another count, or a row already loaded) is not appended: the loaded
// range plus that page is read again in one go from the new order, so the rows never repeat and never
// skip a track. A preview mode serves a fixed list with no library.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <QList>
#include <QSet>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include "LibraryCore/Browse/LibraryReading.h"
#include "LibraryCore/Model/SongsSortKey.h"
#include "LibraryCore/Model/Track.h"
#include "LibraryCore/Support/Observable.h"

namespace kavro {

class Scheduler;

class SongsBrowseStore final : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kPageSize = 200;

    // The end of one load: no error when its page was applied (or there was nothing to read), else the
    // reader's error. Not called for a page dropped because the list changed while it was read.
    using LoadCompletion = std::function<void(std::exception_ptr error)>;
    // Runs one page read away from the main thread.
    using PageRunner = std::function<void(std::function<void()> read)>;

    // Pages come back through the scheduler (the application's own by default).
    explicit SongsBrowseStore(QObject* parent = nullptr);
    explicit SongsBrowseStore(Scheduler& scheduler, QObject* parent = nullptr);
    ~SongsBrowseStore() override;

    KAVRO_OBSERVABLE(QList<Track>, tracks, setTracks, public)
    KAVRO_OBSERVABLE(qint64, totalCount, setTotalCount, public, 0)
    // The summed length of the whole list totalCount counts, loaded or not, in seconds.
    KAVRO_OBSERVABLE(double, totalSeconds, setTotalSeconds, public, 0.0)
    KAVRO_OBSERVABLE(bool, hasMore, setHasMore, public, false)
    KAVRO_OBSERVABLE(bool, isLoading, setIsLoading, public, false)
    KAVRO_OBSERVABLE(bool, isRefreshing, setIsRefreshing, public, false)
    KAVRO_OBSERVABLE(SongsSortKey, sortKey, setSortKey, public, SongsSortKey::title)
    KAVRO_OBSERVABLE(bool, sortAscending, setSortAscending, public, true)
    // Trimmed; empty means no filter. Written as is by assignFilterQuery, trimmed by setFilterQuery.
    KAVRO_OBSERVABLE(QString, filterQuery, assignFilterQuery, public)

public:
    // Replaces the reader; loads nothing. Without one, loads change nothing.
    void bind(std::shared_ptr<LibraryReading> reader) noexcept { m_reader = std::move(reader); }
    const std::shared_ptr<LibraryReading>& reader() const noexcept { return m_reader; }

    // Store the sort or the trimmed filter and restart paging from the top (rows and count stay until
    // the caller's reset load replaces them). Pages in flight are dropped.
    void setSort(SongsSortKey key, bool ascending);
    void setFilterQuery(const QString& text);

    // Reset: the first page, replacing the list. Otherwise the page after the loaded rows, appended;
    // asked while another page is read, it runs after that one. A failed page keeps the rows, the
    // count and the offset.
    void loadPage(bool reset, LoadCompletion done = {});
    // After a library change: the rows loaded so far read again in one go from the current order
    // (at least one page), replacing the list in place without a refresh state. Pages in flight
    // are dropped. Without rows loaded it loads the first page.
    void reloadLoadedRange(LoadCompletion done = {});
    // Every row after the loaded ones to the end of the list, appended in one read (the table's
    // Ctrl+End, an editor stepping through the whole list). Pages in flight are dropped; with
    // nothing more to read it is done at once.
    void loadRest(LoadCompletion done = {});
    // The next page, when the row that came into view is the last one loaded (by id).
    void loadMoreIfNeeded(const Track& currentTrack, LoadCompletion done = {});
    // No rows, no filter; in preview mode the preview list again.
    void reset();
    void applyPreview(const QList<Track>& tracks);
    void clearPreview();

    // A listen or an edit changed one track: its loaded row takes the update and moves to where the
    // list's order now puts it (see patchOrderedTrack). False when no row holds it.
    bool patchTrack(qint64 id, const std::function<void(Track&)>& update);

    // The number of rows loaded, where the next page starts.
    qint64 offset() const noexcept { return m_offset; }

    // Test seam: where page reads run (a worker of the store's pool by default).
    void setPageRunnerForTesting(PageRunner runner);

private:
    struct PageResult;
    // reset and range replace the list (reset with the refresh state); next appends.
    enum class ReadKind { reset, next, range };
    void startRead(ReadKind kind, qint64 offset, qint64 limit, LoadCompletion done);
    void finishRead(quint64 generation, ReadKind kind, qint64 limit, const PageResult& result, LoadCompletion done);
    void applyTotals(quint64 generation, const TrackListTotals& totals);
    // Whether a next page fits the loaded rows: the same count, and none of its rows loaded already.
    bool pageContinuesLoadedRows(const LibraryPage& page) const;
    void dropPagesInFlight();
    void runQueuedLoad();

    Scheduler& m_scheduler;
    qint64 m_offset = 0;
    qint64 m_loadedTotal = 0; // the list's count when the loaded rows were read
    // The ids of the loaded rows, kept up as pages append so a next page's check does not go over
    // every loaded row; rebuilt on first use after the rows are replaced or patched.
    mutable QSet<qint64> m_loadedIds;
    mutable bool m_loadedIdsCurrent = false;
    void replaceTracks(const QList<Track>& tracks);
    std::shared_ptr<LibraryReading> m_reader;
    bool m_usingPreviewData = false;
    QList<Track> m_previewTracks;

    quint64 m_generation = 0;        // bumped by every change that makes pages in flight stale
    bool m_readInFlight = false;     // a page of the current generation is being read
    QList<LoadCompletion> m_queued;  // next-page loads asked while one was read, in order
    PageRunner m_runPage;
    // Expires with the store; pages coming back after it are ignored.
    std::shared_ptr<char> m_alive = std::make_shared<char>();
    QThreadPool m_pool; // last: destroyed (waiting for running reads) first
};

} // namespace kavro
