// Where the browse reload gets its genre and composer tiles: the repository's tag-browse queries,
// unless a test puts another source in to fail or cancel a reload part-way. Called inside the
// reload: on the main thread, or on a worker for the background reload.
#pragma once

#include <QList>

#include "LibraryCore/Browse/BrowseTagSummary.h"
#include "LibraryCore/Repository/LibraryRepository.h"

namespace kavro {

class LibraryModelGenreSource {
public:
    virtual ~LibraryModelGenreSource() = default;
    // Each may throw; the reload treats it like any repository error.
    virtual QList<BrowseTagSummary> genres(LibraryRepository& repository) = 0;
    virtual QList<BrowseTagSummary> composers(LibraryRepository& repository) = 0;
};

class RepositoryLibraryModelGenreSource final : public LibraryModelGenreSource {
public:
    QList<BrowseTagSummary> genres(LibraryRepository& repository) override { return repository.genres(); }
    QList<BrowseTagSummary> composers(LibraryRepository& repository) override { return repository.composers(); }
};

} // namespace kavro
