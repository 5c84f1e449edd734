// The one track table: a QTableView over a TrackTableModel whose rows are painted whole by the
// track row painter through TrackTableRowDelegate (no widget per row), with our always-visible
// scrollbars and a header that sorts on a click and writes column moves and widths back to the
// shared view-options profile. The rows in view carry the heart and star cells every track row
// has, pressed through the rows' one hit-test, and open the track menu on a secondary click. ConfigurableTrackListView puts the count and options button above
// it and keeps its outer size settled (TrackTableChromeSizing). Main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <QStyledItemDelegate>
#include <QPointer>
#include <QTableView>
#include <QWidget>

#include "KavroApp/Model/TrackListViewOptionsProfile.h"
#include "KavroApp/Songs/TrackTableChromeSizing.h"
#include "KavroApp/TrackList/TrackListTableRow.h"
#include "KavroTheme/ThemeTokens.h"
#include "LibraryCore/Model/PlaylistEntry.h"

class QLabel;
class QMenu;
class QToolButton;

namespace kavro {

class LibraryModel;
class PlaybackEngine;
class Scheduler;
class TrackTableAlwaysVisibleScrollbar;
class TrackTableHeader;
class TrackTableModel;

// Paints one whole row (every column) with the row painter.
class TrackTableRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TrackTableRowDelegate(QObject* parent = nullptr);
    void setTokens(const ThemeTokens& tokens);
    void paintRow(QPainter& painter, const QRectF& rect, const TrackListTableRow& row, const TrackListRowPainter::State& state);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    std::unique_ptr<TrackListRowPainter> m_painter;
};

class ConfigurableTrackTable final : public QTableView {
    Q_OBJECT
public:
    static constexpr double kHeaderHeight = 24;

    // Asks the bound list for the rows in view it has not loaded. Runs on every scroll, resize and
    // show, and after each change of the list's rows: a wish made while a reset was read is asked
    // again once the new list is in.
    void loadRowsInView();

    ConfigurableTrackTable(LibraryModel& model, PlaybackEngine* playback, Scheduler& scheduler, QWidget* parent = nullptr);
    ~ConfigurableTrackTable() override;

    TrackTableModel& rows() const noexcept { return *m_rows; }
    void setTokens(const ThemeTokens& tokens);
    void setOnPlay(std::function<void(const Track&)> onPlay) { m_onPlay = std::move(onPlay); }
    // One row per entry of a playlist, in the given order: a row is its entry (its identity and its
    // context's entry id), numbered by its 1-based position, and plays through onPlayPlaylistEntry
    // (onPlay with the entry's track when that is not set). None goes back to rows of plain tracks.
    void setPlaylistEntries(std::optional<QList<PlaylistEntry>> entries);
    const std::optional<QList<PlaylistEntry>>& playlistEntries() const noexcept { return m_entries; }
    void setOnPlayPlaylistEntry(std::function<void(const PlaylistEntry&)> onPlay) { m_onPlayEntry = std::move(onPlay); }
    void setPlaybackContext(TrackPlaybackContext context) { m_context = std::move(context); }
    void setShowRatingControls(bool show) { m_showRatingControls = show; }
    void setAllowsColumnSort(bool allows);
    // A sort of the table's own in place of the shared profile's: a header click sets it (the same
    // column flips the direction, another sorts ascending) and reports it; the rows stay as given
    // (the owner sorts them). None shows no sort until the first click.
    void useLocalColumnSort(std::optional<TrackListColumnSort> sort);
    const std::optional<TrackListColumnSort>& localColumnSort() const noexcept { return m_localSort; }
    bool usesLocalColumnSort() const noexcept { return m_usesLocalSort; }
    TrackTableHeader& header() const noexcept { return *m_header; }
    // Lean scrollbars (a live-resize diagnostic).
    void setLeanBars(bool lean);
    // Covers for the artwork column: one thumbnail per row in view, made as the row comes into view
    // and dropped as it leaves; none leaves the cells as placeholders.
    void setArtworkFactory(TrackListTableRowView::ArtworkFactory factory);
    // The thumbnails alive now, and the one of a track (null when its row is out of view).
    int artworkThumbCount() const noexcept { return int(m_artwork.size()); }
    const TrackArtworkThumb* artworkThumb(qint64 trackId) const;

    // A cell in words for assistive technology: the column's text, "4 stars", "Favourite".
    QString accessibleCellText(int row, int column) const;
    // "Playing" or "Paused" for the playing row, else empty.
    QString accessibleRowState(int row) const;
    // The whole row as one line (its cells' words in column order), read for the cell that has
    // the focus: the ring spans the row, so moving to it says the song, not its number alone.
    QString accessibleRowText(int row) const;
    // A cell whose words are still being read: its row is not loaded, or its tempo or mood not yet.
    bool accessibleCellPending(int row, int column) const;
    // The row value handed to the painter for a loaded row.
    TrackListTableRow rowValue(int row) const;
    double rowHeight() const noexcept { return m_metrics.rowHeight; }
    double columnWidth(TrackListColumnID column) const;
    double totalTableWidth() const;
    TrackTableAlwaysVisibleScrollbar& verticalBar() const noexcept { return *m_vertical; }
    // Plays the row as a double-click on it does.
    void playRow(int row);
    // The row's rectangle in viewport coordinates, and the heart and star cells of a row in view
    // (null for a row whose cells are not made).
    QRectF rowRect(int row) const;
    const TrackListFavouriteCell* favouriteCell(qint64 trackId) const;
    const TrackListRatingCell* ratingCell(qint64 trackId) const;
    int hoveredRow() const noexcept { return m_hoveredRow; }
    // The track menu of a row, and the one a secondary click opened last (null once closed).
    QList<TrackListMenuItem> contextMenuItems(int row) const;
    QMenu* openMenu() const;
    // Header actions, as a click, a drag to another place and the end of a resize drag do them.
    void clickHeader(int section);
    void moveColumn(int from, int to);
    void finishColumnResize(int section, double sectionWidth);

    // The content widths the columns are drawn at in a viewport `available` points wide: the
    // profile's, unless their slots (width and padding) overflow it; then the resizable columns give
    // up the excess in proportion to what they hold above the minimum column width, never going
    // below it (what still overflows scrolls). Fixed-width columns keep theirs. The profile keeps
    // its widths either way. Pure.
    static QList<double> fittedColumnWidths(const QList<TrackListColumnID>& columns, const QList<double>& widths,
                                            double available);

Q_SIGNALS:
    void localColumnSortChanged(const std::optional<TrackListColumnSort>& sort);
    // Rows or their tempos and moods came in: a cell that was pending may read its words now.
    void cellWordsArrived();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // After a click Up and Down move the current row (ringed), Return plays it, Shift+F10 opens its menu.
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct ArtworkEntry {
        std::unique_ptr<TrackArtworkThumb> thumb;
        int row = -1;
    };
    struct RowCells {
        std::unique_ptr<TrackListFavouriteCell> heart;
        std::unique_ptr<TrackListRatingCell> stars;
    };

    void applyProfile();
    // The header's sections at the profile's widths, fitted to the viewport's width.
    void fitColumns();
    void syncNowPlaying();
    // Makes the thumbnails of rows now in view and drops the others.
    void syncArtwork();
    void repaintArtworkRow(qint64 trackId);
    // The rows drawn in the viewport now, first and last; (0, -1) when none.
    std::pair<int, int> rowsInView() const;
    // The cells of a row's track, made (and seeded) on first use.
    RowCells& cellsOf(const Track& track);
    // Drops the cells of tracks out of view, except those with a press still to hand over.
    void syncCells();
    void setHoveredRow(int row);
    void openMenuOfRow(int row, const QPoint& globalPos);
    // Names the list, sort and search the rows are read under.
    QString readingOfRows() const;
    // Puts the keys back on their song when rows read again in place moved it.
    void followKeysSong();
    QList<qint64> loadedIds() const;
    // Where the keys go once their song left the rows: ListKeys' rule over the loaded rows.
    std::optional<int> rowAfterRemoval(const QList<qint64>& before, qint64 song) const;
    // The heart or star under a point of the viewport, and running it; false when there is none.
    TrackListCellHit cellAt(const QPointF& point);
    bool pressCell(const QPointF& point);

    LibraryModel& m_model;
    PlaybackEngine* m_playback;
    Scheduler& m_scheduler;
    TrackTableModel* m_rows;
    TrackTableHeader* m_header;
    TrackTableRowDelegate* m_delegate;
    TrackTableAlwaysVisibleScrollbar* m_vertical;
    TrackTableAlwaysVisibleScrollbar* m_horizontal;
    QWidget* m_corner;
    ThemeTokens m_tokens;
    TrackListRowMetrics m_metrics;
    TrackListTableRowView::ArtworkFactory m_artworkFactory;
    std::unordered_map<qint64, ArtworkEntry> m_artwork; // by track id
    std::unordered_map<qint64, RowCells> m_cells;       // by track id
    QPointer<QMenu> m_menu;
    // The keys' row as a list is replaced: when its song went (a removal), the keys stand on the
    // row now in its place, not on the bare table.
    struct KeysRow {
        int row;
        int column;
        qint64 trackId;
        int rowCount;
        bool hadKeys;
        QList<qint64> loaded; // the songs of the loaded rows, in order
    };
    qint64 m_keysTrackId = -1; // the song on the keys' row when it was last moved to (-1: not read yet)
    std::optional<KeysRow> m_keysRowBeforeReset;
    struct RowsBefore {
        qint64 song; // on the keys' row
        int rowCount;
        QList<qint64> loaded;
    };
    std::optional<RowsBefore> m_rowsBeforeChange; // as a change in place of the bound list began
    bool m_keysRowPlaced = false;
    QString m_rowsReadUnder; // the list, sort and search the rows were read under
    TrackPlaybackContext m_context;
    std::function<void(const Track&)> m_onPlay;
    std::optional<QList<PlaylistEntry>> m_entries; // row for row with m_rows' tracks when set
    std::function<void(const PlaylistEntry&)> m_onPlayEntry;
    bool m_showRatingControls = true;
    bool m_allowsSort = true;
    bool m_usesLocalSort = false;
    std::optional<TrackListColumnSort> m_localSort;
    bool m_applyingProfile = false;
    int m_hoveredRow = -1;
    int m_resizingSection = -1;
    // The dragged section's size when its drag began: a drag moves the stored width by as much.
    int m_resizeStartSize = 0;
    // Where a left press on a row began: moving far enough from it drags the row's track.
    std::optional<std::pair<QPoint, int>> m_dragPress;
    void paintPlaceholderRow(QPainter& painter, const QRectF& rect) const;
};

// The count and options button above the table, and the table at its settled size.
class ConfigurableTrackListView final : public QWidget {
    Q_OBJECT
public:
    ConfigurableTrackListView(LibraryModel& model, PlaybackEngine* playback, Scheduler& scheduler,
                              QWidget* parent = nullptr);

    ConfigurableTrackTable& table() const noexcept { return *m_table; }
    TrackTableChromeSizing& sizing() noexcept { return m_sizing; }
    void setTokens(const ThemeTokens& tokens);
    void setTotalCount(std::optional<qint64> count);
    // A line of the owner's own, for a list that shows fewer rows than it counts.
    void setCountText(const QString& text);
    // "1 track", else the count and " tracks".
    static QString headerTitle(qint64 count);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QRect tableArea() const;
    void placeTable();

    LibraryModel& m_model;
    TrackTableChromeSizing m_sizing;
    QLabel* m_count;
    QToolButton* m_options;
    ConfigurableTrackTable* m_table;
    ThemeTokens m_tokens;
    bool m_appeared = false;
};

} // namespace kavro
