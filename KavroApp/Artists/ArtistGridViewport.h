// The Artists grid's width policy: the section's round-grid viewport, its events named
// "artist.viewport.", with the artist grid answering for its chrome and tile size. Main thread.
#pragma once

#include "KavroApp/Artists/RoundGridSectionViewport.h"

namespace kavro {

class ArtistGridView;

class ArtistGridViewport final : public RoundGridSectionViewport {
public:
    // environment may be null (no detail width is known then).
    ArtistGridViewport(ArtistGridView& grid, LibraryModel& model, BrowseEnvironment* environment, Scheduler& scheduler);

    bool ownsNavigationChrome() const override;
    double layoutTileSize() const override;
    void viewportChanged() override;

private:
    ArtistGridView& m_grid;
};

} // namespace kavro
