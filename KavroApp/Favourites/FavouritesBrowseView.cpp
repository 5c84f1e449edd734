/*
 * Turns the model's favourite lists, the stored kind and sort, and the search text into one
 * visible page of a stack. Model signals, settings changes and typing lead to refresh(), which
 * snapshots the inputs, updates the per-list caches, filters the shown kind, passes it through the
 * stabilisers, picks a content case and applies it. Play and shuffle read the lists refresh() left
 * behind, so they act on what is on screen. Picks of kind or album sort are only stored; the
 * settings signal brings them back to refresh(). Showing the view requests the lists and aligns
 * the kind, and hiding it cancels the pending search query.
 */
#include "KavroApp/Favourites/FavouritesBrowseView.h"
#include "KavroApp/Model/BrowseSurfaceReadyProbe.h"
#include "KavroApp/Support/BrowseGridResizeStress.h"

#include "KavroApp/AlbumGrid/AlbumGridPlayback.h"
#include "KavroApp/AlbumGrid/AlbumGridView.h"
#include "KavroApp/Artwork/TrackArtworkThumb.h"
#include "KavroApp/Browse/BrowseDockPlaybackSync.h"
#include "KavroApp/Browse/BrowseEmptyState.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/BrowseHeadlineTitleRow.h"
#include "KavroApp/Browse/BrowseSectionSurface.h"
#include "KavroApp/Browse/BrowseSurfaceFactories.h"
#include "KavroApp/Browse/BrowseToolbarPrimaryActions.h"
#include "KavroApp/Browse/BrowseTrackListSkeletonView.h"
#include "KavroApp/Browse/ContextPlaybackActions.h"
#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/Favourites/FavouritesBrowseToolbarItems.h"
#include "KavroApp/Favourites/FavouritesKindIconPicker.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Songs/ConfigurableTrackTable.h"
#include "KavroApp/Songs/TrackTableModel.h"
#include "LibraryCore/Support/Scheduler.h"
#include "LibraryCore/Support/SettingsStore.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <QStackedLayout>
#include <QVBoxLayout>
#include <utility>

namespace kavro {

namespace {

const QString playbackBarStyleKey = QStringLiteral("playbackBarStyle");
const QString defaultAlbumSortRaw = QStringLiteral("recentlyFavourited");

// The empty state's block, centred in the page.
QWidget* centredPage(QWidget* block, QWidget* parent)
{
    // Adding the block to the page's layout makes the page its parent. applyContent relies on
    // that: it finds the stack's page through m_empty->parentWidget().
    auto* page = new QWidget(parent);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->addStretch(1);
    column->addWidget(block, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

} // namespace

// No kind means that neither collection has favourites, so the text invites hearting both.
BrowseEmptyStateContent FavouritesBrowseEmptyState::content(std::optional<FavouritesBrowseKind> kind)
{
    QString description = QStringLiteral("Heart albums or songs to save them here.");
    if (kind == FavouritesBrowseKind::albums)
        description = QStringLiteral("Heart any album to save it here.");
    else if (kind == FavouritesBrowseKind::songs)
        description = QStringLiteral("Heart any song to save it here.");
    return {QStringLiteral("Favourites"), description, {QStringLiteral("heart"), QStringLiteral("heart.fill"), 0.54}, 280};
}

BrowseEmptyStateContent FavouritesBrowseEmptyState::searchMiss(FavouritesBrowseKind kind)
{
    // The kind's text also appears in the title and the description, so a change to toText reaches
    // what the user reads.
    const QString word = toText(kind);
    return {QStringLiteral("No matching ") + word, BrowseEmptyStateCopy::searchMiss(word),
            {QStringLiteral("magnifyingglass"), QStringLiteral("magnifyingglass"), 0.54}, 280};
}

// Model, settings, scheduler and environment are dereferenced here and must not be null. The
// engine may be null: playback then does nothing and the bar clearance stays 0. A missing motion
// preference falls back to the system's.
FavouritesBrowseView::FavouritesBrowseView(Services services, QWidget* parent)
    : QWidget(parent),
      m_model(*services.model),
      m_settings(*services.settings),
      m_scheduler(*services.scheduler),
      m_engine(services.engine),
      m_environment(services.environment),
      m_motion(services.motion ? *services.motion : MotionPreference::system())
{
    setObjectName(QStringLiteral("favourites"));
    setAutoFillBackground(true);
    m_dock = std::make_unique<BrowseDockPlaybackSync>(QStringLiteral("favourites"));
    m_stack = new QStackedLayout(this);

    // Albums: the album grid over the shown list, as given (this surface filters and sorts it).
    AlbumGridStateOptions options;
    options.albums = QList<AlbumSummary>{};
    options.navigationTitle = QString();
    options.contentHeadline = QStringLiteral("Favourite Albums");
    options.contentSubtitle = FavouritesBrowseSearch::albumHeadlineSubtitle(0);
    options.closesDrillOnEscape = false;
    options.showsBrowseToolbar = false;
    options.showsToolbarPlaybackControls = false;
    options.skipsBrowseReorder = true;
    // The grid's play and shuffle come back to this view, which plays m_albums, the filtered and
    // sorted list it gave the grid.
    options.toolbarPlayAction = [this] { playFavouriteAlbums(); };
    options.toolbarShuffleAction = [this] { shuffleFavouriteAlbums(); };
    AlbumGridView::Services grid;
    grid.model = &m_model;
    grid.settings = &m_settings;
    grid.scheduler = &m_scheduler;
    grid.artworkLoader = &m_environment->artworkLoader();
    grid.engine = m_engine;
    grid.environment = m_environment;
    grid.motion = &m_motion;
    m_grid = new AlbumGridView(std::move(grid), std::move(options), this);
    m_grid->setObjectName(QStringLiteral("favouritesAlbumGrid"));
    m_stack->addWidget(m_grid);

    // Songs: the headline, then the table in the songs' table order.
    m_songPage = new QWidget(this);
    m_songPage->setObjectName(QStringLiteral("favouritesSongs"));
    m_songColumn = new QVBoxLayout(m_songPage);
    m_songColumn->setSpacing(0);
    BrowseHeadlineTitleRow::Inputs headline;
    headline.title = QStringLiteral("Favourite Songs");
    headline.titleSize = 34;
    headline.subtitle = FavouritesBrowseSearch::songHeadlineSubtitle(0);
    headline.onPlay = [this] { playVisibleFavourites(); };
    headline.onShuffle = [this] { shuffleVisibleFavourites(); };
    // Disabled until applyContent finds songs to play.
    headline.playbackEnabled = false;
    m_songHeadline = new BrowseHeadlineTitleRow(headline, m_motion, m_songPage);
    m_songList = new ConfigurableTrackListView(m_model, m_engine, m_scheduler, m_songPage);
    m_songList->table().setAccessibleName(QStringLiteral("Favourite Songs"));
    auto* headlineRow = new QVBoxLayout;
    headlineRow->setContentsMargins(0, int(kContentTopPadding), 0, 18);
    headlineRow->addWidget(m_songHeadline);
    m_songColumn->addLayout(headlineRow);
    m_songColumn->addWidget(m_songList, 1);
    ConfigurableTrackTable& table = m_songList->table();
    table.setShowRatingControls(true);
    table.setAllowsColumnSort(true);
    // No column sort at first, so the songs keep the model's order. A header click arrives as
    // localColumnSortChanged and this view sorts the rows itself, in prepareLists.
    table.useLocalColumnSort(std::nullopt);
    table.setOnPlay([this](const Track& track) { playTrack(track); });
    connect(&table, &ConfigurableTrackTable::localColumnSortChanged, this,
            [this](const std::optional<TrackListColumnSort>& sort) { setTrackColumnSort(sort); });
    // The factory keeps a copy of the environment pointer, so the environment has to outlive the
    // table.
    table.setArtworkFactory([environment = m_environment](const Track& track, double size) {
        TrackArtworkThumb::Inputs inputs;
        inputs.track = track;
        inputs.cornerRadius = 4;
        inputs.displayTier = AlbumArtworkDisplayTier::browsePreviewFirst;
        inputs.displaySize = size;
        return std::make_unique<TrackArtworkThumb>(environment->artworkLoader(), environment->chromeArtwork(), inputs);
    });
    m_stack->addWidget(m_songPage);

    m_songSkeleton = new BrowseTrackListSkeletonView(16, QStringLiteral("Loading tracks"), this);
    m_stack->addWidget(m_songSkeleton);

    m_empty = new BrowseEmptyStateView(m_motion);
    m_empty->setContent(FavouritesBrowseEmptyState::content(std::nullopt));
    m_stack->addWidget(centredPage(m_empty, this));

    // The toolbar items: the kind and the album sort are settings, the search is the model's.
    m_toolbar = new FavouritesBrowseToolbarItems(
        [this] { return albumSortRaw(); },
        [this](const QString& raw) { m_settings.setString(favouritesAlbumSortSettingsKey.toString(), raw); }, this);
    m_toolbar->hide(); // until the window's strip takes it
    // A pick goes to the settings and not to the page: valueChanged then triggers refresh(), the
    // same path a change made elsewhere takes.
    connect(&m_toolbar->kindPicker(), &FavouritesKindIconPicker::selectionPicked, this,
            &FavouritesBrowseView::writeKindRaw);
    connect(m_toolbar, &FavouritesBrowseToolbarItems::playRequested, this, &FavouritesBrowseView::playVisibleFavourites);
    connect(m_toolbar, &FavouritesBrowseToolbarItems::shuffleRequested, this,
            &FavouritesBrowseView::shuffleVisibleFavourites);
    connect(&m_toolbar->cluster(), &BrowseToolbarPrimaryActions::searchTextEdited, this,
            &FavouritesBrowseView::setSearchQuery);
    browseToolbarClearsSearchOnEscape(
        this, [this] { return m_searchQuery; }, [this] { setSearchQuery(QString()); });

    connect(&m_model, &LibraryModel::favouriteBrowseAlbumsChanged, this, &FavouritesBrowseView::countsChanged);
    connect(&m_model, &LibraryModel::favouriteBrowseTracksChanged, this, &FavouritesBrowseView::countsChanged);
    // Runs when either loading flag changes, so the list that lands last triggers the alignment.
    // The flag is dropped first to align once per showing, and alignment precedes refresh() so
    // that the page is chosen with the new kind.
    const auto listsLanded = [this] {
        if (!m_model.favouriteBrowseLoading() && !m_model.favouriteBrowseAlbumsLoading() && m_alignOnLoad) {
            m_alignOnLoad = false;
            alignKind(m_aligner.appeared(browseKindRaw(), m_model.favouriteBrowseAlbums().size(),
                                         m_model.favouriteBrowseTracks().size()));
        }
        refresh();
    };
    connect(&m_model, &LibraryModel::favouriteBrowseLoadingChanged, this, listsLanded);
    connect(&m_model, &LibraryModel::favouriteBrowseAlbumsLoadingChanged, this, listsLanded);
    // The match and the text it answers are announced separately, and a change in either can alter
    // which list is shown.
    connect(&m_model, &LibraryModel::browseSurfaceQueryMatchChanged, this, &FavouritesBrowseView::refresh);
    connect(&m_model, &LibraryModel::browseSurfaceQueryMatchedTextChanged, this, &FavouritesBrowseView::refresh);
    connect(&m_model, &LibraryModel::contentSectionChanged, this, &FavouritesBrowseView::updateChrome);
    connect(&m_model.navigation, &MainSurfaceNavigationStore::drillChanged, this, &FavouritesBrowseView::updateChrome);
    connect(&m_settings, &SettingsStore::valueChanged, this, [this](const QString& key) {
        if (key == favouritesBrowseKindSettingsKey || key == favouritesAlbumSortSettingsKey)
            refresh();
        else if (key == playbackBarStyleKey)
            applySongPadding();
    });
    // The songs' bottom padding depends on whether a track is loaded, so it follows the engine
    // too.
    if (m_engine)
        connect(m_engine, &PlaybackEngine::currentTrackChanged, this, &FavouritesBrowseView::applySongPadding);

    followBrowseEnvironment(*this, *m_toolbar, *m_environment, m_forceSkeletons);

    applySongPadding();
    // Has to come last: it touches the grid, the song list, the empty state and the toolbar, which
    // must all exist by now.
    refresh();
}

FavouritesBrowseView::~FavouritesBrowseView() = default;

void FavouritesBrowseView::registerSurface(BrowseSurfaceFactories& factories)
{
    registerBrowseSectionSurface<FavouritesBrowseView, &FavouritesBrowseView::toolbarItems>(
        factories, LibraryNavigation::Section::favourites);
}

bool FavouritesBrowseView::ownsNavigationChrome() const
{
    return ownsBrowseSectionChrome(m_model, LibraryNavigation::Section::favourites);
}

// ---- Inputs ----

void FavouritesBrowseView::setSearchQuery(const QString& text)
{
    // The refresh does not wait for the model's answer. While isAwaitingSurface holds, the
    // stabilisers can keep the last answered list on screen, and the model's match signals refresh
    // again.
    if (takeBrowseSectionSearch(m_searchQuery, text, m_toolbar->cluster(), m_model))
        refresh();
}

QString FavouritesBrowseView::browseKindRaw() const
{
    // A resize stress run shows albums without storing it over the user's choice.
    if (const auto& stress = BrowseGridResizeStress::state().favouritesBrowseKindOverride)
        return *stress;
    // Nothing stored reads as albums. A stored text that names no kind is returned as it is and
    // becomes albums in FavouritesBrowseInput::kind().
    return m_settings.stringValue(favouritesBrowseKindSettingsKey.toString()).value_or(toText(FavouritesBrowseKind::albums));
}

QString FavouritesBrowseView::albumSortRaw() const
{
    return m_settings.stringValue(favouritesAlbumSortSettingsKey.toString()).value_or(defaultAlbumSortRaw);
}

void FavouritesBrowseView::setTrackColumnSort(const std::optional<TrackListColumnSort>& sort)
{
    // Ends the round trip: m_trackColumnSort is set before the table is told, so if the table
    // signals the same sort back, that second call stops here.
    if (sort == m_trackColumnSort)
        return;
    m_trackColumnSort = sort;
    if (m_songList->table().localColumnSort() != sort)
        m_songList->table().useLocalColumnSort(sort);
    refresh();
}

void FavouritesBrowseView::writeKindRaw(const QString& raw)
{
    // Picking the kind already in use writes nothing and so causes no settings change.
    if (browseKindRaw() != raw)
        m_settings.setString(favouritesBrowseKindSettingsKey.toString(), raw);
}

void FavouritesBrowseView::alignKind(std::optional<QString> raw)
{
    if (raw)
        writeKindRaw(*raw);
}

// While m_alignOnLoad is set, listsLanded does the aligning instead. Otherwise a change of counts
// may move the kind: with 3 albums left and the last favourite song removed, the aligner gets 3
// and 0 and switches songs to albums. The refresh happens in either case.
void FavouritesBrowseView::countsChanged()
{
    // The songs' first read is still out: their count says nothing yet.
    if (!m_model.favouriteBrowseLoading() && !m_alignOnLoad)
        alignKind(m_aligner.observed(browseKindRaw(), m_model.favouriteBrowseAlbums().size(),
                                 m_model.favouriteBrowseTracks().size()));
    refresh();
}

// ---- What shows ----

FavouritesBrowseInput FavouritesBrowseView::input() const
{
    // Copying a QList shares its data, and the caches recognise an unchanged list by that sharing.
    // Modifying in.albums or in.tracks here would detach them and rebuild the caches on each
    // refresh.
    FavouritesBrowseInput in;
    in.albums = m_model.favouriteBrowseAlbums();
    in.tracks = m_model.favouriteBrowseTracks();
    in.query = m_searchQuery;
    in.albumSortRaw = albumSortRaw();
    in.kindRaw = browseKindRaw();
    in.matchedText = m_model.browseSurfaceQueryMatchedText();
    in.surfaceMatch = m_model.browseSurfaceQueryMatch();
    return in;
}

QString FavouritesBrowseView::title() const
{
    const FavouritesBrowseInput in = input();
    // These counts come from the last refresh(), which updates only the shown kind's list; the
    // other member may be older.
    const qsizetype shown = in.kind() == FavouritesBrowseKind::songs ? m_tracks.size() : m_albums.size();
    return FavouritesBrowseSearch::title(in, shown);
}

bool FavouritesBrowseView::playEnabled() const
{
    // Looks at the list after filtering, so a search without results disables Play even though
    // favourites exist.
    return browseKind() == FavouritesBrowseKind::songs ? !m_tracks.isEmpty() : !m_albums.isEmpty();
}

double FavouritesBrowseView::playbackOverlayClearance() const
{
    // An absent setting is an empty optional, which does not equal "compact", so it gives no
    // clearance.
    const bool compact = m_settings.stringValue(playbackBarStyleKey) == QStringLiteral("compact");
    return compact && m_engine && m_engine->currentTrack() ? kCompactBarClearance : 0;
}

QWidget* FavouritesBrowseView::currentPage() const { return m_stack->currentWidget(); }

void FavouritesBrowseView::refresh()
{
    // One snapshot serves the whole pass, so the steps agree on kind and query. prepareLists has
    // to run first, because liveAlbums and liveTracks compare their input with what it cached.
    const FavouritesBrowseInput in = input();
    prepareLists(in);
    // Only the kind shown is filtered per keystroke: the other's list, and its stabiliser, catch up
    // from the last text the model answered once that kind is chosen.
    const bool songs = in.kind() == FavouritesBrowseKind::songs;
    // Each slot holds the input its kind missed while hidden; the one picked here belongs to the
    // kind now shown.
    std::optional<FavouritesBrowseInput>& behind = songs ? m_tracksBehind : m_albumsBehind;
    // Say songs show while "ab" is answered, then "abc" is typed and albums are chosen before its
    // answer. m_albumsBehind still holds the "ab" input, so the album stabiliser first takes the
    // "ab" list and has something to keep on screen while "abc" is awaited.
    if (behind) {
        // The exchange empties the slot, so a missed input is replayed once.
        const FavouritesBrowseInput ready = *std::exchange(behind, std::nullopt);
        FavouritesLiveLists caughtUp;
        if (songs)
            caughtUp.tracks = liveTracks(ready);
        else
            caughtUp.albums = liveAlbums(ready);
        m_stabilizers.sync(ready, caughtUp, in.kind());
        // Without a token the comparison below fails, so the current input is synchronised after
        // the replayed one.
        m_stabilityToken.reset();
    }
    FavouritesLiveLists live;
    if (songs)
        live.tracks = liveTracks(in);
    else
        live.albums = liveAlbums(in);
    // The stabilisers move only when what the live lists depend on did.
    const QString token = FavouritesBrowseSearch::stabilityToken(in, live) + in.kindRaw;
    // The token ends with the kind, so a switch of kind counts as a change even when the rest of
    // it is the same.
    if (token != m_stabilityToken) {
        m_stabilityToken = token;
        m_stabilizers.sync(in, live, in.kind());
        // The hidden kind's stabiliser would take its live list here while no answer is awaited.
        if (!FavouritesBrowseSearch::isAwaitingSurface(in))
            (songs ? m_albumsBehind : m_tracksBehind) = in;
    }
    // The shown kind's lists are replaced and the other kind's stay as they were.
    if (songs) {
        m_tracks = m_stabilizers.filteredSortedTracks(in, live);
        // m_tracks stays in the model's order while m_tableTracks follows the columns: songs 7, 3,
        // 9 shown, with 3, 5, 7, 9 as the full table order, give 3, 7, 9.
        m_tableTracks = FavouritesBrowseSearch::tracksForTable(m_tracks, m_allTableTracks);
    } else {
        m_albums = m_stabilizers.filteredSortedAlbums(in, live);
    }
    // The order matters: the case needs the new list's size, applyContent needs the case, and the
    // window title and dock state read the new lists.
    chooseContentCase(in);
    applyContent();
    updateChrome();
}

QList<AlbumSummary> FavouritesBrowseView::liveAlbums(const FavouritesBrowseInput& in) const
{
    // m_sortedAlbums holds the current list: an older one is filtered and sorted afresh.
    if (!in.albums.isSharedWith(m_preparedAlbums) || in.albumSortRaw != m_preparedAlbumSortRaw)
        return FavouritesBrowseSearch::liveFilteredSortedAlbums(in);
    return FavouritesBrowseSearch::liveFilteredSortedAlbums(in, m_sortedAlbums, m_albumIndex);
}

QList<Track> FavouritesBrowseView::liveTracks(const FavouritesBrowseInput& in) const
{
    // The index goes by position in m_preparedTracks. An older list, as replayed by refresh() for
    // a kind that was hidden, would be matched against the wrong songs' texts, so it is filtered
    // without the index.
    if (!in.tracks.isSharedWith(m_preparedTracks))
        return FavouritesBrowseSearch::liveFilteredSortedTracks(in);
    return FavouritesBrowseSearch::liveFilteredSortedTracks(in, m_trackIndex);
}

void FavouritesBrowseView::prepareLists(const FavouritesBrowseInput& in)
{
    // What does not change with a keystroke is made once per list: the albums in the sort key's
    // order, the songs' search index and all songs in table order.
    if (!in.albums.isSharedWith(m_preparedAlbums) || in.albumSortRaw != m_preparedAlbumSortRaw) {
        // Keeping this copy is what makes isSharedWith dependable: while it holds the data, an
        // edit to the model's QList has to detach, and the next comparison sees a different list.
        m_preparedAlbums = in.albums;
        m_preparedAlbumSortRaw = in.albumSortRaw;
        FavouritesBrowseInput all = in;
        // An empty query is no search, so the cache takes in all the albums. With the typed text
        // left in, albums missing from this search would also be missing from later ones.
        all.query.clear();
        m_sortedAlbums = FavouritesBrowseSearch::liveFilteredSortedAlbums(all);
        // The index goes by position in m_sortedAlbums, so the two must be rebuilt together.
        m_albumIndex.rebuild(m_sortedAlbums);
    }
    const bool tracksChanged = !in.tracks.isSharedWith(m_preparedTracks);
    if (tracksChanged) {
        m_preparedTracks = in.tracks;
        m_trackIndex.rebuild(in.tracks);
    }
    // A click on a column header changes only the order, so the songs are sorted again without
    // rebuilding their search index.
    if (tracksChanged || m_preparedTrackColumnSort != m_trackColumnSort) {
        m_preparedTrackColumnSort = m_trackColumnSort;
        m_allTableTracks = FavouritesBrowseSearch::tracksForTable(in.tracks, m_trackColumnSort);
    }
}

void FavouritesBrowseView::chooseContentCase(const FavouritesBrowseInput& in)
{
    // The cases are tested from the least to the most known: loading first, since an unread list
    // also looks empty, then no favourites at all, then none of this kind, then a search that left
    // nothing.
    const bool songs = in.kind() == FavouritesBrowseKind::songs;
    // Albums still being built into an empty list are no reason for an empty state.
    const bool albumsPending =
        m_model.favouriteBrowseAlbumsLoading() && in.albums.isEmpty() && (!songs || in.tracks.isEmpty());
    // With songs chosen and 12 of them loaded, pending albums do not matter and the table shows.
    // With no songs either, the skeleton stays, because the albums may yet turn out not to be
    // empty.
    if (m_forceSkeletons || m_model.favouriteBrowseLoading() || albumsPending)
        m_contentCase = ContentCase::skeleton;
    else if (!FavouritesBrowseSearch::hasAnyFavourites(in))
        m_contentCase = ContentCase::noFavourites;
    else if (FavouritesBrowseSearch::activeCollectionEmpty(in))
        m_contentCase = ContentCase::kindEmpty;
    else if (FavouritesBrowseSearch::searchMissesResults(in, songs ? m_tracks.size() : m_albums.size()))
        m_contentCase = ContentCase::searchMiss;
    else
        m_contentCase = songs ? ContentCase::songs : ContentCase::albums;
}

void FavouritesBrowseView::applyContent()
{
    const FavouritesBrowseKind kind = browseKind();
    const bool songs = kind == FavouritesBrowseKind::songs;

    // Only the kind shown takes its list; the other catches up when it is chosen.
    // (Lists that share their data compare equal at once.)
    if (!songs && m_grid->state().displayedAlbums() != m_albums) {
        // Reached only when the list differs, so a refresh that leaves the albums alone does not
        // hand the grid its list again.
        m_grid->state().setContentSubtitle(FavouritesBrowseSearch::albumHeadlineSubtitle(m_albums.size()));
        m_grid->state().setCustomAlbums(m_albums);
    }
    if (songs && m_songList->table().rows().tracks() != m_tableTracks) {
        // Rows, total and playback context change together, so playback started from the table
        // uses the list it displays.
        m_songList->table().rows().setTracks(m_tableTracks);
        m_songList->setTotalCount(m_tableTracks.size());
        m_songList->table().setPlaybackContext(TrackPlaybackContext{m_tableTracks, std::nullopt, std::nullopt});
    }
    m_songHeadline->setSubtitle(FavouritesBrowseSearch::songHeadlineSubtitle(m_tracks.size()));
    m_songHeadline->setPlaybackEnabled(!m_tableTracks.isEmpty());

    // Taken before the switch below, because changing the stack's page hides the old one and can
    // move the focus out of it.
    QWidget* shownBefore = m_stack->currentWidget();
    const QWidget* focus = window()->focusWidget();
    const bool keysInShown = shownBefore && focus && (focus == shownBefore || shownBefore->isAncestorOf(focus));
    std::optional<BrowseEmptyStateContent> empty;
    switch (m_contentCase) {
    case ContentCase::skeleton:
        // The grid draws its own placeholders for albums, while songs have a separate skeleton
        // page. Passing !songs also clears the grid's placeholders when songs are chosen.
        m_grid->setForceBrowseSkeletons(!songs);
        // The cast gives both branches of the conditional a common pointer type.
        m_stack->setCurrentWidget(songs ? static_cast<QWidget*>(m_songSkeleton) : m_grid);
        break;
    // The three empty cases only note their content; the block after the switch shows it.
    case ContentCase::noFavourites: empty = FavouritesBrowseEmptyState::content(std::nullopt); break;
    case ContentCase::kindEmpty: empty = FavouritesBrowseEmptyState::content(kind); break;
    case ContentCase::searchMiss: empty = FavouritesBrowseEmptyState::searchMiss(kind); break;
    case ContentCase::albums:
        // Undoes what the skeleton case set, since the same grid serves both.
        m_grid->setForceBrowseSkeletons(false);
        m_stack->setCurrentWidget(m_grid);
        break;
    case ContentCase::songs: m_stack->setCurrentWidget(m_songPage); break;
    }
    if (empty) {
        // Equal content is not set again, as refresh() can run many times on the same empty page.
        if (!(m_empty->content() == *empty))
            m_empty->setContent(*empty);
        // The stack holds the centring page, not m_empty itself, and QStackedLayout switches only
        // to widgets it contains.
        m_stack->setCurrentWidget(m_empty->parentWidget());
    }

    // The kind is turned back into text instead of passing the stored one, so an unknown stored
    // text still selects albums in the picker.
    m_toolbar->kindPicker().setSelectionRaw(toText(kind));
    m_toolbar->setBrowseKind(kind);
    m_toolbar->setPlayEnabled(playEnabled());
    // The list emptied under the keys (its last favourite gone): they go to the kind shown, named,
    // not to the empty state's page, a filler a screen reader reads as nothing.
    if (keysInShown && shownBefore != m_stack->currentWidget() && m_stack->currentWidget() == m_empty->parentWidget()) {
        QWidget& picked = m_toolbar->kindPicker().button(kind);
        if (picked.isVisible() && picked.isEnabled())
            picked.setFocus(Qt::OtherFocusReason);
    }
}

void FavouritesBrowseView::applySongPadding()
{
    // Only this margin depends on the playback bar, so a change of track does not have to refresh
    // the lists.
    const int bottom = int(kContentBottomPadding + playbackOverlayClearance());
    m_songColumn->setContentsMargins(24, 0, 24, bottom);
}

void FavouritesBrowseView::updateChrome()
{
    // The model's signals also refresh a hidden view; the visibility test keeps it from claiming
    // the window title then, or while it is being constructed.
    const bool owns = ownsNavigationChrome() && isVisible();
    const bool songs = browseKind() == FavouritesBrowseKind::songs;
    m_dock->publish(owns, playEnabled(), songs ? QStringLiteral("Favourite Songs") : QStringLiteral("Favourite Albums"),
                    [this] { playVisibleFavourites(); }, [this] { shuffleVisibleFavourites(); });
    // For a widget without a parent, window() is the widget itself, which is no window to title
    // here.
    if (owns && window() && window() != this)
        window()->setWindowTitle(title());
}

// ---- Playback ----

void FavouritesBrowseView::playVisibleFavourites()
{
    if (browseKind() != FavouritesBrowseKind::songs) {
        playFavouriteAlbums();
        return;
    }
    if (!m_engine || m_tableTracks.isEmpty())
        return;
    ++*m_model.albumGridPlayGeneration; // an album run still resolving must not append to this queue
    // The queue is the table's list, so it follows both the search and the column order on screen.
    m_engine->playAlbumTracks(m_tableTracks, 0, false);
}

void FavouritesBrowseView::shuffleVisibleFavourites()
{
    if (browseKind() != FavouritesBrowseKind::songs) {
        shuffleFavouriteAlbums();
        return;
    }
    if (!m_engine || m_tableTracks.isEmpty())
        return;
    // Raised for the same reason as in playVisibleFavourites, and after the guards, so a press
    // that can start nothing leaves a running album playback alone.
    ++*m_model.albumGridPlayGeneration;
    m_engine->shuffleAlbumTracks(m_tableTracks, 0);
}

void FavouritesBrowseView::playFavouriteAlbums()
{
    if (!m_engine || m_albums.isEmpty())
        return;
    // The run resolves its tracks over two turns; the shared generation makes a newer press (here or
    // on any album surface) stop it before it plays or appends.
    const AlbumGridPlaybackPort port = m_portForTesting ? *m_portForTesting : AlbumGridPlaybackPort::live(m_model, *m_engine);
    // A port may bring its own generation counter. Without one the model's is passed, the same
    // counter the other play methods here raise, so they can outdate this run.
    AlbumGridPlayback::playOrderedAlbums(m_albums, port,
                                         port.playGeneration ? port.playGeneration : m_model.albumGridPlayGeneration);
}

void FavouritesBrowseView::setPlaybackPortForTesting(AlbumGridPlaybackPort port)
{
    m_portForTesting = std::move(port);
}

void FavouritesBrowseView::shuffleFavouriteAlbums()
{
    // Shuffling also needs the model's repository, and it is started by the model instead of
    // through the playback port.
    if (!m_engine || m_albums.isEmpty() || !m_model.repository())
        return;
    ++*m_model.albumGridPlayGeneration;
    m_model.startShuffledAlbumBrowsePlayback(m_albums, std::nullopt, false, *m_engine);
}

void FavouritesBrowseView::playTrack(const Track& track)
{
    if (!m_engine)
        return;
    ++*m_model.albumGridPlayGeneration;
    // The pressed song goes in together with the whole table list, as filtered and ordered on
    // screen.
    ContextPlaybackActions::play(track, m_tableTracks, *m_engine);
}

// ---- Look ----

void FavouritesBrowseView::setForceBrowseSkeletons(bool force)
{
    if (force == m_forceSkeletons)
        return;
    m_forceSkeletons = force;
    refresh();
}

void FavouritesBrowseView::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    QPalette pal = palette();
    // The constructor turned on automatic background filling, which paints with the Window role,
    // so this colour is the page's background.
    pal.setColor(QPalette::Window, tokens.background);
    pal.setColor(QPalette::WindowText, tokens.foreground);
    setPalette(pal);
    m_grid->setTokens(tokens);
    m_songHeadline->setTokens(tokens);
    m_songList->setTokens(tokens);
    m_empty->setTokens(tokens);
    m_toolbar->setTokens(tokens);
}

// ---- Appearing ----

void FavouritesBrowseView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Both requests come before the flags are read. A load that finishes within the call leaves
    // its flag down, and the alignment then happens right below instead of waiting for a signal
    // that has already passed.
    m_model.refreshFavouriteBrowseAlbums();
    m_model.loadFavouriteBrowseTracks();
    // With the songs or the albums still out, the kind is aligned once both are in.
    m_alignOnLoad = m_model.favouriteBrowseLoading() || m_model.favouriteBrowseAlbumsLoading();
    if (!m_alignOnLoad)
        alignKind(m_aligner.appeared(browseKindRaw(), m_model.favouriteBrowseAlbums().size(),
                                     m_model.favouriteBrowseTracks().size()));
    m_stabilityToken.reset(); // the stabilisers follow the lists as they are now
    refresh();
    // hideEvent cancelled the query update, so the text kept in m_searchQuery is asked for again.
    m_model.scheduleBrowseSurfaceQueryUpdate(m_searchQuery);
    BrowseSurfaceReadyProbe::markContentReady(QStringLiteral("Favourites"), QStringLiteral("albums=%1 tracks=%2")
                                                                            .arg(m_model.favouriteBrowseAlbums().size())
                                                                            .arg(m_model.favouriteBrowseTracks().size()));
}

void FavouritesBrowseView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // The search text stays in m_searchQuery; only the model's pending work for it is dropped.
    m_model.cancelBrowseSurfaceQueryUpdate();
    m_dock->withdraw();
}

} // namespace kavro
