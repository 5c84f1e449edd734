// What the section surfaces (Artists, Favourites, Genres, Composers) do alike: how the window makes
// one and lends it the toolbar strip, the toolbar following the detail width, the search text and
// the palette behind the surface. Main thread.
#pragma once

#include <QObject>
#include <QString>
#include <QWidget>

#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/BrowseSectionServices.h"
#include "KavroApp/Browse/BrowseSurfaceFactories.h"
#include "KavroApp/Browse/BrowseToolbarHost.h"
#include "KavroApp/Browse/BrowseToolbarPrimaryActions.h"
#include "KavroTheme/ThemeTokens.h"

namespace kavro {

// The surface the router builds for a section: make(services) with the window's services (by
// default View's constructor), its toolbar (View::*Toolbar) in the window's strip while the view
// owns the navigation chrome. None without an environment.
template <typename View, auto Toolbar, typename Make>
QWidget* makeBrowseSectionSurface(BrowseEnvironment* environment, Make make)
{
    if (!environment)
        return nullptr;
    View* view = make(BrowseSectionServices::of(*environment));
    environment->toolbar().follow(view, &(view->*Toolbar)(), [view] { return view->ownsNavigationChrome(); });
    return view;
}

// The section's surface is View, made by its constructor.
template <typename View, auto Toolbar>
void registerBrowseSectionSurface(BrowseSurfaceFactories& factories, LibraryNavigation::Section section)
{
    factories.setSectionFactory(section, [](BrowseEnvironment* environment) {
        return makeBrowseSectionSurface<View, Toolbar>(
            environment, [](const BrowseSectionServices& services) { return new View(services); });
    });
}

// The theme's background behind the surface (and a scroll area's viewport) and its foreground for
// text; repaints.
void setBrowseSectionPalette(QWidget& surface, const ThemeTokens& tokens);

// A change of the surface's search text: kept in `stored`, put into the toolbar's field when it came
// from elsewhere, and handed to the model, which waits for typing to stop, then publishes the
// library-wide match the lists wait for. False when the text is the one kept.
bool takeBrowseSectionSearch(QString& stored, const QString& text, BrowseToolbarPrimaryActions& field,
                             LibraryModel& model);

// The section is the model's content section and no drill page covers it.
bool ownsBrowseSectionChrome(const LibraryModel& model, LibraryNavigation::Section section);

// The surface takes the theme's tokens and the forced-skeleton switch now and on every change
// (forceSkeletons, the surface's copy of the switch, is set first, so taking it now changes
// nothing); its toolbar takes the environment's look, and its compact layout whenever the detail
// column is too narrow for the full one.
template <typename View, typename Toolbar>
void followBrowseEnvironment(View& view, Toolbar& toolbar, BrowseEnvironment& environment, bool& forceSkeletons)
{
    forceSkeletons = environment.forceBrowseSkeletons();
    environment.followThemeAndSkeletons(
        &view, [&view](const ThemeTokens& tokens) { view.setTokens(tokens); },
        [&view](bool force) { view.setForceBrowseSkeletons(force); });
    toolbar.followEnvironment(environment);
    const auto compact = [&toolbar, &environment] {
        toolbar.setUsesCompactLayout(
            BrowseToolbarPrimaryActions::usesCompactLayoutFor(environment.browseDetailContentWidth()));
    };
    compact();
    QObject::connect(&environment, &BrowseEnvironment::browseDetailContentWidthChanged, &toolbar, compact);
}

} // namespace kavro
