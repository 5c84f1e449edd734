// Process-wide flag for "the main window is being resized by the user": while it is up the grids
// hold their packing, and a 60 Hz poll re-announces the window's frame. Driven by the window chrome
// (from LiveResizeSource); read by the grids and the frame persistence. Main thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace kavro {

class Scheduler;

// The gate's notifications; one instance for the process.
class BrowseWindowLiveResizeGateNotifier final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void started(QWidget* window); // window may be null
    void frameResized(QWidget* window);
    void ended();
};

namespace BrowseWindowLiveResizeGate {

bool isActive();
// Entered from the window's own live-resize flag: a later resize without that flag ends it.
bool boundToWindowLiveResizeFlag();
// Frame width outside the window's content, measured when the resize began.
double windowChromeWidth();
BrowseWindowLiveResizeGateNotifier& notifier();

void beginLiveResize(bool fromWindowFlag, QWidget* window);
void endLiveResize();
// The stress drags announce a start or a frame change themselves, as the window's drag would.
void postStarted(QWidget* window);
void postFrameResized(QWidget* window);

// The scheduler both gates post on and read uptime from.
Scheduler& scheduler();

// Tests: the scheduler of the poll and the clock of the soft gate's suppression (null: the main
// one), and a return to the initial state of both gates.
void setSchedulerForTesting(Scheduler* scheduler);
void resetForTesting();

} // namespace BrowseWindowLiveResizeGate

} // namespace kavro
