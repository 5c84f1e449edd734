// The live smart playlists' counts by stored rule set, so that reading the playlists again after a
// playlist's own write (a new one, a rename, entries added) does not scan the whole library once
// more. Owned by LibraryRepository; any thread. Every commit that touches a table other than the
// playlists' own clears it, and so do other favourites; a count begun before a clear never stores.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <QHash>
#include <QSet>
#include <QString>

namespace kavro {

class SmartPlaylistCountCache {
public:
    // The count of the rules (their stored text) under these favourites, or none; with the
    // generation to hand to store() after counting.
    std::pair<std::optional<qint64>, std::uint64_t> lookup(const QString& rulesJson, const QSet<qint64>& favouriteTrackIds)
    {
        std::lock_guard guard(m_lock);
        if (favouriteTrackIds != m_favouriteTrackIds)
            return {std::nullopt, m_generation};
        const auto found = m_counts.constFind(rulesJson);
        return {found == m_counts.cend() ? std::nullopt : std::optional(*found), m_generation};
    }

    // Keeps the count unless the cache was cleared since `generation` was read.
    void store(const QString& rulesJson, const QSet<qint64>& favouriteTrackIds, std::uint64_t generation, qint64 count)
    {
        std::lock_guard guard(m_lock);
        if (generation != m_generation)
            return;
        if (favouriteTrackIds != m_favouriteTrackIds) {
            m_counts.clear();
            m_favouriteTrackIds = favouriteTrackIds;
        }
        m_counts.insert(rulesJson, count);
    }

    // A committed write's tables: anything but the playlists' own rows can change what rules match.
    void noteCommit(const QSet<QString>& tables)
    {
        for (const QString& table : tables)
            if (table != u"playlists" && table != u"playlist_tracks") {
                clear();
                return;
            }
    }

    void clear()
    {
        std::lock_guard guard(m_lock);
        m_counts.clear();
        ++m_generation;
    }

private:
    std::mutex m_lock;
    QHash<QString, qint64> m_counts;     // guarded by m_lock
    QSet<qint64> m_favouriteTrackIds;    // guarded by m_lock; what m_counts were counted with
    std::uint64_t m_generation = 0;      // guarded by m_lock
};

} // namespace kavro
