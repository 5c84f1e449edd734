// Construction and wiring of the Albums surface, its lifecycle and theme. Layout, expansion,
// playback, input and artwork live in the AlbumGridView*.cpp files beside this one.

#include "KavroApp/AlbumGrid/AlbumGridView.h"

#include <QApplication>
#include "KavroApp/Model/BrowseSurfaceReadyProbe.h"

#include "KavroApp/AlbumGrid/AlbumGridArtworkThumb.h"
#include "KavroApp/AlbumGrid/AlbumGridContentTitleHeader.h"
#include "KavroApp/AlbumGrid/AlbumGridBulkSelectionBar.h"
#include "KavroApp/AlbumGrid/AlbumGridBrowseToolbarItems.h"
#include "KavroApp/AlbumGrid/AlbumGridArtworkWarmOverlay.h"
#include "KavroApp/AlbumGrid/AlbumGridCell.h"
#include "KavroApp/AlbumGrid/AlbumGridExpansionPlacement.h"
#include "KavroApp/AlbumGrid/AlbumGridInlineExpansionPanel.h"
#include "KavroApp/AlbumGrid/AlbumGridLiveResizePaths.h"
#include "KavroApp/AlbumGrid/AlbumGridSkeletonView.h"
#include "KavroApp/AlbumGrid/AlbumGridYearSectionsHost.h"
#include "KavroApp/Artwork/BrowseArtworkLoadMode.h"
#include "KavroApp/Artwork/BrowseGridScrollGate.h"
#include "KavroApp/Artwork/ScrollViewScrollActivityReporter.h"
#include "KavroApp/Browse/BrowseDockPlaybackSync.h"
#include "KavroApp/Browse/BrowseEmptyState.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/BrowseWindowLiveResizeGate.h"
#include "KavroApp/Browse/BrowseSurfaceFactories.h"
#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/Browse/PlaybackBarSurface.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Support/TabOrder.h"
#include "KavroApp/Theme/ThemeController.h"
#include "LibraryCore/Support/SettingsStore.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <QHideEvent>
#include <QScrollBar>
#include <QShowEvent>
#include <QVariantAnimation>

namespace kavro {

void AlbumGridView::markContentReady(const QString& detail) { BrowseSurfaceReadyProbe::markContentReady(QStringLiteral("Albums"), detail); }

namespace {

constexpr int kTileResizeMilliseconds = 160;
constexpr int kPanelCollapseMilliseconds = 100;
// Read at construction and again whenever the settings store reports this key.
const QString tileSizeSettingsKey = QStringLiteral("albumGridPreferredTileSize");

} // namespace

// The model, settings, scheduler and artwork loader are dereferenced at once and must not be null;
// the engine, environment, motion preference and playback port may be. What is passed by pointer
// is used for the life of the view and has to outlive it. The body sets up the viewport first,
// then state and layout, playback, the signal wiring, and last the first fill, because later steps
// use objects made by earlier ones.
AlbumGridView::AlbumGridView(Services services, AlbumGridStateOptions options, QWidget* parent)
    : QAbstractScrollArea(parent),
      m_model(*services.model),
      m_settings(*services.settings),
      m_scheduler(*services.scheduler),
      m_loader(*services.artworkLoader),
      m_engine(services.engine),
      m_environment(services.environment),
      m_motion(services.motion ? *services.motion : MotionPreference::system()),
      m_options(options),
      m_artwork(new BrowseArtworkEnvironment(this)),
      m_surface(*this),
      m_reporter(new ScrollViewScrollActivityReporter(*this, &m_scheduler, this)),
      m_tileAnimation(new QVariantAnimation(this)),
      m_collapseAnimation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("albums"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A scroll bar that came and went would change the measured width and re-pack the grid each time.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The paint fills the whole viewport itself; a second background fill would double the cost.
    viewport()->setAutoFillBackground(false);
    // Qt then skips erasing before a paint, so the paint event has to cover every pixel or old
    // content shows through.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, move events arrive only while a button is held, and hover could not follow
    // the pointer.
    viewport()->setMouseTracking(true);
    installAccessibility();
    m_fade = browseScrollBottomFade(viewport(), BrowseContentBottomScrollFade::Canvas::background);
    m_warmOverlay = new AlbumGridArtworkWarmOverlay(m_model.indexing, viewport());
    // The last row scrolls clear of the floating playback bar.
    const auto inset = [this](int bottom) { setViewportMargins(0, 0, 0, bottom); };
    // Applied once by hand, since bottomChanged reports only later changes.
    inset(FloatingPlaybackBarInset::shared().bottom());
    connect(&FloatingPlaybackBarInset::shared(), &FloatingPlaybackBarInset::bottomChanged, this, inset);
    m_dock = std::make_unique<BrowseDockPlaybackSync>(QStringLiteral("albums"));
    verticalScrollBar()->setSingleStep(48);

    m_state = std::make_unique<AlbumGridState>(m_model, m_settings, m_scheduler, options);
    m_layout = std::make_unique<AlbumGridViewportLayout>(static_cast<AlbumGridLayoutHost&>(*this), m_scheduler,
                                                         withLiveWindow(services.layoutEnvironment));
    // Set directly, without the wait scheduleLayoutTileSize() adds, because nothing is on screen
    // yet. A missing, zero or negative value leaves the layout's own size in place.
    if (const auto stored = m_settings.doubleValue(tileSizeSettingsKey); stored && *stored > 0)
        m_layout->layoutTileSize = *stored;
    // The tile-size slider writes the key as it moves: the grid follows once it rests 48 ms.
    connect(&m_settings, &SettingsStore::valueChanged, this, [this](const QString& key) {
        // The Various Artists switch of Settings: the captions follow at once.
        if (key == QLatin1String("browseVariousArtistsAbbreviateArtistLabel")) {
            // Only the caption strings depend on this switch, so the tile-size code below is not
            // reached.
            m_state->syncTilePresentations();
            return;
        }
        if (key != tileSizeSettingsKey)
            return;
        if (const auto stored = m_settings.doubleValue(tileSizeSettingsKey); stored && *stored > 0)
            m_layout->scheduleLayoutTileSize(*stored);
    });
    // Until the layout has at least one column, fixed metrics are used, so the geometry and the
    // year sections have something valid to start from.
    m_targetMetrics = m_layout->layout.columnCount >= 1 ? m_layout->layout : AlbumGridMetrics{0, 1, 160, 16, 24};
    // The displayed metrics start equal to the target; they part only while a tile-size animation
    // runs.
    m_geometry.metrics = m_targetMetrics;
    m_state->setYearLayoutMetrics(m_targetMetrics);

    wirePlacement();
    AlbumGridPlaybackPort port;
    // A port passed in wins over the engine. With neither, the grid gets one whose futures are
    // already finished with empty lists and whose commands do nothing, so the rest of the view can
    // call it without checking for an engine.
    if (services.playbackPort)
        port = *services.playbackPort;
    else if (m_engine)
        port = AlbumGridPlaybackPort::live(m_model, *m_engine);
    else
        port = {[](const ArtworkKey&) { return QtFuture::makeReadyFuture(QList<Track>()); },
                [](const QList<AlbumSummary>&) { return QtFuture::makeReadyFuture(QList<Track>()); },
                [](const QList<Track>&, int, bool) {}, [](const QList<Track>&) {},
                [](const QList<AlbumSummary>&, bool) {}, [](const ArtworkKey&) {}};
    m_playback = new AlbumGridPlayback(m_model.albumGridSelectionState, port, playbackHooks(), this);
    // The favourite and context-menu callbacks are replaced further down, which has to happen
    // after this assignment or they would be overwritten.
    m_actions = m_playback->tileActions();
    // No headline, or an empty one, means no header at all; code that uses m_titleHeader therefore
    // tests it first.
    if (const auto headline = m_state->gridContentHeadline(); headline && !headline->isEmpty()) {
        AlbumGridContentTitleHeader::Inputs header;
        header.title = *headline;
        header.subtitle = m_state->gridContentSubtitle();
        header.menuSubject = m_options.contentHeadlineMenu;
        // An action given in the options replaces the default, which plays the albums this grid
        // shows at the time of the click.
        header.onPlay = m_options.toolbarPlayAction ? m_options.toolbarPlayAction
                                                    : std::function<void()>([this] { m_playback->playVisibleAlbums(); });
        header.onShuffle = m_options.toolbarShuffleAction
            ? m_options.toolbarShuffleAction
            : std::function<void()>([this] { m_playback->shuffleVisibleAlbums(); });
        header.playbackEnabled = false; // until albums are displayed
        m_titleHeader = new AlbumGridContentTitleHeader(header, m_model, m_engine, m_motion, viewport());
        m_titleHeader->hide();
        // A header button the keys reach scrolls into view with its header: it scrolls with the tiles.
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            // The signal is application-wide: now is null when focus leaves the application, and
            // most often is a widget outside this header.
            if (!now || !m_titleHeader || !m_titleHeader->isAncestorOf(now))
                return;
            QScrollBar* bar = verticalScrollBar();
            const int top = qRound(m_geometry.headerTop());
            // Scrolls up only. With the header top at 20, a bar at 900 goes to 20, while one at 5
            // stays where it is.
            if (bar->value() > top)
                bar->setValue(top);
        });
    }
    // The lambdas read m_playback and m_geometry when called, so the year sections work with the
    // current geometry rather than a snapshot from construction.
    m_years = new AlbumGridYearSectionsHost(
        *this, m_motion,
        {[this](const AlbumSummary& album) { m_playback->playAlbum(album); },
         [this](const QList<AlbumSummary>& albums) { m_playback->shuffleYearAlbums(albums); },
         [this]() -> const AlbumGridRowGeometry& { return m_geometry; }});
    m_actions.onToggleFavourite = [this](const AlbumSummary& album) { m_model.toggleFavouriteAlbum(album.albumKey); };
    m_actions.onContextMenu = [this](const AlbumSummary& album, const std::optional<QList<AlbumSummary>>& bulk,
                                     const QPoint& at) {
        // The bulk menu has first claim; when it opens, neither the hook nor the tile's own menu
        // runs.
        if (openBulkMenu(at))
            return;
        // A hook, when set, takes the place of the built-in tile menu.
        if (m_contextMenuHook)
            m_contextMenuHook(album, bulk, at);
        else
            openTileMenu(album, bulk, at);
    };

    m_tileAnimation->setDuration(kTileResizeMilliseconds);
    m_tileAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_tileAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        // A copy of the target with only the tile size replaced, so columns and spacing are
        // already the final ones during the animation. A step of 180 on the way to 200 shows the
        // target's metrics with 180 px tiles.
        AlbumGridMetrics metrics = m_targetMetrics;
        metrics.tileSize = value.toDouble();
        setDisplayMetricsKeepingPlace(metrics);
    });
    m_collapseAnimation->setDuration(kPanelCollapseMilliseconds);
    m_collapseAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_collapseAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        // The height is stored before relayout(), so that each step is laid out with its own
        // value.
        m_collapseHeight = value.toDouble();
        relayout();
    });
    // Qt emits this when the animation runs to its end, not when stop() cuts it short, so the
    // expanded row is not cleared here for an interrupted collapse.
    connect(m_collapseAnimation, &QVariantAnimation::finished, this, [this] {
        // Cleared first, so the pass below hides the panel instead of starting again.
        m_geometry.panelHeight = 0;
        m_geometry.expandedRowIndex.reset();
        relayout();
    });

    // The scroll gate is up from the first move of a burst until it rests; every rest sharpens.
    connect(m_reporter, &ScrollViewScrollActivityReporter::scrolling, this, [this] {
        // Records that this view holds the gate. The gate is shared through static calls, so the
        // begin() below has to be matched by one end(), given when scrolling comes to rest.
        m_raisedScrollGate = true;
        BrowseGridScrollGate::begin();
        // Chrome under a moving pointer would flicker tile to tile: it goes at once and returns on the next move.
        for (const auto& [index, row] : m_rows)
            for (qsizetype i = 0; i < row->cellCount(); ++i)
                row->cell(i).clearHoverChrome(QStringLiteral("scroll.began"));
        // Kept, it would go on naming a tile whose chrome has just been cleared.
        m_hovered.reset();
    });
    connect(m_reporter, &ScrollViewScrollActivityReporter::idle, this, [this] {
        // The gate comes down before the sharpen request and the pending expansion scroll, so both
        // run with scrolling over.
        m_raisedScrollGate = false;
        BrowseGridScrollGate::end();
        m_state->requestBrowseArtworkSharpen();
        m_placement->applyPendingExpansionScroll();
    });
    connect(m_reporter, &ScrollViewScrollActivityReporter::scrollOffsetObserved, this,
            [](double y) { AlbumGridScrollAnchor::noteObservedScrollY(y); });
    // The notifier is shared by all grids, so each one first checks that it is the bound surface;
    // otherwise a hidden grid would scroll along.
    connect(&AlbumGridScrollAnchor::notifier(), &AlbumGridScrollAnchorNotifier::identityPinDidRequest, this, [this] {
        if (AlbumGridScrollAnchor::boundSurface() != &m_surface)
            return;
        const std::optional<QString> key = AlbumGridScrollAnchor::frozenPinAlbumKey();
        if (!key)
            return;
        // Turns the pinned album's key into its present row, which may differ from the one it had
        // when the pin was frozen. A key without a row moves nothing.
        const auto row = m_placement->albumRowIndexByKey().constFind(*key);
        if (row != m_placement->albumRowIndexByKey().constEnd())
            verticalScrollBar()->setValue(qRound(m_geometry.rowTop(*row)));
        AlbumGridScrollAnchor::noteIdentityPinApplied();
    });

    // A new list can come in stages: the first signal starts staging, each turn prepares some more
    // rows and the third ends it. The changed signal has its own slot, which the constructor also
    // calls directly for the first fill.
    connect(m_state.get(), &AlbumGridState::presentedAlbumsArriving, this, &AlbumGridView::stageArrivingAlbums);
    connect(m_state.get(), &AlbumGridState::presentedAlbumsArrivalTurn, this, &AlbumGridView::stageSomeRows);
    connect(m_state.get(), &AlbumGridState::presentedAlbumsArrivalEnded, this, &AlbumGridView::endStagedArrival);
    connect(m_state.get(), &AlbumGridState::presentedAlbumsChanged, this, &AlbumGridView::onGridAlbumsChanged);
    // New captions leave tile sizes alone, so the rows are refreshed without a layout pass.
    connect(m_state.get(), &AlbumGridState::tilePresentationsChanged, this, &AlbumGridView::refreshRowStates);
    // The one path from the grid's state to its tiles' artwork quality: each cause below moves the
    // state, and syncBrowseArtwork hands the effective mode and the sharpen token on.
    connect(m_state.get(), &AlbumGridState::sharpenTokenChanged, this, &AlbumGridView::syncBrowseArtwork);
    // Syncs explicitly as well, so that a change of indexing reaches the tiles even when the
    // sharpen token stays the same.
    connect(&m_model, &LibraryModel::isIndexingChanged, this, [this] {
        m_state->sharpenBrowseArtworkIfReady();
        syncBrowseArtwork();
    });
    // No sync here or in the warmer's handler below: if the state moves its token,
    // sharpenTokenChanged brings the view to syncBrowseArtwork().
    connect(&m_model.indexing, &IndexingCoordinator::isWarmingArtworkChanged, this,
            [this] { m_state->sharpenBrowseArtworkIfReady(); });
    connect(&m_model.artworkWarmer, &ArtworkCacheWarmer::artworkRevisionChanged, this,
            [this] { m_state->sharpenBrowseArtworkIfReady(); });
    // Both ends of a live window resize sync the artwork, so whatever mode applies during the drag
    // is also left again afterwards.
    connect(&BrowseWindowLiveResizeGate::notifier(), &BrowseWindowLiveResizeGateNotifier::started, this,
            &AlbumGridView::syncBrowseArtwork);
    connect(&BrowseWindowLiveResizeGate::notifier(), &BrowseWindowLiveResizeGateNotifier::ended, this,
            &AlbumGridView::syncBrowseArtwork);
    AlbumGridExpansionPanelState& panelState = m_model.albumGridExpansionPanelState;
    // The placement learns of the new row first, because relayout() then positions the panel from
    // it.
    connect(&panelState, &AlbumGridExpansionPanelState::expandedRowIndexChanged, this, [this] {
        m_placement->noteExpandedRowChanged();
        relayout();
    });
    connect(&panelState, &AlbumGridExpansionPanelState::expansionChanged, this, [this] {
        // An expansion the model opened without a tile's click (the support stress checks, a restored
        // state) has no row yet: the panel goes under its album's row.
        const AlbumGridExpansionPanelState& state = m_model.albumGridExpansionPanelState;
        // Only the main grid does this, and before the scroll handling below, which can then rely
        // on the row being known. An expansion that already has its row is left as it is.
        if (state.expansion() && !state.expandedRowIndex() && isMainAlbumsGrid())
            m_placement->syncGridExpansionPresentation(state.expansion());
        m_placement->handleAlbumsExpansionScrollChange(m_model.albumGridExpansionPanelState.expansion());
        relayout();
    });
    AlbumGridSelectionState& selection = m_model.albumGridSelectionState;
    // A marquee step changes a few tiles' marks: only those are painted again.
    connect(&selection, &AlbumGridSelectionState::selectedAlbumKeysChanged, this, &AlbumGridView::refreshTileMarks);
    // Expansion is part of the row state, so this takes the wider refresh rather than the
    // marks-only one above.
    connect(&selection, &AlbumGridSelectionState::expandedAlbumKeyChanged, this, &AlbumGridView::refreshRowStates);
    // Has to run before setTokens() below, which uses m_panel directly.
    makePanel();
    // Handed over before wireBulkSelection(), so the wiring finds the port in place.
    m_bulkPort = std::move(services.bulkPort);
    wireBulkSelection();
    // A change of track also lays the grid out again, while play and pause only change how rows
    // look.
    if (m_engine) {
        connect(m_engine, &PlaybackEngine::currentTrackChanged, this, [this] {
            refreshRowStates();
            relayout();
        });
        connect(m_engine, &PlaybackEngine::isPlayingChanged, this, &AlbumGridView::refreshRowStates);
    }
    connect(&m_model, &LibraryModel::favouriteAlbumKeysChanged, this, &AlbumGridView::refreshRowStates);
    // Without an environment the grid keeps its default colours and is never told to force
    // skeletons.
    if (m_environment) {
        // Assigned directly, not through the setter, which would choose content and lay out before
        // the state has been filled. The albums-changed call below does the first pass.
        m_forceSkeletons = m_environment->forceBrowseSkeletons();
        connect(m_environment, &BrowseEnvironment::forceBrowseSkeletonsChanged, this,
                [this] { setForceBrowseSkeletons(m_environment->forceBrowseSkeletons()); });
        // Colours are applied now because tokensChanged reports only later changes.
        setTokens(m_environment->theme().tokens());
        connect(&m_environment->theme(), &ThemeController::tokensChanged, this,
                [this](const ThemeTokens& tokens) { setTokens(tokens); });
    }
    connect(&m_model, &LibraryModel::contentSectionChanged, this, &AlbumGridView::updateDockOffer);
    wireLiveResize();

    // The order matters: the album list is loaded, its captions are brought up to date, then the
    // rows are made from both, and the artwork mode goes to the finished rows.
    m_state->refresh();
    m_state->syncTilePresentations();
    onGridAlbumsChanged();
    syncBrowseArtwork();
    // Set last, so code reached through the signals wired above can tell construction from a later
    // change.
    m_built = true;
}

// Takes back what the view registered outside itself: its count as a shown grid, the scroll gate,
// the anchor's binding and the geometry of its rows. The geometry is forgotten while the rows
// still exist, since geometryOwner() is read from each of them.
AlbumGridView::~AlbumGridView()
{
    countAsShown(false);
    dropScrollGate();
    if (AlbumGridScrollAnchor::boundSurface() == &m_surface)
        AlbumGridScrollAnchor::bind(nullptr);
    for (const auto& [index, row] : m_rows)
        AlbumGridScrollAnchor::forgetRowGeometry(index, row->geometryOwner());
    m_rows.clear();
    m_cellPool.clear();
}

void AlbumGridView::registerSurface(BrowseSurfaceFactories& factories)
{
    // Registers a factory and builds nothing yet; a grid is made when the factory is called, and a
    // null environment yields no widget.
    factories.setSectionFactory(LibraryNavigation::Section::albums, [](BrowseEnvironment* environment) -> QWidget* {
        if (!environment)
            return nullptr;
        Services services;
        services.model = &environment->model();
        services.settings = &SettingsStore::standard();
        services.scheduler = &Scheduler::main();
        services.artworkLoader = &environment->artworkLoader();
        services.engine = &environment->engine();
        services.environment = environment;
        // Created without a parent, so whoever calls the factory has to give it one or delete it.
        auto* grid = new AlbumGridView(std::move(services));
        AlbumGridBrowseToolbarItems::attach(*grid, *environment);
        return grid;
    });
}

void AlbumGridView::setForceBrowseSkeletons(bool force)
{
    // An unchanged value costs no layout pass.
    if (force == m_forceSkeletons)
        return;
    m_forceSkeletons = force;
    // Picks what the surface shows before relayout() arranges it; the other way round, the old
    // content would be laid out.
    chooseContentCase();
    relayout();
}

// The panel, year sections, warm overlay and fade must exist by the first call. The header,
// skeleton, empty state and bulk bar may be absent and are tested; one created after this call
// needs the stored m_tokens.
void AlbumGridView::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    m_panel->setTokens(tokens);
    m_years->setTokens(tokens);
    m_warmOverlay->setTokens(tokens);
    if (m_titleHeader)
        m_titleHeader->setTokens(tokens);
    if (m_skeleton)
        m_skeleton->setTokens(tokens);
    if (m_empty)
        m_empty->setTokens(tokens);
    m_fade->setTokens(tokens);
    if (m_bulkBar)
        m_bulkBar->setTokens(tokens);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, tokens.background);
    palette.setColor(QPalette::Base, tokens.background);
    palette.setColor(QPalette::WindowText, tokens.foreground);
    setPalette(palette);
    // The viewport paints its own background, so a repaint is requested explicitly rather than
    // left to the palette change.
    viewport()->update();
}

// Brings a grid that may have been hidden for a while up to date. The viewport is measured before
// the expansion is reconciled with the current albums, and the layout pass follows both, so it
// works from the current width and expansion.
void AlbumGridView::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    // The header's Play and Shuffle, drawn above the tiles, come before them in Tab order.
    TabOrder::placeBefore(m_titleHeader, this);
    m_state->surfaceAppeared();
    countAsShown(true);
    // Replaces whichever surface was bound before, so pin requests now come to this grid.
    AlbumGridScrollAnchor::bind(&m_surface);
    m_layout->livePaths().cameOnScreen();
    m_layout->handleMeasuredViewport(viewport()->width(), viewport()->height());
    m_placement->reconcileAlbumExpansion(m_state->gridAlbums());
    syncBrowseArtwork();
    relayout();
    updateDockOffer();
}

// Undoes showEvent(): focus, shown count, scroll gate, anchor binding and dock offer are all
// released, so a hidden grid holds none of them.
void AlbumGridView::hideEvent(QHideEvent* event)
{
    QAbstractScrollArea::hideEvent(event);
    releaseFocusedAlbum();
    countAsShown(false);
    dropScrollGate();
    // Another grid may have been shown, and bound itself, before this one is hidden; clearing the
    // binding without the test would cut that grid off.
    if (AlbumGridScrollAnchor::boundSurface() == &m_surface)
        AlbumGridScrollAnchor::bind(nullptr);
    m_dock->withdraw();
}

void AlbumGridView::countAsShown(bool shown)
{
    // Makes repeated calls harmless. Show, hide and then destruction report one true and one
    // false; a grid that was never shown reports nothing.
    if (m_countedShown == shown)
        return;
    m_countedShown = shown;
    // Remembered at show time, so the matching false goes to the same selection state that
    // received the true.
    if (shown)
        m_selectionShownTo = &m_model.albumGridSelectionState;
    if (m_selectionShownTo)
        m_selectionShownTo->noteGridShown(shown);
}

// The dock is offered only by the visible main grid: one without its own album list or headline,
// with the albums section open and no drill-down. Whether there are albums is passed separately,
// so an empty library gives an active offer with nothing to play.
void AlbumGridView::updateDockOffer()
{
    const bool active = isVisible() && !m_options.albums && !m_options.contentHeadline
        && m_model.contentSection() == LibraryNavigation::Section::albums && !m_model.navigation.drill();
    // Called for inactive grids too, with active false, so an offer made earlier does not stay as
    // it was.
    m_dock->publish(active, !m_state->gridAlbums().isEmpty(), QStringLiteral("Albums"),
                    [this] { m_playback->playVisibleAlbums(); }, [this] { m_playback->shuffleVisibleAlbums(); });
}

} // namespace kavro
