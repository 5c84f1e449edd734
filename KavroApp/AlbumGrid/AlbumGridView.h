// The Albums surface: a scroll area over the analytic rows of the album grid (title header, tile
// rows, the inline panel under the expanded row), or in their place the skeleton, "No albums" or
// "No matching albums". Only the rows in view exist; their cells and thumbs are made as a row enters
// the view and dropped as it leaves. The view is the scroll surface of the scroll anchor and the host
// of the settled-width layout, feeds the scroll reporter that drives the scroll gate and artwork
// sharpening, animates tile-size changes, and handles Escape (collapse, then clear, then pass on);
// focus stands on a tile (the open album, else the first in view) and the arrows, Home and End move a
// ring from tile to tile (Shift extends the selection), Ctrl+Space selects, Ctrl+A selects all, Return opens
// or closes the ringed album and Shift+F10 or the menu key opens its menu.
// Main thread only.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <functional>
#include <QAbstractScrollArea>
#include <QPointer>
#include <QRectF>

class QAccessibleInterface;

#include "KavroApp/Support/LayoutPassGate.h"
#include "KavroApp/AlbumGrid/AlbumGridBulkActions.h"
#include "KavroApp/AlbumGrid/AlbumGridLazyStack.h"
#include "KavroApp/AlbumGrid/AlbumGridPlayback.h"
#include "KavroApp/AlbumGrid/AlbumGridScrollAnchor.h"
#include "KavroApp/AlbumGrid/AlbumGridState.h"
#include "KavroApp/AlbumGrid/AlbumGridViewportLayout.h"
#include "KavroApp/Model/AlbumGridSelectionState.h"
#include "KavroTheme/ThemeTokens.h"

class QVariantAnimation;

namespace kavro {

class AlbumGridArtworkThumb;
class AlbumGridBulkSelectionBar;
class AlbumGridArtworkWarmOverlay;
class AlbumGridCell;
class AlbumGridContentTitleHeader;
class AlbumGridMarquee;
class AlbumGridMarqueeAutoScrollController;
class AlbumGridExpansionPlacement;
class AlbumGridInlineExpansionPanel;
class AlbumGridSkeletonView;
class AlbumGridYearSectionsHost;
class ArtworkBrowseLoader;
class BrowseArtworkEnvironment;
class BrowseContentBottomScrollFade;
class BrowseDockPlaybackSync;
class BrowseEmptyStateView;
class BrowseEnvironment;
class BrowseSurfaceFactories;
class LibraryModel;
class MotionPreference;
class PlaybackEngine;
class Scheduler;
class ScrollViewScrollActivityReporter;
class SettingsStore;

class AlbumGridView final : public QAbstractScrollArea, private AlbumGridLayoutHost {
    Q_OBJECT
public:
    enum class ContentCase { skeleton, libraryEmpty, searchMiss, grid };

    struct Services {
        LibraryModel* model = nullptr;
        SettingsStore* settings = nullptr;
        Scheduler* scheduler = nullptr;
        ArtworkBrowseLoader* artworkLoader = nullptr;
        PlaybackEngine* engine = nullptr;           // optional; the port plays through it
        BrowseEnvironment* environment = nullptr;   // optional: skeleton switch and theme
        MotionPreference* motion = nullptr;         // optional (else the system's): reduce motion stops animations
        std::optional<AlbumGridPlaybackPort> playbackPort; // in place of the engine's (tests)
        std::optional<AlbumGridBulkPort> bulkPort;         // the same for the bulk actions
        AlbumGridViewportLayout::Environment layoutEnvironment;
    };

    explicit AlbumGridView(Services services, AlbumGridStateOptions options = {}, QWidget* parent = nullptr);
    ~AlbumGridView() override;

    // Puts the main Albums surface into the factories the router builds sections from.
    static void registerSurface(BrowseSurfaceFactories& factories);

    AlbumGridState& state() const { return *m_state; }
    const AlbumGridStateOptions& options() const noexcept { return m_options; }
    AlbumGridPlayback& playback() const { return *m_playback; }
    AlbumGridViewportLayout& viewportLayout() const { return *m_layout; }
    ContentCase contentCase() const noexcept { return m_contentCase; }
    // The geometry painted now (tile size mid-animation included).
    const AlbumGridRowGeometry& rowGeometry() const noexcept { return m_geometry; }
    QList<qint64> liveRowIndices() const;
    AlbumGridTilesRow* liveRow(qint64 row) const;
    AlbumGridInlineExpansionPanel& expansionPanel() const { return *m_panel; }
    // Year headers, the focused year and the year index bar of a year-sorted grid.
    AlbumGridYearSectionsHost& yearSections() const { return *m_years; }
    AlbumGridArtworkWarmOverlay& artworkWarmOverlay() const { return *m_warmOverlay; }
    // The large title over the tiles; null when the grid has no headline.
    AlbumGridContentTitleHeader* contentTitleHeader() const noexcept { return m_titleHeader; }
    QWidget* contentCaseWidget() const; // the skeleton or empty state shown, else null
    bool isAnimatingTileSize() const;
    // The panel shrinking away after an animated close (never under reduce motion).
    bool isAnimatingPanelCollapse() const;

    using ContextMenuHook = std::function<void(const AlbumSummary& album,
                                               const std::optional<QList<AlbumSummary>>& bulkAlbums,
                                               const QPoint& globalPos)>;
    // What a right click on a tile opens in place of the grid's own menus (openTileMenu).
    void setContextMenuHook(ContextMenuHook hook);
    // The grid's own: the album's menu, or the selection's when the tile is one of several selected.
    void openTileMenu(const AlbumSummary& album, const std::optional<QList<AlbumSummary>>& bulkAlbums,
                      const QPoint& globalPos);
    // Whether the focus stands on the album's tile (the grid holds the focus).
    bool isKeyTile(const QString& albumKey) const;
    // The tile's rect in the viewport, tile size mid-animation included.
    QRectF tileRect(qint64 row, qsizetype index) const;
    // The accessibility interfaces of the tiles in view, in row order.
    QList<QAccessibleInterface*> accessibleTiles();
    // Everything the viewport lists to assistive technology: the title header, the tiles, then the year chrome.
    QList<QAccessibleInterface*> accessibleChildren();
    BrowseContentBottomScrollFade* bottomFade() const noexcept { return m_fade; }
    // Bulk selection: the rubber band, its auto-scroll, the floating bar and the actions' port.
    AlbumGridMarquee& marquee() const { return *m_marquee; }
    AlbumGridMarqueeAutoScrollController& marqueeAutoScroll() const { return *m_autoScroll; }
    AlbumGridBulkSelectionBar& bulkSelectionBar() const { return *m_bulkBar; }
    AlbumGridBulkPort bulkPort() const;

    void setForceBrowseSkeletons(bool force);
    void setTokens(const ThemeTokens& tokens);
    // Readies what the first paint of the rows laid out would make (captions, covers at the tile
    // size, the tiles' shadow), so a turn of its own takes that work out of the first frame.
    Q_INVOKABLE void prepareFirstPaint();
    // True when Escape did something here (so it stops).
    bool handleEscape();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // AlbumGridLayoutHost
    bool ownsWindowResizeFlush() const override;
    bool suppressesLayoutRebuildDuringDrill() const override;
    bool isMainAlbumsGrid() const override;
    bool hasExpandedAlbum() const override;
    qint64 displayedAlbumCount() const override;
    void syncAlbumRowIndices() override;
    void noteAlbumGridLayout(const AlbumGridMetrics& metrics, double viewportWidth, double layoutReferenceWidth,
                             double preferredTileSize, qint64 visibleAlbumCount) override;
    void markContentReady(const QString& detail) override;
    bool usesYearSectionLayout() const override { return m_geometry.years != nullptr; }
    void browseArtworkSharpenRequested() override;
    void liveLayoutCommitted() override;
    void liveResizeBegins() override;
    void liveResizeSettled() override;
    std::optional<QString> albumKeyAtIndex(qint64 index) const override;
    // The window readings the live resize paths take from this view, where the caller gave none.
    AlbumGridViewportLayout::Environment withLiveWindow(AlbumGridViewportLayout::Environment environment);
    void wireLiveResize();
    // Hands the state's effective artwork mode, priority and sharpen token to every tile.
    void syncBrowseArtwork();

    void wirePlacement();
    AlbumGridPlayback::Hooks playbackHooks();
    void onGridAlbumsChanged();
    void chooseContentCase();
    void setDisplayMetrics(const AlbumGridMetrics& metrics);
    // The one way new metrics reach the rows outside a drag's freeze: a year-sectioned grid keeps the
    // focused tile in view where it was, else the album at its top; a flat grid keeps its anchor (see
    // ReadingAnchor) in its place.
    void setDisplayMetricsKeepingPlace(const AlbumGridMetrics& metrics);
    // The tile a re-lay keeps in place: the focused tile when it is in view, else the open album's
    // when its row is, else the tile the user is reading (the one nearest the view's middle, or the
    // one the last re-lay placed while nothing has moved it since). Found by its album, so a new list
    // keeps it too. offset: its row's top below the view's top at pitch. keepsTop: the view was at
    // the top of the list, and stays there while the tile fits.
    struct ReadingAnchor {
        QString albumKey;
        qint64 album = 0; // its index when taken, a hint
        double offset = 0;
        double pitch = 0;
        qint64 columns = 0;
        bool keepsTop = false;
    };
    std::optional<ReadingAnchor> readingAnchor() const;
    // The anchor's row at its offset, scaled with the pitch and held wholly in view.
    void restoreReadingAnchor(const ReadingAnchor& anchor);
    // A year-sectioned grid's focused tile: its row, and its row's top below the view's top while
    // it is in view; put back at that offset under new rows.
    std::optional<qint64> focusedYearTileRow() const;
    std::optional<double> focusedYearTileOffset() const;
    void restoreFocusedYearTile(double offset);
    // Where a live row shows the album: its row and its top below the view's top.
    std::optional<std::pair<qint64, double>> liveTileOf(const QString& albumKey) const;
    // Regroups the grid list into year sections (or none) and renumbers the rows.
    void rebuildYearLayout();
    bool wantsYearSections() const;
    // Recomputes the geometry, the scroll range and the rows in view, and places the panel.
    void relayout();
    void relayoutNow();
    void followSize(); // the layout and the state on show at the grid's size
    void syncLiveRows();
    AlbumGridTilesRow::Context rowContext();
    // A long list's new order is a turn from landing: the cells of its first screen are made now,
    // their covers drafted and captions laid out, for the landing's rows to take from the pool.
    void stageArrivingAlbums(const QList<AlbumSummary>& albums, AlbumBrowseSortKey sortKey,
                             const std::shared_ptr<const AlbumGridYearSectionedLayout>& yearLayout,
                             qint64 yearLayoutColumns);
    // Makes staged rows until a few milliseconds went, and asks the landing to wait for the rest.
    void stageSomeRows();
    void endStagedArrival();
    void scaleNewCovers(qreal dpr);
    std::vector<const AlbumGridArtworkThumb*> liveThumbs() const;
    void reportPaintedTilesToProbe();
    void logFirstRowGutters();
    // Hands every tile its marks and repaints the viewport; refreshTileMarks repaints only the
    // tiles whose marks changed (each cell asks for its own rect).
    void refreshRowStates();
    void refreshTileMarks();
    // The selected albums' keys that this grid's list holds.
    QSet<QString> selectedListedKeys() const;
    AlbumGridTilesRow::TileState tileState() const;
    struct TileHit {
        qint64 row = 0;
        qsizetype index = 0;
        QPointF local; // in the tile's coordinates
    };
    std::optional<TileHit> tileAt(const QPointF& position) const;
    AlbumGridCell* cellOf(const std::optional<TileHit>& hit) const;
    void pressAt(const QPointF& position, Qt::MouseButton button);
    // The keyboard's tile: the last one clicked or moved to, found by its album wherever it now sits.
    struct TilePosition {
        qint64 row = 0;
        qsizetype index = 0;
    };
    std::optional<TilePosition> keyTilePosition() const;
    // Arrows: rowStep moves a row (same column, or the row's last), step a tile in reading order;
    // extend (Shift) selects from the anchor to the tile landed on.
    void moveKeyTile(int rowStep, int step, bool extend);
    void moveKeyTileTo(qint64 index, bool extend);
    void landKeyTile(const TilePosition& to, bool extend);
    // Stands the keys on the open album or the first tile in view.
    void takeKeyTile();
    qint64 keyAlbumIndex() const; // in the grid's list, or -1
    // Tells the selection and assistive technology which tile the focus stands on.
    void noteKeyTileFocused();
    void releaseFocusedAlbum();
    // Scrolls the tile into view; its cell then exists.
    AlbumGridCell* revealKeyTile(const TilePosition& at);
    void openKeyTileMenu();
    void paintKeyTileRing(QPainter& painter) const;
    void hoverAt(const std::optional<TileHit>& hit);
    void updateDockOffer();
    // Tells the selection whether this grid is on screen (once per change).
    void countAsShown(bool shown);
    // The window the grid sits in; the browse host window while it has none of its own.
    QWidget* measuredWindow();
    void dropScrollGate();
    double barPadding() const;
    void expandAlbum(const AlbumSummary& album, bool deferPanelContent);
    void ensurePanelVisible(qint64 row);
    // A fresh panel host, hidden, wired to the placement (a new host logs its own first appearance).
    void makePanel();
    // Lists the tiles in view to the accessibility tree (the stock scroll area would not).
    void installAccessibility();
    // AlbumGridViewBulk.cpp: the marquee, the bar and the bulk menu.
    void wireBulkSelection();
    void syncBulkSelectionBar();
    void placeBulkSelectionBar();
    void backgroundTapped();
    // Two or more albums selected: the selection's menu opens at the point (true), whichever tile was clicked.
    bool openBulkMenu(const QPoint& at);

    // How far a tile's lift shadow reaches past its rect.
    static constexpr int kShadowMargin = 24;

    LibraryModel& m_model;
    // A pointer: in tests the model can go before the grid.
    QPointer<AlbumGridSelectionState> m_selectionShownTo;
    bool m_countedShown = false;
    SettingsStore& m_settings;
    Scheduler& m_scheduler;
    ArtworkBrowseLoader& m_loader;
    PlaybackEngine* m_engine;
    BrowseEnvironment* m_environment;
    MotionPreference& m_motion;
    AlbumGridStateOptions m_options;

    std::unique_ptr<AlbumGridState> m_state;
    std::unique_ptr<AlbumGridExpansionPlacement> m_placement;
    std::unique_ptr<AlbumGridViewportLayout> m_layout;
    AlbumGridPlayback* m_playback = nullptr;
    AlbumGridTileActions m_actions;
    BrowseArtworkEnvironment* m_artwork;
    AlbumGridScrollAreaSurface m_surface;
    ScrollViewScrollActivityReporter* m_reporter;
    AlbumGridInlineExpansionPanel* m_panel = nullptr;
    AlbumGridYearSectionsHost* m_years = nullptr;
    AlbumGridArtworkWarmOverlay* m_warmOverlay = nullptr;
    AlbumGridContentTitleHeader* m_titleHeader = nullptr;
    AlbumGridSkeletonView* m_skeleton = nullptr;
    BrowseEmptyStateView* m_empty = nullptr;
    BrowseContentBottomScrollFade* m_fade = nullptr;
    std::unique_ptr<BrowseDockPlaybackSync> m_dock;
    ContextMenuHook m_contextMenuHook;
    std::optional<AlbumGridBulkPort> m_bulkPort;
    AlbumGridMarqueeAutoScrollController* m_autoScroll = nullptr;
    AlbumGridMarquee* m_marquee = nullptr;
    AlbumGridBulkSelectionBar* m_bulkBar = nullptr;
    std::optional<TileHit> m_hovered;
    std::optional<TileHit> m_pressed;
    std::optional<QString> m_keyAlbumKey;
    // Where the keys' tile last stood in the list: a tile taken away (a removal) hands the keys
    // to the one that takes its place.
    qint64 m_keyAlbumIndexSeen = -1;
    QStringList m_keyAlbumNeighbours; // the albums around it then, in order
    static constexpr qint64 kKeyAlbumNeighbours = 64;
    QPointF m_pressPosition;
    QVariantAnimation* m_tileAnimation;
    QVariantAnimation* m_collapseAnimation;
    qint64 m_collapseRow = 0;
    double m_collapseHeight = 0;

    ThemeTokens m_tokens;
    bool m_forceSkeletons = false;
    ContentCase m_contentCase = ContentCase::grid;
    AlbumGridRowGeometry m_geometry;
    AlbumGridMetrics m_targetMetrics;
    // Taken as a window drag begins, before its first frame moves the rows: the drag's own re-lays
    // hold the rows by the freeze, its settling re-lay puts this tile back. The rows it was taken
    // at tell a drag that ended as it began: the anchor may be one remembered from an earlier
    // re-lay, with that re-lay's columns and pitch.
    struct DragAnchor {
        ReadingAnchor anchor;
        qint64 columns = 0;
        double pitch = 0;
    };
    std::optional<DragAnchor> m_dragAnchor;
    // The anchor the last re-lay placed and where it left it: while the tile is still there at the
    // same metrics (nothing scrolled it since), the next re-lay keeps the same tile at the place it
    // had before, so resizes back and forth bring the same album back to the same place.
    struct PlacedAnchor {
        ReadingAnchor anchor;
        double shownOffset = 0;
        AlbumGridMetrics metrics;
    };
    std::optional<PlacedAnchor> m_placedAnchor;
    // The query and order of the list shown: a new list with both unchanged is a reload of the same.
    std::optional<std::pair<QString, QString>> m_shownListIdentity;
    AlbumGridCellPool m_cellPool; // before the rows: they give their cells back when they go
    bool m_holdsStagedCells = false; // the pool keeps an arriving list's cells until it lands
    bool m_smoothCoversAsked = false; // a paint's smooth scales wait for the turn after its frame
    // The arriving list's rows in view still to make, at the metrics they were asked with.
    std::vector<std::pair<qint64, QList<AlbumSummary>>> m_stagingRows;
    size_t m_stagingNext = 0;
    AlbumGridMetrics m_stagingMetrics;
    std::map<qint64, std::unique_ptr<AlbumGridTilesRow>> m_rows;
    qsizetype m_lastAlbumCount = -1;
    bool m_built = false; // the constructor has run: a new list is a change
    LayoutPassGate m_passes{this};
    bool m_raisedScrollGate = false;
    std::optional<std::pair<AlbumGridMetrics, double>> m_loggedGutters;
};

} // namespace kavro
