// How the process's allocator treats freed memory.
#pragma once

namespace kavro::ProcessMemory {

// Freed memory stays with the allocator for the next allocation instead of going back to the
// system. Cover thumbnails and album lists sit just above the allocator's default mapping size,
// so each one was mapped afresh and every page of it faulted in again (a thumbnail took dozens of
// page faults, a list of thousands of albums hundreds). Call once, first thing in main().
void keepFreedMemoryForReuse();

// Gives the free memory the allocator holds back to the system. For the end of a burst of work
// (a scan and what follows it) whose memory the process will not soon need again; takes a few
// milliseconds per hundred megabytes of heap, so not on the main thread.
void returnFreedMemory();

} // namespace kavro::ProcessMemory
