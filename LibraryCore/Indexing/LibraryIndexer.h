// The folder indexer: scans library folders and stores what it reads through the repository.
// One per open library, owned by the LibrarySession; a serial worker (one task at a time). Its only
// state is the repository it was created over.
#pragma once

#include <memory>

#include "LibraryCore/Repository/LibraryRepository.h"

namespace kavro {

class LibraryIndexer {
public:
    // Does no input or output and cannot fail.
    explicit LibraryIndexer(std::shared_ptr<LibraryRepository> repository) noexcept;
    LibraryIndexer(const LibraryIndexer&) = delete;
    LibraryIndexer& operator=(const LibraryIndexer&) = delete;

    const std::shared_ptr<LibraryRepository>& repository() const noexcept { return m_repository; }

private:
    const std::shared_ptr<LibraryRepository> m_repository;
};

} // namespace kavro
