// The synthetic library the benches share: tracks under one folder "/music", twelve to an album,
// every tenth album a various-artists compilation. Writes inside the caller's transaction.
#pragma once

#include "LibraryCore/Database/Connection.h"

namespace kavro::BenchSeed {

void seed(Connection& db, int trackCount);

} // namespace kavro::BenchSeed
