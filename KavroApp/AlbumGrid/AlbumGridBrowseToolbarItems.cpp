/*
 * Builds the grid's play, shuffle and sort controls, puts them into a shared toolbar cluster and
 * ties that cluster to the grid in both directions. Clicks, typed text and sort picks go out to
 * the host's actions, the grid's playback or its state. Changes of the presented albums, the
 * compact flag or the viewport's width come back through refresh, which reads everything anew from
 * the grid instead of keeping a copy. The entry point is attach: it builds the items first and
 * then hands the finished cluster to the strip.
 */
#include "KavroApp/AlbumGrid/AlbumGridBrowseToolbarItems.h"

#include "KavroApp/AlbumGrid/AlbumBrowseSortMenu.h"
#include "KavroApp/AlbumGrid/AlbumGridView.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/BrowseSortMenu.h"
#include "KavroApp/Browse/BrowseToolbarHost.h"
#include "KavroApp/Browse/BrowseToolbarIconButton.h"
#include "KavroApp/Browse/BrowseToolbarPrimaryActions.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Theme/ThemeController.h"

#include <QEvent>
#include <QHBoxLayout>

namespace kavro {

QString AlbumGridBrowseToolbarItems::searchPrompt(const AlbumGridStateOptions& options)
{
    return options.closesDrillOnEscape ? QStringLiteral("Search in ") + options.navigationTitle
                                       : QStringLiteral("Search in Albums");
}

bool AlbumGridBrowseToolbarItems::showsPlaybackControls(std::optional<bool> explicitChoice, bool hasToolbarAction,
                                                        bool showsOwnList)
{
    // Tests whether a choice was made, not what it is: an explicit false also returns here and
    // hides the controls even when a toolbar action is set.
    if (explicitChoice)
        return *explicitChoice;
    return hasToolbarAction || !showsOwnList;
}

AlbumGridBrowseToolbarItems* AlbumGridBrowseToolbarItems::attach(AlbumGridView& grid, BrowseEnvironment& environment)
{
    if (!grid.options().showsBrowseToolbar)
        return nullptr;
    // The grid is the QObject parent and deletes the items, so callers must not. The reference
    // m_grid relies on this lifetime.
    auto* items = new AlbumGridBrowseToolbarItems(grid, environment);
    // The callback holds the grid by reference and is valid only while the grid lives. It asks the
    // state on each call, so ownership of the navigation chrome can change after attaching.
    environment.toolbar().follow(&grid, items->m_cluster, [&grid] { return grid.state().ownsNavigationChrome(); });
    return items;
}

AlbumGridBrowseToolbarItems::AlbumGridBrowseToolbarItems(AlbumGridView& grid, BrowseEnvironment& environment)
    : QObject(&grid), m_grid(grid), m_environment(environment)
{
    auto* playback = new QWidget(&grid);
    auto* row = new QHBoxLayout(playback);
    row->setContentsMargins(6, 0, 6, 0); // Play 6 pt in from the leading side, Shuffle from the trailing
    row->setSpacing(8);
    m_play = new BrowseToolbarIconButton(QStringLiteral("play.fill"), false, BrowseToolbarIconAccent::neutral,
                                         QStringLiteral("Play"), playback);
    m_shuffle = new BrowseToolbarIconButton(QStringLiteral("shuffle"), false, BrowseToolbarIconAccent::neutral,
                                            QStringLiteral("Shuffle"), playback);
    m_play->setToolTip(playHelp);
    m_shuffle->setToolTip(shuffleHelp);
    row->addWidget(m_play);
    row->addWidget(m_shuffle);
    // The menu reads the stored key each time it opens; a pick goes through the grid's state.
    m_sort = new BrowseToolbarSortMenuButton(
        AlbumBrowseSortMenu::help,
        [&grid] {
            return AlbumBrowseSortMenu::items(grid.state().albumSortRaw(),
                                              [&grid](const QString& raw) { grid.state().setAlbumSortRaw(raw); });
        },
        &grid);
    const AlbumGridStateOptions& options = grid.options();
    // The host's list counts as its own as soon as it is set, even when it is empty: with no
    // explicit choice and no toolbar action, such a grid gets no playback controls.
    m_cluster = new BrowseToolbarPrimaryActions(grid.state().usesCompactBrowseToolbar(), std::nullopt,
                                                searchPrompt(options), false,
                                                showsPlaybackControls(options.showsToolbarPlaybackControls,
                                                                      options.toolbarPlayAction || options.toolbarShuffleAction,
                                                                      options.albums.has_value()),
                                                nullptr, playback, m_sort, &grid);
    m_cluster->setObjectName(QStringLiteral("albumGridToolbar"));
    m_cluster->hide(); // until the window's strip takes it
    m_cluster->followEnvironment(environment);
    const auto tokens = [this](const ThemeTokens& t) {
        m_play->setTokens(t);
        m_shuffle->setTokens(t);
        m_sort->setTokens(t);
    };
    // The signal reports later changes only, so the current tokens are applied once by hand.
    tokens(environment.theme().tokens());
    connect(&environment.theme(), &ThemeController::tokensChanged, this, tokens);

    // The host's action is looked up at the click, not when the button is built. Without one, the
    // grid's own playback takes over; Shuffle below works the same way.
    connect(m_play, &QAbstractButton::clicked, this, [this] {
        if (const auto& play = m_grid.options().toolbarPlayAction)
            play();
        else
            m_grid.playback().playVisibleAlbums();
    });
    connect(m_shuffle, &QAbstractButton::clicked, this, [this] {
        if (const auto& shuffle = m_grid.options().toolbarShuffleAction)
            shuffle();
        else
            m_grid.playback().shuffleVisibleAlbums();
    });
    connect(m_cluster, &BrowseToolbarPrimaryActions::searchTextEdited, this,
            [this](const QString& text) { m_grid.state().setSearchQuery(text); });
    connect(&grid.state(), &AlbumGridState::presentedAlbumsChanged, this, &AlbumGridBrowseToolbarItems::refresh);
    // The width is noted when the grid's layout settles, after the viewport's resize has passed.
    connect(&grid.state(), &AlbumGridState::compactBrowseToolbarChanged, this, &AlbumGridBrowseToolbarItems::refresh);
    // The filter sits on the viewport, not on the grid, because refresh takes its width from the
    // viewport.
    grid.viewport()->installEventFilter(this);
    // Sets the first enabled states, width and search text, since the connections above only
    // deliver later changes.
    refresh();
}

bool AlbumGridBrowseToolbarItems::eventFilter(QObject* watched, QEvent* event)
{
    // Qt sends the resize event once the widget has its new size, so refresh reads the new width
    // although the filter runs before the viewport handles the event.
    if (watched == m_grid.viewport() && event->type() == QEvent::Resize)
        refresh();
    return QObject::eventFilter(watched, event);
}

void AlbumGridBrowseToolbarItems::refresh()
{
    // With no albums in the grid there is nothing to play, so both buttons are disabled.
    const bool any = !m_grid.state().gridAlbums().isEmpty();
    m_play->setEnabled(any);
    m_shuffle->setEnabled(any);
    const double width = m_grid.viewport()->width();
    // A width of 0 is handed on as no width, so the cluster is not told that it has zero room.
    m_cluster->setContentWidth(width > 0 ? std::optional<double>(width) : std::nullopt);
    m_cluster->setUsesCompactLayout(m_grid.state().usesCompactBrowseToolbar());
    // Written only on a difference: while the user types, the query normally equals the field
    // already, and setting the text again could disturb the editing.
    if (m_cluster->searchText() != m_grid.state().searchQuery())
        m_cluster->setSearchText(m_grid.state().searchQuery());
}

} // namespace kavro
