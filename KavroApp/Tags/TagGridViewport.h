// The Genres and Composers grids' width policy: the section's round-grid viewport, its events named
// "tag.viewport.", with the tag grid answering for its chrome and tile size. Main thread.
#pragma once

#include "KavroApp/Artists/RoundGridSectionViewport.h"

namespace kavro {

class TagGridView;

class TagGridViewport final : public RoundGridSectionViewport {
public:
    static constexpr char16_t kLogPrefix[] = u"tag.viewport.";

    // environment may be null (no detail width is known then).
    TagGridViewport(TagGridView& grid, LibraryModel& model, BrowseEnvironment* environment, Scheduler& scheduler);

    bool ownsNavigationChrome() const override;
    double layoutTileSize() const override;
    void viewportChanged() override;
    std::optional<QString> logTitle() const override;

private:
    TagGridView& m_grid;
};

} // namespace kavro
