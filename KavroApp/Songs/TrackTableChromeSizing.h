// The settled outer size of a track table: the measured size rounded down to a step and committed
// after a short pause through one cancellable pending commit, so a window resize re-lays the table
// out only when it crosses a step and at most once per burst. During a live resize the Songs policy
// changes the step and pause, can freeze commits or let only the width follow. A measurement that
// quantises to the settled size cancels a pending commit of another size, so the table never ends
// at a size the window has already left. Main thread; the pause runs on the injected scheduler.
#pragma once

#include <functional>
#include <optional>
#include <QSizeF>

#include "KavroApp/Model/CancelToken.h"

namespace kavro {

class Scheduler;

class TrackTableChromeSizing {
public:
    static constexpr double kStep = 8;
    static constexpr double kPauseSeconds = 0.040;

    explicit TrackTableChromeSizing(Scheduler& scheduler);
    ~TrackTableChromeSizing();
    TrackTableChromeSizing(const TrackTableChromeSizing&) = delete;
    TrackTableChromeSizing& operator=(const TrackTableChromeSizing&) = delete;

    // step × floor(length / step) above 0, else 0.
    static double quantised(double length, double step);
    // The step for the current live-resize state and mode.
    double step() const;

    // Commits the size at once or after the pause (the latest call wins).
    void schedule(QSizeF measured, bool immediate);
    // The size to lay the table out at: the settled lengths, else the quantised measured ones. With
    // followsHeight false the height is the given one, unchanged (the fixed-height form).
    QSizeF layoutSize(QSizeF measured, bool followsHeight) const;
    // The table went away: nothing pending may land.
    void cancelPending();

    double settledWidth() const noexcept { return m_settledWidth; }
    double settledHeight() const noexcept { return m_settledHeight; }
    bool hasPendingCommit() const noexcept { return m_pending.has_value(); }

    // Called after each change of the settled size.
    void setOnSettledChanged(std::function<void()> callback) { m_onChanged = std::move(callback); }
    // Test seam: whether a live resize is on (the window's live-resize gate by default).
    void setLiveResizeProbeForTesting(std::function<bool()> probe) { m_liveResize = std::move(probe); }
    bool liveResizeActive() const;

private:
    void commit(double width, double height);

    Scheduler& m_scheduler;
    double m_settledWidth = 0;
    double m_settledHeight = 0;
    std::optional<CancelToken> m_pending;
    std::function<void()> m_onChanged;
    std::function<bool()> m_liveResize;
};

} // namespace kavro
