// The Genres and Composers grids' width policy: the round-grid viewport with the grid as its host,
// its events named "tag.viewport.", packing with the round-tile metrics and following the window's
// detail width and the section's comings. Main thread.
#pragma once

#include "KavroApp/Artists/ArtistGridMetrics.h"
#include "KavroApp/Artists/RoundGridViewport.h"

namespace kavro {

class BrowseEnvironment;
class LibraryModel;
class Scheduler;
class TagGridView;

class TagGridViewport final : public RoundGridViewportHost {
public:
    static constexpr char16_t kLogPrefix[] = u"tag.viewport.";

    // environment may be null (no detail width is known then).
    TagGridViewport(TagGridView& grid, LibraryModel& model, BrowseEnvironment* environment, Scheduler& scheduler);

    RoundGridViewport& policy() noexcept { return m_policy; }
    const RoundGridViewport& policy() const noexcept { return m_policy; }
    // The grid's packing: at the width the policy settled, with the held padding during a live resize.
    ArtistGridMetrics::Layout layout(double fallbackWidth) const;

    bool ownsNavigationChrome() const override;
    double browseDetailContentWidth() const override;
    bool browseSidebarCollapsed() const override;
    double layoutTileSize() const override;
    RoundGridPacking pack(double availableWidth, double preferredTileSize) const override;
    void viewportChanged() override;

private:
    TagGridView& m_grid;
    BrowseEnvironment* m_environment;
    RoundGridViewport m_policy;
};

} // namespace kavro
