// The Visualizer window for the screenshot tool: a butterchurn preset drawing, with the HUD over it
// and with the HUD faded. Main thread.
#pragma once

class QWidget;

namespace kavro {

class KavroApp;

// A preset drawn for a while, the HUD just shown.
QWidget* showVisualizer(KavroApp& app);
// The same window after H hid the HUD: the page alone.
QWidget* showVisualizerPage(KavroApp& app);

} // namespace kavro
