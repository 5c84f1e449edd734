// INTERIM stand-in: the import options as the settings store holds them. Main thread.
#pragma once

#include "LibraryCore/Model/LibraryImportEncoderSettings.h"
#include "LibraryCore/Support/SettingsStore.h"

namespace kavro {

struct LibraryImportSettings {
    bool copyToKavroLibrary = false;
    bool organizeFiles = true;
    bool reencode = false;
    LibraryImportEncoderSettings encoder;
};

namespace LibraryImportPreferences {
LibraryImportSettings loadSettings(const SettingsStore& defaults);
} // namespace LibraryImportPreferences

} // namespace kavro
