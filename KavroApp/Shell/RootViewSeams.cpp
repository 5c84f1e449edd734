// The root view's section hosting: the surfaces' factories, the router over the model's sections,
// the placeholder shell and the two registries' warm sets.
#include "KavroApp/Shell/RootViewSeams.h"

#include "KavroApp/Shell/OptimisticShellContent.h"

#include "KavroApp/AlbumDetail/AlbumDetailView.h"
#include "KavroApp/Artists/ArtistDetailView.h"
#include "KavroApp/AlbumGrid/AlbumGridView.h"
#include "KavroApp/AlbumGrid/BrowseSurfaceBootPlaceholder.h"
#include "KavroApp/Artists/ArtistGridView.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/BrowseOptimisticSectionShell.h"
#include "KavroApp/Browse/BrowseKeepAliveTileSizeSliderOverlay.h"
#include "KavroApp/Model/BrowseSectionRegistries.h"
#include "KavroApp/Browse/BrowseSurfaceFactories.h"
#include "KavroApp/Browse/MainSurfaceRouter.h"
#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/Devices/DeviceLibraryShelfView.h"
#include "KavroApp/Favourites/FavouritesBrowseView.h"
#include "KavroApp/Home/HomeView.h"
#include "KavroApp/LibrarySource/LibrarySourceView.h"
#include "KavroApp/PlaylistDetail/PlaylistDetailView.h"
#include "KavroApp/Playlists/PlaylistListView.h"
#include "KavroApp/Probes/BrowseTileSizeSliderChromeProbe.h"
#include "KavroApp/Search/SearchView.h"
#include "KavroApp/SmartPlaylistComposer/SmartPlaylistComposerView.h"
#include "KavroApp/Songs/SongsListView.h"
#include "KavroApp/Tags/ComposerDetailView.h"
#include "KavroApp/Tags/GenreDetailView.h"
#include "KavroApp/Tags/TagSectionViews.h"
#include "LibraryCore/Support/Scheduler.h"
#include "LibraryCore/Support/SettingsStore.h"

#include <QPointer>

namespace kavro {

// The one table of surfaces for the process. makeMainSurfaceRouter hands it to the router by
// reference, so the router and later callers work on the same object.
BrowseSurfaceFactories& RootViewSeams::surfaceFactories()
{
    // The lambda runs on the first call alone. Later calls return the object it made, so the
    // reference stays good until static destruction and a factory set through it is seen by each
    // holder.
    static BrowseSurfaceFactories factories = [] {
        BrowseSurfaceFactories made;
        // These four sections bind a make function directly. The surfaces below enter themselves
        // instead: browse sections through registerSurface, and the views opened from another
        // surface through registerDrill.
        made.setSectionFactory(LibraryNavigation::Section::home, &HomeView::make);
        made.setSectionFactory(LibraryNavigation::Section::songs, &SongsListView::make);
        made.setSectionFactory(LibraryNavigation::Section::search, &SearchView::make);
        made.setSectionFactory(LibraryNavigation::Section::library, &LibrarySourceView::make);
        AlbumGridView::registerSurface(made);
        AlbumDetailView::registerDrill(made);
        ArtistDetailView::registerDrill(made);
        ArtistGridView::registerSurface(made);
        GenreDetailView::registerDrill(made);
        ComposerDetailView::registerDrill(made);
        PlaylistDetailView::registerDrill(made);
        SmartPlaylistComposerView::registerDrill(made);
        GenreGridView::registerSurface(made);
        ComposerGridView::registerSurface(made);
        FavouritesBrowseView::registerSurface(made);
        PlaylistListView::registerSurface(made);
        DeviceLibraryShelfView::registerSurface(made);
        return made;
    }();
    return factories;
}

QWidget* RootViewSeams::makeMainSurfaceRouter(BrowseEnvironment& environment, QWidget* parent)
{
    // The router gets the environment as a bare pointer beside the environment's own model, so the
    // environment has to outlive the router.
    auto* router = new MainSurfaceRouter(environment.model(), surfaceFactories(), &environment,
                                         MotionPreference::system(), Scheduler::main(), parent);
    // The resize stress reads where the window's tile-size slider sits, as it does the tag grids'.
    if (QWidget* slider = router->tileSizeSlider())
        new BrowseTileSizeSliderChromeProbe::ProbeView(slider);
    // The factory belongs to this router and holds the environment by plain reference, under the
    // same lifetime rule as the pointer above.
    router->setBootPlaceholderFactory([&environment](QWidget* host) -> QWidget* {
        return new BrowseSurfaceBootPlaceholder(&environment, SettingsStore::standard(), host);
    });
    // The section shells (the router's and the root view's) draw the skeletons of this window.
    BrowseOptimisticSectionShell::setContentFactory(
        [weak = QPointer<BrowseEnvironment>(&environment)](LibraryNavigation::Section section, QWidget* parent) -> QWidget* {
            // The content factory is set on the class, not on one router, so it can be called
            // after this environment is gone. The QPointer then reads null and the shell gets
            // nullptr instead of content. Each further call of makeMainSurfaceRouter sets the
            // factory again, with its own environment.
            return weak ? OptimisticShellContent::make(section, *weak, SettingsStore::standard(), parent) : nullptr;
        });
    return router;
}

// The environment is left unread here. The skeleton comes from the content factory that
// makeMainSurfaceRouter sets, so the router has to be made before a shell can draw one.
QWidget* RootViewSeams::makeOptimisticSectionShell(LibraryNavigation::Section section, BrowseEnvironment&, QWidget* parent)
{
    return new BrowseOptimisticSectionShell(section, parent);
}

// Returned by value: the caller holds a snapshot that does not follow surfaces built later.
QSet<LibraryNavigation::Section> RootViewSeams::keepAliveWarmSections() { return BrowseKeepAliveRegistry::warm(); }

QSet<LibraryNavigation::Section> RootViewSeams::ephemeralParkWarmSections() { return BrowseEphemeralParkRegistry::warm(); }

} // namespace kavro
