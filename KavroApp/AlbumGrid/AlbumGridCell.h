// One album tile of the Albums grid, painted by the grid view (no widget per tile): the cover with
// its soft lift shadow, hover chrome (corner scrim, play and favourite buttons), bulk-selection ring
// and badge and now-playing bars, above three caption lines. The view keeps one cell per album in
// view, forwards the pointer in tile coordinates and calls paint; the cell keeps the hover flags and
// the delayed hide, tells single clicks from double clicks through the click tracker, owns the
// tile's artwork thumb, and asks for a repaint of its own tile only (the bars at most 60 times a
// second). Main thread only; every wait goes through the injected scheduler.
#pragma once

#include "KavroApp/AlbumGrid/AlbumGridTilePresentation.h"
#include "KavroApp/Model/SupportHooks.h"
#include "LibraryCore/Browse/AlbumSummary.h"

#include <functional>
#include <memory>
#include <optional>
#include <QAccessibleInterface>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QRectF>

class QDrag;
class QMimeData;
class QPainter;
class QWidget;

namespace kavro {

class AlbumGridArtworkThumb;
class ArtworkBrowseLoader;
class BrowseArtworkEnvironment;
class Scheduler;
struct ThemeTokens;

class AlbumGridCell final : public QObject {
    Q_OBJECT
public:
    // What the grid rows hand the cell each time they lay it out.
    struct Inputs {
        AlbumGridTilePresentation presentation;
        AlbumSummary album;
        double tileSize = 0;
        bool isSelected = false;     // expanded inline
        bool isBulkSelected = false;
        bool isNowPlayingAlbum = false;
        bool isTransportPlaying = false;
        bool isFavourited = false;   // the model's favourite album keys contain the album
        std::optional<QList<AlbumSummary>> bulkContextMenuAlbums; // two or more bulk-selected albums

        // Compares what is drawn: not the album's other fields, not the bulk list.
        bool operator==(const Inputs& other) const;
    };

    // The grid's actions; the album is bound in by the grid. Empty optional actions are skipped.
    struct Actions {
        std::function<void()> onArtworkTap;
        std::function<void()> onBulkSelectionBadgeTap;
        std::function<void()> onArtworkDoubleTap; // present: single clicks wait for the double-click window
        std::function<void()> onArtworkDoubleTapUndoExpand;
        std::function<void()> onTitleTap;
        std::function<void()> onPlayAlbum;
        std::function<void()> onPrefetchAlbum;
        std::function<void()> onToggleFavourite;
        // Hook: the menu for this album, or for the bulk selection when bulkAlbums is given.
        std::function<void(const AlbumSummary& album, const std::optional<QList<AlbumSummary>>& bulkAlbums,
                           const QPoint& globalPos)>
            onContextMenu;
    };

    enum class Region { none, cover, title, play, heart, badge };

    struct Metrics {
        double controlDiameter = 0; // d
        double controlInset = 0;    // p
        double maxBarHeight = 0;
    };

    static constexpr double kCornerRadius = 6;
    static constexpr double kCaptionGap = 6;
    static constexpr double kCaptionHeight = 45; // 16 + 1 + 14 + 1 + 13
    static constexpr double kBulkRingWidth = 4;
    static constexpr double kBadgeInset = 6;
    static constexpr double kBadgeSymbolSide = 20;
    static constexpr double kHideDelaySeconds = 0.040;
    static constexpr double kNowPlayingHideDelaySeconds = 0.012;
    static inline const QString kDragMimeType = QStringLiteral("application/x-kavro-albums");

    // loader and environment may be null: the thumb then shows the placeholder. scheduler null: main.
    AlbumGridCell(Inputs inputs, Actions actions, ArtworkBrowseLoader* loader = nullptr,
                  BrowseArtworkEnvironment* environment = nullptr, Scheduler* scheduler = nullptr,
                  QObject* parent = nullptr);
    ~AlbumGridCell() override;

    const Inputs& inputs() const noexcept { return m_inputs; }
    void setInputs(Inputs inputs);
    void setActions(Actions actions) { m_actions = std::move(actions); }
    AlbumGridArtworkThumb& thumb() const noexcept { return *m_thumb; }

    static Metrics metrics(double tileSize);
    static double tileHeight(double tileSize) { return tileSize + kCaptionGap + kCaptionHeight; }
    // Half the system interval, kept within 0.18 and 0.28 seconds.
    static double doubleClickInterval(double systemIntervalSeconds);
    // The system's double-click interval in seconds (style hints); tests may set another.
    double systemDoubleClickInterval() const;
    void setSystemDoubleClickInterval(double seconds) { m_systemDoubleClickInterval = seconds; }

    // ---- Geometry, in tile coordinates (origin at the tile's top left) ----
    QRectF coverRect() const;
    QRectF titleRect() const;
    QRectF playRect() const;  // also where the bars sit
    QRectF heartRect() const;
    QRectF badgeRect() const;
    // The control under the point, counting only what is shown now.
    Region hitTest(const QPointF& point) const;

    // ---- State the paint reads ----
    bool isArtworkHovered() const noexcept { return m_artworkHovered; }
    bool isPlayControlHovered() const noexcept { return m_playControlHovered; }
    bool isFavouriteControlHovered() const noexcept { return m_favouriteControlHovered; }
    bool hasPendingHide() const noexcept { return m_hideGeneration != 0; }
    bool showsHoverCornerScrim() const;
    bool showsPlayControl() const;
    bool showsFavouriteControl() const;
    bool showsNowPlayingBars() const;

    // ---- Pointer, in tile coordinates ----
    // Moves over the tile: enter and leave of the cover and of the two controls follow from it.
    void pointerMoved(const QPointF& point);
    // The pointer left the tile.
    void pointerLeft();
    // Hover of the cover as a whole (the cover's hover handler), gates included.
    void setArtworkHover(bool hovering);
    void setPlayControlHovered(bool hovered);
    void setFavouriteControlHovered(bool hovered);
    // A press (or the second press Qt reports as a double click) and its release; a click acts on
    // release over the region it was pressed in. Returns whether the tile took the event.
    bool mousePress(const QPointF& point, Qt::MouseButton button);
    bool mouseRelease(const QPointF& point, Qt::MouseButton button);
    // Past the drag distance after a press on the cover: builds the drag (the caller execs it).
    QDrag* beginDrag(QObject* dragSource);
    void contextMenu(const QPoint& globalPos);
    // Return on the keyboard's tile: the cover's click, at once (no double click to wait for).
    void activate();

    // The tile came into view / left it: the thumb loads or stops; leaving cancels the pending hide
    // and the pending single click (the arm stays for a double click).
    void appear();
    void disappear();
    // The tile's row went and the cell waits for another row of its album: the pointer's chrome and
    // a pending click go (as when it disappears); the thumb stays loaded.
    void park();
    // Lays out the caption lines at the tile's width now, so its first paint only draws them.
    void prepareCaptions() const;
    // Makes the resting tile's shadow for this tile size now, so a first paint only draws it.
    static void prepareShadow(double tileSize);
    // The same on a worker, for a tile size the grid lays out a moment later.
    static void prepareShadowOnWorker(double tileSize);
    static bool isShadowPrepared(double tileSize);
    // The grid started scrolling or the window a live resize: all chrome goes at once.
    void clearHoverChrome(const QString& reason);

    // ---- Painting ----
    // Paints the whole tile into `tile` (s wide, s + 51 high); `now` is the bars' clock in seconds.
    void paint(QPainter& painter, const QRectF& tile, const ThemeTokens& tokens, double now) const;
    // The part of the tile's cover that its paint fills with opaque pixels, whatever lies under it,
    // so nothing needs painting there first: past the rounded corners (also those of a draft scaled
    // up from a smaller cover) and the rounding of the cover's place. Empty without an opaque cover.
    QRect opaqueCoverInterior(const QRectF& tile) const;
    void paint(QPainter& painter, const QRectF& tile, const ThemeTokens& tokens) const;

    // ---- Drag and accessibility ----
    QList<AlbumSummary> dragPayload() const;
    QString dragPreviewText() const;
    QMimeData* dragMimeData() const;
    QString accessibleValue() const;
    // What a screen reader says after the name: the playing state, then "Favourite". Qt's bridge
    // carries no value for a button, so the state goes in the description, as the Songs rows do.
    QString accessibleDescription() const;

Q_SIGNALS:
    // Something this tile draws changed: the view repaints the tile's rect only.
    void repaintRequested();

private:
    void updateArtworkHover(bool hovering);
    void cancelPlayControlHideTask();
    void handleOptimisticArtworkTap();
    void performPlayAlbum();
    void syncBarsTicker();
    // The detail is built only when the line is written.
    template <class F>
    void logHoverChrome(QStringView event, const F& detail) const { logHoverChrome(event, SupportMessage(detail)); }
    void logHoverChrome(QStringView event, SupportMessage detail) const;
    Scheduler& scheduler() const;

    Inputs m_inputs;
    Actions m_actions;
    Scheduler* m_scheduler = nullptr;
    AlbumGridArtworkThumb* m_thumb = nullptr; // child
    std::optional<double> m_systemDoubleClickInterval;

    bool m_artworkHovered = false;
    bool m_playControlHovered = false;
    bool m_favouriteControlHovered = false;
    bool m_pointerOverCover = false;
    quint64 m_hideGeneration = 0; // nonzero while a hide is pending
    quint64 m_hideCounter = 0;
    bool m_appeared = false;
    quint64 m_barsGeneration = 0; // nonzero while the bars ticker runs
    Region m_pressedRegion = Region::none;
};

// A tile as the accessibility tree sees it: a button labelled with the album's caption text, its
// description "Playing" or "Paused" for the playing album, selected when expanded or bulk-selected,
// showing only while its page is shown and the tile is in view. The grid view creates one per tile
// it exposes and gives it the tile's rect in view coordinates.
class AlbumGridTileAccessible final : public QAccessibleInterface {
public:
    AlbumGridTileAccessible(QWidget* view, AlbumGridCell* cell, std::function<QRect()> rectInView);

    bool isValid() const override;
    QObject* object() const override;
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text t, const QString& text) override;
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;

private:
    QPointer<QWidget> m_view;
    QPointer<AlbumGridCell> m_cell;
    std::function<QRect()> m_rectInView;
};

} // namespace kavro
