// The opened library database as the library services hold it: its connection pool (one writer,
// concurrent readers). Created once per open library and shared by the repository and the other
// services for as long as the library is open. Immutable; any thread.
#pragma once

#include <memory>
#include <utility>

#include "LibraryCore/Database/DatabasePool.h"

namespace kavro {

struct LibraryDatabase {
    explicit LibraryDatabase(std::shared_ptr<DatabasePool> pool) : dbWriter(std::move(pool)) {}

    const std::shared_ptr<DatabasePool> dbWriter;
};

} // namespace kavro
