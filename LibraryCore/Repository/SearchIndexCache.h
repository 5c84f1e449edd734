// The repository's in-memory search index across commits. A commit that changes only track rows
// (tags, plays, ratings) marks those rows, and the next search patches them in from its own
// snapshot; a commit to anything else the index reads (browse artists and albums, folders, the
// full-text tables alone) drops it, and a worker rebuilds it once the writes pause, so the next
// search seldom pays for a whole build. Any thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>
#include <QString>

#include "LibraryCore/Repository/LibrarySearchIndex.h"

struct sqlite3;

namespace kavro {

class DatabasePool;
class Connection;
struct CommittedChanges;

class SearchIndexCache : public std::enable_shared_from_this<SearchIndexCache> {
public:
    // Changed rows patched at most before the index is rebuilt instead.
    static constexpr size_t kPatchLimit = 2000;
    // How long the writes must pause before a dropped index is rebuilt in the background.
    static constexpr int kWarmQuietMs = 250;

    SearchIndexCache(std::weak_ptr<DatabasePool> pool, QString visibleSql, QString listedSql);

    // The commit observer.
    void noteCommit(const CommittedChanges& changes);
    // The index for db's snapshot: the kept one (patched first when rows changed) or a new build.
    std::shared_ptr<const LibrarySearchIndex> current(Connection& db);
    // The kept index (patched first when rows changed), or none while there is none yet: then a
    // background build is on its way and the caller answers without it, rather than waiting for
    // a build of a second or more.
    std::shared_ptr<const LibrarySearchIndex> currentIfKept(Connection& db);
    // Builds the index in the background now, before the first search asks for it (a repository
    // that will search: the window's).
    void prewarm();
    // Stops background rebuilds; called when the repository goes. A build under way is interrupted
    // and waited for: it holds the database open, which must close with the repository.
    void close();
    // Waits until no background rebuild runs (tests and benches).
    void waitForWarm();
    // Whole builds so far.
    int builds() const noexcept { return m_builds.load(); }

private:
    std::shared_ptr<LibrarySearchIndex> build(Connection& db);
    void dropLocked();
    void startWarmLocked();
    void warm();
    bool writeOpen() const;

    const std::weak_ptr<DatabasePool> m_pool;
    std::atomic<int> m_builds = 0;
    const QString m_visibleSql;
    const QString m_listedSql;

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::shared_ptr<LibrarySearchIndex> m_index; // guarded by m_lock; changed in place only while no one else holds it
    std::uint64_t m_generation = 0;              // guarded by m_lock; advances with every commit the index reads
    std::uint64_t m_dropGeneration = 0;          // guarded by m_lock; the generation of the last drop
    // Rows changed by commits not yet patched in, with the generation of their commit.
    std::vector<std::pair<std::uint64_t, std::vector<qint64>>> m_pending; // guarded by m_lock
    size_t m_pendingCount = 0;                                            // guarded by m_lock
    bool m_warming = false;                                               // guarded by m_lock
    bool m_building = false; // guarded by m_lock; a whole build runs, so a search waits for it instead of building a second
    bool m_closed = false;                                                // guarded by m_lock
    bool m_warmHoldsPool = false; // guarded by m_lock; a warm holds the database open
    sqlite3* m_warmReading = nullptr; // guarded by m_lock; the connection a warm reads through
    bool m_searched = false; // guarded by m_lock; a search has asked for the index
};

} // namespace kavro
