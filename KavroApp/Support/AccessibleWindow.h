// A top-level window built on a plain widget, as a screen reader meets it: a window (a frame) named
// by its title, where Qt reads such a widget as an unnamed-looking filler. Main thread.
#pragma once

class QWidget;

namespace kavro::AccessibleWindow {

// Once, as the window is built.
void follow(QWidget* window);

} // namespace kavro::AccessibleWindow
