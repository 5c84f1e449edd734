#include "KavroApp/Model/MainSurfaceNavigationStore.h"

namespace kavro {

bool MainSurfaceNavigationStore::patchDrillTrack(qint64 id, const std::function<void(Track&)>& update)
{
    if (!drillContext())
        return false;
    LibraryNavigation::DrillContext context = *drillContext();
    // A playlist drill may list one track several times; every copy shows the same facts.
    bool patched = false;
    for (Track& track : context.tracks) {
        if (track.id == id) {
            update(track);
            patched = true;
        }
    }
    if (patched)
        setDrillContext(context);
    return patched;
}

} // namespace kavro
