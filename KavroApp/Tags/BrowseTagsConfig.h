// What a Genres or Composers surface is built with: its kind and title, its look switches, the pin and
// open actions of a tag, and the services its parts read. The wrappers for the two sections fill it;
// the grid, the genre list and the toolbar of the surface all take the same one. Main thread.
#pragma once

#include <functional>
#include <QString>

#include "KavroApp/Browse/BrowseSectionServices.h"
#include "KavroApp/Tags/TagBrowseSearch.h"
#include "LibraryCore/Browse/BrowseTagSummary.h"

namespace kavro {

using BrowseTagsServices = BrowseSectionServices;

struct BrowseTagsConfig {
    BrowseTagKind kind = BrowseTagKind::genres;
    QString title;       // "Genres" or "Composers": the navigation title and the empty states' noun
    QString systemImage; // "tag.fill" or "music.quarternote.3"
    bool showsGenrePatterns = false;
    bool genreTileUsesColor = false;
    bool showsGenrePinning = false;
    bool useCircularGridPlaceholder = false;
    bool usesListSplitLayout = false;
    bool showsInlineTileSizeSlider = false;
    std::function<bool(const QString& name)> isPinned = [](const QString&) { return false; };
    std::function<void(const QString& name)> onTogglePin = [](const QString&) {};
    std::function<void(const QString& name)> onSelect = [](const QString&) {};

    bool isGenreSurface() const noexcept { return kind == BrowseTagKind::genres; }
};

// The play actions a grid or list hands back to the surface (the surface owns TagPlaybackActions).
struct BrowseTagsPlayActions {
    std::function<void(const BrowseTagSummary& tag)> playTag = [](const BrowseTagSummary&) {};
    std::function<void(const BrowseTagSummary& tag)> shuffleTag = [](const BrowseTagSummary&) {};
    std::function<void()> playHeadline = [] {};    // the Composers headline's Play
    std::function<void()> shuffleHeadline = [] {}; // and its Shuffle
};

} // namespace kavro
