// The root view's section hosting: the router over the model's sections, the placeholder shell and
// the two registries' warm sets.
#include "KavroApp/Shell/RootViewSeams.h"

#include "KavroApp/AlbumDetail/AlbumDetailView.h"
#include "KavroApp/AlbumGrid/AlbumGridView.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/BrowseOptimisticSectionShell.h"
#include "KavroApp/Model/BrowseSectionRegistries.h"
#include "KavroApp/Browse/BrowseSurfaceFactories.h"
#include "KavroApp/Browse/MainSurfaceRouter.h"
#include "KavroApp/Browse/MotionPreference.h"
#include "LibraryCore/Support/Scheduler.h"

namespace kavro {

QWidget* RootViewSeams::makeMainSurfaceRouter(BrowseEnvironment& environment, QWidget* parent)
{
    static const bool surfacesRegistered = [] {
        AlbumGridView::registerSurface(BrowseSurfaceFactories::shared());
        AlbumDetailView::registerDrill(BrowseSurfaceFactories::shared());
        return true;
    }();
    Q_UNUSED(surfacesRegistered);
    return new MainSurfaceRouter(environment.model(), BrowseSurfaceFactories::shared(), &environment,
                                 MotionPreference::system(), Scheduler::main(), parent);
}

QWidget* RootViewSeams::makeOptimisticSectionShell(LibraryNavigation::Section section, BrowseEnvironment&, QWidget* parent)
{
    return new BrowseOptimisticSectionShell(section, parent);
}

QSet<LibraryNavigation::Section> RootViewSeams::keepAliveWarmSections() { return BrowseKeepAliveRegistry::warm(); }

QSet<LibraryNavigation::Section> RootViewSeams::ephemeralParkWarmSections() { return BrowseEphemeralParkRegistry::warm(); }

} // namespace kavro
