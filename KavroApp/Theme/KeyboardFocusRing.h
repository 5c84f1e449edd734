// The ring that shows where the keyboard's focus is: one overlay, installed once for the process,
// draws a rounded ring in the palette's highlight around the focused control, above everything else
// of its window, and follows it while it moves. Focus the pointer gave (a click, or any focus while
// the last input was the pointer's) shows no ring, and a press hides it; focus from the keys, or
// given by a window or page that opened while the keys were in use, shows it (Qt's own pick as a
// window is activated shows only where a control marks its own focus). Controls that mark
// what has the keys themselves (text fields with their caret, the item views, grids and lists with
// their ringed row, or a widget with the property drawsOwnFocusProperty) get none. A menu opened from
// the keys (a focused button's, or the one the Menu key or Shift+F10 opens) opens on its first
// item. Main thread.
#pragma once

#include <Qt>

namespace kavro::KeyboardFocusRing {

inline constexpr const char* drawsOwnFocusProperty = "kavroDrawsOwnFocus";

void install();

// Whether focus arriving for the reason is to be drawn: the rule the ring follows, for controls that
// draw their own focus too.
bool isVisibleFocus(Qt::FocusReason reason);

} // namespace kavro::KeyboardFocusRing
