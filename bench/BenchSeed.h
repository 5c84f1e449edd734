// The synthetic library the benches share: tracks under one folder "/music", twelve to an album,
// every tenth album a various-artists compilation. Writes inside the caller's transaction.
#pragma once

#include "LibraryCore/Database/Connection.h"

#include <QElapsedTimer>
#include <QString>

namespace kavro::BenchSeed {

void seed(Connection& db, int trackCount);

// Writes count tagged audio files into folder as the tag-fixture script makes them; false on failure.
bool makeTaggedFolder(const QString& folder, int count);

// Milliseconds the call took.
template <typename F>
double timeMs(F&& f)
{
    QElapsedTimer timer;
    timer.start();
    f();
    return timer.nsecsElapsed() / 1e6;
}

} // namespace kavro::BenchSeed
