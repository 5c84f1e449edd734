// The music of a paired device's shelf, in its two views: the album grid (tiles painted in analytic
// rows as the Albums grid paints them, a thumb per tile in view, no widget per tile) and the song
// list (a list view with a painted row delegate). Both only show what the shelf hands them and
// report clicks: in selection mode a click anywhere on an item toggles it (with the click's own
// modifiers); outside it, the hovered item's round remove button removes it and a tile's play
// button plays its tracks. Main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <QAbstractListModel>
#include <QAbstractScrollArea>
#include <QHash>
#include <QListView>
#include <QSet>
#include <QStyledItemDelegate>
#include <unordered_map>

#include "KavroTheme/ThemeTokens.h"
#include "LibraryCore/Browse/AlbumGridMetrics.h"
#include "LibraryCore/Browse/AlbumSummary.h"
#include "LibraryCore/Model/Track.h"

namespace kavro {

class AlbumGridArtworkThumb;
class ArtworkBrowseLoader;
class BrowseArtworkEnvironment;

struct DeviceLibraryItemActions {
    // A click in selection mode: the item's position and the click's modifiers.
    std::function<void(int position, Qt::KeyboardModifiers modifiers)> onToggleSelection;
    std::function<void(int position)> onRemove;
    std::function<void(int position)> onPlay;
    std::function<void(int position, const QPoint& globalPos)> onContextMenu;
};

class DeviceLibraryAlbumGrid final : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr double kPreferredTileSize = 160;
    static constexpr double kCaptionHeight = 31; // title 16, 1 between, artist 14
    static constexpr double kVerticalInset = 12;

    DeviceLibraryAlbumGrid(ArtworkBrowseLoader* loader, BrowseArtworkEnvironment* artwork, QWidget* parent = nullptr);
    ~DeviceLibraryAlbumGrid() override;

    void setAlbums(const QList<AlbumSummary>& albums);
    const QList<AlbumSummary>& albums() const noexcept { return m_albums; }
    void setSelection(bool isSelecting, const QSet<QString>& selectedKeys);
    void setActions(DeviceLibraryItemActions actions) { m_actions = std::move(actions); }
    void setTokens(const ThemeTokens& tokens);
    // The packing width the shelf trusts for the viewport's measured one (0: the measured one).
    void setPackingWidth(std::function<double(double measured)> packingWidth) { m_packingWidth = std::move(packingWidth); }
    void setBottomPadding(double padding);

    const AlbumGridMetrics& metrics() const noexcept { return m_metrics; }
    // In viewport coordinates.
    QRectF tileRect(int position) const;
    QRectF coverRect(int position) const;
    QRectF removeButtonRect(int position) const;
    QRectF playButtonRect(int position) const;
    int tileAt(const QPoint& viewportPoint) const;
    int hoveredTile() const noexcept { return m_hovered; }
    // The positions painted in the last paint pass (the bench and tests).
    QList<int> visibleTiles() const;
    int thumbCount() const { return int(m_thumbs.size()); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void relayout();
    void syncThumbs();
    void setHovered(int position);
    double rowHeight() const { return m_metrics.tileSize + AlbumGridMetrics::tileArtToCaptionSpacing + kCaptionHeight; }
    int columns() const { return int(std::max<qint64>(1, m_metrics.columnCount)); }

    ArtworkBrowseLoader* m_loader;
    BrowseArtworkEnvironment* m_artwork;
    QList<AlbumSummary> m_albums;
    bool m_isSelecting = false;
    QSet<QString> m_selected;
    DeviceLibraryItemActions m_actions;
    ThemeTokens m_tokens;
    std::function<double(double)> m_packingWidth;
    double m_bottomPadding = 20;
    AlbumGridMetrics m_metrics;
    std::unordered_map<QString, std::unique_ptr<AlbumGridArtworkThumb>> m_thumbs; // by album key, tiles in view
    int m_hovered = -1;
    int m_pressed = -1;
};

// The resolved tracks as list rows (Qt::DisplayRole the title), then one clear spacer row as tall
// as the bottom padding, so the last track scrolls clear of the playback bar.
class DeviceLibraryTrackListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int kSpacerRole = Qt::UserRole + 1; // true on the spacer row
    using QAbstractListModel::QAbstractListModel;
    void setTracks(const QList<Track>& tracks);
    const QList<Track>& tracks() const noexcept { return m_tracks; }
    void setSpacerHeight(int height);
    int spacerHeight() const noexcept { return m_spacerHeight; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<Track> m_tracks;
    int m_spacerHeight = 20;
};

class DeviceLibrarySongList final : public QListView {
    Q_OBJECT
public:
    static constexpr int kRowHorizontalInset = 20;
    static constexpr int kRowVerticalInset = 2;
    static constexpr int kContentInset = 10;

    explicit DeviceLibrarySongList(QWidget* parent = nullptr);

    void setTracks(const QList<Track>& tracks);
    const QList<Track>& tracks() const { return m_model->tracks(); }
    void setSelection(bool isSelecting, const QSet<qint64>& selectedIds);
    bool isSelecting() const noexcept { return m_isSelecting; }
    bool isTrackSelected(qint64 id) const { return m_selected.contains(id); }
    void setActions(DeviceLibraryItemActions actions) { m_actions = std::move(actions); }
    void setTokens(const ThemeTokens& tokens);
    const ThemeTokens& tokens() const noexcept { return m_tokens; }
    // The clear spacer after the last row.
    void setBottomPadding(int padding);
    int hoveredRow() const noexcept { return m_hovered; }
    // In viewport coordinates.
    QRect rowContentRect(int row) const;
    QRect removeButtonRect(int row) const;

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void setHovered(int row);

    DeviceLibraryTrackListModel* m_model;
    bool m_isSelecting = false;
    QSet<qint64> m_selected;
    DeviceLibraryItemActions m_actions;
    ThemeTokens m_tokens;
    int m_hovered = -1;
    int m_pressed = -1;
};

} // namespace kavro
