// What the sidebar's sections list, as plain values the panel turns into rows: the pinned Search
// and Home rows, the browse rows by their visibility flags, and the Library section's source rows
// ("All Libraries" and each visible folder). The pinned and browse sections compare only their
// section and flags, so the panel rebuilds them only when those change. Pure; main thread.
#pragma once

#include "KavroApp/Sidebar/SidebarPanel.h"
#include "LibraryCore/Browse/LibraryNavigation.h"
#include "LibraryCore/Model/LibraryFolderRoot.h"

#include <functional>
#include <optional>
#include <QList>
#include <QString>

namespace kavro {

class SettingsStore;

struct SidebarNavRowSpec {
    QString title;
    QString systemImage;
    LibraryNavigation::Section section;
    // Only Albums plays from its row.
    bool hasHoverPlay = false;
    std::optional<QString> hoverPlayHelp;
    friend bool operator==(const SidebarNavRowSpec&, const SidebarNavRowSpec&) = default;
};

struct SidebarPinnedNavSection {
    LibraryNavigation::Section selectedSection = LibraryNavigation::Section::home;
    std::function<void(LibraryNavigation::Section)> onSelect;

    static QList<SidebarNavRowSpec> rows();
    friend bool operator==(const SidebarPinnedNavSection& a, const SidebarPinnedNavSection& b)
    {
        return a.selectedSection == b.selectedSection;
    }
};

struct SidebarBrowseSection {
    LibraryNavigation::Section selectedSection = LibraryNavigation::Section::home;
    SidebarBrowseVisibility browse;
    std::function<void(LibraryNavigation::Section)> onSelect;
    std::function<void()> onPlayAlbums;

    static inline const QString header = QStringLiteral("Browse");
    // The shown rows in order; a row whose flag is off leaves no gap. Albums is always there.
    QList<SidebarNavRowSpec> rows() const;
    friend bool operator==(const SidebarBrowseSection& a, const SidebarBrowseSection& b)
    {
        return a.selectedSection == b.selectedSection && a.browse == b.browse;
    }
};

namespace SidebarLibrarySection {

inline const QString allLibrariesTitle = QStringLiteral("All Libraries");
inline const QString allLibrariesSymbol = QStringLiteral("square.grid.2x2");
inline const QString allLibrariesHelp = QStringLiteral("Browse every folder enabled in Settings → Library");
inline const QString managedTitle = QStringLiteral("Kavro Library");

struct SourceRow {
    std::optional<qint64> folderId; // none: "All Libraries"
    QString title;
    QString systemImage;
    QString help;
    bool isSelected = false;
    friend bool operator==(const SourceRow&, const SourceRow&) = default;
};

// The visible folders by sort order, ties by id.
QList<LibraryFolderRoot> orderedVisibleFolders(const QList<LibraryFolderRoot>& folders);
SourceRow allLibrariesRow(LibraryNavigation::Section selectedSection, std::optional<qint64> selectedFolderId);
SourceRow folderRow(const LibraryFolderRoot& folder, bool isManaged, LibraryNavigation::Section selectedSection,
                    std::optional<qint64> selectedFolderId);
// One row per visible folder in order, the managed one told by the settings store's media folder.
QList<SourceRow> folderRows(const QList<LibraryFolderRoot>& folders, LibraryNavigation::Section selectedSection,
                            std::optional<qint64> selectedFolderId, SettingsStore& settings);

} // namespace SidebarLibrarySection

} // namespace kavro
