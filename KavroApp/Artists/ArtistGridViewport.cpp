/*
 * Forwards the section viewport's chrome and tile-size queries and its change notice to the
 * ArtistGridView, holding no state beyond that reference, so the grid must stay alive as long as
 * such calls can arrive.
 */
#include "KavroApp/Artists/ArtistGridViewport.h"

#include "KavroApp/Artists/ArtistGridView.h"

namespace kavro {

ArtistGridViewport::ArtistGridViewport(ArtistGridView& grid, LibraryModel& model, BrowseEnvironment* environment,
                                       Scheduler& scheduler)
    : RoundGridSectionViewport(model, environment, QStringLiteral("artist.viewport."), scheduler), m_grid(grid)
{
}

bool ArtistGridViewport::ownsNavigationChrome() const { return m_grid.ownsNavigationChrome(); }

double ArtistGridViewport::layoutTileSize() const { return m_grid.layoutTileSize(); }

void ArtistGridViewport::viewportChanged() { m_grid.packingWidthChanged(); }

} // namespace kavro
