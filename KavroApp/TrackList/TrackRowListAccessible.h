// What assistive technology reads of a painted track list (an album's panel, its page): a list
// whose items are the rows, each named by its title, "Playing" or "Paused" on the playing row, the
// row the keys stand on selected and, while the list has the focus, focused. Main thread.
#pragma once

class QWidget;

namespace kavro::TrackRowListAccessible {

// Puts the interface in place of the plain widget's for every TrackRowListSurface (once).
void install();
// Tells assistive technology that the focus now stands on the list's row.
void announceRow(QWidget* list, int row);

} // namespace kavro::TrackRowListAccessible
