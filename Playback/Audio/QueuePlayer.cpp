#include "Playback/Audio/QueuePlayer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <QObject>

namespace kavro {

namespace queueing {

// How often the main thread collects what the render thread reported.
constexpr double kDrainIntervalSeconds = 0.01;

struct RenderEvent {
    enum class Kind { ItemEnded, SeekReached };
    Kind kind = Kind::ItemEnded;
    PlayerItem* item = nullptr;
    bool failed = false;                                               // ItemEnded
    QueuePlayer::ActionAtItemEnd action = QueuePlayer::ActionAtItemEnd::Advance; // ItemEnded: what was done
    quint32 epoch = 0;                                                 // SeekReached
};

// Render thread (only producer) to main thread (only consumer): fixed slots, two atomic indexes.
class EventRing {
public:
    bool push(const RenderEvent& event) noexcept
    {
        const quint64 write = m_write.load(std::memory_order_relaxed);
        if (write - m_read.load(std::memory_order_acquire) >= m_events.size())
            return false;
        m_events[write % m_events.size()] = event;
        m_write.store(write + 1, std::memory_order_release);
        return true;
    }
    bool pop(RenderEvent& event) noexcept
    {
        const quint64 read = m_read.load(std::memory_order_relaxed);
        if (read == m_write.load(std::memory_order_acquire))
            return false;
        event = m_events[read % m_events.size()];
        m_read.store(read + 1, std::memory_order_release);
        return true;
    }

private:
    std::array<RenderEvent, 256> m_events{};
    std::atomic<quint64> m_write{0};
    std::atomic<quint64> m_read{0};
};

// What the render thread plays from, published by the main thread.
struct Snapshot {
    PlayerItem* current = nullptr;
    PlayerItem* next = nullptr;
    bool playing = false;
    QueuePlayer::ActionAtItemEnd action = QueuePlayer::ActionAtItemEnd::Advance;
    float volume = 1.0f;
    quint64 generation = 0;
    PlayerItem* adopted = nullptr; // may be taken over from the player that renders it
};

// Counts the passes of a mixer over the players that share it. Render thread only.
struct RenderPasses {
    quint64 current = 0;
};

} // namespace queueing

using namespace queueing;

// Lets decoding threads post status changes only while the player lives: they may outlive it.
struct StatusRelay {
    std::mutex mutex;
    QueuePlayer* player = nullptr; // null once the player is gone
    Scheduler* scheduler = nullptr;
    QObject* context = nullptr;
};

struct QueuePlayer::Private {
    explicit Private(QueuePlayer& owner) : q(owner) {}

    QueuePlayer& q;

    // Main thread.
    QList<ItemPtr> items;
    bool playing = false;
    std::unique_ptr<QObject> context = std::make_unique<QObject>(); // drops posted work when the player goes
    std::shared_ptr<StatusRelay> relay = std::make_shared<StatusRelay>();
    quint64 generation = 0;
    PlayerItem* adopted = nullptr;
    std::shared_ptr<RenderPasses> passes = std::make_shared<RenderPasses>(); // replaced only before rendering
    struct Buried {
        ItemPtr item;
        quint64 generation; // the first snapshot without the item
    };
    QList<Buried> graveyard;
    bool drainScheduled = false;
    struct PendingSeek {
        ItemPtr item;
        quint32 epoch = 0;
        qint64 frame = 0;
        std::function<void(bool)> completion;
    };
    std::optional<PendingSeek> seek;
    struct Observer {
        int token = 0;
        double interval = 0;
        std::function<void(double)> callback;
    };
    QList<std::shared_ptr<Observer>> observers;
    int nextToken = 1;

    // Shared between the threads.
    std::mutex snapshotMutex; // guards published; the render thread only ever try_locks it
    Snapshot published;
    std::atomic<quint64> seenGeneration{0};
    std::atomic<bool> flowing{false};
    EventRing events;

    // Render thread.
    Snapshot local;
    PlayerItem* current = nullptr;
    PlayerItem* next = nullptr;
    bool stoppedAtEnd = false;
    float gain = 1.0f;
    quint32 reportedEpoch = 0;
    quint64 lastPass = 0;
    std::optional<float> adoptedGain; // the gain an item taken over had on its former player

    // ---- main thread ----

    void publish()
    {
        Snapshot snapshot;
        snapshot.current = items.isEmpty() ? nullptr : items[0].get();
        snapshot.next = items.size() > 1 ? items[1].get() : nullptr;
        snapshot.playing = playing;
        snapshot.action = q.m_actionAtItemEnd;
        snapshot.volume = q.m_volume;
        // An adoption lasts while its item is current.
        if (adopted && (items.isEmpty() || items[0].get() != adopted))
            adopted = nullptr;
        snapshot.adopted = adopted;
        snapshot.generation = ++generation;
        {
            std::lock_guard lock(snapshotMutex);
            published = snapshot;
        }
        scheduleDrain();
    }

    // Keeps a removed item alive until the render thread took a snapshot without it.
    void bury(ItemPtr item) { graveyard.append({std::move(item), generation + 1}); }

    ItemPtr find(const PlayerItem* item) const
    {
        for (const ItemPtr& candidate : items)
            if (candidate.get() == item)
                return candidate;
        for (const Buried& buried : graveyard)
            if (buried.item.get() == item)
                return buried.item;
        return {};
    }

    void scheduleDrain()
    {
        if (drainScheduled)
            return;
        drainScheduled = true;
        q.m_scheduler.post([this] { drain(); }, kDrainIntervalSeconds, context.get());
    }

    void drain()
    {
        drainScheduled = false;
        const quint64 seen = seenGeneration.load(std::memory_order_acquire);
        RenderEvent event;
        while (events.pop(event))
            handle(event);
        releaseItemsTakenOver();
        graveyard.removeIf([seen](const Buried& buried) { return buried.generation <= seen; });
        // Until the render thread lets go (it may not run at all: no sound server), an item only the
        // graveyard holds keeps its memory but not its decoding thread's work.
        for (const Buried& buried : graveyard)
            if (buried.item.use_count() == 1)
                buried.item->stopDecoding();
        if (!items.isEmpty() || playing || !graveyard.isEmpty())
            scheduleDrain();
    }

    // Items another player took over (adopt) leave this one; with none left it stops.
    void releaseItemsTakenOver()
    {
        bool released = false;
        for (const ItemPtr& item : QList(items)) {
            if (item->releasedBy.load(std::memory_order_acquire) == this) {
                q.remove(item);
                released = true;
            }
        }
        if (released && items.isEmpty() && playing) {
            playing = false;
            publish();
        }
    }

    void handle(const RenderEvent& event)
    {
        const ItemPtr item = find(event.item);
        if (!item)
            return;
        if (event.kind == RenderEvent::Kind::SeekReached) {
            if (seek && seek->item == item && seek->epoch == event.epoch) {
                finishSeek(true);
                notifyJump();
            }
            return;
        }
        // The player stopped at the item's end; an item that is no longer current (replaced or
        // handed over meanwhile) leaves its successor playing.
        if (event.action == ActionAtItemEnd::Pause && !items.isEmpty() && items[0] == item) {
            playing = false;
            publish();
        }
        if (event.failed) {
            if (q.onItemFailedToPlayToEnd)
                q.onItemFailedToPlayToEnd(item, item->errorText());
        } else if (q.onItemPlayedToEnd) {
            q.onItemPlayedToEnd(item);
        }
        // The render thread went on already; the list follows unless the handler moved it itself.
        if (event.action == ActionAtItemEnd::Advance && !items.isEmpty() && items[0] == item) {
            items.removeFirst();
            bury(item);
            supersedeSeekUnlessCurrent();
            publish();
            if (q.onCurrentItemChanged)
                q.onCurrentItemChanged();
            notifyJump();
        }
    }

    void finishSeek(bool finished)
    {
        if (!seek)
            return;
        std::function<void(bool)> completion = std::move(seek->completion);
        seek.reset();
        if (completion)
            completion(finished);
    }

    void supersedeSeekUnlessCurrent()
    {
        if (seek && (items.isEmpty() || items[0] != seek->item))
            finishSeek(false);
    }

    // After a main-thread change of the current item, tells the listeners asynchronously.
    void currentItemChangedByCommand()
    {
        supersedeSeekUnlessCurrent();
        q.m_scheduler.post(
            [this] {
                if (q.onCurrentItemChanged)
                    q.onCurrentItemChanged();
                notifyJump();
            },
            0, context.get());
    }

    void notifyJump()
    {
        const double now = q.currentTimeSeconds();
        for (const std::shared_ptr<Observer>& observer : QList(observers))
            observer->callback(now);
    }

    void armObserver(const std::weak_ptr<Observer>& weak, double interval)
    {
        q.m_scheduler.post(
            [this, weak, interval] {
                std::shared_ptr<Observer> observer = weak.lock();
                if (!observer)
                    return;
                armObserver(weak, interval);
                if (playing && !items.isEmpty())
                    observer->callback(q.currentTimeSeconds());
            },
            interval, context.get());
    }

    // ---- render thread ----

    void takeSnapshot() noexcept
    {
        if (!snapshotMutex.try_lock())
            return;
        const Snapshot snapshot = published;
        snapshotMutex.unlock();
        if (snapshot.generation == local.generation)
            return;
        if (current && current != snapshot.current && current == snapshot.next) {
            // Already went on into the item the main thread still lists second; it catches up later.
            next = nullptr;
        } else {
            if (current != snapshot.current)
                reportedEpoch = 0;
            current = snapshot.current;
            next = snapshot.next;
        }
        stoppedAtEnd = false;
        local = snapshot;
        seenGeneration.store(snapshot.generation, std::memory_order_release);
    }

    // The current item's oldest chunk of its current epoch, dropping stale ones; null while none waits.
    PcmChunk* freshFront(PlayerItem& item, PcmChunkRing& ring) noexcept
    {
        const quint32 epoch = item.epoch();
        for (;;) {
            PcmChunk* chunk = ring.front();
            if (!chunk)
                return nullptr;
            if (chunk->epoch != epoch) {
                ring.pop();
                continue;
            }
            if (epoch != reportedEpoch) {
                reportedEpoch = epoch;
                RenderEvent event;
                event.kind = RenderEvent::Kind::SeekReached;
                event.item = &item;
                event.epoch = epoch;
                events.push(event);
            }
            item.renderedFrame.store(chunk->startFrame + ring.frontOffset(), std::memory_order_relaxed);
            item.renderedEpoch.store(epoch, std::memory_order_release);
            return chunk;
        }
    }

    // Whether this player may render the item in this pass. An item it handed over is no longer
    // its own. An adopted item that another player renders is taken over when this player is about to
    // play (claim): at once when that player has not rendered it in this pass yet, else from the next
    // pass on; that player renders it no more either way. Items shared otherwise (with a player that
    // is not pulled meanwhile) are anyone's.
    bool mayRender(PlayerItem& item, quint64 pass, bool claim) noexcept
    {
        if (item.releasedBy.load(std::memory_order_relaxed) == this)
            return false;
        const void* renderer = item.lastRenderer.load(std::memory_order_relaxed);
        if (&item != local.adopted || !renderer || renderer == this)
            return true;
        if (!claim)
            return false;
        item.releasedBy.store(renderer, std::memory_order_release);
        adoptedGain = item.lastRenderGain.load(std::memory_order_relaxed);
        return item.lastRenderPass.load(std::memory_order_relaxed) != pass;
    }

    void itemEnded(PlayerItem* item, bool failed) noexcept
    {
        RenderEvent event;
        event.item = item;
        event.failed = failed;
        event.action = local.action;
        switch (local.action) {
        case ActionAtItemEnd::Advance:
            current = next;
            next = nullptr;
            reportedEpoch = 0;
            break;
        case ActionAtItemEnd::Pause:
            stoppedAtEnd = true;
            break;
        case ActionAtItemEnd::None:
            break;
        }
        events.push(event);
    }
};

QueuePlayer::QueuePlayer(AudioOutput& output, Scheduler& scheduler) : QueuePlayer(output.format(), scheduler)
{
    m_output = &output;
    m_output->setSource(this);
}

QueuePlayer::QueuePlayer(const AudioFormat& format, Scheduler& scheduler)
    : d(new Private(*this)), m_scheduler(scheduler), m_format(format)
{
    d->relay->player = this;
    d->relay->scheduler = &scheduler;
    d->relay->context = d->context.get();
}

QueuePlayer::~QueuePlayer()
{
    if (m_output)
        m_output->setSource(nullptr);
    std::lock_guard lock(d->relay->mutex);
    d->relay->player = nullptr;
}

QList<QueuePlayer::ItemPtr> QueuePlayer::items() const { return d->items; }

QueuePlayer::ItemPtr QueuePlayer::currentItem() const { return d->items.isEmpty() ? ItemPtr() : d->items.first(); }

void QueuePlayer::openAhead(const ItemPtr& item)
{
    if (!item)
        return;
    std::weak_ptr<PlayerItem> weak = item;
    std::shared_ptr<StatusRelay> relay = d->relay;
    item->open(m_format, [relay, weak] {
        std::lock_guard lock(relay->mutex);
        if (!relay->player)
            return;
        QueuePlayer* player = relay->player;
        relay->scheduler->post(
            [player, weak] {
                if (ItemPtr item = weak.lock(); item && player->onItemStatusChanged)
                    player->onItemStatusChanged(item);
            },
            0, relay->context);
    });
}

void QueuePlayer::insert(ItemPtr item, const ItemPtr& after)
{
    if (!item || d->items.contains(item))
        return;
    openAhead(item);
    const bool wasEmpty = d->items.isEmpty();
    const qsizetype index = after ? d->items.indexOf(after) : -1;
    if (index < 0)
        d->items.append(std::move(item));
    else
        d->items.insert(index + 1, std::move(item));
    d->publish();
    if (wasEmpty)
        d->currentItemChangedByCommand();
}

void QueuePlayer::remove(const ItemPtr& item)
{
    const qsizetype index = d->items.indexOf(item);
    if (index < 0)
        return;
    d->items.removeAt(index);
    d->bury(item);
    d->publish();
    if (index == 0)
        d->currentItemChangedByCommand();
}

void QueuePlayer::removeAllItems()
{
    if (d->items.isEmpty())
        return;
    for (ItemPtr& item : d->items)
        d->bury(std::move(item));
    d->items.clear();
    d->publish();
    d->currentItemChangedByCommand();
}

void QueuePlayer::advanceToNextItem()
{
    if (d->items.isEmpty())
        return;
    d->bury(d->items.takeFirst());
    d->publish();
    d->currentItemChangedByCommand();
}

void QueuePlayer::adopt(ItemPtr item, std::optional<float> volume)
{
    if (!item)
        return;
    openAhead(item);
    if (volume)
        m_volume = std::clamp(*volume, 0.0f, 1.0f);
    const bool wasCurrent = !d->items.isEmpty() && d->items[0] == item;
    for (ItemPtr& listed : d->items)
        if (listed != item)
            d->bury(std::move(listed));
    d->items = {item};
    d->adopted = item.get();
    d->publish();
    if (!wasCurrent)
        d->currentItemChangedByCommand();
}

void QueuePlayer::shareRenderPasses(QueuePlayer& other) { other.d->passes = d->passes; }

void QueuePlayer::play()
{
    d->playing = true;
    d->publish();
}

void QueuePlayer::pause()
{
    d->playing = false;
    d->publish();
}

bool QueuePlayer::isPlayRequested() const noexcept { return d->playing; }

float QueuePlayer::rate() const noexcept { return d->flowing.load(std::memory_order_acquire) ? 1.0f : 0.0f; }

void QueuePlayer::setVolume(float volume)
{
    m_volume = std::clamp(volume, 0.0f, 1.0f);
    d->publish();
}

void QueuePlayer::setActionAtItemEnd(ActionAtItemEnd action)
{
    m_actionAtItemEnd = action;
    d->publish();
}

double QueuePlayer::currentTimeSeconds() const
{
    const ItemPtr item = currentItem();
    if (!item)
        return 0;
    const qint64 frame = d->seek && d->seek->item == item ? d->seek->frame
                                                          : item->renderedFrame.load(std::memory_order_relaxed);
    return double(frame) / m_format.sampleRate;
}

void QueuePlayer::seek(double seconds, std::function<void(bool finished)> completion)
{
    const ItemPtr item = currentItem();
    d->finishSeek(false);
    if (!item) {
        if (completion)
            completion(false);
        return;
    }
    const double rounded = std::round(std::max(0.0, seconds) * 600.0) / 600.0;
    const qint64 frame = std::llround(rounded * m_format.sampleRate);
    const quint32 epoch = item->requestSeek(frame);
    d->seek = Private::PendingSeek{item, epoch, frame, std::move(completion)};
    d->scheduleDrain();
    d->notifyJump();
}

int QueuePlayer::addPeriodicTimeObserver(double intervalSeconds, std::function<void(double seconds)> observer)
{
    auto entry = std::make_shared<Private::Observer>();
    entry->token = d->nextToken++;
    entry->interval = std::max(0.001, intervalSeconds);
    entry->callback = std::move(observer);
    d->observers.append(entry);
    d->armObserver(entry, entry->interval);
    return entry->token;
}

void QueuePlayer::removeTimeObserver(int token)
{
    d->observers.removeIf([token](const std::shared_ptr<Private::Observer>& observer) { return observer->token == token; });
}

void QueuePlayer::render(float* interleaved, int frames) noexcept
{
    Private& p = *d;
    p.takeSnapshot();
    // The first player of a pass to render opens the next one (it rendered in the current one already).
    const bool counting = frames > 0;
    if (counting) {
        if (p.lastPass == p.passes->current)
            ++p.passes->current;
        p.lastPass = p.passes->current;
    }
    const quint64 pass = p.passes->current;
    const int channels = m_format.channels;
    int done = 0;
    bool flowed = false;
    while (PlayerItem* item = p.current) {
        PcmChunkRing* ring = item->ring();
        if (!ring || !p.mayRender(*item, pass, counting && p.local.playing && !p.stoppedAtEnd))
            break;
        PcmChunk* chunk = p.freshFront(*item, *ring);
        if (!chunk || !p.local.playing || p.stoppedAtEnd || done == frames)
            break;
        const int offset = ring->frontOffset();
        const int count = std::min(chunk->frames - offset, frames - done);
        if (count > 0) {
            float* out = interleaved + qsizetype(done) * channels;
            std::memcpy(out, chunk->samples + qsizetype(offset) * channels, size_t(count) * channels * sizeof(float));
            m_tap.process(out, count, channels, m_format.sampleRate, item->tapFramesSeen);
            done += count;
            ring->frontOffset() += count;
            item->renderedFrame.store(chunk->startFrame + offset + count, std::memory_order_relaxed);
            item->lastRenderPass.store(pass, std::memory_order_relaxed);
            item->lastRenderer.store(&p, std::memory_order_relaxed);
            flowed = true;
        }
        if (ring->frontOffset() < chunk->frames)
            continue;
        const bool end = chunk->endOfStream;
        const bool failed = chunk->failed;
        ring->pop();
        if (end)
            p.itemEnded(item, failed);
    }
    std::fill(interleaved + qsizetype(done) * channels, interleaved + qsizetype(frames) * channels, 0.0f);

    // The gain moves linearly from the last block's to the volume across this block; after a silent
    // block there is nothing to smooth from.
    const float target = p.local.volume;
    float start = p.flowing.load(std::memory_order_relaxed) ? p.gain : target;
    if (p.adoptedGain && flowed) {
        // An item taken over goes on at the level it had where it played before.
        start = *p.adoptedGain;
        p.adoptedGain.reset();
    }
    if (start == target) {
        if (target != 1.0f)
            for (qsizetype i = 0, n = qsizetype(frames) * channels; i < n; ++i)
                interleaved[i] *= target;
    } else {
        for (int frame = 0; frame < frames; ++frame) {
            const float gain = start + (target - start) * float(frame + 1) / float(frames);
            for (int channel = 0; channel < channels; ++channel)
                interleaved[qsizetype(frame) * channels + channel] *= gain;
        }
    }
    p.gain = target;
    if (p.current && flowed)
        p.current->lastRenderGain.store(target, std::memory_order_relaxed);
    p.flowing.store(flowed, std::memory_order_release);
}

} // namespace kavro
