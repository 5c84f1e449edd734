/*
 * Builds the sidebar's row values afresh on each call and keeps nothing between calls. Browse rows
 * come from a fixed table filtered by flags; folder rows pass through a filter and a sort before
 * being converted one by one. Library rows carry their selected state, worked out from the section
 * and the optional folder id, so a change of either needs new values, while the nav specs carry
 * none.
 */
#include "KavroApp/Sidebar/SidebarSections.h"

#include <algorithm>

namespace kavro {

using Section = LibraryNavigation::Section;

QList<SidebarNavRowSpec> SidebarPinnedNavSection::rows()
{
    return {{QStringLiteral("Search"), QStringLiteral("magnifyingglass"), Section::search},
            {QStringLiteral("Home"), QStringLiteral("house"), Section::home}};
}

QList<SidebarNavRowSpec> SidebarBrowseSection::rows() const
{
    // Table order is display order. Entries that stop after the section keep the defaults: no
    // hover play and no help.
    const std::pair<SidebarNavRowSpec, bool> all[] = {
        {{QStringLiteral("Songs"), QStringLiteral("music.note"), Section::songs}, browse.showSongs},
        {{QStringLiteral("Artists"), QStringLiteral("person"), Section::artists}, browse.showArtists},
        {{QStringLiteral("Albums"), QStringLiteral("square.stack"), Section::albums, true,
          QStringLiteral("Play through your library album by album (random start)")},
         true},
        {{QStringLiteral("Genres"), QStringLiteral("tag.fill"), Section::genres}, browse.showGenres},
        {{QStringLiteral("Composers"), QStringLiteral("music.quarternote.3"), Section::composers}, browse.showComposers},
        {{QStringLiteral("Favourites"), QStringLiteral("heart.fill"), Section::favourites}, browse.showFavourites},
    };
    QList<SidebarNavRowSpec> shown;
    for (const auto& [row, visible] : all) {
        if (visible)
            shown.append(row);
    }
    return shown;
}

namespace SidebarLibrarySection {

QList<LibraryFolderRoot> orderedVisibleFolders(const QList<LibraryFolderRoot>& folders)
{
    QList<LibraryFolderRoot> visible;
    std::copy_if(folders.cbegin(), folders.cend(), std::back_inserter(visible),
                 [](const LibraryFolderRoot& folder) { return folder.isVisible; });
    std::sort(visible.begin(), visible.end(), [](const LibraryFolderRoot& a, const LibraryFolderRoot& b) {
        // The id breaks ties because std::sort does not keep equal items in their given order.
        // Order and id pairs (2, 7), (1, 9), (2, 3) come out as ids 9, 3, 7.
        return a.sortOrder != b.sortOrder ? a.sortOrder < b.sortOrder : a.id < b.id;
    });
    return visible;
}

SourceRow allLibrariesRow(Section selectedSection, std::optional<qint64> selectedFolderId)
{
    return {std::nullopt, allLibrariesTitle, allLibrariesSymbol, allLibrariesHelp,
            selectedSection == Section::library && !selectedFolderId};
}

SourceRow folderRow(const LibraryFolderRoot& folder, bool isManaged, Section selectedSection,
                    std::optional<qint64> selectedFolderId)
{
    SourceRow row;
    row.folderId = folder.id;
    row.title = isManaged ? managedTitle : folder.label;
    row.systemImage = isManaged ? QStringLiteral("square.stack.3d.up.fill") : QStringLiteral("folder");
    row.help = isManaged ? QStringLiteral("Music copied and organized by Kavro · ") + folder.pathPrefix : folder.pathPrefix;
    // An empty optional equals no id, so with no folder chosen only "All Libraries" can be
    // selected. A chosen folder that is hidden leaves no row selected: it gets no row, yet its id
    // is still set.
    row.isSelected = selectedSection == Section::library && selectedFolderId == folder.id;
    return row;
}

QList<SourceRow> folderRows(const QList<LibraryFolderRoot>& folders, Section selectedSection,
                            std::optional<qint64> selectedFolderId, SettingsStore& settings)
{
    QList<SourceRow> rows;
    for (const LibraryFolderRoot& folder : orderedVisibleFolders(folders))
        rows.append(folderRow(folder, folder.isKavroLibraryManaged(settings), selectedSection, selectedFolderId));
    return rows;
}

} // namespace SidebarLibrarySection

} // namespace kavro
