// Where the browse reload gets its genre and composer tiles. The repository's tag-browse queries plug
// in here; the stand-in gives empty lists until they exist. Tests use it to fail or cancel a reload
// part-way. Called on the main thread, inside the reload.
#pragma once

#include <QList>

#include "LibraryCore/Browse/BrowseTagSummary.h"

namespace kavro {

class LibraryRepository;

class LibraryModelGenreSource {
public:
    virtual ~LibraryModelGenreSource() = default;
    // Each may throw; the reload treats it like any repository error.
    virtual QList<BrowseTagSummary> genres(LibraryRepository& repository) = 0;
    virtual QList<BrowseTagSummary> composers(LibraryRepository& repository) = 0;
};

class EmptyLibraryModelGenreSource final : public LibraryModelGenreSource {
public:
    QList<BrowseTagSummary> genres(LibraryRepository&) override { return {}; }
    QList<BrowseTagSummary> composers(LibraryRepository&) override { return {}; }
};

} // namespace kavro
