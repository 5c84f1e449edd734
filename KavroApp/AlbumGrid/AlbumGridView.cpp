#include "KavroApp/AlbumGrid/AlbumGridView.h"

#include "KavroApp/AlbumGrid/AlbumGridArtworkThumb.h"
#include "KavroApp/AlbumGrid/AlbumGridCell.h"
#include "KavroApp/AlbumGrid/AlbumGridExpansionPlacement.h"
#include "KavroApp/AlbumGrid/AlbumGridInlineExpansionPanel.h"
#include "KavroApp/AlbumGrid/AlbumGridSkeletonView.h"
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
#include "KavroApp/Theme/ThemeController.h"
#include "LibraryCore/Support/SettingsStore.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDrag>
#include <QFontInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QThread>
#include <QThreadPool>
#include <QVariantAnimation>
#include <QtConcurrent/QtConcurrentMap>

namespace kavro {

namespace {

constexpr int kTileResizeMilliseconds = 160;
const QString tileSizeSettingsKey = QStringLiteral("albumGridPreferredTileSize");
// How far a tile's lift shadow reaches past its rect.
constexpr int kShadowMargin = 24;
const char* const kViewportProperty = "kavroAlbumGridViewport";

// The viewport as the accessibility tree sees it: a list whose children are the tiles in view.
class AlbumGridViewportAccessible final : public QAccessibleWidget {
public:
    explicit AlbumGridViewportAccessible(QWidget* viewport) : QAccessibleWidget(viewport, QAccessible::List) {}

    AlbumGridView* view() const { return qobject_cast<AlbumGridView*>(widget()->parentWidget()); }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? QStringLiteral("Albums") : QAccessibleWidget::text(t);
    }
    int childCount() const override { return view() ? int(view()->accessibleTiles().size()) : 0; }
    QAccessibleInterface* child(int index) const override
    {
        if (!view())
            return nullptr;
        const QList<QAccessibleInterface*> tiles = view()->accessibleTiles();
        return index >= 0 && index < tiles.size() ? tiles[index] : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return view() ? int(view()->accessibleTiles().indexOf(const_cast<QAccessibleInterface*>(child))) : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        if (!view())
            return nullptr;
        for (QAccessibleInterface* tile : view()->accessibleTiles())
            if (tile->rect().contains(x, y))
                return tile;
        return nullptr;
    }
};

QAccessibleInterface* albumGridAccessibleFactory(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget && widget->property(kViewportProperty).toBool())
        return new AlbumGridViewportAccessible(widget);
    // The stock scroll-area interface lists only the viewport and the scroll bars, which would
    // leave the skeleton and the empty state (children of the view, shown while the viewport is
    // hidden) out of the tree; this one lists every child widget.
    if (qobject_cast<AlbumGridView*>(object))
        return new QAccessibleWidget(widget, QAccessible::Client);
    return nullptr;
}

void installAccessibleFactory()
{
    static const bool installed = [] {
        QAccessible::installFactory(albumGridAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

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
      m_panel(new AlbumGridInlineExpansionPanel(viewport())),
      m_tileAnimation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("albums"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A scroll bar that came and went would change the measured width and re-pack the grid each time.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The paint fills the whole viewport itself; a second background fill would double the cost.
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setMouseTracking(true);
    viewport()->setProperty(kViewportProperty, true);
    installAccessibleFactory();
    m_fade = browseScrollBottomFade(viewport(), BrowseContentBottomScrollFade::Canvas::background);
    // The last row scrolls clear of the floating playback bar.
    const auto inset = [this](int bottom) { setViewportMargins(0, 0, 0, bottom); };
    inset(FloatingPlaybackBarInset::shared().bottom());
    connect(&FloatingPlaybackBarInset::shared(), &FloatingPlaybackBarInset::bottomChanged, this, inset);
    m_dock = std::make_unique<BrowseDockPlaybackSync>(QStringLiteral("albums"));
    verticalScrollBar()->setSingleStep(48);
    m_panel->hide();

    m_state = std::make_unique<AlbumGridState>(m_model, m_settings, m_scheduler, options);
    const auto closeModelExpansion = m_state->collapseAlbumsExpansion;
    m_state->collapseAlbumsExpansion = [this, closeModelExpansion](bool animated) {
        closeModelExpansion(animated);
        m_model.albumGridSelectionState.setExpandedAlbumKey(std::nullopt);
    };
    m_layout = std::make_unique<AlbumGridViewportLayout>(static_cast<AlbumGridLayoutHost&>(*this), m_scheduler, services.layoutEnvironment);
    if (const auto stored = m_settings.doubleValue(tileSizeSettingsKey); stored && *stored > 0)
        m_layout->layoutTileSize = *stored;
    m_targetMetrics = m_layout->layout.columnCount >= 1 ? m_layout->layout : AlbumGridMetrics{0, 1, 160, 16, 24};
    m_geometry.metrics = m_targetMetrics;

    wirePlacement();
    AlbumGridPlaybackPort port;
    if (services.playbackPort)
        port = *services.playbackPort;
    else if (m_engine)
        port = AlbumGridPlaybackPort::live(m_model, *m_engine);
    else
        port = {[](const QString&, const QString&) { return QtFuture::makeReadyFuture(QList<Track>()); },
                [](const QList<AlbumSummary>&) { return QtFuture::makeReadyFuture(QList<Track>()); },
                [](const QList<Track>&, int, bool) {}, [](const QList<Track>&) {},
                [](const QList<AlbumSummary>&, bool) {}, [](const QString&, const QString&) {}};
    m_playback = new AlbumGridPlayback(m_model.albumGridSelectionState, port, playbackHooks(), this);
    m_actions = m_playback->tileActions();
    m_actions.onToggleFavourite = [this](const AlbumSummary& album) { m_model.toggleFavouriteAlbum(album.albumKey); };
    m_actions.onContextMenu = [this](const AlbumSummary& album, const std::optional<QList<AlbumSummary>>& bulk,
                                     const QPoint& at) {
        if (m_contextMenuHook)
            m_contextMenuHook(album, bulk, at);
    };

    m_tileAnimation->setDuration(kTileResizeMilliseconds);
    m_tileAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_tileAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        AlbumGridMetrics metrics = m_targetMetrics;
        metrics.tileSize = value.toDouble();
        setDisplayMetrics(metrics);
    });

    // The scroll gate is up from the first move of a burst until it rests; every rest sharpens.
    connect(m_reporter, &ScrollViewScrollActivityReporter::scrolling, this, [this] {
        m_raisedScrollGate = true;
        BrowseGridScrollGate::begin();
        // Chrome under a moving pointer would flicker tile to tile: it goes at once and returns on the next move.
        for (const auto& [index, row] : m_rows)
            for (qsizetype i = 0; i < row->cellCount(); ++i)
                row->cell(i).clearHoverChrome(QStringLiteral("scroll.began"));
        m_hovered.reset();
    });
    connect(m_reporter, &ScrollViewScrollActivityReporter::idle, this, [this] {
        m_raisedScrollGate = false;
        BrowseGridScrollGate::end();
        m_state->requestBrowseArtworkSharpen();
        m_placement->applyPendingExpansionScroll();
    });
    connect(m_reporter, &ScrollViewScrollActivityReporter::scrollOffsetObserved, this,
            [](double y) { AlbumGridScrollAnchor::noteObservedScrollY(y); });
    connect(&AlbumGridScrollAnchor::notifier(), &AlbumGridScrollAnchorNotifier::identityPinDidRequest, this, [this] {
        if (AlbumGridScrollAnchor::boundSurface() != &m_surface)
            return;
        const std::optional<QString> key = AlbumGridScrollAnchor::frozenPinAlbumKey();
        if (!key)
            return;
        const auto row = m_placement->albumRowIndexByKey().constFind(*key);
        if (row != m_placement->albumRowIndexByKey().constEnd())
            verticalScrollBar()->setValue(qRound(m_geometry.rowTop(*row)));
        AlbumGridScrollAnchor::noteIdentityPinApplied();
    });

    connect(m_state.get(), &AlbumGridState::presentedAlbumsChanged, this, &AlbumGridView::onGridAlbumsChanged);
    connect(m_state.get(), &AlbumGridState::tilePresentationsChanged, this, &AlbumGridView::refreshRowStates);
    // The one path from the grid's state to its tiles' artwork quality: each cause below moves the
    // state, and syncBrowseArtwork hands the effective mode and the sharpen token on.
    connect(m_state.get(), &AlbumGridState::sharpenTokenChanged, this, &AlbumGridView::syncBrowseArtwork);
    connect(&m_model, &LibraryModel::isIndexingChanged, this, [this] {
        m_state->sharpenBrowseArtworkIfReady();
        syncBrowseArtwork();
    });
    connect(&m_model.indexing, &IndexingCoordinator::isWarmingArtworkChanged, this,
            [this] { m_state->sharpenBrowseArtworkIfReady(); });
    connect(&m_model.artworkWarmer, &ArtworkCacheWarmer::artworkRevisionChanged, this,
            [this] { m_state->sharpenBrowseArtworkIfReady(); });
    connect(&BrowseWindowLiveResizeGate::notifier(), &BrowseWindowLiveResizeGateNotifier::started, this,
            &AlbumGridView::syncBrowseArtwork);
    connect(&BrowseWindowLiveResizeGate::notifier(), &BrowseWindowLiveResizeGateNotifier::ended, this,
            &AlbumGridView::syncBrowseArtwork);
    AlbumGridExpansionPanelState& panelState = m_model.albumGridExpansionPanelState;
    connect(&panelState, &AlbumGridExpansionPanelState::expandedRowIndexChanged, this, [this] {
        m_placement->noteExpandedRowChanged();
        relayout();
    });
    connect(&panelState, &AlbumGridExpansionPanelState::expansionChanged, this, &AlbumGridView::relayout);
    AlbumGridSelectionState& selection = m_model.albumGridSelectionState;
    connect(&selection, &AlbumGridSelectionState::selectedAlbumKeysChanged, this, &AlbumGridView::refreshRowStates);
    connect(&selection, &AlbumGridSelectionState::expandedAlbumKeyChanged, this, &AlbumGridView::refreshRowStates);
    connectPanel();
    if (m_engine) {
        connect(m_engine, &PlaybackEngine::currentTrackChanged, this, [this] {
            refreshRowStates();
            relayout();
        });
        connect(m_engine, &PlaybackEngine::isPlayingChanged, this, &AlbumGridView::refreshRowStates);
    }
    connect(&m_model, &LibraryModel::favouriteAlbumKeysChanged, this, &AlbumGridView::refreshRowStates);
    if (m_environment) {
        m_forceSkeletons = m_environment->forceBrowseSkeletons();
        connect(m_environment, &BrowseEnvironment::forceBrowseSkeletonsChanged, this,
                [this] { setForceBrowseSkeletons(m_environment->forceBrowseSkeletons()); });
        setTokens(m_environment->theme().tokens());
        connect(&m_environment->theme(), &ThemeController::tokensChanged, this,
                [this](const ThemeTokens& tokens) { setTokens(tokens); });
    }
    connect(&m_model, &LibraryModel::contentSectionChanged, this, &AlbumGridView::updateDockOffer);

    m_state->refresh();
    m_state->syncTilePresentations();
    onGridAlbumsChanged();
    syncBrowseArtwork();
}

void AlbumGridView::syncBrowseArtwork()
{
    m_state->setLayoutResizePreviewOnly(m_layout->layoutResizePreviewOnly);
    m_state->setFreezeLiveMorphMetricsUntilUptime(m_layout->freezeLiveMorphMetricsUntilUptime);
    m_artwork->setBrowseArtworkTaskPriority(m_model.isIndexing() ? BrowseArtworkEnvironment::kUtilityPriority
                                                                 : BrowseArtworkEnvironment::kUserInitiatedPriority);
    m_artwork->setBrowseArtworkLoadMode(m_state->effectiveBrowseArtworkLoadMode());
    m_artwork->setBrowseArtworkSharpenToken(m_state->browseArtworkSharpenToken());
}

void AlbumGridView::browseArtworkSharpenRequested()
{
    m_state->requestBrowseArtworkSharpen();
    syncBrowseArtwork(); // also when the request was refused: the resize that held previews ended
}

AlbumGridView::~AlbumGridView()
{
    dropScrollGate();
    if (AlbumGridScrollAnchor::boundSurface() == &m_surface)
        AlbumGridScrollAnchor::bind(nullptr);
    for (const auto& [index, row] : m_rows)
        AlbumGridScrollAnchor::forgetRowGeometry(index, row->geometryOwner());
    m_rows.clear();
}

void AlbumGridView::registerSurface(BrowseSurfaceFactories& factories)
{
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
        return new AlbumGridView(std::move(services));
    });
}

void AlbumGridView::wirePlacement()
{
    AlbumGridExpansionPlacement::Hooks hooks;
    hooks.gridAlbums = [this]() -> const QList<AlbumSummary>& { return m_state->gridAlbums(); };
    hooks.isScrollGateActive = [] { return BrowseGridScrollGate::isActive(); };
    hooks.hasBulkSelection = [this] { return m_model.albumGridSelectionState.hasSelection(); };
    hooks.clearBulkSelection = [this] { m_model.albumGridSelectionState.clearBulkSelection(); };
    hooks.collapseAlbumsExpansion = [this](bool animated) { m_state->collapseAlbumsExpansion(animated); };
    hooks.openAlbumDetail = [this](const QString& artist, const QString& album) { m_model.openAlbumDetail(artist, album); };
    hooks.performEnsureVisible = [this](qint64 row, const QString&) { ensurePanelVisible(row); };
    hooks.yieldThen = [this](std::function<void()> work) { m_scheduler.post(std::move(work), 0, this); };
    m_placement = std::make_unique<AlbumGridExpansionPlacement>(m_model, std::move(hooks));
}

AlbumGridPlayback::Hooks AlbumGridView::playbackHooks()
{
    AlbumGridPlayback::Hooks hooks;
    hooks.gridAlbums = [this]() -> const QList<AlbumSummary>& { return m_state->gridAlbums(); };
    hooks.searchQuery = [this] { return m_state->searchQuery(); };
    hooks.hasExplicitAlbums = [this] { return m_options.albums.has_value(); };
    hooks.clickModifiers = [] {
        const Qt::KeyboardModifiers modifiers = QGuiApplication::keyboardModifiers();
        return std::pair{modifiers.testFlag(Qt::ControlModifier), modifiers.testFlag(Qt::ShiftModifier)};
    };
    hooks.supportsInlineExpansion = [this] { return m_placement->supportsAlbumGridInlineExpansion(); };
    hooks.isCrossRowExpansion = [this](const AlbumSummary& album) { return m_placement->isCrossRowGridExpansion(album); };
    hooks.assignExpandRow = [this](const AlbumSummary& album) { m_placement->assignGridExpandRow(album); };
    hooks.openAlbumDetailFromGrid = [this](const AlbumSummary& album) { m_placement->openAlbumDetailFromGrid(album); };
    hooks.albumsExpanded = [this]() -> std::optional<AlbumGridPlayback::Expansion> {
        if (!m_model.albumsExpanded)
            return std::nullopt;
        return AlbumGridPlayback::Expansion{m_model.albumsExpanded->artist, m_model.albumsExpanded->album};
    };
    hooks.expandedTrackCount = [this] { return m_model.albumsExpandedTracks().size(); };
    hooks.expandAlbum = [this](const AlbumSummary& album, bool defer) { expandAlbum(album, defer); };
    hooks.collapseAlbumsExpansion = [this](bool animated) { m_state->collapseAlbumsExpansion(animated); };
    hooks.openAlbumDetail = [this](const QString& artist, const QString& album) { m_model.openAlbumDetail(artist, album); };
    hooks.prefetchAlbumTracks = [this](const QString& artist, const QString& album) {
        m_model.prefetchExpandedAlbumTracks(artist, album);
    };
    return hooks;
}

void AlbumGridView::expandAlbum(const AlbumSummary& album, bool deferPanelContent)
{
    // The panel's track list comes with the album panel; until then it opens on what is cached.
    m_model.albumsExpanded = ArtworkKey{album.artist, album.album};
    const LibraryNavigation::AlbumsExpansion expansion{album.artist, album.album};
    m_model.albumGridExpansionPanelState.apply(expansion, m_model.expandedAlbumTracksCache.value(album.albumKey), false,
                                               deferPanelContent);
    m_model.albumGridSelectionState.setExpandedAlbumKey(album.albumKey);
    m_placement->handleAlbumsExpansionScrollChange(expansion);
}

void AlbumGridView::connectPanel()
{
    m_panel->content().setColors(m_tokens.surface, m_tokens.border);
    connect(m_panel, &AlbumGridInlineExpansionPanel::appeared, this, [this](qint64 row) {
        m_placement->notePanelAppeared(row);
        if (const auto follow = m_placement->takePendingExpansionPanelFollowUpRow())
            m_placement->scheduleExpansionPanelEnsureVisible(*follow, QStringLiteral("panelAppear"));
    });
}

void AlbumGridView::ensurePanelVisible(qint64 row)
{
    if (!m_geometry.expandedRowIndex || *m_geometry.expandedRowIndex != row)
        return;
    const double top = m_geometry.panelTop();
    const double bottom = top + m_geometry.panelHeight;
    QScrollBar* bar = verticalScrollBar();
    const double viewTop = bar->value();
    const double viewBottom = viewTop + viewport()->height();
    // Only as far as needed: nothing when the panel shows whole already.
    if (bottom > viewBottom)
        bar->setValue(qRound(std::min(top, bottom - viewport()->height())));
    else if (top < viewTop)
        bar->setValue(qRound(top));
}

// ---- Layout host ----

bool AlbumGridView::ownsWindowResizeFlush() const { return isVisible(); }

bool AlbumGridView::suppressesLayoutRebuildDuringDrill() const { return m_state->suppressesLayoutRebuildDuringDrill(); }

bool AlbumGridView::isMainAlbumsGrid() const { return !m_options.albums.has_value(); }

bool AlbumGridView::hasExpandedAlbum() const { return m_model.albumsExpanded.has_value(); }

qint64 AlbumGridView::displayedAlbumCount() const { return m_state->gridAlbums().size(); }

void AlbumGridView::syncAlbumRowIndices()
{
    m_placement->setMetrics(m_layout->layout);
    m_placement->markRowIndicesDirty(); // rebuilt when read
    // The panel is placed from the new map: under its album, wherever the album's row went.
    if (m_model.albumsExpanded)
        m_placement->syncGridExpansionPresentation(
            LibraryNavigation::AlbumsExpansion{m_model.albumsExpanded->artist, m_model.albumsExpanded->album});
}

void AlbumGridView::noteAlbumGridLayout(const AlbumGridMetrics& metrics, double viewportWidth, double, double, qint64)
{
    m_state->setViewportWidth(viewportWidth); // the compact toolbar follows the settled width
    const AlbumGridMetrics previous = m_geometry.metrics;
    m_targetMetrics = metrics;
    m_tileAnimation->stop();
    const bool reduceMotion = m_motion.reduceMotion();
    if (m_layout->animatesTileGeometryOnLayout && !reduceMotion && previous.columnCount == metrics.columnCount) {
        m_tileAnimation->setStartValue(previous.tileSize);
        m_tileAnimation->setEndValue(metrics.tileSize);
        m_tileAnimation->start();
        return;
    }
    if (!AlbumGridScrollAnchor::freezeActive() && previous.columnCount >= 1 && previous != metrics)
        AlbumGridScrollAnchor::remapCurrentScrollAfterMetricsChange(previous, metrics);
    setDisplayMetrics(metrics);
    syncBrowseArtwork();
}

bool AlbumGridView::isAnimatingTileSize() const { return m_tileAnimation->state() == QAbstractAnimation::Running; }

void AlbumGridView::setDisplayMetrics(const AlbumGridMetrics& metrics)
{
    const bool columnsChanged = metrics.columnCount != m_geometry.metrics.columnCount;
    m_geometry.metrics = metrics;
    if (columnsChanged)
        m_rows.clear(); // every row holds other albums now
    refreshRowStates();
    relayout();
    if (m_skeleton)
        m_skeleton->setMetrics(metrics);
}

// ---- Content ----

void AlbumGridView::onGridAlbumsChanged()
{
    const QList<AlbumSummary>& albums = m_state->gridAlbums();
    QSet<QString> keys; // only a selection needs the list's keys
    if (m_model.albumGridSelectionState.hasSelection()) {
        keys.reserve(albums.size());
        for (const AlbumSummary& album : albums)
            keys.insert(album.albumKey);
    }
    m_model.albumGridSelectionState.pruneSelection(keys);
    m_state->syncTilePresentations();
    syncAlbumRowIndices();
    m_placement->reconcileAlbumExpansion(albums);
    if (albums.size() != m_lastAlbumCount && m_layout->viewportWidth > 0 && !suppressesLayoutRebuildDuringDrill())
        m_layout->rebuildLayoutIfNeeded(true, false, false);
    m_lastAlbumCount = albums.size();
    // Rows keep their cells only while they hold the same albums.
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (it->second->holds(m_geometry.metrics.albumsForRow(it->first, albums)))
            ++it;
        else
            it = m_rows.erase(it);
    }
    chooseContentCase();
    refreshRowStates();
    relayout();
    updateDockOffer();
}

void AlbumGridView::chooseContentCase()
{
    ContentCase next = ContentCase::grid;
    if (m_forceSkeletons)
        next = ContentCase::skeleton;
    else if (m_state->displayedAlbums().isEmpty())
        next = ContentCase::libraryEmpty;
    else if (m_state->albumBrowseSearchMissesResults())
        next = ContentCase::searchMiss;
    if (next == m_contentCase && (next == ContentCase::grid || contentCaseWidget()))
        return;
    m_contentCase = next;
    delete m_skeleton;
    m_skeleton = nullptr;
    delete m_empty;
    m_empty = nullptr;
    switch (next) {
    case ContentCase::skeleton: {
        m_skeleton = new AlbumGridSkeletonView(this);
        AlbumGridMetrics metrics = m_layout->layout;
        if (metrics.columnCount < 1)
            metrics = AlbumGridMetrics::compute({.availableWidth = std::max(m_layout->viewportWidth, 1.0),
                                                 .preferredTileSize = m_layout->layoutTileSize});
        m_skeleton->setMetrics(metrics);
        m_skeleton->setTokens(m_tokens);
        break;
    }
    case ContentCase::libraryEmpty:
    case ContentCase::searchMiss:
        m_empty = new BrowseEmptyStateView(m_motion, this);
        m_empty->setContent(next == ContentCase::libraryEmpty ? BrowseEmptyStateContent::albumsEmptyLibrary()
                                                              : BrowseEmptyStateContent::albumsSearchMiss());
        m_empty->setTokens(m_tokens);
        break;
    case ContentCase::grid:
        break;
    }
    if (QWidget* shown = contentCaseWidget()) {
        shown->setGeometry(rect());
        shown->show();
    }
    viewport()->setVisible(next == ContentCase::grid);
    if (next != ContentCase::grid) {
        m_hovered.reset();
        m_pressed.reset();
        m_rows.clear();
    }
}

QWidget* AlbumGridView::contentCaseWidget() const
{
    if (m_skeleton)
        return m_skeleton;
    return m_empty;
}

void AlbumGridView::setForceBrowseSkeletons(bool force)
{
    if (force == m_forceSkeletons)
        return;
    m_forceSkeletons = force;
    chooseContentCase();
    relayout();
}

void AlbumGridView::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    m_panel->content().setColors(tokens.surface, tokens.border);
    if (m_skeleton)
        m_skeleton->setTokens(tokens);
    if (m_empty)
        m_empty->setTokens(tokens);
    m_fade->setTokens(tokens);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, tokens.background);
    palette.setColor(QPalette::Base, tokens.background);
    palette.setColor(QPalette::WindowText, tokens.foreground);
    setPalette(palette);
    viewport()->update();
}

double AlbumGridView::barPadding() const
{
    const bool compact = m_settings.stringValue(QStringLiteral("playbackBarStyle")) == QStringLiteral("compact");
    return compact && m_engine && m_engine->currentTrack() ? AlbumGridRowGeometry::kCompactBarPadding
                                                           : AlbumGridRowGeometry::kDefaultBarPadding;
}

// ---- Rows ----

AlbumGridTilesRow::TileState AlbumGridView::tileState() const
{
    AlbumGridTilesRow::TileState state;
    state.expandedAlbumKey = m_model.albumGridSelectionState.expandedAlbumKey();
    state.bulkSelected = m_model.albumGridSelectionState.selectedAlbumKeys();
    state.favouriteAlbumKeys = m_model.favouriteAlbumKeys();
    if (m_engine) {
        if (const auto track = m_engine->currentTrack())
            state.currentTrackKeys = NowPlayingAlbumIdentity::trackKeys(*track);
        state.isPlaying = m_engine->isPlaying();
    }
    return state;
}

void AlbumGridView::refreshRowStates()
{
    const AlbumGridTilesRow::TileState state = tileState();
    for (const auto& [index, row] : m_rows)
        row->update(m_geometry.metrics, state, m_actions);
    viewport()->update();
}

void AlbumGridView::relayout()
{
    if (m_inRelayout)
        return;
    m_inRelayout = true;
    const bool grid = m_contentCase == ContentCase::grid;
    const std::optional<QString> headline = m_state->gridContentHeadline();
    m_geometry.albumCount = grid ? m_state->gridAlbums().size() : 0;
    m_geometry.headerHeight = headline && !headline->isEmpty() ? (m_state->gridContentSubtitle() ? 64 : 44) : 0;
    m_geometry.expandedRowIndex = m_model.albumGridExpansionPanelState.expandedRowIndex();
    const bool panelShown = grid && m_model.albumGridExpansionPanelState.expansion() && m_geometry.expandedRowIndex
        && *m_geometry.expandedRowIndex >= 0 && *m_geometry.expandedRowIndex < m_geometry.rowCount();
    const int bandWidth = qRound(m_geometry.metrics.tileBandWidth());
    const double panelHeight = panelShown ? m_panel->panelHeight(bandWidth) : 0;
    if (std::abs(panelHeight - m_geometry.panelHeight) > 0.5) {
        m_geometry.panelHeight = panelHeight;
        if (panelShown)
            m_placement->notePanelHeight(panelHeight);
    }
    if (!panelShown)
        m_geometry.expandedRowIndex.reset();
    m_geometry.barPadding = barPadding();

    QScrollBar* bar = verticalScrollBar();
    const int range = std::max(0, int(std::ceil(m_geometry.documentHeight())) - viewport()->height());
    bar->setRange(0, grid ? range : 0);
    bar->setPageStep(viewport()->height());
    if (AlbumGridScrollAnchor::freezeActive() && AlbumGridScrollAnchor::boundSurface() == &m_surface)
        AlbumGridScrollAnchor::enforceScrollPin(AlbumGridScrollAnchor::freezeSession());

    if (panelShown) {
        m_panel->setAnchoredRowIndex(*m_geometry.expandedRowIndex);
        m_panel->setGeometry(qRound(m_geometry.metrics.leadingPadding()), qRound(m_geometry.panelTop()) - bar->value(),
                             bandWidth, qRound(panelHeight));
        m_panel->show();
    } else if (m_panel->isVisible()) {
        m_panel->hide();
        delete m_panel; // a new panel host logs its own first appearance
        m_panel = new AlbumGridInlineExpansionPanel(viewport());
        m_panel->hide();
        connectPanel();
    }
    syncLiveRows();
    viewport()->update();
    m_inRelayout = false;
}

void AlbumGridView::syncLiveRows()
{
    const double top = verticalScrollBar()->value();
    const auto [first, last] = m_contentCase == ContentCase::grid
        ? m_geometry.rowsMeeting(top, top + viewport()->height())
        : std::pair<qint64, qint64>{0, -1};
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (it->first < first || it->first > last) {
            if (m_hovered && m_hovered->row == it->first)
                m_hovered.reset();
            if (m_pressed && m_pressed->row == it->first)
                m_pressed.reset();
            AlbumGridScrollAnchor::forgetRowGeometry(it->first, it->second->geometryOwner());
            it = m_rows.erase(it);
        } else {
            ++it;
        }
    }
    if (first > last)
        return;
    const QList<AlbumSummary>& albums = m_state->gridAlbums();
    const AlbumGridTilesRow::Context context{&m_loader, m_artwork, &m_state->tilePresentations(),
                                             m_state->abbreviateVariousArtistsArtistLabel(), &m_scheduler};
    std::optional<AlbumGridTilesRow::TileState> state;
    const bool reports = ownsWindowResizeFlush();
    for (qint64 index = first; index <= last; ++index) {
        auto found = m_rows.find(index);
        if (found == m_rows.end()) {
            auto row = std::make_unique<AlbumGridTilesRow>(index, m_geometry.metrics.albumsForRow(index, albums), context);
            connect(row.get(), &AlbumGridTilesRow::tileRepaintRequested, this, [this, index](qsizetype i) {
                viewport()->update(tileRect(index, i).toAlignedRect().adjusted(-kShadowMargin, -kShadowMargin,
                                                                                kShadowMargin, kShadowMargin));
            });
            if (!state)
                state = tileState();
            row->update(m_geometry.metrics, *state, m_actions);
            found = m_rows.emplace(index, std::move(row)).first;
        }
        if (reports)
            AlbumGridScrollAnchor::noteRowGeometry(index, m_geometry.rowTop(index), m_geometry.metrics,
                                                   found->second->geometryOwner());
    }
}

QList<qint64> AlbumGridView::liveRowIndices() const
{
    QList<qint64> out;
    for (const auto& [index, row] : m_rows)
        out.append(index);
    return out;
}

AlbumGridTilesRow* AlbumGridView::liveRow(qint64 row) const
{
    const auto found = m_rows.find(row);
    return found == m_rows.end() ? nullptr : found->second.get();
}

// ---- Events ----

void AlbumGridView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), m_tokens.background.isValid() ? m_tokens.background : palette().color(QPalette::Base));
    if (m_contentCase != ContentCase::grid)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double scroll = verticalScrollBar()->value();
    if (m_geometry.headerHeight > 0 && scroll < m_geometry.firstRowTop()) {
        QFont headline = font();
        headline.setPixelSize(qRound(QFontInfo(font()).pixelSize() * 1.8)); // the theme font may be pixel-sized
        headline.setBold(true);
        painter.setFont(headline);
        painter.setPen(m_tokens.foreground);
        const QRectF line(m_geometry.metrics.leadingPadding(), AlbumGridRowGeometry::kTopPadding - scroll,
                          viewport()->width() - m_geometry.metrics.totalHorizontalInset(), 36);
        painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, m_state->gridContentHeadline().value_or(QString()));
        if (const auto subtitle = m_state->gridContentSubtitle()) {
            painter.setFont(font());
            painter.setPen(m_tokens.muted);
            painter.drawText(line.translated(0, 36).adjusted(0, 0, 0, -14), Qt::AlignLeft | Qt::AlignVCenter, *subtitle);
        }
    }
    const QRectF exposed = QRectF(event->rect()).adjusted(-kShadowMargin, -kShadowMargin, kShadowMargin, kShadowMargin);
    scaleNewCovers(viewport()->devicePixelRatioF());
    const double now = m_scheduler.clock().monotonicSeconds();
    for (const auto& [index, row] : m_rows)
        row->paint(painter, m_geometry, m_geometry.rowTop(index) - scroll, m_tokens, now, exposed);
}

// A list change or a jump puts a screen of new covers into one frame: they are scaled side by side
// on the cover pool while the frame waits, rather than one after another in the paint.
void AlbumGridView::scaleNewCovers(qreal dpr)
{
    const QSizeF cover(m_geometry.metrics.tileSize, m_geometry.metrics.tileSize);
    std::vector<const AlbumGridArtworkThumb*> pending;
    for (const auto& [index, row] : m_rows)
        for (qsizetype i = 0; i < row->cellCount(); ++i)
            if (const AlbumGridArtworkThumb& thumb = row->cell(i).thumb(); thumb.needsCoverScaled(cover, dpr))
                pending.push_back(&thumb);
    if (pending.size() < 2)
        return;
    static QThreadPool* const pool = [] {
        auto* p = new QThreadPool;
        p->setObjectName(QStringLiteral("kavro.albumGrid.covers"));
        p->setMaxThreadCount(std::max(2, QThread::idealThreadCount() / 2));
        return p;
    }();
    QtConcurrent::blockingMap(pool, pending, [cover, dpr](const AlbumGridArtworkThumb* thumb) { thumb->scaleCover(cover, dpr); });
}

void AlbumGridView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (QWidget* shown = contentCaseWidget())
        shown->setGeometry(rect());
    m_layout->handleMeasuredViewport(viewport()->width(), viewport()->height());
    syncBrowseArtwork();
    relayout();
}

void AlbumGridView::scrollContentsBy(int, int)
{
    relayout();
}

QRectF AlbumGridView::tileRect(qint64 row, qsizetype index) const
{
    const double side = m_geometry.metrics.tileSize;
    return QRectF(m_geometry.tileX(index), m_geometry.rowTop(row) - verticalScrollBar()->value(), side,
                  AlbumGridCell::tileHeight(side));
}

std::optional<AlbumGridView::TileHit> AlbumGridView::tileAt(const QPointF& position) const
{
    if (m_contentCase != ContentCase::grid)
        return std::nullopt;
    const double y = position.y() + verticalScrollBar()->value();
    const auto [first, last] = m_geometry.rowsMeeting(y, y + 1);
    if (first > last)
        return std::nullopt;
    AlbumGridTilesRow* row = liveRow(first);
    if (!row)
        return std::nullopt;
    const auto hit = row->cellAt(m_geometry, QPointF(position.x(), y - m_geometry.rowTop(first)));
    if (!hit)
        return std::nullopt;
    return TileHit{first, hit->first, hit->second};
}

AlbumGridCell* AlbumGridView::cellOf(const std::optional<TileHit>& hit) const
{
    if (!hit)
        return nullptr;
    AlbumGridTilesRow* row = liveRow(hit->row);
    return row && hit->index < row->cellCount() ? &row->cell(hit->index) : nullptr;
}

void AlbumGridView::hoverAt(const std::optional<TileHit>& hit)
{
    const bool sameTile = hit && m_hovered && hit->row == m_hovered->row && hit->index == m_hovered->index;
    if (!sameTile)
        if (AlbumGridCell* left = cellOf(m_hovered))
            left->pointerLeft();
    m_hovered = hit;
    if (AlbumGridCell* cell = cellOf(hit))
        cell->pointerMoved(hit->local);
}

void AlbumGridView::pressAt(const QPointF& position, Qt::MouseButton button)
{
    const std::optional<TileHit> hit = tileAt(position);
    AlbumGridCell* cell = cellOf(hit);
    if (!cell)
        return;
    if (cell->mousePress(hit->local, button)) {
        m_pressed = hit;
        m_pressPosition = position;
    }
}

void AlbumGridView::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    pressAt(event->position(), event->button());
}

// Qt reports the second press of a double click here; the cell counts it as a press.
void AlbumGridView::mouseDoubleClickEvent(QMouseEvent* event)
{
    pressAt(event->position(), event->button());
}

void AlbumGridView::mouseReleaseEvent(QMouseEvent* event)
{
    const std::optional<TileHit> pressed = std::exchange(m_pressed, std::nullopt);
    AlbumGridCell* cell = cellOf(pressed);
    if (!cell)
        return;
    // The release in the pressed tile's coordinates: outside it the cell finds no region and does nothing.
    const QPointF local = event->position() - tileRect(pressed->row, pressed->index).topLeft();
    cell->mouseRelease(local, event->button());
}

void AlbumGridView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_pressed && (event->buttons() & Qt::LeftButton)) {
        AlbumGridCell* cell = cellOf(m_pressed);
        const bool onCover = cell && cell->hitTest(m_pressed->local) == AlbumGridCell::Region::cover;
        if (onCover
            && (event->position() - m_pressPosition).manhattanLength() >= QApplication::startDragDistance()) {
            m_pressed.reset();
            if (QDrag* drag = cell->beginDrag(this))
                drag->exec(Qt::CopyAction);
            return;
        }
    }
    hoverAt(tileAt(event->position()));
}

void AlbumGridView::contextMenuEvent(QContextMenuEvent* event)
{
    const std::optional<TileHit> hit = tileAt(event->pos());
    if (AlbumGridCell* cell = cellOf(hit)) {
        cell->contextMenu(event->globalPos());
        event->accept();
        return;
    }
    event->ignore();
}

bool AlbumGridView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Leave)
        hoverAt(std::nullopt);
    return QAbstractScrollArea::viewportEvent(event);
}

void AlbumGridView::setContextMenuHook(ContextMenuHook hook)
{
    m_contextMenuHook = std::move(hook);
}

QList<QAccessibleInterface*> AlbumGridView::accessibleTiles()
{
    QList<QAccessibleInterface*> out;
    for (const auto& [index, row] : m_rows)
        for (qsizetype i = 0; i < row->cellCount(); ++i)
            out.append(row->accessibleTile(i, viewport(), [this, rowIndex = index, i] {
                return tileRect(rowIndex, i).toAlignedRect();
            }));
    return out;
}

bool AlbumGridView::handleEscape()
{
    if (m_model.albumsExpanded) {
        m_state->collapseAlbumsExpansion(true);
        return true;
    }
    if (m_model.albumGridSelectionState.hasSelection()) {
        m_model.albumGridSelectionState.clearBulkSelection();
        return true;
    }
    return false;
}

void AlbumGridView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (handleEscape())
            event->accept();
        else
            event->ignore();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void AlbumGridView::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    AlbumGridScrollAnchor::bind(&m_surface);
    m_layout->handleMeasuredViewport(viewport()->width(), viewport()->height());
    syncBrowseArtwork();
    relayout();
    updateDockOffer();
}

void AlbumGridView::hideEvent(QHideEvent* event)
{
    QAbstractScrollArea::hideEvent(event);
    dropScrollGate();
    if (AlbumGridScrollAnchor::boundSurface() == &m_surface)
        AlbumGridScrollAnchor::bind(nullptr);
    m_dock->withdraw();
}

// A grid hidden or gone mid-scroll never goes idle: the process-wide gate it raised would stay up
// and keep every grid's hover chrome and sharp artwork off.
void AlbumGridView::dropScrollGate()
{
    if (std::exchange(m_raisedScrollGate, false))
        BrowseGridScrollGate::end();
}

void AlbumGridView::updateDockOffer()
{
    const bool active = isVisible() && !m_options.albums && !m_options.contentHeadline
        && m_model.contentSection() == LibraryNavigation::Section::albums && !m_model.navigation.drill();
    m_dock->publish(active, !m_state->gridAlbums().isEmpty(), QStringLiteral("Albums"),
                    [this] { m_playback->playVisibleAlbums(); }, [this] { m_playback->shuffleVisibleAlbums(); });
}

} // namespace kavro
