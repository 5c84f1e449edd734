/*
 * Holds the orderings in one mutex-guarded list, newest use first, and a generation number lets
 * store() refuse ids computed before a clear or replace.
 */
#include "LibraryCore/Repository/SongsOrderCache.h"

#include <algorithm>

namespace kavro {

std::pair<SongsOrderCache::Ids, std::uint64_t> SongsOrderCache::lookup(const Key& key)
{
    std::lock_guard guard(m_lock);
    const auto found = std::find_if(m_entries.begin(), m_entries.end(), [&](const auto& entry) { return entry.first == key; });
    if (found == m_entries.end())
        return {nullptr, m_generation};
    // Splicing relinks the node without copying it, so the hit is the front entry read next.
    m_entries.splice(m_entries.begin(), m_entries, found);
    return {m_entries.front().second, m_generation};
}

void SongsOrderCache::store(const Key& key, std::uint64_t generation, Ids ids)
{
    std::lock_guard guard(m_lock);
    if (generation != m_generation)
        return;
    // Two threads can miss on one key and both store it; removing the earlier entry keeps keys
    // unique.
    m_entries.remove_if([&](const auto& entry) { return entry.first == key; });
    m_entries.emplace_front(key, std::move(ids));
    while (m_entries.size() > std::size_t(kCapacity))
        m_entries.pop_back();
}

void SongsOrderCache::clear()
{
    replace({});
}

std::vector<std::pair<SongsOrderCache::Key, SongsOrderCache::Ids>> SongsOrderCache::entries()
{
    std::lock_guard guard(m_lock);
    return {m_entries.cbegin(), m_entries.cend()};
}

void SongsOrderCache::replace(std::vector<std::pair<Key, Ids>> kept)
{
    std::lock_guard guard(m_lock);
    m_entries.assign(std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()));
    // Advances even for an empty list, so computations already under way cannot store.
    ++m_generation;
}

} // namespace kavro
