#include "KavroApp/Tags/TagGridViewport.h"

#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Tags/TagGridView.h"

namespace kavro {

TagGridViewport::TagGridViewport(TagGridView& grid, LibraryModel& model, BrowseEnvironment* environment,
                                 Scheduler& scheduler)
    : m_grid(grid), m_environment(environment), m_policy(*this, QString::fromUtf16(kLogPrefix), scheduler)
{
    if (m_environment)
        QObject::connect(m_environment, &BrowseEnvironment::browseDetailContentWidthChanged, &m_policy,
                         [this] { m_policy.detailContentWidthChanged(m_environment->browseDetailContentWidth()); });
    QObject::connect(&model, &LibraryModel::contentSectionChanged, &m_policy, [this] { m_policy.sectionChanged(); });
}

ArtistGridMetrics::Layout TagGridViewport::layout(double fallbackWidth) const
{
    ArtistGridMetrics::Layout layout = ArtistGridMetrics::compute(m_policy.coalescedViewportWidth(fallbackWidth),
                                                                  m_grid.layoutTileSize());
    layout.horizontalPadding = m_policy.currentLayout(fallbackWidth).horizontalPadding;
    return layout;
}

bool TagGridViewport::ownsNavigationChrome() const { return m_grid.ownsNavigationChrome(); }

double TagGridViewport::browseDetailContentWidth() const
{
    return m_environment ? m_environment->browseDetailContentWidth() : 0;
}

bool TagGridViewport::browseSidebarCollapsed() const
{
    return m_environment && m_environment->browseSidebarCollapsed();
}

double TagGridViewport::layoutTileSize() const { return m_grid.layoutTileSize(); }

RoundGridPacking TagGridViewport::pack(double availableWidth, double preferredTileSize) const
{
    const ArtistGridMetrics::Layout layout = ArtistGridMetrics::compute(availableWidth, preferredTileSize);
    return {layout.columnCount, layout.tileSize, layout.horizontalPadding};
}

void TagGridViewport::viewportChanged() { m_grid.packingWidthChanged(); }

} // namespace kavro
