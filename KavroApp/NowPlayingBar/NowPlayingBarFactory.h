// Makes the now-playing bar the detail column docks or floats. Main thread.
#pragma once

class QWidget;

namespace kavro {

class BrowseEnvironment;

namespace NowPlayingBarFactory {

constexpr int barHeight = 84;

// Docked across the foot of the detail column, or floating over the content as a rounded card.
enum class Placement { docked, floating };

// The bar lays itself out for the environment's detail width and follows the engine's track.
QWidget* make(BrowseEnvironment& environment, Placement placement, QWidget* parent);

} // namespace NowPlayingBarFactory

} // namespace kavro
