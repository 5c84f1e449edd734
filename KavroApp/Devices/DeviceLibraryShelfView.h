// The Device Library section: what is assigned to the paired phone or tablet selected in the
// sidebar, as an album grid or a song list, beside the device's info panel in a movable split.
// Music dropped on it is assigned to the device; assigned items are removed one at a time from their
// hover button or context menu, or several at once in selection mode (click, Ctrl-click and
// Shift-click). Everything it shows comes from the model and every change goes through the model's
// actions; the view keeps only its presentation state (the selection, the drop highlight). Made by
// the main-surface router for the deviceLibrary section. Main thread.
#pragma once

#include <QSet>
#include <QWidget>

#include "KavroApp/Devices/DeviceLibraryShelfWidgets.h"
#include "KavroTheme/ThemeTokens.h"
#include "LibraryCore/Sync/DeviceLibraryDropPayload.h"

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QSplitter;
class QStackedWidget;
class QToolButton;

namespace kavro {

class BrowseEnvironment;
class BrowseSurfaceFactories;
class DeviceLibraryAlbumGrid;
class DeviceLibraryShelfInfoPanel;
class DeviceLibrarySongList;
class LibraryModel;
class MotionPreference;
class PlaybackEngine;
class SettingsStore;

class DeviceLibraryShelfView final : public QWidget {
    Q_OBJECT
public:
    enum class MusicView { albums, songs };
    static inline const QString showsInfoPanelKey = QStringLiteral("deviceLibraryShelfShowsInfoPanel");
    static inline const QString musicViewKey = QStringLiteral("deviceLibraryShelfMusicView");

    // environment may be null (tests): no artwork loader, no toolbar strip, the window's own engine.
    DeviceLibraryShelfView(LibraryModel& model, PlaybackEngine* playback, SettingsStore& settings, MotionPreference& motion,
                           BrowseEnvironment* environment, QWidget* parent = nullptr);
    ~DeviceLibraryShelfView() override;

    static QWidget* make(BrowseEnvironment* environment);
    static void registerSurface(BrowseSurfaceFactories& factories);

    // "songs" exactly gives the song list; any other text (or none) the album grid.
    static MusicView musicViewFrom(const std::optional<QString>& stored);
    // "1 track", "N tracks".
    static QString trackCountLabel(int count);

    MusicView musicView() const;
    void setMusicView(MusicView view); // as the picker does: stores it, and leaves selection mode
    bool showsInfoPanel() const;
    void setShowsInfoPanel(bool shows);
    void setTokens(const ThemeTokens& tokens);

    // ---- Selection ----
    bool isSelecting() const noexcept { return m_isSelecting; }
    void setSelecting(bool selecting); // the toolbar's "Select"
    const QSet<QString>& selectedAlbumKeys() const noexcept { return m_albums.keys; }
    const QSet<qint64>& selectedTrackIds() const noexcept { return m_tracks.keys; }
    std::optional<int> selectionAnchorIndex() const;
    bool hasSelection() const;
    qsizetype selectionCount() const;
    QString selectionHint() const { return DeviceLibraryShelfSelection::hint(selectionCount()); }
    void handleAlbumSelectionTap(int visibleIndex, Qt::KeyboardModifiers modifiers);
    void handleTrackSelectionTap(int visibleIndex, Qt::KeyboardModifiers modifiers);
    void exitSelectionMode();
    void removeSelectedItems();

    // ---- Drops (the two payload types share one highlight) ----
    bool isDropTargeted() const noexcept { return m_dropTargeted; }
    void setDropTargeted(bool targeted);
    // Refused (false) while no device is selected; else every item, list after list, in one call.
    bool dropLists(const QList<DeviceLibraryDropPayloadList>& lists);
    bool dropItems(const QList<DeviceLibraryDropPayload>& items);

    // ---- Parts (tests, screenshots) ----
    QSplitter* splitter() const { return m_splitter; }
    DeviceLibraryAlbumGrid* albumGrid() const { return m_grid; }
    // Both built in events after the shelf's own (null until then), before the shelf first paints.
    DeviceLibrarySongList* songList() const { return m_songs; }
    DeviceLibraryShelfInfoPanel* infoPanel() const { return m_info; }
    DeviceLibraryBulkSelectionBar* bulkBar() const { return m_bar; }
    QWidget* emptyState() const { return m_empty; }
    QStackedWidget* content() const { return m_stack; }
    QLabel* headerTrailingLabel() const { return m_trailing; }
    QAbstractButton* musicViewButton(MusicView view) const;
    QWidget* toolbar() const { return m_toolbar; }
    QToolButton* refreshButton() const { return m_refresh; }
    QToolButton* selectButton() const { return m_select; }
    QToolButton* infoButton() const { return m_infoToggle; }
    // Whether the shelf owns the window's toolbar (its section shows, no drill is open).
    bool ownsNavigationChrome() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class DropHighlight;
    void refreshContent();
    void refreshHeader();
    void refreshSelection();
    void refreshToolbar();
    void refreshBottomPadding();
    void buildSongList();
    void buildInfoPanel();
    void placeInfoPanel();
    void placeBar();
    void openAlbumMenu(int position, const QPoint& globalPos);
    void openTrackMenu(int position, const QPoint& globalPos);

    LibraryModel& m_model;
    PlaybackEngine* m_playback;
    SettingsStore& m_settings;
    MotionPreference& m_motion;
    BrowseEnvironment* m_environment;
    ThemeTokens m_tokens;
    bool m_hasTokens = false;
    bool m_isSelecting = false;
    DeviceLibraryShelfSelectionSet<QString> m_albums;
    DeviceLibraryShelfSelectionSet<qint64> m_tracks;
    bool m_dropTargeted = false;
    bool m_appeared = false;

    QSplitter* m_splitter;
    QWidget* m_musicColumn;
    QLabel* m_help;
    QButtonGroup* m_viewGroup;
    QWidget* m_viewPicker;
    QLabel* m_trailingIcon;
    QLabel* m_trailing;
    QWidget* m_divider;
    QStackedWidget* m_stack;
    QWidget* m_empty;
    DeviceLibraryAlbumGrid* m_grid;
    DeviceLibrarySongList* m_songs = nullptr;
    DeviceLibraryShelfInfoPanel* m_info = nullptr;
    DeviceLibraryBulkSelectionBar* m_bar;
    DropHighlight* m_highlight;
    QWidget* m_toolbar;
    QToolButton* m_refresh;
    QToolButton* m_select;
    QToolButton* m_infoToggle;
};

} // namespace kavro
