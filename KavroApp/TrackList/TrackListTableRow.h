// One row of a configurable track table as a value (the track, its columns and widths, metrics and
// state), the painter that draws it, and the widget that hosts one painted row with its heart and
// star cells, double-click play and track menu. Rows are painted, not built from child widgets.
// Main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <QFont>
#include <QHash>
#include <QPixmap>
#include <QWidget>

#include "KavroApp/TrackList/TrackContextMenu.h"
#include "KavroApp/TrackList/TrackListCells.h"
#include "KavroApp/Model/TrackListColumns.h"
#include "KavroTheme/ThemeTokens.h"

class QPainter;

namespace kavro {

class LibraryModel;
class PlaybackEngine;
class Scheduler;
class TrackArtworkThumb;
struct TrackAnalysisSnapshot;
class TrackArtworkWithPlayOverlay;

struct TrackListRowMetrics {
    double rowHeight = 32;
    double artworkSize = 0;
    static TrackListRowMetrics forMode(TrackListArtworkMode mode);
};

struct TrackListTableRow {
    Track track;
    int rowIndex = 0;
    QList<TrackListColumnID> visibleColumns;
    std::function<double(TrackListColumnID)> widthForColumn; // content width, without padding
    double rowHeight = 32;
    double artworkSize = 0;
    TrackPlaybackContext playbackContext;
    bool showRatingControls = true;
    bool isNowPlaying = false;
    std::optional<int> displayTrackNumber; // a playlist entry's position + 1
    std::optional<qint64> listRowId;
    std::function<void(const Track&)> onPlay;

    // 4 points per side for the heart, stars and library mark, 8 for every other column.
    static double horizontalPadding(TrackListColumnID column);
    double slotWidth(TrackListColumnID column) const;
    double totalWidth() const;
    qint64 identity() const { return listRowId.value_or(track.id); }
    // Whether the two rows draw the same: the row's own state and every value its visible columns
    // show, by the lists' one rule (TrackListRowEquality). Functions, the playback context and
    // widths are left out (width changes reach rows through the profile).
    bool showsSameAs(const TrackListTableRow& other) const;
};

// Draws rows; keeps the fonts and glyph pixmaps it made, so painting a row allocates little.
class TrackListRowPainter {
public:
    struct State {
        bool hovered = false;
        bool displayedFavourite = false;   // the heart cell, or the model's set without rating controls
        int displayedRating = 0;           // the star cell
        const TrackArtworkThumb* artwork = nullptr;
        const TrackAnalysisSnapshot* analysis = nullptr; // the tempo and mood cells; none: not read yet
    };

    explicit TrackListRowPainter(ThemeTokens tokens);
    const ThemeTokens& tokens() const noexcept { return m_tokens; }

    void paint(QPainter& painter, const QRectF& rect, const TrackListTableRow& row, const State& state);

    // The padded slot of a column in a row drawn at rect; empty when the column is not shown.
    static QRectF slotRect(const TrackListTableRow& row, const QRectF& rect, TrackListColumnID column);
    // The heart's 18-point frame and the stars' 70 by 18 frame (star k is the k-th 14-point part).
    static QRectF heartRect(const TrackListTableRow& row, const QRectF& rect);
    static QRectF starsRect(const TrackListTableRow& row, const QRectF& rect);
    // The artwork square, centred vertically at the cell's leading edge; empty without artwork.
    static QRectF artworkRect(const TrackListTableRow& row, const QRectF& rect);
    // The one hit-test of every list that draws these cells: the heart (only while it is shown)
    // or the star under the point; none without rating controls.
    static TrackListCellHit cellAt(const TrackListTableRow& row, const QRectF& rect, const QPointF& point, bool heartShown);

private:
    const QPixmap& glyph(const QString& symbol, int side, const QColor& color, qreal dpr);
    static bool usesMonospacedDigits(TrackListColumnID column, const TrackListTableRow& row);

    ThemeTokens m_tokens;
    QFont m_font;
    QFont m_monoFont;
    QHash<QString, QPixmap> m_glyphs;
};

// The track menu of a row: its track, the list it was shown in, and its rating-controls flag.
QList<TrackListMenuItem> trackListRowMenuItems(LibraryModel& model, PlaybackEngine* playback, const TrackListTableRow& row);

class TrackListTableRowView final : public QWidget {
    Q_OBJECT
public:
    // Makes the artwork thumbnail of a track; none leaves the artwork cell empty. The row shows it
    // under a hover play button that plays the row as a double click does.
    using ArtworkFactory = std::function<std::unique_ptr<TrackArtworkThumb>(const Track& track, double displaySize)>;

    TrackListTableRowView(LibraryModel& model, Scheduler& scheduler, PlaybackEngine* playback, QWidget* parent = nullptr);
    ~TrackListTableRowView() override;

    void setRow(TrackListTableRow row);
    const TrackListTableRow& row() const noexcept { return m_row; }
    void setTokens(const ThemeTokens& tokens);
    void setArtworkFactory(ArtworkFactory factory);
    // The track menu the row opens on a secondary click (built fresh each time).
    QList<TrackListMenuItem> contextMenuItems() const;
    bool isRowHovered() const noexcept { return m_hovered; }
    void setRowHovered(bool hovered);
    TrackListFavouriteCell& favouriteCell() { return *m_favourite; }
    TrackListRatingCell& ratingCell() { return *m_rating; }
    // The hover play overlay over the artwork cell; null without artwork.
    TrackArtworkWithPlayOverlay* artworkOverlay() const noexcept { return m_artwork; }
    // The play button's diameter for an artwork side (centred, a little inside the cover).
    static double artworkPlayButtonDiameter(double artworkSize);
    int repaintRequests() const noexcept { return m_repaintRequests; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    bool showsAnalysisColumns() const;
    // The heart or star under a point of the row.
    TrackListCellHit cellAt(const QPointF& point) const;
    void requestRepaint();
    void updateArtwork();
    void placeArtwork();

    LibraryModel& m_model;
    Scheduler& m_scheduler;
    PlaybackEngine* m_playback;
    TrackListTableRow m_row;
    bool m_hasRow = false;
    bool m_hovered = false;
    std::unique_ptr<TrackListRowPainter> m_painter;
    TrackListFavouriteCell* m_favourite;
    TrackListRatingCell* m_rating;
    ArtworkFactory m_artworkFactory;
    TrackArtworkWithPlayOverlay* m_artwork = nullptr; // child
    int m_repaintRequests = 0;
};

} // namespace kavro
