// The one surface behind the Genres and the Composers sections: the tags as a grid of tiles or, for
// genres, as the genre list beside the selected genre's albums, filtered live by the toolbar search.
// Both layouts stay built side by side; the mode only swaps which one shows, takes clicks and is
// announced. In their place: the skeleton while forced, "No genres"/"No composers", or the search
// miss. A typed genre search in the grid continues in the list, whose selection follows the results.
// The toolbar, the window title and the Dock's play offer are taken only while the surface owns the
// navigation chrome (its section shown, no drill page open). GenreGridView and ComposerGridView are
// the only builders. Main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "KavroApp/Tags/BrowseTagsConfig.h"
#include "KavroApp/Tags/TagBrowseSearch.h"
#include "KavroApp/Tags/TagPlayback.h"
#include "KavroTheme/ThemeTokens.h"

class QSlider;

namespace kavro {

class BrowseDockPlaybackSync;
class BrowseEmptyStateView;
class BrowseSurfaceFactories;
class BrowseTagViewModePicker;
class BrowseTagsToolbar;
class BrowseToolbarIconButton;
class BrowseToolbarPrimaryActions;
class BrowseToolbarSortMenuButton;
class GenreListSplitView;
class MotionPreference;
class TagGridView;

// What a wrapper binds the surface to: where its sort key and mode live, and its two lists.
struct BrowseTagsBindings {
    QString tagSortSettingsKey;                 // "genreBrowseTagSortKey" or "composerBrowseTagSortKey"
    std::optional<QString> viewModeSettingsKey; // "genresBrowseViewMode"; none: always the grid
    std::function<QList<BrowseTagSummary>()> tags;
    std::function<QList<BrowseTagSummary>()> pinnedTags;
};

class BrowseTagsView final : public QWidget {
    Q_OBJECT
public:
    enum class ContentCase { skeleton, libraryEmpty, searchMiss, layouts };

    static constexpr double kSliderMinimum = 110;
    static constexpr double kSliderMaximum = 220;
    static constexpr double kSliderTrailingPadding = 28;
    static constexpr double kDefaultTileSize = 140;

    BrowseTagsView(BrowseTagsServices services, BrowseTagsConfig config, BrowseTagsBindings bindings,
                   QWidget* parent = nullptr);
    ~BrowseTagsView() override;

    const BrowseTagsConfig& config() const noexcept { return m_config; }
    bool isGenreSurface() const noexcept { return m_config.isGenreSurface(); }
    // Its section is the content section and no drill page covers it.
    bool ownsNavigationChrome() const;
    // The detail column is measured and narrower than 640.
    bool usesCompactBrowseToolbar() const;

    // ---- Inputs and the search ----
    // The wrapper calls this when the tags or the pinned names changed.
    void tagsChanged();
    const QString& searchQuery() const noexcept { return m_query; }
    // A change of the search text (the toolbar field's edits come here).
    void setSearchQuery(const QString& text);
    BrowseTagViewMode viewMode() const noexcept { return m_viewMode; }
    // Writes the mode where the wrapper keeps it (Composers stays in the grid).
    void setViewMode(BrowseTagViewMode mode);
    bool showsListSplit() const noexcept { return m_config.usesListSplitLayout && m_viewMode == BrowseTagViewMode::list; }
    TagBrowseSearchInput searchInput() const;
    QList<BrowseTagSummary> filteredSortedPinnedTags() const;
    QList<BrowseTagSummary> filteredSortedUnpinnedTags() const;
    std::optional<QString> firstVisibleTagTile() const;
    bool hasBrowsableContent() const;

    // ---- Playback ----
    bool playEnabled() const;
    void play();
    void shuffle();
    void playGenreListRow(const QString& genre);

    // ---- What shows ----
    ContentCase contentCase() const noexcept { return m_contentCase; }
    QWidget* contentCaseWidget() const; // the skeleton or empty state shown, else null
    // The two layouts, both built for Genres (the list split is null on Composers).
    QWidget* gridBody() const noexcept { return m_gridWidget; }
    QWidget* listSplitBody() const noexcept { return m_splitWidget; }
    TagGridView* grid() const noexcept { return m_grid; }
    GenreListSplitView* listSplit() const noexcept { return m_split; }

    // ---- The tile-size slider (Composers) ----
    QWidget* sliderCapsule() const noexcept { return m_sliderCapsule; }
    QSlider* slider() const noexcept { return m_slider; }
    // Room under the slider that keeps it clear of the playback bar.
    static double tileSizeSliderBottomInset(bool hasCurrentTrack, const QString& playbackBarStyleRaw,
                                            double browseDetailContentWidth);

    // ---- Toolbar ----
    BrowseTagsToolbar& toolbar() const noexcept { return *m_toolbar; }
    BrowseToolbarPrimaryActions& toolbarCluster() const noexcept { return *m_cluster; }
    BrowseTagViewModePicker* viewModePicker() const noexcept { return m_picker; }
    BrowseToolbarIconButton& toolbarPlayButton() const noexcept { return *m_play; }
    BrowseToolbarIconButton& toolbarShuffleButton() const noexcept { return *m_shuffle; }
    BrowseToolbarSortMenuButton& sortButton() const noexcept { return *m_sort; }
    // The toolbar sorts the selected genre's albums (list layout, a genre selected).
    bool sortsAlbums() const;

    // The readiness mark: the surface's name and its detail, none for a surface of another title.
    std::optional<std::pair<QString, QString>> readinessMark() const;

    void setForceBrowseSkeletons(bool force);
    void setTokens(const ThemeTokens& tokens);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildToolbar();
    void buildLayouts();
    void buildSlider();
    QString tagSortRaw() const;
    QString albumSortRaw() const;
    BrowseTagViewMode storedViewMode() const;
    TagPlaybackState playbackState() const;
    // What the grid's and the list's rows and headline play through.
    BrowseTagsPlayActions playActions();

    // The lists, the stabilisers, the content case and the chrome, after any input changed.
    void refresh();
    void syncStabilizersIfNeeded();
    void pushLists();
    void chooseContentCase();
    void applyModeVisibility();
    void layoutChildren();
    void placeSlider();
    void updateChrome();

    // The handlers.
    void appear();
    void disappear();
    void handleViewModeChange(BrowseTagViewMode mode);
    // The Genres surface's grid.appear or listSplit.appear line for the layout now shown.
    void logShownContent() const;
    void handleSectionChange();
    void adoptListSplitForActiveGenreSearchIfNeeded();
    void syncGenresListSplitActiveForBrowseChrome();
    void syncGenreListSelectionToSearchResults();
    void activateViewport(const QString& reason);
    // Later steps of appear and a section change: each checks the ownership again.
    void scheduleLateActivation(double seconds, const QString& reason);

    BrowseTagsServices m_services;
    LibraryModel& m_model;
    BrowseTagsConfig m_config;
    BrowseTagsBindings m_bindings;
    MotionPreference& m_motion;

    QString m_query;
    BrowseTagViewMode m_viewMode = BrowseTagViewMode::grid;
    TagSearchStabilizers m_stabilizers;
    QString m_stabilityToken;
    qsizetype m_tagCount = -1;
    std::unique_ptr<TagPlaybackActions> m_playback;

    ThemeTokens m_tokens;
    bool m_forceSkeletons = false;
    bool m_appeared = false;
    bool m_disappearing = false;
    ContentCase m_contentCase = ContentCase::layouts;
    QWidget* m_layers = nullptr; // both layouts, full size
    QWidget* m_gridWidget = nullptr;
    QWidget* m_splitWidget = nullptr;
    TagGridView* m_grid = nullptr;
    GenreListSplitView* m_split = nullptr;
    QWidget* m_skeleton = nullptr;
    BrowseEmptyStateView* m_empty = nullptr;
    QWidget* m_sliderCapsule = nullptr;
    QSlider* m_slider = nullptr;
    QList<BrowseTagSummary> m_pushedPinned;
    QList<BrowseTagSummary> m_pushedUnpinned;
    bool m_listsPushed = false;
    QList<AlbumSummary> m_pushedAlbums;
    QString m_pushedAlbumsQuery;
    bool m_albumsPushed = false;

    std::unique_ptr<BrowseDockPlaybackSync> m_dock;
    BrowseTagsToolbar* m_toolbar = nullptr;
    BrowseToolbarPrimaryActions* m_cluster = nullptr;
    BrowseTagViewModePicker* m_picker = nullptr;
    BrowseToolbarIconButton* m_play = nullptr;
    BrowseToolbarIconButton* m_shuffle = nullptr;
    BrowseToolbarSortMenuButton* m_sort = nullptr;
};

} // namespace kavro
