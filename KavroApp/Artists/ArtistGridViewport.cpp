#include "KavroApp/Artists/ArtistGridViewport.h"

#include "KavroApp/Artists/ArtistGridView.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Model/LibraryModel.h"

namespace kavro {

ArtistGridViewport::ArtistGridViewport(ArtistGridView& grid, LibraryModel& model, BrowseEnvironment* environment,
                                       Scheduler& scheduler)
    : m_grid(grid), m_environment(environment), m_policy(*this, QStringLiteral("artist.viewport."), scheduler)
{
    if (m_environment)
        QObject::connect(m_environment, &BrowseEnvironment::browseDetailContentWidthChanged, &m_policy,
                         [this] { m_policy.detailContentWidthChanged(m_environment->browseDetailContentWidth()); });
    QObject::connect(&model, &LibraryModel::contentSectionChanged, &m_policy, [this] { m_policy.sectionChanged(); });
}

ArtistGridMetrics::Layout ArtistGridViewport::layout(double fallbackWidth) const
{
    ArtistGridMetrics::Layout layout = ArtistGridMetrics::compute(m_policy.coalescedViewportWidth(fallbackWidth),
                                                                  m_grid.layoutTileSize());
    layout.horizontalPadding = m_policy.currentLayout(fallbackWidth).horizontalPadding;
    return layout;
}

bool ArtistGridViewport::ownsNavigationChrome() const { return m_grid.ownsNavigationChrome(); }

double ArtistGridViewport::browseDetailContentWidth() const
{
    return m_environment ? m_environment->browseDetailContentWidth() : 0;
}

bool ArtistGridViewport::browseSidebarCollapsed() const
{
    return m_environment && m_environment->browseSidebarCollapsed();
}

double ArtistGridViewport::layoutTileSize() const { return m_grid.layoutTileSize(); }

RoundGridPacking ArtistGridViewport::pack(double availableWidth, double preferredTileSize) const
{
    const ArtistGridMetrics::Layout layout = ArtistGridMetrics::compute(availableWidth, preferredTileSize);
    return {layout.columnCount, layout.tileSize, layout.horizontalPadding};
}

void ArtistGridViewport::viewportChanged() { m_grid.packingWidthChanged(); }

} // namespace kavro
