// What assistive technology reads of a track table: a table named for its page whose rows are the
// list's rows and whose cells say what the painted row shows in words: the title, "4 stars",
// "Favourite", and "Playing" or "Paused" on the playing row. A cell whose row (or tempo and mood) is
// still being read is busy and empty, and announces its name and its end of busy once they come.
// The current row is the selected and (while the table has the focus) focused one. Main thread.
#pragma once

namespace kavro::TrackTableAccessible {

// Puts the interface in place of Qt's item-view one for every ConfigurableTrackTable (once).
void install();

// The index among the table's children of the cell at row, column: the column headers come first,
// then the cells row by row. Events about a cell name it by this index.
constexpr int childIndex(int row, int column, int columnCount) noexcept { return (row + 1) * columnCount + column; }

} // namespace kavro::TrackTableAccessible
