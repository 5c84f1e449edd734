#include "LibraryCore/Session/LibrarySession.h"

#include "LibraryCore/Indexing/EarlierFolderReadings.h"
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
        const int code = QFileInfo(databasePath).isDir() ? SQLITE_CANTOPEN : database->fileResultCode();
        if (std::optional<QString> sentence = LibraryErrorDescription::libraryFileFailureSentence(code, databasePath))
            return *sentence;
    }
    return LibraryErrorDescription::userMessage(error);
}

std::shared_ptr<LibrarySession> LibrarySession::open(const LibraryStorageRoots& roots)
{
    auto database = LibraryDatabase::openShowingStored(roots.databaseURL);
    // Songs owed a reading since the upgrade, their folder out of reach then: read now if it is back.
    try {
        database->dbWriter->write([](Connection& db) { EarlierFolderReadings::readAgainWhereOwed(db); });
    } catch (const std::exception&) {
        // They stay owed: the next open or scan of their folder reads them.
    }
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
