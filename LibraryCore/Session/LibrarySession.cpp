#include "LibraryCore/Session/LibrarySession.h"
#include "LibraryCore/Repository/LibraryRepositoryTypes.h"

#include "LibraryCore/Support/KavroAppStorage.h"

namespace kavro {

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
