// Where Kavro keeps its own files, and which build flavour is running. Stateless apart from
// the application id that main() records once at start-up; any thread.
#pragma once

#include <QString>

namespace kavro {

namespace KavroAppStorage {

inline constexpr char16_t regularBundleIdentifier[] = u"local.kavro.desktop";
inline constexpr char16_t supportBundleIdentifier[] = u"local.kavro.desktop.support";

// Records the running application's id (each executable passes its own). Empty means regular.
void setApplicationIdentifier(const QString& identifier);
QString applicationIdentifier();

// True exactly when the running application's id is the support id; one relaxed read.
bool isSupportApp();
// "Kavro-Support" for the support flavour, else "Kavro".
QString applicationSupportFolderName();
// "Kavro Support" for the support flavour, else "Kavro".
QString displayName();

// Overrides the data folder that holds the flavour folder (tests use a temporary root). Empty restores the default.
void setDataRootOverride(const QString& path);
// The flavour folder: the XDG data folder (or the override) plus the flavour's folder name.
// With create, the folder and any missing parents are made; throws StorageError when that fails.
QString applicationSupportDirectory(bool create);

} // namespace KavroAppStorage

} // namespace kavro
