// The Genres and the Composers sections: each builds the one tag surface with its own settings, lists
// and actions, and registers it with the router. Genres keeps its sort key and grid/list mode in the
// settings ("genreBrowseTagSortKey", "genresBrowseViewMode"), offers pinning and the list split;
// Composers keeps its sort key ("composerBrowseTagSortKey"), stays a grid of round tiles and offers
// the tile-size slider. Main thread.
#pragma once

#include "KavroApp/Tags/BrowseTagsView.h"

namespace kavro {

class BrowseEnvironment;
class BrowseSurfaceFactories;

namespace GenreGridView {
BrowseTagsConfig config(LibraryModel& model);
BrowseTagsView* make(BrowseTagsServices services, QWidget* parent = nullptr);
// The surface the router builds for the Genres section.
QWidget* makeSurface(BrowseEnvironment* environment);
void registerSurface(BrowseSurfaceFactories& factories);
} // namespace GenreGridView

namespace ComposerGridView {
BrowseTagsConfig config(LibraryModel& model);
BrowseTagsView* make(BrowseTagsServices services, QWidget* parent = nullptr);
QWidget* makeSurface(BrowseEnvironment* environment);
void registerSurface(BrowseSurfaceFactories& factories);
} // namespace ComposerGridView

} // namespace kavro
