// The keys that close a window of its own (Settings, the metadata windows, the Visualizer): Ctrl+W
// and Alt+F4 anywhere in it, and Escape once no control inside took it (a field clears first, a
// menu closes first). Main thread.
#pragma once

class QWidget;

namespace kavro::WindowCloseKeys {

void install(QWidget& window);

} // namespace kavro::WindowCloseKeys
