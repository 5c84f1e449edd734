// The browse resize stress run: with KAVRO_GRID_RESIZE_STRESS=1 (either build), once per launch,
// the window is parked on the built-in display, the section under test opened, the chosen suite run
// (full, legacy, corners, section-jump, livemorph, realdrag, gutter or sidebar), the window
// restored, and the pass lines and one PASS or FAIL verdict printed; then the application quits
// with status 0 or 1. A check that fails the run early writes its own FAIL verdict and quits at
// once. The user's saved window frame is left as it was throughout. Main thread.
#pragma once

class QWidget;

namespace kavro {
class LibraryModel;
}

namespace kavro::BrowseGridResizeStress {

// Starts the run (when the switch is on and none ran yet); true when it took over the process.
bool runIfEnabled(QWidget* mainWindow, LibraryModel* library);

} // namespace kavro::BrowseGridResizeStress
