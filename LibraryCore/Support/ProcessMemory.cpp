#include "LibraryCore/Support/ProcessMemory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kavro::ProcessMemory {

void keepFreedMemoryForReuse()
{
#if defined(__GLIBC__)
    // Blocks under 8 MB come from the heap, and up to 64 MB of free heap stays mapped. Setting the
    // thresholds turns off glibc's own adjustment of them, which only rises after a large free.
    mallopt(M_MMAP_THRESHOLD, 8 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

void returnFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace kavro::ProcessMemory
