// The fixed places inside the flavour folder: the database file, the artwork cache and the
// default managed media folder. A value; computing it touches the disk only when asked to create.
#pragma once

#include <QString>

namespace kavro {

struct LibraryStorageRoots {
    QString applicationSupportDirectory; // the flavour folder
    QString databaseURL;                 // + "library.sqlite" (what a link there names)
    QString artworkDirectoryURL;         // + "Artwork"
    QString mediaFolderMusicURL;         // + "Kavro Library/Music"

    friend bool operator==(const LibraryStorageRoots&, const LibraryStorageRoots&) = default;

    // The roots under a flavour folder. With createDirectories, makes the folder, then Artwork, then
    // Kavro Library/Music; the first failure throws StorageError and later folders are not attempted.
    static LibraryStorageRoots roots(const QString& underApplicationSupport, bool createDirectories);
    // roots() under KavroAppStorage::applicationSupportDirectory(createDirectories).
    static LibraryStorageRoots applicationSupportDefaults(bool createDirectories);
};

} // namespace kavro
