// How added music enters the library (indexed in place, or copied into the managed folder first,
// organised and re-encoded or not): the stored options in the settings store. Stateless; main thread.
#pragma once

#include "LibraryCore/Model/LibraryImportEncoderSettings.h"
#include "LibraryCore/Model/LibraryImportSettings.h"

namespace kavro {

class SettingsStore;

namespace LibraryImportPreferences {

inline constexpr QStringView copyToMediaFolderKey = u"libraryImportCopyToMediaFolder";
inline constexpr QStringView organizeFilesKey = u"libraryImportOrganizeFiles";
inline constexpr QStringView useEncoderKey = u"libraryImportUseEncoder";
inline constexpr QStringView encoderSettingsJSONKey = u"libraryImportEncoderSettingsJSON";

// Missing, mistyped or undecodable values read as their defaults; never fails.
LibraryImportEncoderSettings loadEncoderSettings(const SettingsStore& defaults);
LibraryImportSettings loadSettings(const SettingsStore& defaults);
// Stores the normalised settings as JSON bytes.
void saveEncoderSettings(const LibraryImportEncoderSettings& settings, SettingsStore& defaults);
// Writes all four options (the first-folder choice).
void saveSettings(const LibraryImportSettings& settings, SettingsStore& defaults);

} // namespace LibraryImportPreferences
} // namespace kavro
