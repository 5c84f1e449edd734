// The skeleton the optimistic section shell shows for each section, laid out like the surface that
// is coming, themed from the window's environment: the album grid's for Albums and Favourites, the
// artist grid's, the tag grid's (or the genre list's sidebar and panels in list mode), the track
// list's for Songs, the playlists', the library source's for Library and Device Library, the search
// field picture and Home's; nothing for the sandboxes. Main thread.
#pragma once

#include "LibraryCore/Browse/LibraryNavigation.h"

class QWidget;

namespace kavro {

class BrowseEnvironment;
class SettingsStore;

namespace OptimisticShellContent {

QWidget* make(LibraryNavigation::Section section, BrowseEnvironment& environment, SettingsStore& settings, QWidget* parent);

} // namespace OptimisticShellContent

} // namespace kavro
