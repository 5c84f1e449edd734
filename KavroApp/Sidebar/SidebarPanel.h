// The sidebar column of the main window. Its inputs come as one snapshot of short values and
// signatures, so that model changes the sidebar does not show (play counts, browse content,
// playback) never repaint it. Until the sidebar's rows arrive the column draws the browse rows it
// would list, the highlighted one marked. Main thread.
#pragma once

#include "LibraryCore/Browse/LibraryNavigation.h"

#include <optional>
#include <QWidget>

namespace kavro {

class ThemeController;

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

class SidebarPanelColumn final : public QWidget {
    Q_OBJECT
public:
    explicit SidebarPanelColumn(ThemeController& theme, QWidget* parent = nullptr);

    const SidebarPanel& snapshot() const noexcept { return m_snapshot; }
    // Repaints only when the snapshot differs from the one shown.
    void setSnapshot(const SidebarPanel& snapshot);
    // Tests: how many snapshots were taken (equal ones are not).
    int appliedSnapshotCount() const noexcept { return m_applied; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ThemeController& m_theme;
    SidebarPanel m_snapshot;
    int m_applied = 0;
};

} // namespace kavro
