// The one track table: a QTableView over a TrackTableModel whose rows are painted whole by the
// track row painter through TrackTableRowDelegate (no widget per row), with our always-visible
// scrollbars and a header that sorts on a click and writes column moves and widths back to the
// shared view-options profile. ConfigurableTrackListView puts the count and options button above
// it and keeps its outer size settled (TrackTableChromeSizing). Main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QWidget>

#include "KavroApp/Songs/TrackTableChromeSizing.h"
#include "KavroApp/TrackList/TrackListTableRow.h"
#include "KavroTheme/ThemeTokens.h"

class QLabel;
class QToolButton;

namespace kavro {

class LibraryModel;
class PlaybackEngine;
class Scheduler;
class TrackTableAlwaysVisibleScrollbar;
class TrackTableModel;

// Paints one whole row (every column) with the row painter.
class TrackTableRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    TrackTableRowDelegate(LibraryModel& model, QObject* parent = nullptr);
    void setTokens(const ThemeTokens& tokens);
    void paintRow(QPainter& painter, const QRectF& rect, const TrackListTableRow& row, bool hovered,
                  const TrackArtworkThumb* artwork = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    LibraryModel& m_model;
    std::unique_ptr<TrackListRowPainter> m_painter;
};

class ConfigurableTrackTable final : public QTableView {
    Q_OBJECT
public:
    static constexpr double kHeaderHeight = 24;

    // Asks for the next page when the list sits at its end: the view asks only when it scrolls
    // there, and a page still loading at that moment refuses, leaving a reader at the end for good.
    void fetchMoreIfAtEnd();

    ConfigurableTrackTable(LibraryModel& model, PlaybackEngine* playback, QWidget* parent = nullptr);
    ~ConfigurableTrackTable() override;

    TrackTableModel& rows() const noexcept { return *m_rows; }
    void setTokens(const ThemeTokens& tokens);
    void setOnPlay(std::function<void(const Track&)> onPlay) { m_onPlay = std::move(onPlay); }
    void setPlaybackContext(TrackPlaybackContext context) { m_context = std::move(context); }
    void setShowRatingControls(bool show) { m_showRatingControls = show; }
    void setAllowsColumnSort(bool allows) { m_allowsSort = allows; }
    // Lean scrollbars (a live-resize diagnostic).
    void setLeanBars(bool lean);
    // Covers for the artwork column: one thumbnail per row in view, made as the row comes into view
    // and dropped as it leaves; none leaves the cells as placeholders.
    void setArtworkFactory(TrackListTableRowView::ArtworkFactory factory);
    // The thumbnails alive now, and the one of a track (null when its row is out of view).
    int artworkThumbCount() const noexcept { return int(m_artwork.size()); }
    const TrackArtworkThumb* artworkThumb(qint64 trackId) const;

    // The row value handed to the painter for a loaded row.
    TrackListTableRow rowValue(int row) const;
    double rowHeight() const noexcept { return m_metrics.rowHeight; }
    double columnWidth(TrackListColumnID column) const;
    double totalTableWidth() const;
    TrackTableAlwaysVisibleScrollbar& verticalBar() const noexcept { return *m_vertical; }
    // Plays the row as a double-click on it does.
    void playRow(int row);
    // Header actions, as a click, a drag to another place and the end of a resize drag do them.
    void clickHeader(int section);
    void moveColumn(int from, int to);
    void finishColumnResize(int section, double sectionWidth);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct ArtworkEntry {
        std::unique_ptr<TrackArtworkThumb> thumb;
        int row = -1;
    };

    void applyProfile();
    void syncNowPlaying();
    // Makes the thumbnails of rows now in view and drops the others.
    void syncArtwork();
    void repaintArtworkRow(qint64 trackId);

    LibraryModel& m_model;
    PlaybackEngine* m_playback;
    TrackTableModel* m_rows;
    TrackTableRowDelegate* m_delegate;
    TrackTableAlwaysVisibleScrollbar* m_vertical;
    TrackTableAlwaysVisibleScrollbar* m_horizontal;
    QWidget* m_corner;
    TrackListRowMetrics m_metrics;
    TrackListTableRowView::ArtworkFactory m_artworkFactory;
    std::unordered_map<qint64, ArtworkEntry> m_artwork; // by track id
    TrackPlaybackContext m_context;
    std::function<void(const Track&)> m_onPlay;
    bool m_showRatingControls = true;
    bool m_allowsSort = true;
    bool m_applyingProfile = false;
    int m_hoveredRow = -1;
    int m_resizingSection = -1;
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
