// Whether the metadata analysis may ask the MusicBrainz web service to verify and fill tags. Stored
// under "servicesMusicBrainzLookupEnabled"; a missing key means off. No lookup exists yet, so
// nothing acts on the choice: `isLookupAvailable` is false until one does. Main thread.
#pragma once

#include "LibraryCore/Support/SettingsStore.h"

namespace kavro::MusicBrainzPreferences {

inline const QString lookupEnabledKey = QStringLiteral("servicesMusicBrainzLookupEnabled");
inline constexpr bool defaultLookupEnabled = false;

inline bool isLookupEnabled(const SettingsStore& defaults)
{
    return defaults.boolValue(lookupEnabledKey).value_or(defaultLookupEnabled);
}

// Whether a MusicBrainz lookup is built into the metadata scan; the switch is disabled until it is.
inline constexpr bool isLookupAvailable = false;

} // namespace kavro::MusicBrainzPreferences
