#include "Playback/Audio/QueuePlayer.h"

#include "Playback/Audio/LinearGain.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>
#include <QObject>

namespace kavro {

namespace queueing {

// How often the main thread collects what the render thread reported.
constexpr double kDrainIntervalSeconds = 0.01;
// A cut (a seek, the sounding item taken away, a pause) never stops the wave dead: what was to
// play next sounds on until the new frames flow (a decoder on a busy machine needs a moment for
// them), at most this long (as much as an item decodes ahead)...
constexpr double kBridgeSeconds = 2.0;
// What replaces a bridge starts once this much of it is decoded ahead of the block: a cut that
// follows at once (a second seek) then has enough to carry over in turn.
constexpr double kReadyLeadSeconds = 0.2;
// ...then the two cross over along half cosines (GainRampPacing::joinSeconds): no edge in the wave,
// no corner in the level.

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
    bool isEmpty() const noexcept
    {
        return m_read.load(std::memory_order_relaxed) == m_write.load(std::memory_order_acquire);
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
    quint64 adoptSerial = 0;       // a new one for every adoption
    PlayerItem* departing = nullptr; // taken away by a command while it may have sounded
    quint64 departingAdoptSerial = 0; // the adoption it left by, when it had been adopted here
    bool halted = false; // paused at once, for a hand-over: nothing sounds on
    float continueLevel = 1.0f; // a new serial: the next frames go on at this level
    quint64 continueSerial = 0;
    quint64 riseSerial = 0; // a new serial: the next frames that flow rise from silence
    quint64 riseAfterCutSerial = 0; // a new serial: so do frames that follow a cut or silence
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
    quint64 adoptSerial = 0;
    PlayerItem* departing = nullptr; // published until the render thread took a snapshot with it
    quint64 departingGeneration = 0;
    quint64 departingAdoptSerial = 0;
    bool halted = false;
    float continueLevel = 1.0f;
    quint64 continueSerial = 0;
    quint64 riseSerial = 0;
    quint64 riseAfterCutSerial = 0;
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
    std::atomic<bool> heard{false};
    std::atomic<bool> carrying{false};
    std::atomic<quint64> finishedRamp{0}; // the serial of the last line the render ran to its end
    std::atomic<quint64> levelRendered{0}; // the last snapshot whose level a block with frames applied
    quint64 levelGeneration = 0;            // main thread: the snapshot of the last level asked for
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
    // The adoption already taken over: the item stays current here, and a reader that shares it
    // later (the equaliser's graph back on the same item) is not its former player.
    quint64 claimedAdoptSerial = 0;
    // An item taken over that sounded on its former player and has not flowed here yet: a seek
    // that lands before its first block here carries its frames over as this player's own would.
    const PlayerItem* takenOver = nullptr;
    // The same for the current item after continueFrom (another reader of it stopped at once), kept
    // while parked: the switch to this player may come a block later.
    bool continuing = false;
    int channels = 2;
    // True while the last block with frames had item frames flow and no cut came since: only what
    // sounds is carried over a cut.
    bool sounding = false;
    // What was to play next when a cut came, played on at the level it had (the bridge), until the
    // frames that replace it flow; then it falls while they rise. Sized once.
    std::vector<float> bridge;
    int bridgeCapacity = 0; // frames
    int bridgeFrames = 0;   // captured
    int bridgeAt = 0;       // played
    float bridgeLevel = 0;
    int bridgeFadeAt = -1;  // frames of its fall so far; -1 while it sustains
    int bridgeFadeLength = 0;
    // The rest of an earlier bridge's fall when a new cut came during it, weighted, added as it is.
    std::vector<float> tail;
    int tailFrames = 0;
    int tailAt = 0;
    int joinFrames = 1;
    int readyLead = 0; // frames
    bool joinPending = false; // the frames that flow next follow a cut (or a fall for want of frames)
    int fadeInAt = -1;        // frames of their rise so far; -1: none
    // Until frames flow: what flows after a cut, or after a block in which nothing sounded (the
    // item had ended), rises from silence even where nothing was left to carry over.
    bool riseAfterCut = false;
    // The block's item that ended into the next one without a gap, and that one: a join on the
    // block's last frame leaves the level to the next item, which goes on from it.
    const PlayerItem* endedFrom = nullptr;
    const PlayerItem* endedInto = nullptr;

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
        snapshot.adoptSerial = adoptSerial;
        snapshot.halted = halted && !playing;
        snapshot.continueLevel = continueLevel;
        snapshot.continueSerial = continueSerial;
        snapshot.riseSerial = riseSerial;
        snapshot.riseAfterCutSerial = riseAfterCutSerial;
        snapshot.generation = ++generation;
        if (departing && departingGeneration > seenGeneration.load(std::memory_order_acquire)) {
            snapshot.departing = departing;
            snapshot.departingAdoptSerial = departingAdoptSerial;
        } else {
            departing = nullptr;
        }
        {
            std::lock_guard lock(snapshotMutex);
            published = snapshot;
        }
        scheduleDrain();
    }

    // Keeps a removed item alive until the render thread took a snapshot without it.
    void bury(ItemPtr item) { graveyard.append({std::move(item), generation + 1}); }
    // The current item taken away by a command: the next snapshots name it, so the render thread
    // carries over what it was playing (the item stays alive in the graveyard till then).
    void depart(const ItemPtr& item)
    {
        departing = item.get();
        departingGeneration = generation + 1;
        departingAdoptSerial = item.get() == adopted ? adoptSerial : 0;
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

    // rendering false: parked, taking the news only.
    void takeSnapshot(bool rendering = true) noexcept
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
        // Paused at once for a hand-over: another reader goes on from the frame this one stopped at.
        if (snapshot.halted)
            sounding = false;
        // Taking over from another reader: its level comes along, as with an adopted item, and its
        // frames go on from there, not rising as after a cut this player made earlier (an overlap
        // cancelled here, whose frames nobody plays on).
        if (snapshot.continueSerial != local.continueSerial) {
            adoptedGain = snapshot.continueLevel;
            continuing = true;
            joinPending = false;
            riseAfterCut = false;
        }
        if (snapshot.riseSerial != local.riseSerial)
            joinPending = true;
        if (snapshot.riseAfterCutSerial != local.riseAfterCutSerial && rendering)
            riseAfterCut = true;
        if (rendering)
            letGoOfUnclaimedAdoption(snapshot);
        takeDeparting(snapshot, rendering);
        // A pause carries over what was to play next too, so it falls instead of stopping dead.
        if (local.playing && !snapshot.playing && current)
            if (PcmChunkRing* ring = current->ring(); ring && sounding && current == gainItem) {
                captureNext(*ring, current->epoch(), joinFrames);
                // It falls at once, whatever comes next (a play again brings the frames back rising).
                beginBridgeFall();
            }
        local = snapshot;
        seenGeneration.store(snapshot.generation, std::memory_order_release);
    }

    // An item adopted here and taken away again before this player claimed it still plays on its
    // former player, which lets go of it only for this one: claimed now, it leaves that player,
    // and its next frames fall here from the level they had there, as what a cut carries over
    // (unless that player let go of it itself, falling there).
    void letGoOfUnclaimedAdoption(const Snapshot& snapshot) noexcept
    {
        PlayerItem* item = snapshot.departing;
        if (!item || !snapshot.departingAdoptSerial || snapshot.departingAdoptSerial == claimedAdoptSerial
            || item == snapshot.current || item == snapshot.next)
            return;
        const void* renderer = item->lastRenderer.load(std::memory_order_relaxed);
        if (!renderer || renderer == this || item->releasedBy.load(std::memory_order_relaxed) == renderer)
            return;
        claimedAdoptSerial = snapshot.departingAdoptSerial;
        item->releasedBy.store(renderer, std::memory_order_release);
        gainItem = nullptr;
        if (PcmChunkRing* ring = item->ring()) {
            captureNext(*ring, item->epoch(), bridgeCapacity);
            bridgeLevel = item->lastRenderGain.load(std::memory_order_relaxed);
        }
    }

    // Carries over the next frames of an item a command took away while it sounded; it is alive
    // until seenGeneration names this snapshot. An item another player took over goes on there.
    void takeDeparting(const Snapshot& snapshot, bool rendering) noexcept
    {
        PlayerItem* item = snapshot.departing;
        if (!item || item == snapshot.current || item == snapshot.next
            || item->releasedBy.load(std::memory_order_relaxed) == this)
            return;
        if (!sounding && rendering && continuing && adoptedGain && !snapshot.departingAdoptSerial) {
            // Handed over here by a reader that stopped at once, and taken away before a frame of
            // it flowed, with no other reader told to go on with it since: nobody plays it on, so
            // it falls here from the level heard there. One that had ended leaves the level to what
            // goes on after it (a gapless join).
            const void* renderer = item->lastRenderer.load(std::memory_order_relaxed);
            PcmChunkRing* ring = item->ring();
            if (!renderer || renderer == this || !ring || item->handedTo.load(std::memory_order_acquire) != this)
                return;
            const PcmChunk* front = ring->peek(0);
            if (!front || front->frames <= ring->frontOffset())
                return;
            captureNext(*ring, item->epoch(), bridgeCapacity);
            bridgeLevel = *adoptedGain;
            continuing = false;
            adoptedGain.reset();
            return;
        }
        if (!sounding || item != gainItem)
            return;
        gainItem = nullptr;
        // Nobody renders it now: a player it was adopted by, taking its departure, leaves it alone.
        item->lastRenderer.store(nullptr, std::memory_order_relaxed);
        if (PcmChunkRing* ring = item->ring())
            captureNext(*ring, item->epoch(), bridgeCapacity);
    }

    // What the ring would play next: the chunks a seek has not replaced yet while they stand at its
    // front (the seek came after the last block), else those of the current epoch.
    void captureNext(PcmChunkRing& ring, quint32 epoch, int wanted) noexcept
    {
        const PcmChunk* front = ring.peek(0);
        capture(ring, epoch, !front || front->epoch == epoch, wanted);
    }

    // Copies up to the given frames from the front of the ring into a new bridge, leaving the ring
    // as it is (another reader may go on from there, or a resume): the chunks of the epoch
    // (matching) or of any other (not matching: what a seek left). The level they sounded at comes
    // with them; an earlier bridge still falling goes on as the tail.
    void capture(PcmChunkRing& ring, quint32 epoch, bool matching, int wanted) noexcept
    {
        sounding = false;
        const float level = gain.level() * (fadeInAt >= 0 ? rise(fadeInAt, joinFrames) : 1.0f);
        fadeInAt = -1;
        keepFallAsTail();
        bridgeFrames = bridgeAt = 0;
        bridgeFadeAt = -1;
        bridgeLevel = level;
        wanted = std::min(wanted, bridgeCapacity);
        int offset = ring.frontOffset();
        for (int behind = 0; bridgeFrames < wanted; ++behind, offset = 0) {
            const PcmChunk* chunk = ring.peek(behind);
            if (!chunk || (chunk->epoch == epoch) != matching)
                break;
            const int count = std::min(chunk->frames - offset, wanted - bridgeFrames);
            std::memcpy(bridge.data() + qsizetype(bridgeFrames) * channels, chunk->samples + qsizetype(offset) * channels,
                        size_t(std::max(count, 0)) * channels * sizeof(float));
            bridgeFrames += std::max(count, 0);
            if (chunk->endOfStream)
                break;
        }
        // Nothing was left to sound (the item had ended): what follows starts as it comes, unless
        // it is to rise after a cut.
        joinPending = bridgeFrames > 0 || riseAfterCut;
    }

    static float rise(int step, int length) noexcept
    {
        return 0.5f - 0.5f * std::cos(std::numbers::pi_v<float> * float(step + 1) / float(length));
    }

    // A bridge part way through its fall: the rest of the fall, weighted, into the tail.
    void keepFallAsTail() noexcept
    {
        tailFrames = tailAt = 0;
        if (bridgeFadeAt < 0)
            return;
        for (; bridgeFadeAt < bridgeFadeLength && bridgeAt < bridgeFrames && tailFrames < joinFrames;
             ++bridgeFadeAt, ++bridgeAt, ++tailFrames) {
            const float weight = bridgeLevel * (1.0f - rise(bridgeFadeAt, bridgeFadeLength));
            for (int channel = 0; channel < channels; ++channel)
                tail[size_t(tailFrames * channels + channel)] = bridge[size_t(bridgeAt * channels + channel)] * weight;
        }
    }

    bool bridgeSounds() const noexcept { return bridgeAt < bridgeFrames; }
    bool bridgeSustains() const noexcept { return bridgeSounds() && bridgeFadeAt < 0; }

    void beginBridgeFall() noexcept
    {
        if (!bridgeSustains())
            return;
        bridgeFadeAt = 0;
        bridgeFadeLength = std::min(joinFrames, bridgeFrames - bridgeAt);
    }

    // Adds the bridge (and a tail) to the block. It sustains while the player plays and nothing
    // replaced it, falling once the replacement flowed, the player paused, or it runs out.
    void mixBridge(float* interleaved, int frames) noexcept
    {
        for (int frame = 0; frame < frames && tailAt < tailFrames; ++frame, ++tailAt)
            for (int channel = 0; channel < channels; ++channel)
                interleaved[qsizetype(frame) * channels + channel] += tail[size_t(tailAt * channels + channel)];
        if (!local.playing)
            beginBridgeFall();
        for (int frame = 0; frame < frames && bridgeSounds(); ++frame, ++bridgeAt) {
            if (bridgeFadeAt < 0 && bridgeFrames - bridgeAt <= joinFrames)
                beginBridgeFall();
            float weight = bridgeLevel;
            if (bridgeFadeAt >= 0) {
                weight *= 1.0f - rise(bridgeFadeAt, bridgeFadeLength);
                if (++bridgeFadeAt >= bridgeFadeLength)
                    bridgeFrames = bridgeAt + 1;
            }
            for (int channel = 0; channel < channels; ++channel)
                interleaved[qsizetype(frame) * channels + channel] += bridge[size_t(bridgeAt * channels + channel)] * weight;
        }
    }

    // The first frames after a cut rise from silence as the bridge falls.
    void beginJoin(float* interleaved, int frames) noexcept
    {
        joinPending = false;
        beginBridgeFall();
        fadeInAt = 0;
        applyFadeIn(interleaved, frames);
    }

    void applyFadeIn(float* interleaved, int frames) noexcept
    {
        for (int frame = 0; frame < frames && fadeInAt >= 0; ++frame) {
            const float weight = rise(fadeInAt, joinFrames);
            for (int channel = 0; channel < channels; ++channel)
                interleaved[qsizetype(frame) * channels + channel] *= weight;
            if (++fadeInAt >= joinFrames)
                fadeInAt = -1;
        }
    }

    // Parked in a mixer: nothing of this player is heard, so nothing carries over.
    void park() noexcept
    {
        sounding = false;
        takenOver = nullptr;
        joinPending = false;
        riseAfterCut = false;
        fadeInAt = -1;
        bridgeFrames = bridgeAt = tailFrames = tailAt = 0;
        bridgeFadeAt = -1;
    }

    // Whether the replacement of a sustaining bridge has frames for the whole block and some lead
    // (or its end): a start it cannot keep up would cut into silence.
    bool readyFor(PlayerItem& item, PcmChunkRing& ring, int frames) const noexcept
    {
        const qint64 waiting = qint64(ring.filledCount()) * PcmChunkRing::kChunkFrames - ring.frontOffset();
        return waiting >= qint64(frames) + readyLead || item.isDecodedToEnd()
               || ring.filledCount() >= ring.chunkCount() - 1;
    }

    // Frames of the epoch decoded ahead, counted up to `wanted`, and whether they run to the item's end.
    std::pair<qint64, bool> framesAhead(PcmChunkRing& ring, quint32 epoch, qint64 wanted) const noexcept
    {
        qint64 ahead = -ring.frontOffset();
        for (int behind = 0; ahead < wanted; ++behind) {
            const PcmChunk* chunk = ring.peek(behind);
            if (!chunk || chunk->epoch != epoch)
                break;
            ahead += chunk->frames;
            if (chunk->endOfStream)
                return {std::max<qint64>(ahead, 0), true};
        }
        return {std::max<qint64>(ahead, 0), false};
    }

    // The last frames of a stretch (up to a join's worth) fall along a half cosine to silence.
    void fallToSilence(float* interleaved, int frames) const noexcept
    {
        const int length = std::min(frames, joinFrames);
        float* start = interleaved + qsizetype(frames - length) * channels;
        for (int frame = 0; frame < length; ++frame) {
            const float weight = 1.0f - rise(frame, length);
            for (int channel = 0; channel < channels; ++channel)
                start[qsizetype(frame) * channels + channel] *= weight;
        }
    }

    // The current item's oldest chunk of the epoch the block plays, dropping older ones (carried
    // over when they were sounding: a seek); null while none waits.
    PcmChunk* freshFront(PlayerItem& item, PcmChunkRing& ring, quint32 epoch) noexcept
    {
        for (;;) {
            PcmChunk* chunk = ring.front();
            if (!chunk)
                return nullptr;
            if (chunk->epoch != epoch) {
                if (sounding && &item == gainItem) {
                    capture(ring, epoch, false, bridgeCapacity);
                } else if ((&item == takenOver || continuing) && adoptedGain) {
                    takenOver = nullptr;
                    continuing = false;
                    capture(ring, epoch, false, bridgeCapacity);
                    bridgeLevel = *adoptedGain;
                } else {
                    ring.pop();
                }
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

    // Another reader took the item's last chunk: the decoder queued it (read first, so the ring's
    // emptiness is seen after it) and nothing of the epoch is left.
    bool endedOnAnotherReader(PlayerItem& item, PcmChunkRing& ring, quint32 epoch) noexcept
    {
        const void* renderer = item.lastRenderer.load(std::memory_order_relaxed);
        return renderer && renderer != this && item.isDecodedToEnd() && item.epoch() == epoch && !ring.front();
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
        if (&item != local.adopted || local.adoptSerial == claimedAdoptSerial || !renderer || renderer == this)
            return true;
        if (!claim)
            return false;
        claimedAdoptSerial = local.adoptSerial;
        item.releasedBy.store(renderer, std::memory_order_release);
        adoptedGain = item.lastRenderGain.load(std::memory_order_relaxed);
        takenOver = &item;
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
            endedFrom = item;
            endedInto = current;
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
    d->joinFrames = std::max(1, int(std::lround(GainRampPacing::joinSeconds * format.sampleRate)));
    d->gain.setShortestGlide(d->joinFrames);
    d->bridgeCapacity = std::max(d->joinFrames, int(std::lround(kBridgeSeconds * format.sampleRate)));
    d->readyLead = int(std::lround(kReadyLeadSeconds * format.sampleRate));
    d->bridge.resize(size_t(d->bridgeCapacity) * size_t(d->channels));
    d->tail.resize(size_t(d->joinFrames) * size_t(d->channels));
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
        d->ramp = GainRamp{.serial = d->ramp.serial + 1};
    }
    const bool wasCurrent = !d->items.isEmpty() && d->items[0] == item;
    for (ItemPtr& listed : d->items)
        if (listed != item)
            d->bury(std::move(listed));
    d->items = {item};
    d->adopted = item.get();
    ++d->adoptSerial;
    d->publish();
    if (!wasCurrent)
        d->currentItemChangedByCommand();
}

bool QueuePlayer::isLastRendererOf(const PlayerItem& item) const noexcept
{
    return item.lastRenderer.load(std::memory_order_relaxed) == d.get();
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
    d->halted = false;
    d->publish();
}

void QueuePlayer::continueFrom(float level)
{
    if (!d->items.isEmpty())
        d->items.first()->handedTo.store(d.get(), std::memory_order_release);
    d->continueLevel = std::max(level, 0.0f);
    ++d->continueSerial;
    d->publish();
    d->levelGeneration = d->generation;
}

void QueuePlayer::riseFromSilence()
{
    ++d->riseSerial;
    d->publish();
}

void QueuePlayer::riseAfterCut()
{
    ++d->riseAfterCutSerial;
    d->publish();
}

void QueuePlayer::pauseAtOnce()
{
    d->playing = false;
    d->halted = true;
    d->publish();
}

bool QueuePlayer::isPlayRequested() const noexcept { return d->playing; }

bool QueuePlayer::isSeeking() const noexcept { return d->seek.has_value(); }

bool QueuePlayer::hasUntakenEvents() const noexcept { return !d->events.isEmpty(); }

void QueuePlayer::takeEvents()
{
    RenderEvent event;
    while (d->events.pop(event))
        d->handle(event);
}

float QueuePlayer::rate() const noexcept { return d->flowing.load(std::memory_order_acquire) ? 1.0f : 0.0f; }

bool QueuePlayer::isHeard() const noexcept { return d->heard.load(std::memory_order_acquire); }

bool QueuePlayer::isCarryingOver() const noexcept { return d->carrying.load(std::memory_order_acquire); }

float QueuePlayer::renderedLevel() const noexcept { return d->gain.level(); }

void QueuePlayer::setVolume(float volume)
{
    m_volume = std::clamp(volume, 0.0f, 1.0f);
    d->ramp = GainRamp{.serial = d->ramp.serial + 1};
    d->publish();
    d->levelGeneration = d->generation;
}

void QueuePlayer::rampVolume(std::optional<float> from, float to, double seconds, const ItemPtr& after,
                             const QueuePlayer* startsWith)
{
    m_volume = std::clamp(to, 0.0f, 1.0f);
    const qint64 frames = std::isfinite(seconds) ? std::llround(std::max(seconds, 0.0) * m_format.sampleRate) : 0;
    d->ramp = GainRamp{.from = std::clamp(from.value_or(0.0f), 0.0f, 1.0f),
                       .fromCurrent = !from,
                       .frames = frames,
                       .serial = d->ramp.serial + 1,
                       .after = after.get(),
                       .startsWith = startsWith ? &startsWith->d->flowing : nullptr};
    d->publish();
    d->levelGeneration = d->generation;
}

void QueuePlayer::retargetVolume(float from, float to, double seconds, const ItemPtr& after,
                                 const QueuePlayer* startsWith)
{
    m_volume = std::clamp(to, 0.0f, 1.0f);
    const qint64 frames = std::isfinite(seconds) ? std::llround(std::max(seconds, 0.0) * m_format.sampleRate) : 0;
    d->ramp = GainRamp{.from = std::clamp(from, 0.0f, 1.0f),
                       .frames = frames,
                       .serial = d->ramp.serial + 1,
                       .after = after.get(),
                       .startsWith = startsWith ? &startsWith->d->flowing : nullptr,
                       .glidesOn = true};
    d->publish();
    d->levelGeneration = d->generation;
}


bool QueuePlayer::hasRenderedLevel() const noexcept
{
    return d->levelRendered.load(std::memory_order_acquire) >= d->levelGeneration;
}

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

void QueuePlayer::seekAlongLine(double seconds, float from, float to, double lineSeconds, const QueuePlayer* startsWith,
                                std::function<void(bool finished)> completion)
{
    const ItemPtr item = currentItem();
    // Laid before the seek, the line waits for its frames: a render between the two moves nothing.
    m_volume = std::clamp(to, 0.0f, 1.0f);
    const qint64 frames = std::isfinite(lineSeconds) ? std::llround(std::max(lineSeconds, 0.0) * m_format.sampleRate) : 0;
    d->ramp = GainRamp{.from = std::clamp(from, 0.0f, 1.0f),
                       .frames = frames,
                       .serial = d->ramp.serial + 1,
                       .seekItem = item.get(),
                       .seekEpoch = item ? item->epoch() : 0,
                       .startsWith = startsWith ? &startsWith->d->flowing : nullptr};
    d->publish();
    d->levelGeneration = d->generation;
    seek(seconds, std::move(completion));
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

void QueuePlayer::idle() noexcept
{
    // Parked: it takes the news, but leaves its items' frames alone (another reader may play them).
    d->park();
    d->takeSnapshot(false);
    d->flowing.store(false, std::memory_order_release);
    d->heard.store(false, std::memory_order_release);
    d->carrying.store(false, std::memory_order_release);
}

void QueuePlayer::render(float* interleaved, int frames) noexcept
{
    Private& p = *d;
    p.takeSnapshot();
    if (p.riseAfterCut && !p.sounding && frames > 0)
        p.joinPending = true;
    p.endedFrom = p.endedInto = nullptr;
    // A call for no frames (a parked input, a poll) renders nothing, so it claims nothing either.
    const bool counting = frames > 0;
    if (counting && !p.passClock)
        ++p.ownPasses;
    const quint64 pass = p.passClock ? p.passClock->current() : p.ownPasses;
    const int channels = m_format.channels;
    int done = 0;
    bool flowed = false;
    const PlayerItem* first = nullptr; // the first and the last item that flowed in this block
    quint32 firstEpoch = 0;
    const PlayerItem* last = nullptr;
    const PlayerItem* budgeted = nullptr; // the item whose frames this block may take, from where
    int budgetFrom = 0;
    int budget = 0;
    bool falls = false; // the budget ends short of the block: its last frames fall to silence
    bool starved = false;
    // A seek is taken at the start of a block only: one that lands part way through (the main
    // thread runs beside this one) leaves the block to go on as it began, on the frames counted
    // ahead for it, and its cross-over starts at the next block's first frame, where the frames
    // carried over and the rise are laid.
    const PlayerItem* epochItem = nullptr;
    quint32 epoch = 0;
    while (PlayerItem* item = p.current) {
        PcmChunkRing* ring = item->ring();
        if (!ring || !p.mayRender(*item, pass, counting && p.local.playing && !p.stoppedAtEnd))
            break;
        if (item != epochItem) {
            epochItem = item;
            epoch = item->epoch();
        }
        PcmChunk* chunk = p.freshFront(*item, *ring, epoch);
        if (!chunk && p.local.playing && !p.stoppedAtEnd && p.endedOnAnotherReader(*item, *ring, epoch)) {
            // Handed over as the reader before played its last frames (a switch of path that met a
            // gapless join): no end comes through the ring any more, so the item ends here too.
            item->lastRenderer.store(&p, std::memory_order_relaxed);
            p.itemEnded(item, false);
            continue;
        }
        if (!chunk || !p.local.playing || p.stoppedAtEnd || done == frames)
            break;
        // What follows a cut starts once it can fill the block and keep ahead, whether the bridge
        // still sounds or fell for want of it: it must not stop short into silence.
        if (!flowed && (p.bridgeSustains() || p.joinPending) && !p.readyFor(*item, *ring, frames))
            break;
        if (item != budgeted) {
            // A decoder that cannot fill the block and keep a fall's worth after it (a starved
            // thread) has its last frames fall to silence, not cut off at full level.
            budgeted = item;
            budgetFrom = done;
            const auto [ahead, whole] = p.framesAhead(*ring, epoch, frames - done + p.joinFrames);
            budget = whole || ahead >= frames - done + p.joinFrames ? frames - done : int(std::min<qint64>(ahead, frames - done));
            falls = !whole && ahead < frames - done + p.joinFrames;
        }
        const int offset = ring->frontOffset();
        const int count = std::min({chunk->frames - offset, frames - done, budgetFrom + budget - done});
        if (count > 0) {
            float* out = interleaved + qsizetype(done) * channels;
            std::memcpy(out, chunk->samples + qsizetype(offset) * channels, size_t(count) * channels * sizeof(float));
            m_tap.process(out, count, channels, m_format.sampleRate, item->tapFramesSeen);
            done += count;
            ring->frontOffset() += count;
            item->renderedFrame.store(chunk->startFrame + offset + count, std::memory_order_relaxed);
            item->lastRenderPass.store(pass, std::memory_order_relaxed);
            item->lastRenderer.store(&p, std::memory_order_relaxed);
            if (!flowed) {
                first = item;
                firstEpoch = epoch;
            }
            last = item;
            flowed = true;
        }
        if (falls && done == budgetFrom + budget) {
            p.fallToSilence(interleaved + qsizetype(budgetFrom) * channels, budget);
            starved = true;
            break;
        }
        if (ring->frontOffset() < chunk->frames)
            continue;
        const bool end = chunk->endOfStream;
        const bool failed = chunk->failed;
        ring->pop();
        if (end) {
            p.itemEnded(item, failed);
            // An end taken before anything flowed in the block (a last chunk with no frames, after
            // the block its last frames filled) leaves the level to the next item all the same.
            if (!flowed && p.gainItem == item && p.endedInto)
                p.gainItem = p.endedInto;
        }
    }
    std::fill(interleaved + qsizetype(done) * channels, interleaved + qsizetype(frames) * channels, 0.0f);
    if (flowed && p.joinPending)
        p.beginJoin(interleaved, done);
    else
        p.applyFadeIn(interleaved, done);

    // After a silent block there is nothing to smooth from, nor for a new item (the last block's
    // level was another item's): both start at the volume asked for, or on the line when one runs.
    // A block the bridge carried was not silent: the item goes on at the level it had. Nor is the
    // volume asked for where to start while a line from the level as it stands waits to begin:
    // that volume is the line's end (an overlap armed as a pause ended).
    const GainRamp& ramp = p.local.ramp;
    std::optional<float> start;
    if (((!p.flowing.load(std::memory_order_relaxed) && !p.bridgeSounds()) || (first && first != p.gainItem))
        && !(ramp.fromCurrent && !p.gain.began(ramp.serial)))
        start = p.local.volume;
    bool startHeard = false;
    if (p.adoptedGain && flowed) {
        // An item taken over goes on at the level it had where it played before.
        start = *p.adoptedGain;
        p.adoptedGain.reset();
        startHeard = true;
    }
    const bool rampWaits = (ramp.after && (!first || first == ramp.after))
                           || (ramp.seekItem && (!first || (first == ramp.seekItem && firstEpoch == ramp.seekEpoch)));
    if (ramp.startsWith && !p.gain.began(ramp.serial) && !ramp.startsWith->load(std::memory_order_acquire))
        p.gain.hold(interleaved, frames, channels, ramp, start, startHeard);
    else if (rampWaits && !p.gain.began(ramp.serial))
        // A line waiting for the next item: the one playing stays where the level stands (a line
        // it was on ends there; the volume asked for is the waiting line's).
        p.gain.hold(interleaved, frames, channels, GainRamp{.fromCurrent = true}, start, startHeard);
    else
        p.gain.apply(interleaved, frames, channels, p.local.volume, &ramp, start, flowed, startHeard);
    const bool carried = p.bridgeSounds() || p.tailAt < p.tailFrames;
    p.mixBridge(interleaved, frames);
    // After a fall for want of frames nothing sounds to carry over, and what comes next rises.
    if (starved)
        p.joinPending = true;
    if (counting)
        p.sounding = flowed && !starved;
    p.finishedRamp.store(p.gain.finishedSerial(), std::memory_order_release);
    // A level to go on from counts once frames took it.
    if (counting && !p.adoptedGain)
        p.levelRendered.store(p.local.generation, std::memory_order_release);
    if (flowed) {
        p.riseAfterCut = false;
        p.gainItem = last == p.endedFrom && p.endedInto ? p.endedInto : last;
        p.takenOver = nullptr;
        p.continuing = false;
    }
    if (p.current && flowed)
        p.current->lastRenderGain.store(p.gain.level(), std::memory_order_relaxed);
    // A poll for no frames leaves the rate as the last block set it.
    if (counting) {
        p.flowing.store(flowed, std::memory_order_release);
        p.heard.store(flowed || carried, std::memory_order_release);
        p.carrying.store(p.local.playing && (p.joinPending || p.bridgeSounds() || p.tailAt < p.tailFrames),
                         std::memory_order_release);
    }
}

} // namespace kavro
