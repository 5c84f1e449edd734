// The direct audio path: an ordered list of player items of which the first is current, rendered
// one after another into an AudioOutput. The main thread owns the list and every command; the
// render thread (the output's) reads a snapshot of it, mixes the current item at the volume (a gain
// smoothed per block) and, at an item's end, pauses or goes straight into the next item without a
// gap. A command never cuts the wave: what was to play next when a seek, a removal or a pause came
// sounds on until the new frames flow, then the two cross over in a few milliseconds. Everything the
// render thread learns (an item's end, a failure, the current item moving on) reaches the main
// thread as events run by the Scheduler. Lives on the main thread.
#pragma once

#include "LibraryCore/Support/Scheduler.h"
#include "Playback/Audio/AudioOutput.h"
#include "Playback/Audio/ItemAudioTap.h"
#include "Playback/Audio/PlayerItem.h"

#include <functional>
#include <memory>
#include <optional>
#include <QList>
#include <QString>

namespace kavro {

class QueuePlayer final : public AudioRenderSource {
public:
    using ItemPtr = std::shared_ptr<PlayerItem>;
    enum class ActionAtItemEnd { Advance, Pause, None };

    // Both must outlive the player. Sets itself as the output's source.
    QueuePlayer(AudioOutput& output, Scheduler& scheduler);
    // Renders in this format only when pulled, as an input of an OutputMixer (which the owner keeps
    // and detaches before the player goes). The scheduler must outlive the player.
    QueuePlayer(const AudioFormat& format, Scheduler& scheduler);
    ~QueuePlayer() override;
    QueuePlayer(const QueuePlayer&) = delete;
    QueuePlayer& operator=(const QueuePlayer&) = delete;

    const AudioFormat& format() const noexcept { return m_format; }

    // Items, current first. Inserting opens the item for the output format.
    QList<ItemPtr> items() const;
    ItemPtr currentItem() const;
    // Inserts after the given item; after none (or an item not in the list) appends.
    void insert(ItemPtr item, const ItemPtr& after = {});
    // Opens an item for the output format without listing it, so it decodes ahead of its insertion;
    // its status changes reach onItemStatusChanged like those of listed items.
    void openAhead(const ItemPtr& item);
    void remove(const ItemPtr& item);
    void removeAllItems();
    // Drops the current item; the next one (if any) becomes current from its start position.
    void advanceToNextItem();
    // Makes the item the only listed one, going on from where it is. An item another player renders
    // (one sharing render passes with this one) moves over between two passes, so its frames go on
    // with none repeated or skipped, starting at the level it had there and moving to the volume
    // (set with the item in one step when given); that player lets go of it by itself.
    void adopt(ItemPtr item, std::optional<float> volume = std::nullopt);
    // True while this player is the last to have rendered frames of the item: one that adopts it
    // takes it from this one. Any thread.
    bool isLastRendererOf(const PlayerItem& item) const noexcept;
    // Players rendered in the same passes of one renderer (each once a pass) read its count of
    // them, which lets an item move from one to the other. Main thread, before rendering; the clock
    // must outlive every render.
    void setRenderPassClock(const RenderPassClock* clock) noexcept;

    void play();
    // The sound falls over a few milliseconds instead of stopping dead; play() brings it back the same way.
    void pause();
    // Stops where it stands with nothing carried on, for a hand-over to another reader of the item.
    void pauseAtOnce();
    // The next frames that flow go on at this level (another reader's, which hands the item over)
    // and move from there to the volume, or along a line that starts where the level stands. It may
    // stand above 1: a level heard through a gain after this player's, which has fallen since.
    void continueFrom(float level);
    // The next frames that flow rise from silence over a join, as after a pause here: an item
    // another reader paused on and handed over.
    void riseFromSilence();
    // As riseFromSilence, unless the next frames that flow go on from those heard last: a cut
    // (a seek, a skip) rises even where the item had ended with nothing left to carry over, and
    // so do frames that come after a block in which nothing sounded. Another reader of the
    // output, falling there, is then never joined by frames at full level.
    void riseAfterCut();
    // 1 while frames flow to the output, 0 while paused, empty, waiting for data or at an end.
    float rate() const noexcept;
    // True while the last block sounded: frames flowed, or what a cut carries over still played.
    bool isHeard() const noexcept;
    // True while the last block played what a cut carried over (a seek's frames still on their
    // way) or the cross-over into the frames that replace it: another reader taking the item over
    // now would start on the new frames with no cross-over, and what was carried would stop dead.
    bool isCarryingOver() const noexcept;
    // Render thread, after a render with frames: the level its frames were last scaled by.
    float renderedLevel() const noexcept;
    // True from play() until pause(): what was asked for, whether or not frames flow yet.
    bool isPlayRequested() const noexcept;
    void setVolume(float volume);
    // Moves the level along a straight line from `from` (none: from where it stands) to `to` over
    // the seconds of frames rendered (frames that flow: the line waits while nothing plays); a later
    // volume change ends it. Given an item, the line starts with the first frames of another one (a
    // skip's next track). Given a player sharing this one's mixer (this one included), the line
    // holds its start until the pass after that player's first frames, so two lines of a crossfade
    // begin in the same pass.
    void rampVolume(std::optional<float> from, float to, double seconds, const ItemPtr& after = {},
                    const QueuePlayer* startsWith = nullptr);
    // Seeks the current item as seek() does, its level moving along a line from `from` to `to` that
    // starts with the target's first frames: the seek's cross-over carries the level from where it
    // stood, even where a render comes between the two.
    void seekAlongLine(double seconds, float from, float to, double lineSeconds, const QueuePlayer* startsWith = nullptr,
                       std::function<void(bool finished)> completion = {});
    // As rampVolume from `from`, for a fade laid again at a new volume where it stands: the level
    // crosses from where it is onto the new line over the shortest glide instead of jumping.
    void retargetVolume(float from, float to, double seconds, const ItemPtr& after = {},
                        const QueuePlayer* startsWith = nullptr);
    // True while a line asked for has not reached its end in the render.
    bool isRamping() const noexcept;
    // True once a block with frames was rendered at the last volume, line or level to go on from
    // asked for: until then the render's level is the one before, whatever the main thread set.
    bool hasRenderedLevel() const noexcept;
    float volume() const noexcept { return m_volume; }
    void setActionAtItemEnd(ActionAtItemEnd action);
    ActionAtItemEnd actionAtItemEnd() const noexcept { return m_actionAtItemEnd; }

    // Position of the current item in seconds (the seek target while a seek is on its way); 0 without one.
    double currentTimeSeconds() const;
    // True from a seek until frames of its target flow (or it is superseded).
    bool isSeeking() const noexcept;
    // True while the render thread reported something (an item's end, a seek reached) the main
    // thread has not taken in yet: the list here may still name as current an item it went on
    // from at a join.
    bool hasUntakenEvents() const noexcept;
    // Takes in now what the render thread reported, as the next drain would.
    void takeEvents();
    // Seeks the current item: the target is rounded to 1/600 s, then to output frames. The completion
    // runs on the main thread with true once frames of the target flow, false when a later seek,
    // a removal or a change of current item superseded this one.
    void seek(double seconds, std::function<void(bool finished)> completion = {});

    // Calls the observer on the main thread every interval of playing time, and once when the
    // position jumps (a seek, a new current item). Returns a token for removal.
    int addPeriodicTimeObserver(double intervalSeconds, std::function<void(double seconds)> observer);
    void removeTimeObserver(int token);

    // Meters every frame rendered from the items, before the volume. The meter must outlive every
    // render; null stops metering.
    void setOutputMeter(PlaybackOutputMeter* meter) noexcept { m_tap.setMeter(meter); }

    // Events, run on the main thread.
    std::function<void()> onCurrentItemChanged;
    std::function<void(const ItemPtr&)> onItemPlayedToEnd;
    std::function<void(const ItemPtr&, const QString& error)> onItemFailedToPlayToEnd;
    std::function<void(const ItemPtr&)> onItemStatusChanged;

    // Render thread.
    void render(float* interleaved, int frames) noexcept override;
    void idle() noexcept override;

private:
    struct Private;
    std::unique_ptr<Private> d;
    AudioOutput* m_output = nullptr; // null when a mixer pulls the player
    Scheduler& m_scheduler;
    AudioFormat m_format;
    float m_volume = 1.0f;
    ItemAudioTap m_tap;
    ActionAtItemEnd m_actionAtItemEnd = ActionAtItemEnd::Advance;
};

} // namespace kavro
