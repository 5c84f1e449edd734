#include "KavroApp/Support/BrowseGridResizeStress.h"

#include "LibraryCore/Support/KavroAppStorage.h"

#include <QtGlobal>

namespace kavro::BrowseGridResizeStress {

bool leanCellsDuringStress()
{
    return KavroAppStorage::isSupportApp() && qEnvironmentVariable("KAVRO_GRID_RESIZE_STRESS_LEAN_CELLS") == u"1";
}

} // namespace kavro::BrowseGridResizeStress
