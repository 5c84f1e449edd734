// Where the managed "Kavro Library" music folder is: the user's chosen folder when one is saved in the
// settings store, else "Kavro Library/Music" in the flavour folder. Stateless; caller's thread.
#pragma once

#include <QString>

namespace kavro {

class SettingsStore;

namespace MediaFolderLocation {

inline constexpr char16_t kavroLibraryFolderName[] = u"Kavro Library";
inline constexpr char16_t musicSubfolderName[] = u"Music";
// Holds the token of a user-chosen music folder; the settings reset clears it.
inline constexpr char16_t customMusicFolderBookmarkKeyForSettingsReset[] = u"kavroLibraryMusicFolderBookmark";

// The managed music folder as an absolute, clean path. The user's choice wins while its token resolves;
// a token that no longer resolves is removed and the default applies. The default folder (with the
// flavour folder) is always created; a custom folder only when create is true. Throws StorageError.
QString resolvedMusicDirectory(SettingsStore& settings, bool create);
// The flavour folder plus "Kavro Library/Music"; makes the storage roots (flavour folder, Artwork,
// Kavro Library/Music) when missing. Throws StorageError.
QString defaultMusicDirectory();

// True when the path (taken as a folder) is the managed music folder or lies inside it, comparing
// symlink-resolved paths case-sensitively; false when the folder cannot be located. Never throws.
bool pathIsInsideOrEqualKavroLibraryMusicRoot(const QString& path, SettingsStore& settings);

// True when a choice is saved, without checking that it still resolves.
bool usesCustomMusicDirectory(const SettingsStore& settings);
// Saves the folder as the user's choice, replacing any earlier one. Throws StorageError for a relative
// or empty path, leaving the store unchanged.
void saveCustomMusicDirectory(const QString& folder, SettingsStore& settings);
void clearCustomMusicDirectory(SettingsStore& settings);

// The path with the user's home folder written as "~/".
QString displayPath(const QString& path, const QString& homePath);

// The path made absolute and clean, with symbolic links resolved in the part that exists on disk
// (the missing rest is appended as written); no trailing "/" except for the root itself.
QString resolvedComparablePath(const QString& path);

} // namespace MediaFolderLocation

} // namespace kavro
