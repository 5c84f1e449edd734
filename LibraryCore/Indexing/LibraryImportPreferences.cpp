// INTERIM stand-in body.
#include "LibraryCore/Indexing/LibraryImportPreferences.h"

namespace kavro {

LibraryImportSettings LibraryImportPreferences::loadSettings(const SettingsStore& defaults)
{
    LibraryImportSettings settings;
    // A fallback applies only when the store gives no value, so a saved false for organizeFiles
    // stays false; encoder is not read here and keeps its own defaults.
    settings.copyToKavroLibrary = defaults.boolValue(QStringLiteral("libraryImportCopyToMediaFolder")).value_or(false);
    settings.organizeFiles = defaults.boolValue(QStringLiteral("libraryImportOrganizeFiles")).value_or(true);
    settings.reencode = defaults.boolValue(QStringLiteral("libraryImportUseEncoder")).value_or(false);
    return settings;
}

} // namespace kavro
