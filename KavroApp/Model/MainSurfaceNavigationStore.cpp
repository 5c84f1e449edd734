#include "KavroApp/Model/MainSurfaceNavigationStore.h"

#include <algorithm>

namespace kavro {

bool MainSurfaceNavigationStore::patchDrillTrack(qint64 id, const std::function<void(Track&)>& update)
{
    if (!drillContext())
        return false;
    LibraryNavigation::DrillContext context = *drillContext();
    const auto found = std::find_if(context.tracks.begin(), context.tracks.end(), [&](const Track& t) { return t.id == id; });
    if (found == context.tracks.end())
        return false;
    update(*found);
    setDrillContext(context);
    return true;
}

} // namespace kavro
