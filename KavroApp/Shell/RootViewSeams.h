// Where the root view meets the section hosting (KavroApp/Browse): the routed surface of the detail
// column, the placeholder shell of a section whose surface is not built yet, and the two sets of
// sections whose surfaces are already built. Main thread.
#pragma once

#include "LibraryCore/Browse/LibraryNavigation.h"

#include <QSet>

class QWidget;

namespace kavro {

class BrowseEnvironment;
class BrowseSurfaceFactories;

namespace RootViewSeams {

// Every surface the router builds, registered on first use.
BrowseSurfaceFactories& surfaceFactories();
// The main-surface router: shows the model's content section or drill route.
QWidget* makeMainSurfaceRouter(BrowseEnvironment& environment, QWidget* parent);
// The instant placeholder of a section, shown while its real surface is being built.
QWidget* makeOptimisticSectionShell(LibraryNavigation::Section section, BrowseEnvironment& environment, QWidget* parent);
// Sections whose kept-alive surfaces were built, and sections the ephemeral host has mounted.
QSet<LibraryNavigation::Section> keepAliveWarmSections();
QSet<LibraryNavigation::Section> ephemeralParkWarmSections();

} // namespace RootViewSeams

} // namespace kavro
