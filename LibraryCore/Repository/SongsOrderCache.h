// The ordered ids of the Songs list per source and sort, so that paging (first or deep) reads only
// the rows of its window. Owned by LibraryRepository; any thread. A commit that touches tracks or
// library_folders clears it, or replaces the orderings with those it still holds when it changed a
// few rows only; a computation that started before either never stores.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>
#include <QList>

#include "LibraryCore/Model/SongsSortKey.h"

namespace kavro {

class SongsOrderCache {
public:
    struct Key {
        std::optional<qint64> libraryFolderId;
        SongsSortKey sort = SongsSortKey::title;
        bool ascending = true;

        friend bool operator==(const Key&, const Key&) = default;
    };
    using Ids = std::shared_ptr<const QList<qint64>>;

    // Orderings kept at most; the least recently used goes first.
    static constexpr int kCapacity = 8;

    // The cached ids, or none; with the generation to hand to store() after computing them.
    std::pair<Ids, std::uint64_t> lookup(const Key& key);
    // Keeps the ids unless the cache was cleared since `generation` was read.
    void store(const Key& key, std::uint64_t generation, Ids ids);
    void clear();
    // The orderings held, most recent first.
    std::vector<std::pair<Key, Ids>> entries();
    // Keeps only these of the orderings held (in the order given), as a clear would otherwise.
    void replace(std::vector<std::pair<Key, Ids>> kept);

private:
    std::mutex m_lock;
    std::list<std::pair<Key, Ids>> m_entries; // guarded by m_lock; most recent first
    std::uint64_t m_generation = 0;          // guarded by m_lock
};

} // namespace kavro
