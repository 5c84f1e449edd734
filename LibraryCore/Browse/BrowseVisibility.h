// Which tracks browse may show: SQL predicates over the tracks table that every browse query and
// the headliner rule share, so hidden folders never leak into a list. Pure text; any thread.
#pragma once

#include <optional>
#include <QString>

namespace kavro::BrowseVisibility {

// Tracks a companion device placed in the library (kept visible whatever their folder).
QString deviceLibraryTrackPathPredicate(const std::optional<QString>& tableAlias = std::nullopt);
// Tracks of a visible library folder, or placed by a companion device.
QString browseVisibleTracksPredicate(const std::optional<QString>& tableAlias = std::nullopt);

} // namespace kavro::BrowseVisibility
