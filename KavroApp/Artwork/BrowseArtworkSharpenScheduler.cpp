#include "KavroApp/Artwork/BrowseArtworkSharpenScheduler.h"

#include "LibraryCore/Support/Scheduler.h"

#include <memory>
#include <utility>
#include <QHash>
#include <QList>
#include <QSet>

namespace kavro::BrowseArtworkSharpenScheduler {

namespace {

// Outside a running batch, pendingKeySet holds exactly pendingAlbumKeys and pendingWork one action
// for each; during a batch its keys that have not run yet stay in the set and the work map.
struct State {
    QList<QString> pendingAlbumKeys;
    QSet<QString> pendingKeySet;
    QHash<QString, SharpenAction> pendingWork;
    bool drainRunning = false;
    quint64 generation = 0; // a reset drops the drain in flight
    Scheduler* scheduler = nullptr;
};

State& state()
{
    static State s;
    return s;
}

Scheduler& scheduler()
{
    return state().scheduler ? *state().scheduler : Scheduler::main();
}

void scheduleDrainIfNeeded();

void finishDrain(quint64 generation)
{
    auto& s = state();
    if (generation != s.generation)
        return;
    s.drainRunning = false;
    if (!s.pendingAlbumKeys.isEmpty())
        scheduleDrainIfNeeded();
}

void runBatch(std::shared_ptr<const QList<QString>> batch, int index, quint64 generation);

// An action's completion: it moves the batch on once, when called or, failing that, when its last
// copy is dropped uncalled (a continuation dropped with the tile that owned it). A completion that
// never came would stall every later upgrade of the session.
class Completion {
public:
    explicit Completion(std::function<void()> next) : m_next(std::move(next)) {}
    Completion(const Completion&) = delete;
    Completion& operator=(const Completion&) = delete;
    ~Completion()
    {
        // May run off the main thread (a future's continuation going away): move on from there.
        if (!m_fired)
            scheduler().post(std::move(m_next), 0, &notifier());
    }
    void fire()
    {
        if (std::exchange(m_fired, true))
            return;
        m_next();
    }

private:
    std::function<void()> m_next;
    bool m_fired = false;
};

// Runs the batch's keys from index on, each action after the previous one has finished.
void runBatch(std::shared_ptr<const QList<QString>> batch, int index, quint64 generation)
{
    auto& s = state();
    if (generation != s.generation)
        return;
    for (; index < batch->size(); ++index) {
        const QString key = batch->at(index);
        s.pendingKeySet.remove(key);
        SharpenAction action = s.pendingWork.take(key);
        if (!action)
            continue;
        auto completion = std::make_shared<Completion>([batch, index, generation, key] {
            if (generation != state().generation)
                return;
            Q_EMIT notifier().didPrefetchAlbum(key);
            runBatch(batch, index + 1, generation);
        });
        action([completion] { completion->fire(); });
        return;
    }
    finishDrain(generation);
}

void drainNextBatch(quint64 generation)
{
    auto& s = state();
    if (generation != s.generation)
        return;
    const int count = std::min<int>(kBatchSize, int(s.pendingAlbumKeys.size()));
    auto batch = std::make_shared<const QList<QString>>(s.pendingAlbumKeys.mid(0, count));
    s.pendingAlbumKeys.remove(0, count);
    runBatch(std::move(batch), 0, generation);
}

void scheduleDrainIfNeeded()
{
    auto& s = state();
    if (s.drainRunning)
        return;
    s.drainRunning = true;
    const quint64 generation = s.generation;
    scheduler().post([generation] { drainNextBatch(generation); }, kBatchPauseSeconds, &notifier());
}

} // namespace

void schedule(const QString& albumKey, SharpenAction sharpen)
{
    if (albumKey.isEmpty())
        return;
    auto& s = state();
    s.pendingWork.insert(albumKey, std::move(sharpen));
    if (!s.pendingKeySet.contains(albumKey)) {
        s.pendingKeySet.insert(albumKey);
        s.pendingAlbumKeys.append(albumKey);
    }
    scheduleDrainIfNeeded();
}

BrowseArtworkSharpenSchedulerNotifier& notifier()
{
    static BrowseArtworkSharpenSchedulerNotifier n;
    return n;
}

void setSchedulerForTesting(Scheduler* scheduler)
{
    state().scheduler = scheduler;
}

void resetForTesting()
{
    auto& s = state();
    Scheduler* kept = s.scheduler;
    const quint64 generation = s.generation + 1;
    s = State{};
    s.scheduler = kept;
    s.generation = generation;
}

} // namespace kavro::BrowseArtworkSharpenScheduler
