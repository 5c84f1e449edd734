#include "LibraryCore/Repository/SearchIndexCache.h"

#include <algorithm>
#include <chrono>
#include <QThreadPool>
#include <sqlite3.h>

#include "LibraryCore/Database/DatabasePool.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Support/BackgroundThreadPriority.h"
#include "LibraryCore/Support/NamedThreadPool.h"
#include "LibraryCore/Support/ProcessMemory.h"

namespace kavro {

namespace {

bool isFullTextTable(const QString& table)
{
    return table.startsWith(QLatin1String("tracks_fts"));
}

// The tables the index reads besides tracks and its full-text tables.
bool isOtherIndexedTable(const QString& table)
{
    return table == QLatin1String("browse_artists") || table == QLatin1String("browse_albums")
        || table == QLatin1String("library_folders");
}

// The warms' own threads: a warm waits out a scan's writes and then builds for a second or more, and
// on the global pool it would hold a thread that Qt's painting splits its work onto and waits for.
QThreadPool& warmPool()
{
    static QThreadPool* const pool = namedPool(QStringLiteral("Kavro.searchIndexWarm"), 2);
    return *pool;
}

} // namespace

SearchIndexCache::SearchIndexCache(std::weak_ptr<DatabasePool> pool, QString visibleSql, QString listedSql)
    : m_pool(std::move(pool)), m_visibleSql(std::move(visibleSql)), m_listedSql(std::move(listedSql))
{
}

void SearchIndexCache::noteCommit(const CommittedChanges& changes)
{
    bool tracks = false;
    bool fullText = false;
    bool other = false;
    for (const QString& table : changes.tables) {
        tracks |= table == QLatin1String("tracks");
        fullText |= isFullTextTable(table);
        other |= isOtherIndexedTable(table);
    }
    if (!tracks && !fullText && !other)
        return; // the artwork cache, play history, settings...
    const auto rows = changes.rowIds.find(std::string("tracks"));
    const bool patchable = tracks && !other && rows != changes.rowIds.end() && !rows->second.tooMany;
    std::lock_guard guard(m_lock);
    ++m_generation;
    m_changed.notify_all();
    if (!patchable || m_pendingCount + rows->second.ids.size() > kPatchLimit) {
        dropLocked();
        return;
    }
    m_pending.emplace_back(m_generation, rows->second.ids);
    m_pendingCount += rows->second.ids.size();
}

void SearchIndexCache::dropLocked()
{
    m_index.reset();
    m_pending.clear();
    m_pendingCount = 0;
    m_dropGeneration = m_generation;
    startWarmLocked();
}

std::shared_ptr<LibrarySearchIndex> SearchIndexCache::build(Connection& db)
{
    ++m_builds;
    return std::make_shared<LibrarySearchIndex>(LibrarySearchIndex::build(
        db, m_visibleSql, m_listedSql, LibraryRepository::computeBrowseForeignKeysCoverVisibleTracks(db)));
}

std::shared_ptr<const LibrarySearchIndex> SearchIndexCache::current(Connection& db)
{
    std::unique_lock lock(m_lock);
    m_searched = true;
    // The background build started at open is nearer done than a new one.
    m_changed.wait(lock, [&] { return !m_building || m_index || m_closed; });
    if (m_index && m_pending.empty())
        return m_index;
    if (m_index) {
        // Few rows: patched under the lock, in place when no search holds the index, else on a copy.
        std::vector<qint64> ids;
        for (const auto& [generation, changed] : m_pending)
            ids.insert(ids.end(), changed.begin(), changed.end());
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        // Only this cache holds it, and no search can take it without the lock: the last holder's
        // reads are done (the fence pairs with its release of the count).
        const bool alone = m_index.use_count() == 1;
        if (alone)
            std::atomic_thread_fence(std::memory_order_acquire);
        const std::shared_ptr<LibrarySearchIndex> target = alone ? m_index : std::make_shared<LibrarySearchIndex>(*m_index);
        bool patched = false;
        try {
            patched = target->patch(db, m_visibleSql, m_listedSql, ids) && target->staleTermIds.size() <= kPatchLimit;
        } catch (...) {
            if (target == m_index)
                dropLocked(); // half patched
            throw;
        }
        if (patched) {
            m_index = target;
            m_pending.clear();
            m_pendingCount = 0;
            return m_index;
        }
        dropLocked();
    }
    const std::uint64_t started = m_generation;
    m_building = true;
    lock.unlock();
    std::shared_ptr<LibrarySearchIndex> built;
    try {
        built = build(db);
    } catch (...) {
        lock.lock();
        m_building = false;
        m_changed.notify_all();
        throw;
    }
    lock.lock();
    m_building = false;
    m_changed.notify_all();
    // Rows changed since the build began may or may not be in its snapshot: they stay pending, and
    // patching a row that is already current changes nothing. A drop since then keeps it out.
    if (!m_index && !m_closed && m_dropGeneration <= started) {
        m_index = built;
        std::erase_if(m_pending, [&](const auto& entry) { return entry.first <= started; });
        m_pendingCount = 0;
        for (const auto& entry : m_pending)
            m_pendingCount += entry.second.size();
        m_changed.notify_all();
    }
    return built;
}

std::shared_ptr<const LibrarySearchIndex> SearchIndexCache::currentIfKept(Connection& db)
{
    {
        std::lock_guard guard(m_lock);
        m_searched = true;
        if (!m_index) {
            startWarmLocked();
            return nullptr;
        }
    }
    return current(db);
}

void SearchIndexCache::startWarmLocked()
{
    // Only for a repository that searches: others would hold an index nobody reads.
    if (m_warming || m_closed || !m_searched)
        return;
    m_warming = true;
    warmPool().start([self = shared_from_this()] { self->warm(); });
}

void SearchIndexCache::warm()
{
    // Below the window's share, as the other background builds: after a scan it would otherwise
    // take the cores from the artwork warm the scan's end waits for.
    lowerCurrentThreadPriority();
    for (;;) {
        {
            std::unique_lock lock(m_lock);
            // Once the writes pause: a bulk write commits batch after batch. A write still open
            // (a scan's browse finish runs for seconds without a commit) would drop the build at its
            // commit, and the build's memory would come on top of the write's.
            for (;;) {
                if (m_closed || m_index) {
                    m_warming = false;
                    m_changed.notify_all();
                    return;
                }
                const std::uint64_t seen = m_generation;
                if (!m_changed.wait_for(lock, std::chrono::milliseconds(kWarmQuietMs),
                                        [&] { return m_closed || m_generation != seen; })
                    && !writeOpen())
                    break;
            }
        }
        try {
            std::shared_ptr<DatabasePool> pool;
            {
                // Taken under the lock, so a close either sees it held or finds the warm stopped.
                std::lock_guard guard(m_lock);
                if (!m_closed)
                    pool = m_pool.lock();
                if (!pool)
                    throw std::runtime_error("closed");
                m_warmHoldsPool = true;
            }
            const struct Release {
                SearchIndexCache& cache;
                std::shared_ptr<DatabasePool>& pool;
                ~Release()
                {
                    pool.reset(); // before the close waiting on it can let the last other holder go
                    std::lock_guard guard(cache.m_lock);
                    cache.m_warmHoldsPool = false;
                    cache.m_changed.notify_all();
                }
            } release{*this, pool};
            pool->read([&](Connection& db) {
                {
                    std::lock_guard guard(m_lock);
                    if (m_closed)
                        throw std::runtime_error("closed");
                    m_warmReading = db.handle();
                }
                const struct Unregister {
                    SearchIndexCache& cache;
                    ~Unregister()
                    {
                        std::lock_guard guard(cache.m_lock);
                        cache.m_warmReading = nullptr;
                    }
                } unregister{*this};
                current(db);
            });
            // The build's rows and texts read on the way are freed now; after a launch this is the
            // last of its work, and what the allocator kept of all of it goes back.
            ProcessMemory::returnFreedMemory();
        } catch (...) {
            // The next search builds it and reports what went wrong.
            std::lock_guard guard(m_lock);
            m_warming = false;
            m_changed.notify_all();
            return;
        }
    }
}

bool SearchIndexCache::writeOpen() const
{
    const std::shared_ptr<DatabasePool> pool = m_pool.lock();
    return pool && pool->isWriting();
}

void SearchIndexCache::prewarm()
{
    std::lock_guard guard(m_lock);
    m_searched = true;
    if (!m_index)
        startWarmLocked();
}

void SearchIndexCache::close()
{
    std::unique_lock lock(m_lock);
    m_closed = true;
    // A whole build reads for seconds at a million tracks; the repository's close would otherwise
    // leave the file open behind it until the build ends, past the library's close or the quit.
    if (m_warmReading)
        sqlite3_interrupt(m_warmReading);
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return !m_warmHoldsPool; });
}

void SearchIndexCache::waitForWarm()
{
    std::unique_lock lock(m_lock);
    m_changed.wait(lock, [&] { return !m_warming; });
}

} // namespace kavro
