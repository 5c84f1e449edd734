// The album panel's tracks drawn in a table (KAVRO_ALBUM_GRID_NATIVE_TRACKS=1): a one-column
// QTableView whose rows each hold two track slots side by side, track i of the left column beside
// track i of the right. The list never scrolls by itself: the host reserves the height of all rows
// and the panel scrolls. No selection; a double click plays, the slot's buttons play, favour and
// open the track menu. Changes of the playing track or the transport repaint slots in place; the
// table resets only when the track ids in row order change. Main thread.
#pragma once

#include <functional>
#include <optional>
#include <QAbstractTableModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QMenu>
#include <QTimer>

#include "KavroApp/AlbumGrid/AlbumExpandedPanelTrackCallbacks.h"
#include "KavroApp/AlbumGrid/AlbumGridNativeTrackTableSlot.h"
#include "KavroApp/TrackList/TrackContextMenu.h"

namespace kavro {

class AlbumGridNativeTrackMenuServicesInstaller;
class BrowseEnvironment;
class LibraryModel;
class PlaybackEngine;

using TrackListPreparedColumns = QList<QList<TrackListPreparedRow>>;

// The table's rows: one pair of prepared rows per row.
class AlbumGridNativeTrackPairModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    using Pair = TrackListPreparedRows::Pair;
    enum class Side { left, right };

    explicit AlbumGridNativeTrackPairModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    // One column: (row, none) per row of the first column. Two or more: the first two columns
    // paired row by row, the shorter padded with none; a missing second column is empty.
    static QList<Pair> makePairs(const TrackListPreparedColumns& columns, int columnCount);
    // The ids in row order: each pair's left id, then its right id.
    static QList<qint64> identity(const QList<Pair>& pairs);

    // Takes the rows; resets the table only when their identity changed. True when it reset.
    bool apply(const TrackListPreparedColumns& columns, int columnCount);
    // Re-marks the favourite rows; the rows whose mark changed.
    QList<int> markFavourites(const QSet<qint64>& favouriteIds);

    const QList<Pair>& pairs() const noexcept { return m_pairs; }
    int listColumnCount() const noexcept { return m_columnCount; }
    const std::optional<TrackListPreparedRow>& side(int row, Side side) const;
    // The row and side that show a track.
    std::optional<std::pair<int, Side>> find(qint64 trackId) const;

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_pairs.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 1; }
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<Pair> m_pairs;
    QList<qint64> m_identity;
    int m_columnCount = 1;
};

class AlbumGridNativeTrackTableView;

// Paints a pair row: its two slots.
class AlbumGridNativeTrackPairRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit AlbumGridNativeTrackPairRowDelegate(AlbumGridNativeTrackTableView& view);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    AlbumGridNativeTrackTableView& m_view;
};

class AlbumGridNativeTrackTableView final : public QTableView {
    Q_OBJECT
public:
    using Side = AlbumGridNativeTrackPairModel::Side;
    static constexpr int kRowHeight = 37;
    static constexpr int kColumnGap = 20;
    static constexpr int kBarsFrameMs = 16;

    explicit AlbumGridNativeTrackTableView(AlbumExpandedPanelTrackCallbacks callbacks, QWidget* parent = nullptr);

    AlbumGridNativeTrackPairModel& pairModel() const { return *m_pairs; }
    void setTokens(const ThemeTokens& tokens);
    const ThemeTokens& tokens() const { return m_painter.tokens(); }
    // Repaints only the slots whose now-playing state changed.
    void setNowPlaying(std::optional<qint64> trackId, bool transportIsPlaying);
    void setPlaybackContext(TrackPlaybackContext context) { m_context = std::move(context); }
    const TrackPlaybackContext& playbackContext() const noexcept { return m_context; }
    // Takes new rows (see AlbumGridNativeTrackPairModel::apply); true when the table reset.
    bool apply(const TrackListPreparedColumns& columns, int columnCount);
    void markFavourites(const QSet<qint64>& favouriteIds);

    // A slot's frame in the viewport; empty when the row has no such slot.
    QRect slotRect(int row, Side side) const;
    AlbumGridNativeTrackSlot::State slotState(int row, Side side) const;
    // Whether the playing slot's bars are being redrawn each frame.
    bool barsTimerActive() const { return m_barsTimer.isActive(); }
    // The frames drawn by the bars timer so far.
    int barsFrames() const noexcept { return m_barsFrames; }
    // The track menu while it is open.
    QMenu* openMenu() const { return m_openMenu.data(); }

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    friend class AlbumGridNativeTrackPairRowDelegate;
    enum class Part { none, play, heart, menu };
    struct Hit {
        int row = -1;
        Side side = Side::left;
        Part part = Part::none;
        bool inLeading = false;
        bool valid() const { return row >= 0; }
    };

    Hit hitAt(const QPoint& pos) const;
    void setHover(const Hit& hit);
    void act(const Hit& hit);
    void performPlay(const TrackListPreparedRow& row);
    void repaintSlot(int row, Side side);
    void updateBarsTimer();
    double barsPhase() const;

    AlbumExpandedPanelTrackCallbacks m_callbacks;
    AlbumGridNativeTrackPairModel* m_pairs; // child
    AlbumGridNativeTrackSlot::Painter m_painter;
    std::optional<qint64> m_nowPlayingTrackId;
    bool m_transportIsPlaying = false;
    TrackPlaybackContext m_context;
    std::optional<std::pair<int, Side>> m_hovered;
    bool m_leadingHovered = false;
    Hit m_pressed;
    QTimer m_barsTimer;
    int m_barsFrames = 0;
    QPointer<QMenu> m_openMenu;
};

// The panel's host of the table: the table over exactly the height of its rows (37 a row, plus
// 36), the menu services installer behind it, and the engine's playing track and transport and the
// model's favourites pushed into the rows as they change.
class AlbumGridNativeInlineTrackListHost final : public QWidget {
    Q_OBJECT
public:
    AlbumGridNativeInlineTrackListHost(LibraryModel& model, PlaybackEngine& playback, AlbumExpandedPanelTrackCallbacks callbacks,
                                       QWidget* parent = nullptr);

    // The rows already split into columns (column-major) and the panel's column count.
    void setPreparedColumns(const TrackListPreparedColumns& columns, int columnCount);
    void setTokens(const ThemeTokens& tokens);

    // Rows of the first column with one column, else of the longer of the first two.
    static int rowCount(const TrackListPreparedColumns& columns, int columnCount);
    static int hostHeight(int rowCount) { return rowCount >= 1 ? AlbumGridNativeTrackTableView::kRowHeight * rowCount + 36 : 36; }
    // Every prepared track, the first column's first: the queue the track menu plays from.
    static QList<Track> queueTracks(const TrackListPreparedColumns& columns);

    // Makes the panel build this host (with the environment's model, engine and theme) whenever
    // the table is switched on. Until the environment goes away; the last one installed wins.
    static void installAsPanelTable(BrowseEnvironment& environment);

    AlbumGridNativeTrackTableView& table() const { return *m_table; }
    AlbumGridNativeTrackMenuServicesInstaller& installer() const { return *m_installer; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override { return m_height; }
    QSize sizeHint() const override { return {width(), m_height}; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void pushNowPlaying();

    QPointer<LibraryModel> m_model;
    QPointer<PlaybackEngine> m_playback;
    AlbumGridNativeTrackMenuServicesInstaller* m_installer; // child, below the table
    AlbumGridNativeTrackTableView* m_table;                 // child
    int m_height = 36;
};

} // namespace kavro
