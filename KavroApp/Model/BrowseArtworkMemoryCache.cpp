#include "KavroApp/Model/BrowseArtworkMemoryCache.h"

#include <QHash>
#include <QList>

namespace kavro::BrowseArtworkMemoryCache {

namespace {

// A key's image as both stores share it: a store puts the same box into the cache and the recent
// list, so a key has at most one image however many stores hold it, and is counted once.
struct Held {
    Box box;
    qint64 cost = 0;
    bool inCache = false;
    bool inRecent = false;
};

struct State {
    QHash<QString, Held> held;   // keys held by either store
    QList<QString> cacheOrder;   // keys in the cache, by last store, oldest first
    QList<QString> recentOrder;  // keys in the recent list, by last store, oldest first
    qint64 bytes = 0;            // sum of the costs in held
};

State& state()
{
    static State s;
    return s;
}

qint64 costOf(const QImage& image)
{
    return qint64(image.width()) * image.height() * 4;
}

void forget(State& s, const QString& key)
{
    const auto it = s.held.constFind(key);
    if (it == s.held.cend())
        return;
    s.bytes -= it->cost;
    s.held.erase(it);
}

void leaveCache(State& s, const QString& key)
{
    auto it = s.held.find(key);
    if (it == s.held.end())
        return;
    it->inCache = false;
    if (!it->inRecent)
        forget(s, key);
}

void leaveRecent(State& s, const QString& key)
{
    auto it = s.held.find(key);
    if (it == s.held.end())
        return;
    it->inRecent = false;
    if (!it->inCache)
        forget(s, key);
}

// Over budget: the cache's own entries go first, oldest first; then the recent list yields too,
// since the budget holds for everything this process keeps.
void trimToBudget(State& s)
{
    for (int i = 0; s.bytes > kCostLimitBytes && i < s.cacheOrder.size();) {
        const QString key = s.cacheOrder.at(i);
        if (s.held.value(key).inRecent) {
            ++i;
            continue;
        }
        s.cacheOrder.removeAt(i);
        leaveCache(s, key);
    }
    while (s.bytes > kCostLimitBytes && !s.recentOrder.isEmpty()) {
        const QString key = s.recentOrder.takeFirst();
        s.cacheOrder.removeOne(key);
        forget(s, key);
    }
}

} // namespace

std::optional<Box> entry(const QString& albumKey, Quality minimumQuality)
{
    const auto& s = state();
    const auto it = s.held.constFind(albumKey);
    if (it == s.held.cend())
        return std::nullopt;
    if (minimumQuality == Quality::full && it->box.quality != Quality::full)
        return std::nullopt;
    return it->box;
}

void store(const QImage& image, const QString& albumKey, Quality quality)
{
    auto& s = state();
    if (const auto it = s.held.constFind(albumKey); it != s.held.cend()) {
        if (it->box.quality == Quality::full && quality == Quality::preview)
            return;
        s.bytes -= it->cost;
    }
    const qint64 cost = costOf(image);
    s.held.insert(albumKey, Held{Box{image, quality}, cost, true, true});
    s.bytes += cost;

    s.cacheOrder.removeAll(albumKey);
    s.cacheOrder.append(albumKey);
    s.recentOrder.removeAll(albumKey);
    s.recentOrder.append(albumKey);

    while (s.recentOrder.size() > kRecentLimit)
        leaveRecent(s, s.recentOrder.takeFirst());
    while (s.cacheOrder.size() > kCacheCountLimit)
        leaveCache(s, s.cacheOrder.takeFirst());
    trimToBudget(s);
}

std::optional<Quality> quality(const QString& albumKey)
{
    const auto& s = state();
    const auto it = s.held.constFind(albumKey);
    if (it == s.held.cend())
        return std::nullopt;
    return it->box.quality;
}

void removeAll()
{
    state() = State{};
}

qint64 accountedBytes()
{
    return state().bytes;
}

bool isRecent(const QString& albumKey)
{
    return state().held.value(albumKey).inRecent;
}

} // namespace kavro::BrowseArtworkMemoryCache
