/*
 * Maps a navigation section to a newly built placeholder widget, with fixed sizes and counts in
 * place of real data. Skeletons that go through themed are registered with the environment, which
 * hands them theme tokens; Search registers itself because it needs the colour scheme too. Genres
 * alone depends on a stored setting, which picks between a list page and the tag grid.
 */
#include "KavroApp/Shell/OptimisticShellContent.h"

#include "KavroApp/AlbumGrid/BrowseSurfaceBootPlaceholder.h"
#include "KavroApp/Artists/ArtistGridMetrics.h"
#include "KavroApp/Artists/ArtistGridSkeletonView.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/BrowseTrackListSkeletonView.h"
#include "KavroApp/Home/HomeBrowseSkeletonView.h"
#include "KavroApp/LibrarySource/LibrarySourceSkeletonView.h"
#include "KavroApp/Playlists/PlaylistGridSkeletonView.h"
#include "KavroApp/Search/SearchOptimisticShellView.h"
#include "KavroApp/Tags/GenreListSkeletons.h"
#include "KavroApp/Tags/TagGridSkeletonView.h"
#include "KavroApp/Theme/ThemeController.h"
#include "LibraryCore/Support/SettingsStore.h"

#include <QHBoxLayout>

namespace kavro {

namespace {

using Section = LibraryNavigation::Section;
// A fixed height given to the tag and artist grids, which are built here without asking the parent
// for its size.
constexpr double kShellViewportHeight = 720;

// The skeleton follows the theme for as long as it lives.
template <typename Skeleton>
Skeleton* themed(Skeleton* skeleton, BrowseEnvironment& environment)
{
    // The callback holds the raw skeleton pointer, so it must not run after the skeleton is gone.
    // The second callback ignores its flag: only tokens matter here.
    environment.followThemeAndSkeletons(skeleton, [skeleton](const ThemeTokens& tokens) { skeleton->setTokens(tokens); },
                                        [](bool) {});
    return skeleton;
}

// Shared by Composers and by Genres in grid mode, which differ only in the label.
QWidget* tagGrid(const QString& label, BrowseEnvironment& environment, QWidget* parent)
{
    auto* skeleton = themed(new TagGridSkeletonView(140, 1.0, label, parent), environment);
    skeleton->setViewportHeight(kShellViewportHeight);
    return skeleton;
}

// Builds the page for list mode: a sidebar of fixed width beside album panels that take the rest.
// With no margins or spacing, a page 900 wide leaves 660 for the panels.
QWidget* genresList(BrowseEnvironment& environment, QWidget* parent)
{
    auto* page = new QWidget(parent);
    page->setAccessibleName(QStringLiteral("Loading genres"));
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* sidebar = new GenreListSidebarSkeleton(8, page);
    sidebar->setFixedWidth(240);
    // Top alignment keeps the sidebar at its own height instead of centring it in a taller row.
    row->addWidget(sidebar, 0, Qt::AlignTop);
    row->addWidget(themed(new GenreListAlbumsSkeleton(2, 8, page), environment), 1);
    return page;
}

} // namespace

// Each call creates a new widget under the given parent and caches nothing. The result can be
// null, so a caller must check it before use.
QWidget* OptimisticShellContent::make(Section section, BrowseEnvironment& environment, SettingsStore& settings, QWidget* parent)
{
    switch (section) {
    case Section::library:
    case Section::deviceLibrary:
        return themed(new LibrarySourceSkeletonView(true, parent), environment);
    case Section::search: {
        auto* shell = new SearchOptimisticShellView(parent);
        ThemeController& theme = environment.theme();
        // themed does not fit here, since it passes tokens alone. The scheme is read inside the
        // callback, so each call gets the current one; theme is captured by reference and must
        // outlive the shell.
        environment.followThemeAndSkeletons(
            shell, [shell, &theme](const ThemeTokens& tokens) { shell->setTheme(tokens, theme.colorScheme()); }, [](bool) {});
        return shell;
    }
    case Section::home: return new HomeBrowseSkeletonView(parent);
    case Section::songs: return new BrowseTrackListSkeletonView(16, QStringLiteral("Loading tracks"), parent);
    case Section::artists: {
        auto* skeleton = themed(new ArtistGridSkeletonView(parent), environment);
        // The layout comes from the constants 900 and 140, so it does not follow the real width of
        // the parent.
        skeleton->setGridLayout(ArtistGridMetrics::compute(900, 140));
        skeleton->setViewportHeight(kShellViewportHeight);
        return skeleton;
    }
    case Section::albums:
        return new BrowseSurfaceBootPlaceholder(&environment, settings, parent, QStringLiteral("Loading albums"));
    case Section::favourites:
        // The album skeleton even when the user's favourites show songs.
        return new BrowseSurfaceBootPlaceholder(&environment, settings, parent, QStringLiteral("Loading favourites"));
    case Section::genres:
        // Read at each draw of a shell, straight from the store; missing counts as the grid.
        if (settings.stringValue(QStringLiteral("genresBrowseViewMode")).value_or(QStringLiteral("grid")) == u"list")
            return genresList(environment, parent);
        return tagGrid(QStringLiteral("Loading genres"), environment, parent);
    case Section::composers: return tagGrid(QStringLiteral("Loading composers"), environment, parent);
    case Section::playlists: return themed(new PlaylistGridSkeletonView(12, parent), environment);
    case Section::test:
    case Section::test3:
    case Section::test4: return nullptr;
    }
    // Reached only with a value that matches none of the cases above.
    return nullptr;
}

} // namespace kavro
