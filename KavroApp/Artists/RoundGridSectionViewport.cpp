/*
 * Binds a section's grid to the width policy it owns. Resizes, detail-width changes and section
 * changes are passed into the policy, which calls back through the host overrides for the detail
 * width, the sidebar state and trial packings. The layout handed to the grid joins the policy's
 * width with the side padding it holds at that moment.
 */
#include "KavroApp/Artists/RoundGridSectionViewport.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Model/LibraryModel.h"

namespace kavro {

void RoundGridSectionViewport::gridResized(QAbstractScrollArea& grid, bool probesWindowX)
{
    // The left edge is stored first, so the width handling below runs with the new position. A
    // grid that is its own window has no offset to report and keeps the last one.
    if (QWidget* own = grid.window(); probesWindowX && own != &grid)
        m_policy.probeWindowMinX(grid.mapTo(own, QPoint(0, 0)).x());
    m_policy.probeSized(grid.viewport()->width());
}

void RoundGridSectionViewport::setUpScrollArea(QAbstractScrollArea& area)
{
    area.setFrameShape(QFrame::NoFrame);
    area.setFocusPolicy(Qt::StrongFocus);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area.verticalScrollBar()->setSingleStep(48);
    area.viewport()->setAutoFillBackground(true);
}

// The policy gets *this before the derived grid is constructed. That works because its constructor
// only keeps the reference; a host call made there could reach a pure virtual.
RoundGridSectionViewport::RoundGridSectionViewport(LibraryModel& model, BrowseEnvironment* environment,
                                                   QString logPrefix, Scheduler& scheduler)
    : m_environment(environment), m_policy(*this, std::move(logPrefix), scheduler)
{
    if (m_environment)
        QObject::connect(m_environment, &BrowseEnvironment::browseDetailContentWidthChanged, &m_policy,
                         [this] { m_policy.detailContentWidthChanged(m_environment->browseDetailContentWidth()); });
    QObject::connect(&model, &LibraryModel::contentSectionChanged, &m_policy, [this] { m_policy.sectionChanged(); });
}

ArtistGridMetrics::Layout RoundGridSectionViewport::layout(double fallbackWidth) const
{
    ArtistGridMetrics::Layout layout = ArtistGridMetrics::compute(m_policy.coalescedViewportWidth(fallbackWidth),
                                                                  layoutTileSize());
    // Only the padding comes from the policy's packing, since currentLayout swaps in the held
    // padding during a live resize.
    layout.horizontalPadding = m_policy.currentLayout(fallbackWidth).horizontalPadding;
    return layout;
}

double RoundGridSectionViewport::browseDetailContentWidth() const
{
    // Zero lies below the policy's plausibility floor of 100, so it reads there as an unknown
    // width.
    return m_environment ? m_environment->browseDetailContentWidth() : 0;
}

bool RoundGridSectionViewport::browseSidebarCollapsed() const
{
    return m_environment && m_environment->browseSidebarCollapsed();
}

RoundGridPacking RoundGridSectionViewport::pack(double availableWidth, double preferredTileSize) const
{
    const ArtistGridMetrics::Layout layout = ArtistGridMetrics::compute(availableWidth, preferredTileSize);
    return {layout.columnCount, layout.tileSize, layout.horizontalPadding};
}

} // namespace kavro
