// Keeps the top visible row of the round-tile grids in place while their width changes live. Not
// built yet: the grids already tell it when the split column moved, and nothing is pinned.
#pragma once

namespace kavro::BrowseGridLiveScrollPin {

// A pin session begins because the sidebar divider moved.
void noteSplitColumnChange();

} // namespace kavro::BrowseGridLiveScrollPin
