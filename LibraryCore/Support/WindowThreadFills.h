// The window's thread paints its own fills. Qt 6.4's raster engine hands each large fill, blend and
// image conversion to Qt's global thread pool in a few parts and waits for them all; on cores a scan
// keeps busy, each hand-off waited for a helper to be scheduled and then for the window's thread to
// be scheduled again, so a paint of a few milliseconds took several times that, and the helpers ran
// at the window's priority beside the scan's readers. Qt's painting asks for the global pool at each
// fill and, offered none, draws in place: from the thread that calls this, Qt's own painting code is
// offered none. Every other caller, and every other thread, gets the pool as before. Only with the
// Qt release this was checked against (each of its painting paths draws in place without a pool).
#pragma once

namespace kavro {

// Call once, on the window's thread, before it paints; later calls change nothing.
void keepWindowThreadFillsInPlace();
// Whether the calling thread's painting draws in place.
bool windowThreadFillsInPlace();

} // namespace kavro
