// The grid of the Genres and Composers surfaces. A scroll area over analytic rows of round tiles
// packed by the round-tile metrics for the width the tag viewport policy settles; every row is as
// tall as a tile, its caption gap and one caption line, rows 20 apart. Only the rows in view hold
// cells, taken from a pool and rebound, so thousands of composers cost what the visible tiles cost.
// Composers: the "Composers" headline with its count, Play and Shuffle, then the tiles. Genres: the
// "Favourite genres" section (its rows fold away under the header's chevron, remembered in the
// settings) when the surface shows it, then "All genres". The surface hands in the filtered,
// sorted lists; it owns the empty states, the skeleton, the toolbar and the slider. From the
// keyboard the arrows walk the tiles of both sections and Return opens one (RoundGridKeys). Main thread.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <vector>
#include <QAbstractScrollArea>

#include "KavroApp/Support/LayoutPassGate.h"
#include "KavroApp/Artists/ArtistGridMetrics.h"
#include "KavroApp/Artists/PooledCellRows.h"
#include "KavroApp/Tags/BrowseTagsConfig.h"
#include "KavroApp/Tags/TagGridCell.h"
#include "KavroTheme/ThemeTokens.h"

class QAbstractButton;

namespace kavro {

class BrowseContentBottomScrollFade;
class BrowseHeadlineTitleRow;
class RoundGridKeys;
class RoundGridViewport;
class TagGridViewport;

class TagGridView final : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr double kTopPadding = 28;
    static constexpr double kHeadlineTop = 8;
    static constexpr double kHeadlineBottom = 18;
    static constexpr double kSectionSpacing = 16;
    static constexpr double kGenreBottomExtra = 16;
    static constexpr double kHeaderTop = 12;
    static constexpr double kHeaderBottom = 6;
    static constexpr double kDividerTop = 4;
    static constexpr double kSectionTitleTop = 4;
    static constexpr double kDefaultBarPadding = 20;
    static constexpr double kCompactBarPadding = 112; // a compact playback bar with a track covers the grid
    static constexpr double kFallbackWidth = 800;     // packs until any width is known
    static constexpr double kDefaultTileSize = 140;

    static const QString tileSizeSettingsKey;              // "browseTagGridPreferredTileSize"
    static const QString favouriteSectionVisibleSettingsKey; // "genresFavouriteSectionVisible"

    TagGridView(BrowseTagsServices services, BrowseTagsConfig config, BrowseTagsPlayActions actions,
                QWidget* parent = nullptr);
    ~TagGridView() override;

    // ---- Inputs from the surface ----
    // Already filtered and sorted; without pinning every tag is in `unpinned`.
    void setLists(const QList<BrowseTagSummary>& pinned, const QList<BrowseTagSummary>& unpinned);
    // The favourites section exists (pinning on, pinned tags shown, grid mode).
    void setShowsFavouriteSection(bool shows);
    // The surface's section shows and no drill page covers it; until set, never.
    void setOwnsNavigationChrome(std::function<bool()> owns);
    bool ownsNavigationChrome() const;
    // The live scroll pin's name for this grid: "composers" or "genres".
    QString livePinSurface() const;
    void setTokens(const ThemeTokens& tokens);

    // ---- Tile size and width ----
    // Lays out `size` once no newer size came for 48 ms; writeThrough (the slider) also stores it.
    // The stored setting changed elsewhere comes here without writing it back.
    void scheduleLayoutTileSize(double size, bool writeThrough);
    double layoutTileSize() const noexcept { return m_layoutTileSize; }
    void activateTagViewportFromAuthority(const QString& reason);
    void flushTagViewportWidthAfterLiveResize();
    RoundGridViewport& widthPolicy() const;
    double packingWidth() const;
    // The policy's settled width or held padding moved: pack again.
    void packingWidthChanged();

    // ---- The favourites fold ----
    bool favouriteSectionVisible() const;
    void setFavouriteSectionVisible(bool visible); // the header's chevron; stored in the settings

    // ---- What is shown (tests and the surface) ----
    bool usesCircularLayout() const noexcept { return m_config.useCircularGridPlaceholder; }
    const QList<BrowseTagSummary>& pinnedTags() const noexcept { return m_sections[0].tags; }
    const QList<BrowseTagSummary>& unpinnedTags() const noexcept { return m_sections[1].tags; }
    const ArtistGridMetrics::Layout& gridLayout() const noexcept { return m_layout; }
    qint64 repackCount() const noexcept { return m_repackCount; }
    // Null on the genre grid.
    BrowseHeadlineTitleRow* headline() const noexcept { return m_headline; }
    // The favourites header and its chevron, the divider and "All genres": null on the composer grid,
    // hidden while not shown.
    QWidget* favouriteHeader() const noexcept { return m_favouriteHeader; }
    QAbstractButton* favouriteToggle() const noexcept { return m_favouriteToggle; }
    QWidget* sectionDivider() const noexcept { return m_divider; }
    QWidget* allGenresTitle() const noexcept { return m_allTitle; }
    // The cells of the rows in view, in row then column order.
    QList<TagGridCell*> cellsInView() const;
    // Rows are numbered across the sections: the favourites' rows first, then the others'.
    qint64 rowCount() const;
    double rowHeight() const;
    double rowTop(qint64 row) const;
    double documentHeight() const;
    double bottomInset() const;

Q_SIGNALS:
    // The laid-out tile size changed (the slider follows it).
    void layoutTileSizeChanged(double size);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    struct Section {
        QList<BrowseTagSummary> tags;
        bool shown = false; // its rows are laid out
        double top = 0;
        qint64 firstRow = 0; // of the numbering across sections
        qint64 rows = 0;
    };

    void applyLayout();
    void computeGeometry();
    void relayout();
    void relayoutNow();
    void syncLiveRows();
    TagGridCell* takeCell(const BrowseTagSummary& tag);
    qint64 sectionRows(qint64 count) const;
    double sectionHeight(qint64 rows) const;
    const Section* sectionOfRow(qint64 row) const;
    // The tiles of the shown sections numbered in reading order: a tile's section and place in it.
    qint64 tileCount() const;
    std::pair<const Section*, qint64> tileAt(qint64 index) const;
    qint64 firstTileOf(const Section& section) const;
    void makeKeys();

    LibraryModel& m_model;
    SettingsStore& m_settings;
    Scheduler& m_scheduler;
    PlaybackEngine* m_engine;
    BrowseEnvironment* m_environment;
    BrowseTagsConfig m_config;
    BrowseTagsPlayActions m_actions;
    TagTileArtwork::Look m_art;
    TagGridCell::Look m_cellLook;
    std::function<bool()> m_owns;

    std::array<Section, 2> m_sections; // the favourites, then the others
    bool m_showsFavouriteSection = false;
    double m_layoutTileSize = kDefaultTileSize;
    ArtistGridMetrics::Layout m_layout;
    qint64 m_repackCount = 0;
    std::unique_ptr<TagGridViewport> m_viewport;

    ThemeTokens m_tokens;
    BrowseHeadlineTitleRow* m_headline = nullptr;
    QWidget* m_favouriteHeader = nullptr;
    QAbstractButton* m_favouriteToggle = nullptr;
    QWidget* m_divider = nullptr;
    QWidget* m_allTitle = nullptr;
    BrowseContentBottomScrollFade* m_fade = nullptr;
    double m_headerTop = 0, m_dividerTop = 0, m_titleTop = 0;
    double m_documentHeight = 0;
    PooledCellRows<TagGridCell> m_rows;
    RoundGridKeys* m_keys = nullptr;
    int m_headlineHeightWidth = -1;        // the width the headline was last measured for
    LayoutPassGate m_passes{this};
};

} // namespace kavro
