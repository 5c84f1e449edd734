// The Artists section: every artist of the library as a round tile with its name, filtered live by
// the toolbar search, ordered by the stored artist sort key, under the "Artists" headline with Play
// and Shuffle All. A scroll area over analytic rows (headline, then rows of tile + 6 + caption line,
// 20 apart): only the rows in view hold cells, made as a row enters the view and dropped as it
// leaves, so a library of thousands of artists costs what the visible tiles cost. In place of the
// grid: the skeleton while forced, "No artists", "No matching artists", or nothing while the
// database's answer for a new search is awaited. A click opens the artist page; a right click the
// artist's menu; from the keyboard the arrows walk the tiles and Return opens one (RoundGridKeys).
// Its toolbar items go into the window's strip while it owns the navigation chrome.
// Main thread.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <vector>
#include <QAbstractScrollArea>
#include <QPointer>

#include "KavroApp/Support/LayoutPassGate.h"
#include "KavroApp/AlbumGrid/BrowseSearchResultStabilizer.h"
#include "KavroApp/Artists/ArtistGridMetrics.h"
#include "KavroApp/Artists/PooledCellRows.h"
#include "KavroApp/Artists/ArtistGridSortMemo.h"
#include "KavroApp/Browse/BrowseSectionServices.h"
#include "KavroTheme/ThemeTokens.h"
#include "LibraryCore/Browse/ArtistSummary.h"

namespace kavro {

class ArtistGridCell;
class ArtistGridViewport;
class ArtistGridSkeletonView;
class BrowseContentBottomScrollFade;
class BrowseDockPlaybackSync;
class BrowseEmptyStateView;
class BrowseEnvironment;
class BrowseHeadlineTitleRow;
class BrowseSurfaceFactories;
class BrowseToolbarIconButton;
class BrowseToolbarPrimaryActions;
class BrowseToolbarSortMenuButton;
class LibraryModel;
class MotionPreference;
class PlaybackEngine;
class RoundGridKeys;
class RoundGridViewport;
class Scheduler;
class SettingsStore;

class ArtistGridView final : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class ContentCase { skeleton, libraryEmpty, searchMiss, awaiting, grid };

    static constexpr double kTopPadding = 28;
    static constexpr double kHeadlineTop = 8;
    static constexpr double kHeadlineBottom = 18;
    static constexpr double kDefaultBarPadding = 20;
    static constexpr double kCompactBarPadding = 112; // a compact playback bar with a track covers the grid
    static constexpr int kCoverPrefetchCount = 40;

    using Services = BrowseSectionServices;

    explicit ArtistGridView(Services services, QWidget* parent = nullptr);
    ~ArtistGridView() override;

    // Puts the surface into the factories the router builds sections from (kept alive behind other sections).
    static void registerSurface(BrowseSurfaceFactories& factories);

    // Artists is the content section and no drill page covers it.
    bool ownsNavigationChrome() const;

    // ---- The list ----
    const QString& searchQuery() const noexcept { return m_searchQuery; }
    // A change of the search text (the toolbar field's edits come here).
    void setSearchQuery(const QString& text);
    // The list as filtered and sorted now, and the one on screen (the frozen one while awaited).
    const QList<ArtistSummary>& liveFilteredSortedArtists();
    const QList<ArtistSummary>& filteredSortedArtists();
    bool isAwaitingSurfaceMatch() const;
    const ArtistGridSortMemo& sortMemo() const noexcept { return m_memo; }

    // ---- Playback ----
    // The first shown artist's tracks from the first, in authored order.
    void playVisibleArtists();
    // The shown artists shuffled (the whole library's when the search is blank).
    void shuffleVisibleArtists();

    // ---- Layout ----
    // Follows the stored tile size once it has been still for 48 ms.
    void scheduleLayoutTileSize(double size);
    double layoutTileSize() const noexcept { return m_layoutTileSize; }
    const ArtistGridMetrics::Layout& gridLayout() const noexcept { return m_layout; }
    // How many times the grid was packed anew (a changed layout).
    qint64 repackCount() const noexcept { return m_repackCount; }
    // The width the grid packs to, as its width policy settled it; the policy calls
    // packingWidthChanged() when it moves.
    double packingWidth() const;
    void packingWidthChanged();
    RoundGridViewport& widthPolicy() const;

    ContentCase contentCase() const noexcept { return m_contentCase; }
    QWidget* contentCaseWidget() const; // the skeleton or empty state shown, else null
    BrowseHeadlineTitleRow& headline() const noexcept { return *m_headline; }
    // The cells of the rows in view, in row then column order.
    QList<ArtistGridCell*> cellsInView() const;
    QList<qint64> liveRowIndices() const;
    // Geometry of the analytic rows, in content coordinates.
    double rowHeight() const;
    double firstRowTop() const;
    double rowTop(qint64 row) const;
    qint64 rowCount() const;
    double documentHeight() const;

    // The toolbar cluster (in the window's strip while Artists owns the chrome) and its parts.
    BrowseToolbarPrimaryActions& toolbar() const noexcept { return *m_toolbar; }
    BrowseToolbarIconButton& toolbarPlayButton() const noexcept { return *m_toolbarPlay; }
    BrowseToolbarIconButton& toolbarShuffleButton() const noexcept { return *m_toolbarShuffle; }
    BrowseToolbarSortMenuButton& sortButton() const noexcept { return *m_sort; }

    void setForceBrowseSkeletons(bool force);
    void setTokens(const ThemeTokens& tokens);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void revealRow(qint64 row);

    // The list, the stabiliser, the content case and the rows, after any of their inputs changed.
    void refresh();
    void syncStabilizer();
    void chooseContentCase();
    void applyLayout();
    void relayout();
    void relayoutNow();
    void syncLiveRows();
    // A hidden tile from the pool rebound to the artist, or a new one: scrolling reuses tiles.
    ArtistGridCell* takeCell(const ArtistSummary& artist);
    void prefetchCovers();
    void updateChrome();
    double barPadding() const;
    QString sortRaw() const;
    std::optional<BrowseSurfaceQueryMatch> activeSurfaceMatch() const;

    LibraryModel& m_model;
    SettingsStore& m_settings;
    Scheduler& m_scheduler;
    PlaybackEngine* m_engine;
    BrowseEnvironment* m_environment;
    MotionPreference& m_motion;

    QString m_searchQuery;
    BrowseSearchResultStabilizer<ArtistSummary> m_stabilizer;
    ArtistGridSortMemo m_memo;
    QString m_coverPrefetchSignature;
    double m_layoutTileSize = 160;
    ArtistGridMetrics::Layout m_layout;
    qint64 m_repackCount = 0;
    std::unique_ptr<ArtistGridViewport> m_viewport;

    ThemeTokens m_tokens;
    bool m_forceSkeletons = false;
    ContentCase m_contentCase = ContentCase::grid;
    BrowseHeadlineTitleRow* m_headline;
    ArtistGridSkeletonView* m_skeleton = nullptr;
    BrowseEmptyStateView* m_empty = nullptr;
    BrowseContentBottomScrollFade* m_fade = nullptr;
    std::unique_ptr<BrowseDockPlaybackSync> m_dock;
    BrowseToolbarPrimaryActions* m_toolbar;
    BrowseToolbarIconButton* m_toolbarPlay;
    BrowseToolbarIconButton* m_toolbarShuffle;
    BrowseToolbarSortMenuButton* m_sort;
    PooledCellRows<ArtistGridCell> m_rows;
    RoundGridKeys* m_keys;
    qsizetype m_shownCount = 0;
    int m_headlineHeightWidth = -1; // the width the headline was last measured for
    LayoutPassGate m_passes{this};
};

} // namespace kavro
