// How the process's allocator treats freed memory.
#pragma once

namespace kavro::ProcessMemory {

// Freed memory stays with the allocator for the next allocation instead of going back to the
// system. Cover thumbnails and album lists sit just above the allocator's default mapping size,
// so each one was mapped afresh and every page of it faulted in again (a thumbnail took dozens of
// page faults, a list of thousands of albums hundreds). Call once, first thing in main().
void keepFreedMemoryForReuse();

} // namespace kavro::ProcessMemory
