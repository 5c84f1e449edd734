// What every piece of the resize stress does to the main window: frames (Qt's top-left screen
// coordinates, decorations included) set and read, a forced layout, the content width, lines on
// standard error, the process uptime and a yield to the event loop. Main thread.
#pragma once

#include <QRectF>
#include <QString>

#include "LibraryCore/Support/MainTask.h"

class QScreen;
class QWidget;

namespace kavro::StressWindow {

// One whole line to standard error, written at once and flushed.
void writeLine(const QString& line);
// "[BrowseGridResizeStress] " + text on standard error.
void harnessLine(const QString& text);
// A length cut toward zero.
QString whole(double points);
double uptime();
// The calling thread's CPU time, in seconds: a step's own work, apart from waits for a busy core.
double threadCpuSeconds();
// How long the calling thread has waited, runnable, for a core (the kernel's schedstat), in seconds.
double threadQueuedSeconds();
// The frame, decorations included, and the frame set so (the client area follows the decorations).
QRectF frame(const QWidget* window);
void setFrame(QWidget* window, const QRectF& frame, bool display);
// The posted layout requests delivered and every layout under the widget activated now.
void layoutNow(QWidget* widget);
// The window's content layout width: the client area's.
double contentWidth(const QWidget* window);
// The screen's name trimmed, "Display" when empty.
QString displayName(const QScreen* screen);
// Lets the work queued before run: resumes at the event loop's next turn.
inline SleepFor yield() { return sleepFor(0.0); }

} // namespace kavro::StressWindow
