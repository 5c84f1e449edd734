// The up-next band for the screenshot tool: open in the main window over a twelve-entry queue, and
// alone with an empty queue. Main thread.
#pragma once

class QWidget;

namespace kavro {

class KavroApp;

// The main window with twelve demo tracks queued, the fifth playing (paused), the band open.
QWidget* showUpNext(KavroApp& app);
// The bar's host with an engine of its own that holds nothing, its band open, on a window canvas.
QWidget* showUpNextEmpty(KavroApp& app);

} // namespace kavro
