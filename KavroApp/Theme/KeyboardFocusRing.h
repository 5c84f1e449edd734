// The ring that shows where the keyboard's focus is: one overlay, installed once for the process,
// draws a rounded ring in the palette's highlight around the control the keyboard (Tab, Shift+Tab,
// a shortcut) focused, above everything else of its window, and follows it while it moves. A click
// shows no ring. Controls that mark what has the keys themselves (text fields with their caret, the
// item views, grids and lists with their ringed row, or a widget with the property
// drawsOwnFocusProperty) get none. Main thread.
#pragma once

namespace kavro::KeyboardFocusRing {

inline constexpr const char* drawsOwnFocusProperty = "kavroDrawsOwnFocus";

void install();

} // namespace kavro::KeyboardFocusRing
