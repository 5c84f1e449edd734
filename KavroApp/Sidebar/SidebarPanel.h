// The sidebar column of the main window: a scroll column of painted rows (pinned Search and Home,
// the Library section with "All Libraries" and each visible folder, the browse rows, the Playlists
// section with "All Playlists" and each playlist, and the Devices group with a row per paired device). Its inputs come as one snapshot of short values and signatures,
// so that model changes the sidebar does not show (play counts, browse content, playback) never
// rebuild it; the library rows also follow the model's selected library source. View state
// (section expansion, header hover, the folder drop highlight, the keyboard's row) lives here and
// survives rebuilds; none of it is stored. Main thread.
#pragma once

#include "KavroApp/Sidebar/SidebarReorder.h"
#include "LibraryCore/Browse/LibraryNavigation.h"
#include "LibraryCore/Playlists/Playlist.h"

#include <functional>
#include <memory>
#include <optional>
#include <QPointer>
#include <QScrollArea>

#include "LibraryCore/Sync/MusicIndexPairedDeviceStore.h"

class QMessageBox;

namespace kavro {

class BrowseEnvironment;
class Scheduler;
class LibraryFolderDropTarget;
class SidebarDeviceLibraryDropRow;
class SidebarDevicesHeader;
class SidebarIconButton;
class SidebarRow;
class SidebarStandardRow;
struct SidebarBrowseSection;
struct SidebarPinnedNavSection;

struct SidebarBrowseVisibility {
    bool showSongs = true;
    bool showArtists = true;
    bool showGenres = true;
    bool showComposers = true;
    bool showFavourites = true;
    friend bool operator==(const SidebarBrowseVisibility&, const SidebarBrowseVisibility&) = default;
};

struct SidebarPanel {
    LibraryNavigation::Section selectedSection = LibraryNavigation::Section::home;
    QString playlistSignature;
    std::optional<qint64> selectedPlaylistId;
    QString libraryFoldersSignature;
    QString pairedDevicesSignature;
    std::optional<QString> selectedDeviceLibraryDeviceId;
    SidebarBrowseVisibility browse;
    friend bool operator==(const SidebarPanel&, const SidebarPanel&) = default;
};

class SidebarPanelColumn final : public QScrollArea {
    Q_OBJECT
public:
    explicit SidebarPanelColumn(BrowseEnvironment& environment, QWidget* parent = nullptr);
    // The scheduler runs the late cancel of a drag released off its targets.
    SidebarPanelColumn(BrowseEnvironment& environment, Scheduler& scheduler, QWidget* parent = nullptr);
    ~SidebarPanelColumn() override;

    const SidebarPanel& snapshot() const noexcept { return m_snapshot; }
    // Rebuilds the rows only when the snapshot differs from the one shown.
    void setSnapshot(const SidebarPanel& snapshot);
    // Tests: how many snapshots were taken (equal ones are not), and how often the pinned and
    // browse sections were built (only when their own inputs changed).
    int appliedSnapshotCount() const noexcept { return m_applied; }
    int pinnedSectionBuildCount() const noexcept { return m_pinnedBuilds; }
    int browseSectionBuildCount() const noexcept { return m_browseBuilds; }

    // ---- View state ----
    bool libraryDropTargeted() const noexcept { return m_libraryDropTargeted; }
    bool librarySectionHovered() const noexcept { return m_librarySectionHovered; }
    bool libraryExpanded() const noexcept { return m_libraryExpanded; }
    void setLibraryExpanded(bool expanded);
    // Shows the folder drop highlight on "All Libraries" as a hovering drag would (screenshots).
    void setLibraryDropTargeted(bool targeted);

    // ---- Folder reorder by drag ----
    const std::optional<SidebarReorderSession>& reorderSession() const noexcept { return m_reorderSession; }
    const std::optional<int>& folderDropInsertBefore() const noexcept { return m_folderDropInsertBefore; }
    // A row's drag started: records it (the source position in sidebar order) and clears the slot.
    void beginReorderDrag(const SidebarReorderPayload& payload, const QString& title, const QString& systemImage);
    // Moves the dragged folder before the position, unless that is its own place; ends the drag.
    void finishFolderReorder(int insertBefore);
    // The mouse was released: commits at the targeted slot, or clears the drag a moment later.
    void endReorderDrag();
    // The folder rows and their landing preview; takes the reorder drags.
    QWidget* libraryFolderList() const { return m_libraryFolders; }
    QWidget* landingPreview() const { return m_landing; }

    // ---- Playlists ----
    bool playlistsExpanded() const noexcept { return m_playlistsExpanded; }
    void setPlaylistsExpanded(bool expanded);
    bool playlistsSectionHovered() const noexcept { return m_playlistsSectionHovered; }
    SidebarIconButton* playlistsDisclosureButton() const { return m_playlistsChevron; }
    SidebarIconButton* newPlaylistButton() const { return m_playlistsPlus; }
    QWidget* playlistsHeader() const { return m_playlistsHeader; }
    // The playlist rows and their landing preview; takes the playlist reorder drags.
    QWidget* playlistList() const { return m_playlistList; }
    QWidget* playlistLandingPreview() const { return m_playlistLanding; }
    const std::optional<int>& playlistDropInsertBefore() const noexcept { return m_playlistDropInsertBefore; }
    // Moves the dragged playlist before the position, unless that is its own place; ends the drag.
    void finishPlaylistReorder(int insertBefore);
    // "New Playlist": the name prompt, then an ordinary playlist; the section opens either way once
    // a name was given. The new playlist is neither selected nor opened.
    void createPlaylistFromSidebar();
    // "Rename Playlist": the name prompt ("Rename " + name + "."), starting from the current name.
    void renamePlaylistFromSidebar(const Playlist& playlist);

    // ---- Devices ----
    SidebarDevicesHeader* devicesHeader() const { return m_devicesHeader; }
    // The "Pair a device" row while nothing is paired, else one row per paired device.
    const QList<SidebarDeviceLibraryDropRow*>& deviceRows() const noexcept { return m_deviceRows; }
    SidebarDeviceLibraryDropRow* deviceRow(const QString& deviceId) const;
    // The two confirmations of the device menu, while they are up.
    const std::optional<MusicIndexPairedDevice>& devicePendingForget() const noexcept { return m_devicePendingForget; }
    const std::optional<QString>& forgetOthersKeepingDeviceId() const noexcept { return m_forgetOthersKeepingDeviceId; }
    QMessageBox* forgetConfirmation() const;

    // ---- Rows as built, top to bottom (tests, accessibility) ----
    QList<SidebarRow*> rows() const;
    SidebarRow* row(const QString& title) const;
    QWidget* libraryHeader() const { return m_libraryHeader; }
    QWidget* allLibrariesDropWell() const { return m_allLibrariesWell; }
    LibraryFolderDropTarget* folderDropTarget() const { return m_dropTarget; }
    SidebarIconButton* libraryDisclosureButton() const { return m_libraryChevron; }
    SidebarIconButton* addLibraryFolderButton() const { return m_libraryPlus; }
    // What the arrow keys walk, top to bottom: the rows, then the Devices group's rows.
    QList<QWidget*> keyboardWalk() const;
    // The walk's row the arrow keys sit on, if any, and the same when it is one of rows().
    QWidget* keyboardWidget() const;
    SidebarRow* keyboardRow() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildColumn();
    void rebuild();
    void rebuildPinned();
    void rebuildLibrary();
    void reserveLibraryFoldersPlace();
    void rebuildBrowse();
    void rebuildPlaylists();
    // The "All Playlists" and playlist rows' selection from the snapshot, in place.
    void selectPlaylistRows();
    void rebuildDevices();
    void askToForget(const MusicIndexPairedDevice& device);
    void askToForgetOthers(const QString& keepingDeviceId);
    void setLibrarySectionHovered(bool hovered);
    void setPlaylistsSectionHovered(bool hovered);
    void select(LibraryNavigation::Section section);
    void moveKeyboardRow(int step);
    void applyKeyboardRow();
    // Gives the keys to the row of the playlist just made, once it is listed.
    void givePlaylistRowTheKeys();
    // No control holds the keys but what the window picked as it was activated again.
    bool keysLeftNowhere() const;
    void runReorderDrag(const SidebarReorderPayload& payload, const QString& title, const QString& systemImage);
    // The rows, landing preview and slot of one kind's list.
    struct ReorderList {
        QWidget* list;
        QWidget* landing;
        QList<SidebarStandardRow*>* rows;
        std::optional<int>* slot;
    };
    ReorderList reorderList(SidebarReorderPayload::Kind kind);
    bool reorderDragEvent(SidebarReorderPayload::Kind kind, QEvent* event);
    void setDropInsertBefore(SidebarReorderPayload::Kind kind, std::optional<int> slot);
    void clearReorder();
    void refreshReorderLook();

    BrowseEnvironment& m_environment;
    Scheduler& m_scheduler;
    std::optional<SidebarReorderSession> m_reorderSession;
    std::optional<int> m_folderDropInsertBefore;
    QWidget* m_landing = nullptr;
    QList<SidebarStandardRow*> m_folderRows;
    std::optional<int> m_playlistDropInsertBefore;
    QWidget* m_playlistLanding = nullptr;
    QList<SidebarStandardRow*> m_playlistRows;
    SidebarPanel m_snapshot;
    int m_applied = 0;
    int m_pinnedBuilds = 0;
    int m_browseBuilds = 0;

    bool m_libraryDropTargeted = false;
    bool m_librarySectionHovered = false;
    bool m_libraryExpanded = true;
    bool m_playlistsExpanded = true;
    bool m_playlistsSectionHovered = false;
    int m_keyboardIndex = -1;
    std::optional<qint64> m_keysToPlaylist; // a playlist just made, whose row takes the keys once listed
    bool m_keysToPlaylistFromPrompt = false;  // ...or renamed: its prompt gave the column the keys back
    bool m_columnFocusedByActivation = false; // the window gave the column the focus as it came back
    bool m_keyboardDrawn = true; // the keys' row shows its ring (not when a click put the keys there)
    // The row the keys stood on while a menu held them for a moment (Alt, a context menu).
    int m_keyboardIndexAway = -1;
    bool m_keyboardAwayCleared = false; // the column's focus was cleared, not given to another control

    QWidget* m_column = nullptr;
    QWidget* m_pinned = nullptr;
    QWidget* m_libraryHeader = nullptr;
    QWidget* m_allLibrariesWell = nullptr;
    QWidget* m_libraryFolders = nullptr;
    QWidget* m_browse = nullptr;
    SidebarIconButton* m_libraryChevron = nullptr;
    SidebarIconButton* m_libraryPlus = nullptr;
    QWidget* m_playlistsHeader = nullptr;
    QWidget* m_allPlaylists = nullptr;
    QWidget* m_playlistList = nullptr;
    SidebarIconButton* m_playlistsChevron = nullptr;
    SidebarIconButton* m_playlistsPlus = nullptr;
    LibraryFolderDropTarget* m_dropTarget = nullptr;
    SidebarDevicesHeader* m_devicesHeader = nullptr;
    QWidget* m_devicesList = nullptr;
    QList<SidebarDeviceLibraryDropRow*> m_deviceRows;
    std::optional<MusicIndexPairedDevice> m_devicePendingForget;
    std::optional<QString> m_forgetOthersKeepingDeviceId;
    QPointer<QMessageBox> m_forgetConfirmation;
    QList<SidebarRow*> m_pinnedRows;
    QList<SidebarRow*> m_libraryRows;
    QList<SidebarRow*> m_browseRows;
    QList<SidebarRow*> m_playlistSectionRows; // "All Playlists" and the playlist rows
    // The playlist signature and expansion the playlist rows were built for.
    std::pair<QString, bool> m_playlistRowsBuiltFrom;
    // The section values the shown rows were built from.
    std::unique_ptr<SidebarPinnedNavSection> m_pinnedSection;
    std::unique_ptr<SidebarBrowseSection> m_browseSection;
};

} // namespace kavro
