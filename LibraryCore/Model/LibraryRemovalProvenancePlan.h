// Where the files of tracks about to be removed live: copies inside the managed Kavro Library
// folder, which a removal always deletes, and files in place in linked folders, deleted only on
// request. A plain value; any thread.
#pragma once

#include <QStringList>

namespace kavro {

struct LibraryRemovalProvenancePlan {
    int kavroLibraryTrackCount = 0;
    QStringList kavroLibraryPaths;
    int deviceLocalTrackCount = 0;
    QStringList deviceLocalPaths;
    // Of those, the files in a library folder not confirmed on this computer: their deletion is refused.
    int deviceLocalOutOfReachCount = 0;

    static LibraryRemovalProvenancePlan empty() { return {}; }
    bool showsKavroLibraryToggle() const noexcept { return kavroLibraryTrackCount > 0; }
    bool showsDeviceLocalToggle() const noexcept { return deviceLocalTrackCount > 0; }
    bool isMixed() const noexcept { return showsKavroLibraryToggle() && showsDeviceLocalToggle(); }

    friend bool operator==(const LibraryRemovalProvenancePlan&, const LibraryRemovalProvenancePlan&) = default;
};

} // namespace kavro
