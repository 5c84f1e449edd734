// The library services the application holds from start-up to exit: where the library lives, the
// opened database, and the repository, indexer and artwork cache over it. Built once by open();
// immutable afterwards and shared by every thread.
#pragma once

#include <memory>

#include "LibraryCore/Artwork/ArtworkCache.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Indexing/LibraryIndexer.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Support/LibraryStorageRoots.h"

namespace kavro {

struct LibrarySession {
    LibrarySession(LibraryStorageRoots roots, std::shared_ptr<LibraryDatabase> database, std::shared_ptr<LibraryRepository> repository,
                   std::shared_ptr<LibraryIndexer> indexer, std::shared_ptr<ArtworkCache> artworkCache)
        : roots(std::move(roots))
        , database(std::move(database))
        , repository(std::move(repository))
        , indexer(std::move(indexer))
        , artworkCache(std::move(artworkCache))
    {
    }

    // Opens the database at roots.databaseURL (migrated and repaired), then builds the repository,
    // the indexer and the artwork cache over roots.artworkDirectoryURL, in that order. The first
    // failure is thrown unchanged (DatabaseError, a migration's error, StorageError); what was built
    // is released. Blocks the calling thread.
    static std::shared_ptr<LibrarySession> open(const LibraryStorageRoots& roots);
    // What the user is told when open() (or a later save) fails with the library file itself: a full
    // disk, a disk error, a file that cannot be opened (a folder in its place) or one that is
    // read-only each get a sentence naming the file and what to do; anything else, its own message.
    static QString libraryFileFailureMessage(const std::exception& error, const QString& databasePath);
    // open() under the flavour folder, creating it and its folders first.
    static std::shared_ptr<LibrarySession> openApplicationSupportDefaults();

    const LibraryStorageRoots roots;
    const std::shared_ptr<LibraryDatabase> database;
    const std::shared_ptr<LibraryRepository> repository;
    const std::shared_ptr<LibraryIndexer> indexer;
    const std::shared_ptr<ArtworkCache> artworkCache;
};

} // namespace kavro
