// Whether the up-next band above the playback bar is open: one per process, shared by every host
// of a playback bar. Mounts the band lazily on first use, animates each toggle (a toggle inside the
// 0.2 s of the previous animated one snaps instead), collapses the band after a few idle seconds
// and holds that while the pointer rests on it or the keyboard focus is in it (a keyboard user
// needs longer than the idle seconds to walk its chips). Knows nothing of the queue: the band and its sync
// report the pointer, queue edits and pending reveals. Timers run on the injected scheduler with a
// generation, the animation window on its monotonic clock. Main thread.
#pragma once

#include "LibraryCore/Browse/PanelAutoCollapsePolicy.h"

#include <functional>
#include <QObject>
#include <QString>

namespace kavro {

class Scheduler;

class QueuePanelSession final : public QObject {
    Q_OBJECT
public:
    static constexpr double toggleAnimationSeconds = 0.2;

    explicit QueuePanelSession(Scheduler& scheduler, QObject* parent = nullptr);

    // The scheduler its timers run on; the band's own timers share it.
    Scheduler& scheduler() const noexcept { return m_scheduler; }
    bool isExpanded() const noexcept { return m_isExpanded; }
    // Set on the first opening and never cleared: hosts build the band once, then keep it.
    bool hasMountedStrip() const noexcept { return m_hasMountedStrip; }
    bool isMounted() const noexcept { return m_hasMountedStrip; }
    // Whether the last change of isExpanded was animated (hosts ease the band's height over 0.2 s).
    bool lastChangeAnimated() const noexcept { return m_lastChangeAnimated; }
    bool isPointerOverStrip() const noexcept { return m_isPointerOverStrip; }
    bool hasFocusInStrip() const noexcept { return m_hasFocusInStrip; }
    // What holds the open band: the pointer on it or the keyboard focus in it.
    bool isHeldOpen() const noexcept { return m_isPointerOverStrip || m_hasFocusInStrip; }
    bool hasPendingAutoCollapse() const noexcept { return m_autoCollapsePending; }
    double animationInFlightUntil() const noexcept { return m_animationInFlightUntil; }

    // Called just before the band opens (the application closes the extras band there).
    std::function<void()> onWillExpand;
    // Open the band once the queue being loaded is in place; set by the library model, consumed by
    // the band's sync.
    bool pendingRevealAfterLoad = false;

    void setExpanded(bool expanded, bool animated);
    void setPointerOverStrip(bool over);
    void setFocusInStrip(bool focused);
    // (Re)arms the collapse after delaySeconds; a closed band or the pointer on it arms nothing.
    void scheduleAutoCollapseIfNeeded(std::uint64_t delaySeconds);

    // The support build's line for one toggle.
    static QString toggleLogLine(bool expanded, bool animated, bool coalesced, bool mounted);
    struct Toggle {
        bool expanded = false;
        bool animated = false;
        bool coalesced = false;
    };
    // What the last toggle did, as logged.
    const Toggle& lastToggle() const noexcept { return m_lastToggle; }

Q_SIGNALS:
    // isExpanded or hasMountedStrip changed.
    void changed();

private:
    void onExpandedChanged();
    void cancelAutoCollapse();

    Scheduler& m_scheduler;
    bool m_isExpanded = false;
    bool m_hasMountedStrip = false;
    bool m_lastChangeAnimated = false;
    bool m_isPointerOverStrip = false;
    bool m_hasFocusInStrip = false;
    bool m_autoCollapsePending = false;
    quint64 m_autoCollapseGeneration = 0;
    double m_animationInFlightUntil = 0;
    Toggle m_lastToggle;
};

} // namespace kavro
