// The equaliser feature switch and presets in the settings store. Stateless; main thread.
#pragma once

#include "LibraryCore/Support/SettingsStore.h"

namespace kavro::ParametricEQPreferences {

// Off until the equaliser path exists, so every queue plays through the queue player.
inline bool isFeatureAvailable(const SettingsStore&) { return false; }

} // namespace kavro::ParametricEQPreferences
