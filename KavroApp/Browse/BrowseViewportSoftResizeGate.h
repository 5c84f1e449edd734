// Process-wide soft freeze for grid viewport width changes that come without a window live resize
// (a split view dragged, a sidebar toggled): each accepted change extends the freeze, which ends by
// itself after the caller's settle delay. Main thread only; time comes from the gate scheduler
// (BrowseWindowLiveResizeGate::setSchedulerForTesting).
#pragma once

#include <optional>
#include <QObject>

namespace kavro {

class BrowseViewportSoftResizeGateNotifier final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void ended();
};

namespace BrowseViewportSoftResizeGate {

bool isActive();
// Uptime (monotonic seconds) before which small width changes are not new activity; 0 = none.
double suppressNoteUntilUptime();
BrowseViewportSoftResizeGateNotifier& notifier();

// True when the freeze was started or extended, false when the change was ignored.
bool noteViewportActivity(std::optional<double> liveWidth, std::optional<double> settledWidth,
                          int settleMilliseconds);
void begin();
void end();

// Used by the live-resize gate: drops the freeze without a notification, or opens the 1 s window.
void cancelSilently();
void suppressSmallChangesForOneSecond();

} // namespace BrowseViewportSoftResizeGate

} // namespace kavro
