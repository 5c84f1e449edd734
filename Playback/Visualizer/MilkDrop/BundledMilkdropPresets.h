// The twelve MilkDrop presets built into the program, their .milk texts compiled in as resources
// under ":/kavro/MilkdropPresets". Stateless; any thread.
#pragma once

#include <QList>

#include "Playback/Visualizer/MilkDrop/MilkdropPreset.h"

namespace kavro::BundledMilkdropPresets {

// A new list on every call, in catalogue order, each with author "Kavro" and isBundled set.
QList<MilkdropPreset> all();

} // namespace kavro::BundledMilkdropPresets
