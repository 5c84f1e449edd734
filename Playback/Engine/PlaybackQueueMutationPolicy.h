// The burst rule of the enqueue commands: the same command for the same tracks in the same order
// is accepted at most once per window, so a repeated trigger adds the tracks only once. A rejected
// command is dropped and never extends the window. Plain functions; any thread.
#pragma once

#include <cmath>
#include <optional>
#include <QDateTime>
#include <QHash>
#include <QList>

namespace kavro::PlaybackQueueMutationPolicy {

inline constexpr double burstWindow = 0.9;

// Adding to the queue and playing after share one window: both append.
enum class Action { playNext, playAfter, addToQueue };

struct BurstKey {
    Action action = Action::playNext;
    QList<qint64> trackIds; // order matters: the same tracks in another order are another key
    bool operator==(const BurstKey&) const = default;
};

inline size_t qHash(const BurstKey& key, size_t seed = 0) noexcept
{
    return ::qHashMulti(seed, int(key.action), key.trackIds);
}

using Expirations = QHash<BurstKey, QDateTime>;

struct Decision {
    bool accepted = false;
    std::optional<int> burstMsRemaining; // until the same command is accepted again
    bool operator==(const Decision&) const = default;
};

struct Evaluation {
    Decision decision;
    Expirations nextExpirations;
};

// The entries that expire strictly after now.
inline Expirations pruneExpirations(const Expirations& expirations, const QDateTime& now)
{
    Expirations kept;
    for (auto it = expirations.cbegin(); it != expirations.cend(); ++it)
        if (it.value() > now)
            kept.insert(it.key(), it.value());
    return kept;
}

inline Evaluation evaluateMutation(Action action, const QList<qint64>& trackIds, const Expirations& expirations,
                                   const QDateTime& now, double window)
{
    if (trackIds.isEmpty())
        return {{false, std::nullopt}, expirations};
    Expirations pruned = pruneExpirations(expirations, now);
    const BurstKey key{action == Action::addToQueue ? Action::playAfter : action, trackIds};
    if (const auto found = pruned.constFind(key); found != pruned.cend() && found.value() > now)
        return {{false, int(std::llround(double(now.msecsTo(found.value()))))}, pruned};
    pruned.insert(key, now.addMSecs(std::llround(window * 1000.0)));
    return {{true, std::nullopt}, pruned};
}

} // namespace kavro::PlaybackQueueMutationPolicy
