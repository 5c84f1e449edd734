// The album page's reveal phases: the hero alone in the first frame, then (one yield later) the cover
// artwork, play row and heavy wash; then, once the album has tracks (polled every 16 ms for at most
// 1.5 s) and one more yield, the sections below the fold; then the track rows, a long merged list
// first limited to 4 slots for one yield. Every step runs on the injected scheduler under the
// appearance's generation, so a page hidden (or shown again) drops the steps of its earlier
// appearance. Main thread.
#pragma once

#include <functional>
#include <optional>
#include <QObject>

namespace kavro {

class Scheduler;

class AlbumDetailPhases final : public QObject {
    Q_OBJECT
public:
    static constexpr double kPollSeconds = 0.016;
    static constexpr double kWaitSeconds = 1.5;
    static constexpr int kStaggeredSlotLimit = 4;

    struct Hooks {
        std::function<bool()> albumHasTracks;
        // The cached presentation has more than 4 slots and at least one with several formats.
        std::function<bool()> wantsStaggeredReveal;
        // The whole track list shows now (after the limited first frame when staggered).
        std::function<void(bool staggered)> trackListRevealed;
    };

    AlbumDetailPhases(Scheduler& scheduler, Hooks hooks, QObject* parent = nullptr);

    bool showsDeferredChrome() const noexcept { return m_showsDeferredChrome; }
    bool showsBelowFoldContent() const noexcept { return m_showsBelowFoldContent; }
    bool showsTrackListBody() const noexcept { return m_showsTrackListBody; }
    std::optional<int> visibleMergedSlotLimit() const noexcept { return m_visibleMergedSlotLimit; }
    bool lastRevealWasStaggered() const noexcept { return m_lastStaggered; }

    // Resets the flags and starts the phase steps of a new appearance.
    void schedule();
    // The page left: the flags go back and every step still pending is dropped.
    void reset();
    // The album's tracks changed (not their first value). hadSlots: the cache before the change had
    // at least one slot. Only the first arrival after the rows show is staggered.
    void tracksChanged(bool hadSlots, bool hasSlots);

Q_SIGNALS:
    void changed();

private:
    void post(double delay, std::function<void()> step);
    void poll(double deadline);
    void revealBelowFold();
    void setLimit(std::optional<int> limit);

    Scheduler& m_scheduler;
    Hooks m_hooks;
    quint64 m_generation = 0;
    bool m_showsDeferredChrome = false;
    bool m_showsBelowFoldContent = false;
    bool m_showsTrackListBody = false;
    std::optional<int> m_visibleMergedSlotLimit;
    bool m_lastStaggered = false;
};

} // namespace kavro
