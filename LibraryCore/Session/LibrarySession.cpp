#include "LibraryCore/Session/LibrarySession.h"
#include "LibraryCore/Repository/LibraryRepositoryTypes.h"

#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"
#include "LibraryCore/Database/DatabaseError.h"

#include <sqlite3.h>
#include <QFileInfo>

namespace kavro {

QString LibrarySession::libraryFileFailureMessage(const std::exception& error, const QString& databasePath)
{
    if (const auto* database = dynamic_cast<const DatabaseError*>(&error)) {
        // A folder in the file's place reads as a disk error to SQLite.
        const int code = QFileInfo(databasePath).isDir() ? SQLITE_CANTOPEN : database->resultCode();
        switch (code) {
        case SQLITE_FULL:
            return QStringLiteral("Kavro can’t save changes to its library: the disk holding %1 is full. Free some space, then "
                                  "quit and open Kavro again.")
                .arg(databasePath);
        case SQLITE_IOERR:
            return QStringLiteral("Kavro can’t read or write its library at %1: the disk reported an error. Check that the disk "
                                  "is connected and has free space, then quit and open Kavro again.")
                .arg(databasePath);
        case SQLITE_CANTOPEN:
            return QStringLiteral("Kavro can’t open its library at %1. Make sure it is a file Kavro can read and write (not a "
                                  "folder), then quit and open Kavro again.")
                .arg(databasePath);
        case SQLITE_READONLY:
            return QStringLiteral("Kavro can’t save changes to its library: %1 is read-only. Allow writing to the file and its "
                                  "folder, then quit and open Kavro again.")
                .arg(databasePath);
        default:
            break;
        }
    }
    return LibraryErrorDescription::userMessage(error);
}

std::shared_ptr<LibrarySession> LibrarySession::open(const LibraryStorageRoots& roots)
{
    auto database = LibraryDatabase::open(roots.databaseURL);
    auto repository = std::make_shared<LibraryRepository>(database);
    auto indexer = std::make_shared<LibraryIndexer>(repository);
    auto artworkCache = std::make_shared<ArtworkCache>(database, roots.artworkDirectoryURL);
    return std::make_shared<LibrarySession>(roots, std::move(database), std::move(repository), std::move(indexer), std::move(artworkCache));
}

std::shared_ptr<LibrarySession> LibrarySession::openApplicationSupportDefaults()
{
    return open(LibraryStorageRoots::roots(KavroAppStorage::applicationSupportDirectory(true), true));
}

} // namespace kavro
