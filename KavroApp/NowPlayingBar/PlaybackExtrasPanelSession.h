// Open/closed state of the extras strip (equaliser, visualizer, output) above the playback bar.
// One per process, made by the application object. It opens only through setExpanded; a change
// asked to animate while the last animated change still runs (0.2 s, on the monotonic clock) is
// applied at once instead. While open it closes by itself 5 s after opening, or after the pointer
// left it, its popover closed or the keys left it, never while the pointer or the keys are on it
// or a popover holds it. The
// timer runs on the injected scheduler; a generation drops a superseded one. Main thread.
#pragma once

#include "LibraryCore/Browse/PanelAutoCollapsePolicy.h"

#include <functional>
#include <QObject>

namespace kavro {

class Scheduler;

class PlaybackExtrasPanelSession final : public QObject {
    Q_OBJECT
public:
    // A toggle inside this window after an animated one shows at once.
    static constexpr double animationSeconds = 0.2;

    // The application's scheduler unless one is given.
    explicit PlaybackExtrasPanelSession(QObject* parent = nullptr);
    explicit PlaybackExtrasPanelSession(Scheduler& scheduler, QObject* parent = nullptr);

    bool isExpanded() const noexcept { return m_isExpanded; }
    // The strip has been built once; it stays built (and hidden) after that.
    bool hasMountedStrip() const noexcept { return m_hasMountedStrip; }
    bool isMounted() const noexcept { return m_hasMountedStrip; }
    // Whether the last change animates (the strip eases its height and opacity over 0.2 s).
    bool lastChangeAnimated() const noexcept { return m_lastChangeAnimated; }
    bool isPointerOverStrip() const noexcept { return m_isPointerOverStrip; }
    bool isInteractionHeld() const noexcept { return m_isInteractionHeld; }
    bool areKeysInStrip() const noexcept { return m_areKeysInStrip; }
    bool hasPendingAutoCollapse() const noexcept { return m_autoCollapsePending; }

    // Called just before the strip opens (the application closes the up-next strip there).
    std::function<void()> onWillExpand;

    // The only way the strip opens or closes; the state already in force changes nothing.
    void setExpanded(bool expanded, bool animated);
    void setPointerOverStrip(bool over);
    void setInteractionHeld(bool held);
    // The keys on the strip or on the button that opens it hold it open as the pointer does.
    void setKeysInStrip(bool in);

    // The support log line of a change: "extras.panel.toggle expand animated=true coalesced=false mounted=true".
    static QString toggleLogLine(bool expanded, bool animated, bool coalesced, bool mounted);

Q_SIGNALS:
    // isExpanded or hasMountedStrip changed.
    void changed();

private:
    void onExpandedChanged();
    void scheduleAutoCollapseIfNeeded(double delaySeconds);
    void cancelAutoCollapse();

    Scheduler& m_scheduler;
    bool m_isExpanded = false;
    bool m_hasMountedStrip = false;
    bool m_lastChangeAnimated = false;
    bool m_isPointerOverStrip = false;
    bool m_isInteractionHeld = false;
    bool m_areKeysInStrip = false;
    bool m_autoCollapsePending = false;
    quint64 m_autoCollapseGeneration = 0;
    double m_animationInFlightUntil = 0;
};

} // namespace kavro
