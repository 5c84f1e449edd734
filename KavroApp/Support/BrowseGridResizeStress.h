// The support build's browse resize stress switches. The stress harness itself is a later piece of
// work; until it exists, lean cells are on for the whole run of a support build started with
// KAVRO_GRID_RESIZE_STRESS_LEAN_CELLS=1. Any thread.
#pragma once

namespace kavro::BrowseGridResizeStress {

// The album grid draws lean stress tiles in place of full tiles.
bool leanCellsDuringStress();

} // namespace kavro::BrowseGridResizeStress
