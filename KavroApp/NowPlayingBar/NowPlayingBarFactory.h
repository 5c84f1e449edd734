// Makes the now-playing bar the detail column docks or floats. Main thread.
#pragma once

class QWidget;

namespace kavro {

class BrowseEnvironment;

namespace NowPlayingBarFactory {

constexpr int barHeight = 84;

// Docked across the foot of the detail column (the standard bar), or floating over the content (the compact bar).
enum class Placement { docked, floating };

// The bar lays itself out for the environment's detail width and follows the engine's track.
QWidget* make(BrowseEnvironment& environment, Placement placement, QWidget* parent);

} // namespace NowPlayingBarFactory

} // namespace kavro
