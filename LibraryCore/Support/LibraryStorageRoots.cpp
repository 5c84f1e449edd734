#include "LibraryCore/Support/LibraryStorageRoots.h"
#include "LibraryCore/Support/DatabaseFileName.h"

#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/StorageError.h"

#include <QDir>
#include <QFileInfo>

namespace kavro {

namespace {
void makeFolder(const QString& path)
{
    // mkpath succeeds on an existing folder but must fail where a plain file stands.
    const QFileInfo info(path);
    if ((info.exists() && !info.isDir()) || !QDir().mkpath(path))
        throw StorageError(StorageError::Kind::CannotCreateFolder,
                           QStringLiteral("The folder “%1” couldn’t be created.").arg(path));
}
} // namespace

LibraryStorageRoots LibraryStorageRoots::roots(const QString& underApplicationSupport, bool createDirectories)
{
    const QDir base(underApplicationSupport);
    if (createDirectories && !QFileInfo::exists(underApplicationSupport))
        makeFolder(underApplicationSupport);
    LibraryStorageRoots roots;
    roots.applicationSupportDirectory = underApplicationSupport;
    roots.artworkDirectoryURL = base.filePath(QStringLiteral("Artwork"));
    roots.mediaFolderMusicURL = base.filePath(QStringLiteral("Kavro Library/Music"));
    // A library file linked to another disk is the file it names: its journals, backups and marks
    // are kept beside that file, where SQLite keeps them; Artwork stays in the flavour folder.
    roots.databaseURL = DatabaseFileName::resolved(base.filePath(QStringLiteral("library.sqlite")));
    if (createDirectories) {
        makeFolder(roots.artworkDirectoryURL);
        makeFolder(roots.mediaFolderMusicURL);
    }
    return roots;
}

LibraryStorageRoots LibraryStorageRoots::applicationSupportDefaults(bool createDirectories)
{
    return roots(KavroAppStorage::applicationSupportDirectory(createDirectories), createDirectories);
}

} // namespace kavro
