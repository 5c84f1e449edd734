#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Repository/LibraryRepositoryTypes.h"
#include "LibraryCore/Repository/SearchIndexCache.h"

#include <utility>

namespace kavro {

LibraryRepository::LibraryRepository(std::shared_ptr<LibraryDatabase> db)
    : m_db(std::move(db))
    , m_songsOrderCache(std::make_shared<SongsOrderCache>())
    , m_smartPlaylistCountCache(std::make_shared<SmartPlaylistCountCache>())
    , m_snapshotStore(std::make_unique<EmbeddedMetadataSnapshotStore>(m_db->dbWriter))
    , m_searchIndexCache(std::make_shared<SearchIndexCache>(
          m_db->dbWriter, browseVisibleTracksPredicate(QStringLiteral("t")),
          QStringLiteral("(") + browseVisibleTracksPredicate(QStringLiteral("t")) + QStringLiteral(") AND (")
              + importLineageDedupPredicate(QStringLiteral("t")) + QStringLiteral(")")))
{
    m_searchIndexObserver = m_db->dbWriter->addCommitChangesObserver(
        [cache = m_searchIndexCache](const CommittedChanges& changes) { cache->noteCommit(changes); });
    // Any committed change of tracks (tags, plays, ratings) or folders (visibility) can reorder or
    // refilter the Songs list. A commit of a few rows (a play counted, a rating) keeps the
    // orderings those rows still fit: ordering a million rows again costs seconds.
    m_songsOrderObserver = m_db->dbWriter->addCommitChangesObserver(
        [cache = m_songsOrderCache, pool = std::weak_ptr<DatabasePool>(m_db->dbWriter)](const CommittedChanges& changes) {
            if (!changes.tables.contains(QStringLiteral("tracks")) && !changes.tables.contains(QStringLiteral("library_folders")))
                return;
            const auto rows = changes.rowIds.find("tracks");
            const std::shared_ptr<DatabasePool> database = pool.lock();
            if (changes.tables.contains(QStringLiteral("library_folders")) || rows == changes.rowIds.cend() || rows->second.tooMany
                || !database) {
                cache->clear();
                return;
            }
            const QSet<qint64> changed(rows->second.ids.cbegin(), rows->second.ids.cend());
            if (changed.size() > kSongsOrderKeptChangeLimit) {
                cache->clear();
                return;
            }
            try {
                database->read([&](Connection& db) { cache->replace(songsOrderingsKept(db, cache->entries(), changed)); });
            } catch (...) {
                cache->clear();
            }
        });
    m_smartPlaylistCountObserver = m_db->dbWriter->addCommitObserver(
        [cache = m_smartPlaylistCountCache](const QSet<QString>& tables) { cache->noteCommit(tables); });
}

LibraryRepository::~LibraryRepository()
{
    m_db->dbWriter->removeCommitObserver(m_songsOrderObserver);
    m_db->dbWriter->removeCommitObserver(m_smartPlaylistCountObserver);
    m_db->dbWriter->removeCommitObserver(m_searchIndexObserver);
    m_searchIndexCache->close();
}

void LibraryRepository::prewarmSearchIndex()
{
    m_searchIndexCache->prewarm();
}

void LibraryRepository::waitForSearchIndexWarmForTesting()
{
    m_searchIndexCache->waitForWarm();
}

int LibraryRepository::searchIndexBuildsForTesting() const
{
    return m_searchIndexCache->builds();
}

void LibraryRepository::invalidateBrowseForeignKeyCoverageCache()
{
    std::lock_guard guard(m_browseFkCoverageCache.lock);
    m_browseFkCoverageCache.value.reset();
    ++m_browseFkCoverageCache.generation;
}

std::optional<bool> LibraryRepository::cachedBrowseForeignKeyCoverage() const
{
    std::lock_guard guard(m_browseFkCoverageCache.lock);
    return m_browseFkCoverageCache.value;
}

void LibraryRepository::setBrowseForeignKeyCoverageBeforeStoreHookForTesting(std::function<void()> hook)
{
    std::lock_guard guard(m_browseFkCoverageCache.lock);
    m_browseFkCoverageCache.beforeStore = std::move(hook);
}

bool LibraryRepository::browseForeignKeysCoverVisibleTracks(Connection& db)
{
    std::uint64_t startedGeneration = 0;
    std::function<void()> beforeStore;
    {
        std::lock_guard guard(m_browseFkCoverageCache.lock);
        if (m_browseFkCoverageCache.value)
            return *m_browseFkCoverageCache.value;
        startedGeneration = m_browseFkCoverageCache.generation;
        beforeStore = m_browseFkCoverageCache.beforeStore;
    }

    // Computed outside the lock: two readers may both compute, and both store the same answer.
    const bool covers = computeBrowseForeignKeysCoverVisibleTracks(db);
    if (beforeStore)
        beforeStore();

    std::lock_guard guard(m_browseFkCoverageCache.lock);
    // An invalidation since we started means our answer may predate a write: answer this query
    // with it, but leave the cache absent so the next query recomputes.
    if (m_browseFkCoverageCache.generation == startedGeneration)
        m_browseFkCoverageCache.value = covers;
    return covers;
}

bool LibraryRepository::computeBrowseForeignKeysCoverVisibleTracks(Connection& db)
{
    // Whether any row is there, not how many: the first search after the library opens asks, and
    // counting every visible track cost it a pass over the table; a missing key is found through
    // the two keys' indexes.
    const QString visible = browseVisibleTracksPredicate(QStringLiteral("t"));
    const std::optional<qint64> anyVisible =
        db.fetchOneInt64(QStringLiteral("SELECT EXISTS (SELECT 1 FROM tracks AS t WHERE ") + visible + QStringLiteral(")"));
    if (!anyVisible || *anyVisible == 0)
        return true;
    const std::optional<qint64> anyMissing = db.fetchOneInt64(
        QStringLiteral("SELECT EXISTS (SELECT 1 FROM tracks AS t WHERE ") + visible
        + QStringLiteral("\n  AND (t.browse_artist_id IS NULL OR t.browse_album_id IS NULL))"));
    return !anyMissing || *anyMissing == 0;
}

} // namespace kavro
