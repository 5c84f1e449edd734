// The width policy of a section's round grid (Artists, Genres, Composers): the round-grid viewport
// with this as its host, packing with the round-tile metrics and following the window's detail width
// and the section's comings. The grid answers the rest. Main thread.
#pragma once

#include <QString>

class QAbstractScrollArea;

#include "KavroApp/Artists/ArtistGridMetrics.h"
#include "KavroApp/Artists/RoundGridViewport.h"

namespace kavro {

class BrowseEnvironment;
class LibraryModel;
class Scheduler;

class RoundGridSectionViewport : public RoundGridViewportHost {
public:
    // The grid's scroll area: no frame, keyboard focus, and a vertical scroll bar always shown (one
    // that came and went would change the width and re-pack the grid each time).
    static void setUpScrollArea(QAbstractScrollArea& area);

    // The grid was resized: the policy learns its viewport's width and, when asked, where the grid
    // sits in its window.
    void gridResized(QAbstractScrollArea& grid, bool probesWindowX);

    RoundGridViewport& policy() noexcept { return m_policy; }
    const RoundGridViewport& policy() const noexcept { return m_policy; }
    // The grid's packing: at the width the policy settled, with the held padding during a live resize.
    ArtistGridMetrics::Layout layout(double fallbackWidth) const;

    double browseDetailContentWidth() const override;
    bool browseSidebarCollapsed() const override;
    RoundGridPacking pack(double availableWidth, double preferredTileSize) const override;

protected:
    // environment may be null (no detail width is known then). logPrefix names the policy's events.
    RoundGridSectionViewport(LibraryModel& model, BrowseEnvironment* environment, QString logPrefix, Scheduler& scheduler);

private:
    BrowseEnvironment* m_environment;
    RoundGridViewport m_policy;
};

} // namespace kavro
