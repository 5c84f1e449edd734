// While at least one equaliser view is on screen, every change of the on/off switch, from any
// source, makes the engine re-decide its audio path once: views showing at the same time share one
// follower, so a change is never routed twice. Main thread.
#pragma once

namespace kavro {

class PlaybackEngine;

namespace ParametricEQRoutingFollower {

// A view came on screen: pushes the bands to the engine and starts following (once per engine).
void viewShown(PlaybackEngine& engine);
// The view left the screen; the last one to go stops the following.
void viewHidden(PlaybackEngine& engine);

} // namespace ParametricEQRoutingFollower

} // namespace kavro
