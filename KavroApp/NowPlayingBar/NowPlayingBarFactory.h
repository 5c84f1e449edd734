// Makes the now-playing bar the detail column docks or floats. Until the bar itself arrives it is a
// plain panel of the bar's height naming what is loaded. Main thread.
#pragma once

class QWidget;

namespace kavro {

class BrowseEnvironment;

namespace NowPlayingBarFactory {

constexpr int barHeight = 72;

// Docked across the foot of the detail column, or floating over the content as a rounded card.
enum class Placement { docked, floating };

// The bar lays itself out for the environment's detail width and follows the engine's track.
QWidget* make(BrowseEnvironment& environment, Placement placement, QWidget* parent);

} // namespace NowPlayingBarFactory

} // namespace kavro
