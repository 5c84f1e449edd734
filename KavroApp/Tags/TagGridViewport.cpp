/*
 * Answers the base viewport's questions from the grid it serves and hands width changes back to
 * that grid, which then packs its tiles again.
 */
#include "KavroApp/Tags/TagGridViewport.h"

#include "KavroApp/Tags/TagGridView.h"

namespace kavro {

// The grid is held by reference, so it must outlive this viewport.
TagGridViewport::TagGridViewport(TagGridView& grid, LibraryModel& model, BrowseEnvironment* environment,
                                 Scheduler& scheduler)
    : RoundGridSectionViewport(model, environment, QString::fromUtf16(kLogPrefix), scheduler), m_grid(grid)
{
}

bool TagGridViewport::ownsNavigationChrome() const { return m_grid.ownsNavigationChrome(); }

double TagGridViewport::layoutTileSize() const { return m_grid.layoutTileSize(); }

void TagGridViewport::viewportChanged() { m_grid.packingWidthChanged(); }

// The composer grid is the one with a headline of its own.
std::optional<QString> TagGridViewport::logTitle() const
{
    return m_grid.headline() ? QStringLiteral("Composers") : QStringLiteral("Genres");
}

} // namespace kavro
