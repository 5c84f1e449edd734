// The equaliser feature switch and presets in the settings store. Stateless; main thread.
#pragma once

#include "LibraryCore/Support/SettingsStore.h"

namespace kavro::ParametricEQPreferences {

// The user's switch that offers the equaliser at all (the settings' "Enable Parametric EQ").
inline const QString featureAvailableKey = QStringLiteral("playback.parametricEQ.featureAvailable");

// Off until the equaliser path exists, so every queue plays through the queue player.
inline bool isFeatureAvailable(const SettingsStore&) { return false; }

} // namespace kavro::ParametricEQPreferences
