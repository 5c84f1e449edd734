// The browse resize stress run, as far as Kavro Support's window-drag and gutter checks need it: with
// KAVRO_GRID_RESIZE_STRESS=1 (either build) and KAVRO_GRID_RESIZE_STRESS_SUITE "gutter" or
// "realdrag", once the library is loaded it shows Albums, runs that suite, prints the failure count
// and quits with 1 when anything failed, else 0. Any other suite is reported and quits with 2.
// Main thread.
#pragma once

class QWidget;

namespace kavro {
class LibraryModel;
}

namespace kavro::BrowseGridResizeStress {

// True when the switch is set, so the caller knows a run took over the process.
bool runIfEnabled(QWidget* mainWindow, LibraryModel& library);

} // namespace kavro::BrowseGridResizeStress
