// What the application sets for its whole process before anything else runs. The benches call it
// too, so they measure the process the user runs.
#pragma once

#include "LibraryCore/Support/BackgroundThreadPriority.h"
#include "LibraryCore/Support/ProcessMemory.h"
#include "LibraryCore/Support/WindowThreadFills.h"

namespace kavro {

inline void setUpProcess()
{
    ProcessMemory::keepFreedMemoryForReuse();
    keepCurrentThreadResponsive(); // before any other thread, which inherits it
    keepWindowThreadFillsInPlace();
}

} // namespace kavro
