// The one widget a simple track list is: it paints all its rows (no widget per row), keeps the pointer
// state of the row under it, and routes a press to the row's heart or star (through the one cell
// hit-test), its leading play or pause control or its trailing menu button, a double click to the
// row's play action, a secondary click to the track menu, and a drag of a draggable row to a one-track
// payload. A focused list takes the keys (its ring starts on the playing row, else the first): Up and Down move a ring from row to row, Return plays the
// ringed row and Shift+F10 or the menu key opens its menu. The lists above it say what the rows are; on a change of the playing track or the transport
// only the rows that now draw differently are repainted. Main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <QPointer>
#include <QWidget>

#include "KavroApp/TrackList/TrackListCells.h"
#include "KavroApp/TrackList/TrackListMenuItem.h"
#include "KavroApp/TrackList/TrackRowPainting.h"

class QMenu;

namespace kavro {

class LibraryModel;
class PlaybackEngine;
class Scheduler;

class TrackRowListSurface : public QWidget {
    Q_OBJECT
public:
    // The private type under which a dragged row carries its track id (decimal text).
    static constexpr QStringView trackIdMimeType = u"application/x-kavro-track-id";

    // One row as the surface draws and runs it.
    struct Row {
        Track track;
        QRectF rect;
        TrackRowMetrics metrics = TrackRowMetrics::of(TrackRowDensity::regular);
        int displayNumber = 0;
        QString title;
        QString durationText;
        bool isCurrentRow = false;
        bool transportIsPlaying = false;
        bool showsBottomBorder = true;
        bool showRatingControls = false;
        bool draggable = false;
        std::function<void()> performPlayAction;            // double click
        std::function<void()> performLeadingControlAction;  // the leading play or pause control
        std::function<QList<TrackListMenuItem>()> menuItems; // right click and the trailing button
    };

    TrackRowListSurface(LibraryModel& model, PlaybackEngine* playback, Scheduler& scheduler, QWidget* parent = nullptr);
    ~TrackRowListSurface() override;

    void setTokens(const ThemeTokens& tokens);
    // Still bars (a glyph) in place of bouncing ones; the host follows the desktop's wish.
    void setReduceMotion(bool reduce);
    bool reduceMotion() const noexcept { return m_reduceMotion; }

    int rowCount() const noexcept { return int(m_rows.size()); }
    const Row& rowAt(int index) const { return m_rows.at(index); }
    // The row under a point of the widget, or -1.
    int rowIndexAt(const QPointF& point) const;
    int indexOfTrack(qint64 trackId) const;
    // The row's geometry and what its leading slot shows now.
    TrackRowLayout layoutOf(int index) const;
    // The row's geometry while the pointer is over it (the stars show then, where ratings are on).
    TrackRowLayout hoveredLayoutOf(int index) const;
    TrackRowLeadingSlotPhase leadingSlotPhase(int index) const;
    int hoveredRow() const noexcept { return m_hoveredRow; }
    // The row the keys act on, or -1.
    int keyRow() const { return m_keyTrackId >= 0 ? indexOfTrack(m_keyTrackId) : -1; }
    // The heart and star cells of a row's track (made on first use).
    TrackListFavouriteCell& favouriteCell(qint64 trackId);
    TrackListRatingCell& ratingCell(qint64 trackId);
    // The menu a secondary click or the trailing button opened last (null once closed).
    QMenu* openMenu() const;
    // Widget rects repainted since the last call.
    QList<QRect> takeRepaintedRects() { return std::exchange(m_repaintedRects, {}); }

    QSize sizeHint() const override;

protected:
    // The rows as they are now, with the engine's current track and transport read once.
    virtual QList<Row> buildRows() const = 0;
    // Whether a rebuilt row draws exactly as the one it replaces (then it is not repainted).
    virtual bool drawsSame(int index, const Row& before, const Row& after) const;
    // The height the rows take.
    virtual int contentHeight() const = 0;
    // Builds the rows again and repaints all.
    void rebuild();
    // Builds the rows again and repaints only those that changed.
    void refreshPlaybackState();
    std::optional<qint64> nowPlayingId() const;
    bool engineIsPlaying() const;
    bool showRatingsSetting() const;
    LibraryModel& model() const noexcept { return m_model; }
    PlaybackEngine* playback() const noexcept { return m_playback; }
    Scheduler& scheduler() const noexcept { return m_scheduler; }

    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Cells {
        std::unique_ptr<TrackListFavouriteCell> heart;
        std::unique_ptr<TrackListRatingCell> stars;
    };

    Cells& cellsOf(const Track& track);
    void dropUnusedCells();
    bool starsShownFor(int index, bool hovered) const;
    void setHover(int row, bool leadingSlot);
    void repaintRow(int index);
    void repaintTrack(qint64 trackId);
    void syncBarsTicker();
    void openMenuAt(int index, const QPoint& globalPos);
    void setKeyRow(int index);
    void openKeyRowMenu();
    // Scrolls the enclosing scroll area, if any, so the row shows.
    void revealRow(int index);
    void startDrag(int index);

    LibraryModel& m_model;
    PlaybackEngine* m_playback;
    Scheduler& m_scheduler;
    bool m_reduceMotion = false;
    std::unique_ptr<TrackRowPainter> m_painter;
    QList<Row> m_rows;
    std::unordered_map<qint64, Cells> m_cells; // by track id
    int m_hoveredRow = -1;
    qint64 m_keyTrackId = -1; // the track of the row the keys act on
    bool m_leadingHovered = false;
    int m_pressedRow = -1;
    QPointF m_pressPoint;
    bool m_pressOnControl = false;
    bool m_afterDoubleClick = false;
    quint64 m_barsGeneration = 0;
    QPointer<QMenu> m_menu;
    QList<QRect> m_repaintedRects;
};

} // namespace kavro
