#include "Playback/Audio/QueuePlayer.h"

#include "Playback/Audio/LinearGain.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>
#include <QObject>

namespace kavro {

namespace queueing {

// How often the main thread collects what the render thread reported.
constexpr double kDrainIntervalSeconds = 0.01;
// An item a command takes away while it sounds fades out over this long instead of stopping dead
// (an edge in the wave clicks); only an item that sounded this recently does.
constexpr double kDepartSeconds = 0.005;
constexpr auto kDepartRecency = std::chrono::milliseconds(50);
constexpr int kMaxDepartSamples = 2048;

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
    GainRamp ramp; // a line to the volume, when one was asked for
    quint64 generation = 0;
    PlayerItem* adopted = nullptr; // may be taken over from the player that renders it
    PlayerItem* departing = nullptr; // taken away by a command while it sounded: it fades out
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
    PlayerItem* departing = nullptr; // published until the render thread took a snapshot with it
    bool fadeNextDeparture = false;
    quint64 departingGeneration = 0;
    const RenderPassClock* passClock = nullptr; // set only before rendering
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
    GainRamp ramp;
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
    std::atomic<quint64> finishedRamp{0}; // the serial of the last line the render ran to its end
    EventRing events;

    // Render thread.
    Snapshot local;
    PlayerItem* current = nullptr;
    PlayerItem* next = nullptr;
    bool stoppedAtEnd = false;
    LinearGain gain;
    const PlayerItem* gainItem = nullptr; // the item the last block's level belongs to
    quint32 reportedEpoch = 0;
    quint64 ownPasses = 0; // without a clock: the blocks this player rendered
    std::optional<float> adoptedGain; // the gain an item taken over had on its former player
    std::chrono::steady_clock::time_point lastFlow;
    std::vector<float> fadeSamples = std::vector<float>(kMaxDepartSamples); // what the departing item had next
    int fadeFrames = 0;  // of them
    int fadeDone = 0;    // already mixed in
    float fadeLevel = 0; // its level when it went
    int channels = 2;
    int departFrames = 0;

    // ---- main thread ----

    void publish()
    {
        Snapshot snapshot;
        snapshot.current = items.isEmpty() ? nullptr : items[0].get();
        snapshot.next = items.size() > 1 ? items[1].get() : nullptr;
        snapshot.playing = playing;
        snapshot.action = q.m_actionAtItemEnd;
        snapshot.volume = q.m_volume;
        snapshot.ramp = ramp;
        // An adoption lasts while its item is current.
        if (adopted && (items.isEmpty() || items[0].get() != adopted))
            adopted = nullptr;
        snapshot.adopted = adopted;
        snapshot.generation = ++generation;
        if (departing && departingGeneration > seenGeneration.load(std::memory_order_acquire))
            snapshot.departing = departing;
        else
            departing = nullptr;
        {
            std::lock_guard lock(snapshotMutex);
            published = snapshot;
        }
        scheduleDrain();
    }

    // Keeps a removed item alive until the render thread took a snapshot without it.
    void bury(ItemPtr item) { graveyard.append({std::move(item), generation + 1}); }
    // The current item taken away by a command, when a fade-out was asked for: the next snapshots
    // name it, so the render thread fades out what it was playing (alive in the graveyard till then).
    void depart(const ItemPtr& item)
    {
        if (!std::exchange(fadeNextDeparture, false))
            return;
        departing = item.get();
        departingGeneration = generation + 1;
    }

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
        takeDeparting(snapshot);
        local = snapshot;
        seenGeneration.store(snapshot.generation, std::memory_order_release);
    }

    // Copies the next frames of an item a command took away while it sounded, for a fade-out; it is
    // alive until seenGeneration names this snapshot.
    void takeDeparting(const Snapshot& snapshot) noexcept
    {
        PlayerItem* item = snapshot.departing;
        if (!item || item != gainItem || item == snapshot.current || item == snapshot.next
            || item->releasedBy.load(std::memory_order_relaxed) == this
            || !flowing.load(std::memory_order_relaxed)
            || std::chrono::steady_clock::now() - lastFlow > kDepartRecency)
            return;
        gainItem = nullptr;
        fadeFrames = fadeDone = 0;
        fadeLevel = gain.level();
        PcmChunkRing* ring = item->ring();
        const int wanted = std::min(departFrames, kMaxDepartSamples / std::max(channels, 1));
        while (ring && fadeFrames < wanted) {
            PcmChunk* chunk = ring->front();
            if (!chunk || chunk->epoch != item->epoch())
                break;
            const int offset = ring->frontOffset();
            const int count = std::min(chunk->frames - offset, wanted - fadeFrames);
            std::memcpy(fadeSamples.data() + qsizetype(fadeFrames) * channels,
                        chunk->samples + qsizetype(offset) * channels, size_t(count) * channels * sizeof(float));
            fadeFrames += count;
            ring->frontOffset() += count;
            if (ring->frontOffset() < chunk->frames || chunk->endOfStream)
                break;
            ring->pop();
        }
    }

    // Mixes the departing item's frames in, falling along a straight line to silence.
    void mixDeparting(float* interleaved, int frames) noexcept
    {
        const int count = std::min(frames, fadeFrames - fadeDone);
        for (int frame = 0; frame < count; ++frame) {
            const float level = fadeLevel * float(departFrames - (fadeDone + frame + 1)) / float(departFrames);
            for (int channel = 0; channel < channels; ++channel)
                interleaved[qsizetype(frame) * channels + channel] +=
                    fadeSamples[size_t(qsizetype(fadeDone + frame) * channels + channel)] * std::max(level, 0.0f);
        }
        fadeDone += std::max(count, 0);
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
    d->channels = std::max(format.channels, 1);
    d->departFrames = std::max(1, int(std::lround(kDepartSeconds * format.sampleRate)));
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
    if (index == 0)
        d->depart(item);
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
    d->depart(d->items.first());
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
    d->depart(d->items.first());
    d->bury(d->items.takeFirst());
    d->publish();
    d->currentItemChangedByCommand();
}

void QueuePlayer::adopt(ItemPtr item, std::optional<float> volume)
{
    if (!item)
        return;
    openAhead(item);
    if (volume) {
        m_volume = std::clamp(*volume, 0.0f, 1.0f);
        d->ramp = GainRamp{0, 0, d->ramp.serial + 1};
    }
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

void QueuePlayer::setRenderPassClock(const RenderPassClock* clock) noexcept { d->passClock = clock; }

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
    d->ramp = GainRamp{0, 0, d->ramp.serial + 1};
    d->publish();
}

void QueuePlayer::rampVolume(float from, float to, double seconds, const ItemPtr& after, const QueuePlayer* startsWith)
{
    m_volume = std::clamp(to, 0.0f, 1.0f);
    const qint64 frames = std::isfinite(seconds) ? std::llround(std::max(seconds, 0.0) * m_format.sampleRate) : 0;
    d->ramp = GainRamp{std::clamp(from, 0.0f, 1.0f), frames, d->ramp.serial + 1, after.get(),
                       startsWith ? &startsWith->d->flowing : nullptr};
    d->publish();
}

void QueuePlayer::fadeOutOnNextRemoval() { d->fadeNextDeparture = true; }

bool QueuePlayer::isRamping() const noexcept
{
    return d->ramp.frames > 0 && d->finishedRamp.load(std::memory_order_acquire) != d->ramp.serial;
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
    // A call for no frames (a parked input, a poll) renders nothing, so it claims nothing either.
    const bool counting = frames > 0;
    if (counting && !p.passClock)
        ++p.ownPasses;
    const quint64 pass = p.passClock ? p.passClock->current() : p.ownPasses;
    const int channels = m_format.channels;
    int done = 0;
    bool flowed = false;
    const PlayerItem* first = nullptr; // the first and the last item that flowed in this block
    const PlayerItem* last = nullptr;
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
            if (!flowed)
                first = item;
            last = item;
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

    // After a silent block there is nothing to smooth from, nor for a new item (the last block's
    // level was another item's): both start at the volume asked for, or on the line when one runs.
    std::optional<float> start;
    if (!p.flowing.load(std::memory_order_relaxed) || (first && first != p.gainItem))
        start = p.local.volume;
    if (p.adoptedGain && flowed) {
        // An item taken over goes on at the level it had where it played before.
        start = *p.adoptedGain;
        p.adoptedGain.reset();
    }
    const GainRamp& ramp = p.local.ramp;
    const bool rampWaits = ramp.after && (!first || first == ramp.after);
    if (ramp.startsWith && !p.gain.began(ramp.serial) && !ramp.startsWith->load(std::memory_order_acquire))
        p.gain.hold(interleaved, frames, channels, ramp.from);
    else
        p.gain.apply(interleaved, frames, channels, p.local.volume, rampWaits ? nullptr : &ramp, start, flowed);
    if (p.fadeDone < p.fadeFrames)
        p.mixDeparting(interleaved, frames);
    if (flowed)
        p.lastFlow = std::chrono::steady_clock::now();
    p.finishedRamp.store(p.gain.finishedSerial(), std::memory_order_release);
    if (flowed)
        p.gainItem = last;
    if (p.current && flowed)
        p.current->lastRenderGain.store(p.gain.level(), std::memory_order_relaxed);
    p.flowing.store(flowed, std::memory_order_release);
}

} // namespace kavro
