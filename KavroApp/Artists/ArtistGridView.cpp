/*
 * Shows the library's artists as a scrolling grid whose row positions are calculated, so cells are
 * made just for the rows the viewport meets. Changes to the artists, the search or the sort go
 * through refresh(), which settles the list, drops rows that no longer match it, picks the content
 * case and asks for a layout pass. Size changes go through applyLayout(), which repacks the
 * columns and asks for the same pass. That pass sizes the headline, sets the scroll range and ends
 * in syncLiveRows(), which fills the cells. Keyboard, playback and cover loading read the same
 * list through filteredSortedArtists(), so syncStabilizer() has to run before them when the inputs
 * change.
 */
#include "KavroApp/Artists/ArtistGridView.h"
#include "KavroApp/Browse/BrowseKeepAliveTileSizeSliderOverlay.h"

#include "KavroApp/Browse/BrowseGridLiveScrollPin.h"

#include "KavroApp/Artists/ArtistGridCell.h"
#include "KavroApp/Artists/ArtistGridSkeletonView.h"
#include "KavroApp/Artists/ArtistGridViewport.h"
#include "KavroApp/Artists/RoundGridKeys.h"
#include "KavroApp/Browse/ArtistBrowseSortKey.h"
#include "KavroApp/Browse/BrowseDockPlaybackSync.h"
#include "KavroApp/Browse/BrowseEmptyState.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/BrowseHeadlineTitleRow.h"
#include "KavroApp/Browse/BrowseSectionSurface.h"
#include "KavroApp/Browse/BrowseSortMenu.h"
#include "KavroApp/Browse/BrowseSurfaceFactories.h"
#include "KavroApp/Browse/BrowseToolbarIconButton.h"
#include "KavroApp/Browse/BrowseToolbarPrimaryActions.h"
#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/Browse/PlaybackBarSurface.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Support/TabOrder.h"
#include "KavroApp/Theme/ThemeController.h"
#include "LibraryCore/Support/Scheduler.h"
#include "LibraryCore/Support/SettingsStore.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <cmath>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollBar>

namespace kavro {

namespace {

const QString artistTileSizeKey = QStringLiteral("artistGridPreferredTileSize");
const QString kPinSurface = QStringLiteral("artists");
const QString artistGridBarStyleKey = QStringLiteral("playbackBarStyle");
constexpr double kArtistDefaultTileSize = 160;
constexpr double kArtistFallbackWidth = 800; // packs until any width is known

QString artistCountSubtitle(qsizetype count)
{
    return count == 1 ? QStringLiteral("1 artist") : QStringLiteral("%1 artists").arg(count);
}

BrowseEmptyStateContent artistsLibraryEmptyContent()
{
    const BrowseLayeredIconStyle style{QStringLiteral("person"), QStringLiteral("person.fill"), 0.52};
    return {QStringLiteral("No artists"), BrowseEmptyStateCopy::libraryEmpty(style), style, 280};
}

BrowseEmptyStateContent artistsSearchMissContent()
{
    const BrowseLayeredIconStyle style{QStringLiteral("magnifyingglass"), QStringLiteral("magnifyingglass"), 0.54};
    return {QStringLiteral("No matching artists"), BrowseEmptyStateCopy::searchMiss(QStringLiteral("artists")), style, 280};
}

} // namespace

ArtistGridView::ArtistGridView(Services services, QWidget* parent)
    : QAbstractScrollArea(parent),
      m_model(*services.model),
      m_settings(*services.settings),
      m_scheduler(*services.scheduler),
      m_engine(services.engine),
      m_environment(services.environment),
      m_motion(services.motion ? *services.motion : MotionPreference::system())
{
    // Made before anything below asks for a width: packingWidth(), the resize handler and the tile
    // size scheduling all go through it.
    m_viewport = std::make_unique<ArtistGridViewport>(*this, m_model, m_environment, m_scheduler);
    setObjectName(QStringLiteral("artists"));
    setAccessibleName(QStringLiteral("Artists"));
    RoundGridSectionViewport::setUpScrollArea(*this);
    // Applied once now and again on each change of the shared inset, so a view built while the
    // inset is already set starts with the right margin.
    const auto inset = [this](int bottom) { setViewportMargins(0, 0, 0, bottom); };
    inset(FloatingPlaybackBarInset::shared().bottom());
    connect(&FloatingPlaybackBarInset::shared(), &FloatingPlaybackBarInset::bottomChanged, this, inset);
    m_dock = std::make_unique<BrowseDockPlaybackSync>(QStringLiteral("artists"));

    // A stored size of 0 or less is passed over here, and the grid starts at 160.
    if (const auto stored = m_settings.doubleValue(artistTileSizeKey); stored && *stored > 0)
        m_layoutTileSize = *stored;
    else
        m_layoutTileSize = kArtistDefaultTileSize;

    BrowseHeadlineTitleRow::Inputs headline;
    headline.title = QStringLiteral("Artists");
    headline.titleSize = 34;
    headline.subtitle = artistCountSubtitle(0);
    headline.onPlay = [this] { playVisibleArtists(); };
    headline.onShuffle = [this] { shuffleVisibleArtists(); };
    // Off until the refresh() at the end of the constructor knows whether there are artists to
    // play.
    headline.playbackEnabled = false;
    m_headline = new BrowseHeadlineTitleRow(headline, m_motion, viewport());
    m_fade = browseScrollBottomFade(viewport(), BrowseContentBottomScrollFade::Canvas::background);
    viewport()->setAccessibleName(QStringLiteral("Artists"));
    RoundGridKeys::Tiles tiles;
    // Zero outside the grid case, because the list itself can still hold artists then, as while
    // skeletons are forced, and the keys must not walk tiles that are not on screen.
    tiles.count = [this] { return m_contentCase == ContentCase::grid ? qint64(filteredSortedArtists().size()) : 0; };
    tiles.name = [this](qint64 i) { return filteredSortedArtists().at(i).artist; };
    // The column count is held to at least 1 so that the division is valid for an empty layout.
    // With 5 columns, index 12 lies in row 2, and row 2 starts at index 10.
    tiles.rowOf = [this](qint64 i) { return i / std::max<qint64>(m_layout.columnCount, 1); };
    tiles.rowStart = [this](qint64 row) { return row * std::max<qint64>(m_layout.columnCount, 1); };
    tiles.revealRow = [this](qint64 row) { revealRow(row); };
    // Null when the tile's row has no cells at the moment, or when a short last row ends before
    // that column.
    tiles.liveCell = [this](qint64 i) -> QAbstractButton* {
        const qint64 columns = std::max<qint64>(m_layout.columnCount, 1);
        const auto* cells = m_rows.cellsOfRow(i / columns);
        return cells && size_t(i % columns) < cells->size() ? (*cells)[size_t(i % columns)] : nullptr;
    };
    // A row counts as in view while its middle has not passed the top edge: with top 100 and
    // height 200 it counts up to scroll value 200. If no live row qualifies the first live one is
    // used, and -1 means there are none.
    tiles.firstInView = [this]() -> qint64 {
        const qint64 columns = std::max<qint64>(m_layout.columnCount, 1);
        const QList<qint64> live = m_rows.rowIndices();
        for (qint64 row : live)
            if (rowTop(row) + rowHeight() / 2 >= verticalScrollBar()->value())
                return row * columns;
        return live.isEmpty() ? -1 : live.first() * columns;
    };
    m_keys = new RoundGridKeys(*this, std::move(tiles), RoundGridKeys::Art::round);

    // The toolbar cluster: Play and Shuffle of the artists shown, the search field, the sort menu.
    auto* playback = new QWidget(this);
    auto* row = new QHBoxLayout(playback);
    row->setContentsMargins(6, 0, 6, 0);
    row->setSpacing(8);
    m_toolbarPlay = new BrowseToolbarIconButton(QStringLiteral("play.fill"), false, BrowseToolbarIconAccent::neutral,
                                                QStringLiteral("Play"), playback);
    m_toolbarShuffle = new BrowseToolbarIconButton(QStringLiteral("shuffle"), false, BrowseToolbarIconAccent::neutral,
                                                   QStringLiteral("Shuffle"), playback);
    row->addWidget(m_toolbarPlay);
    row->addWidget(m_toolbarShuffle);
    // The menu reads the stored key each time it opens; a pick writes the setting, which re-sorts.
    m_sort = new BrowseToolbarSortMenuButton(
        ArtistBrowseSortMenu::help,
        [this] {
            return ArtistBrowseSortMenu::items(sortRaw(), [this](const QString& raw) {
                m_settings.setString(artistBrowseSortSettingsKey.toString(), raw);
            });
        },
        this);
    m_toolbar = new BrowseToolbarPrimaryActions(false, std::nullopt, QStringLiteral("Search in Artists"), false, true,
                                                nullptr, playback, m_sort, this);
    m_toolbar->setObjectName(QStringLiteral("artistGridToolbar"));
    m_toolbar->hide(); // until the window's strip takes it
    connect(m_toolbarPlay, &QAbstractButton::clicked, this, &ArtistGridView::playVisibleArtists);
    connect(m_toolbarShuffle, &QAbstractButton::clicked, this, &ArtistGridView::shuffleVisibleArtists);
    connect(m_toolbar, &BrowseToolbarPrimaryActions::searchTextEdited, this, &ArtistGridView::setSearchQuery);
    browseToolbarClearsSearchOnEscape(
        this, [this] { return m_searchQuery; },
        [this] {
            // The field and the query are cleared by separate calls, so the list is reset without
            // relying on the field to report its own change.
            m_toolbar->setSearchText(QString());
            setSearchQuery(QString());
        });

    connect(&m_model, &LibraryModel::artistsChanged, this, &ArtistGridView::refresh);
    connect(&m_model, &LibraryModel::browseSurfaceQueryMatchChanged, this, &ArtistGridView::refresh);
    connect(&m_model, &LibraryModel::browseSurfaceQueryMatchedTextChanged, this, &ArtistGridView::refresh);
    // The section and the drill page decide who owns the chrome but not which artists are listed,
    // so these two signals skip the costlier refresh().
    connect(&m_model, &LibraryModel::contentSectionChanged, this, &ArtistGridView::updateChrome);
    connect(&m_model.navigation, &MainSurfaceNavigationStore::drillChanged, this, &ArtistGridView::updateChrome);
    // Each key does the least work it needs: a new sort rebuilds the list, a new tile size waits
    // to settle before repacking, and the bar style changes just the bottom padding. If the size
    // key has no value, the default of 160 is used.
    connect(&m_settings, &SettingsStore::valueChanged, this, [this](const QString& key) {
        if (key == artistBrowseSortSettingsKey)
            refresh();
        else if (key == artistTileSizeKey)
            scheduleLayoutTileSize(m_settings.doubleValue(artistTileSizeKey).value_or(kArtistDefaultTileSize));
        else if (key == artistGridBarStyleKey)
            relayout();
    });
    // Whether a track is loaded feeds barPadding(), and through it the scroll range.
    if (m_engine)
        connect(m_engine, &PlaybackEngine::currentTrackChanged, this, &ArtistGridView::relayout);
    if (m_environment)
        followBrowseEnvironment(*this, *m_toolbar, *m_environment, m_forceSkeletons);
    // Packed before the first refresh(), which uses the column count to match rows with artists.
    m_layout = ArtistGridMetrics::compute(packingWidth(), m_layoutTileSize);
    refresh();
}

// Defined here, where ArtistGridViewport and BrowseDockPlaybackSync are complete types; the header
// just declares them, and unique_ptr needs the full type to delete its object.
ArtistGridView::~ArtistGridView() = default;

void ArtistGridView::registerSurface(BrowseSurfaceFactories& factories)
{
    registerBrowseSectionSurface<ArtistGridView, &ArtistGridView::toolbar>(factories,
                                                                           LibraryNavigation::Section::artists);
}

bool ArtistGridView::ownsNavigationChrome() const
{
    return ownsBrowseSectionChrome(m_model, LibraryNavigation::Section::artists);
}

// ---- The list ----

void ArtistGridView::setSearchQuery(const QString& text)
{
    if (takeBrowseSectionSearch(m_searchQuery, text, *m_toolbar, m_model))
        refresh();
}

QString ArtistGridView::sortRaw() const
{
    return m_settings.stringValue(artistBrowseSortSettingsKey.toString()).value_or(QStringLiteral("nameAscending"));
}

std::optional<BrowseSurfaceQueryMatch> ArtistGridView::activeSurfaceMatch() const
{
    // The model's answer is used only if it was computed for the text now in the field, trimmed.
    // With "bob " typed and the answer still that for "bo", this returns nothing, so an old answer
    // does not filter the new search.
    const QString trimmed = m_searchQuery.trimmed();
    if (trimmed.isEmpty() || trimmed != m_model.browseSurfaceQueryMatchedText())
        return std::nullopt;
    return m_model.browseSurfaceQueryMatch();
}

bool ArtistGridView::isAwaitingSurfaceMatch() const
{
    return BrowseSearchAwaiting::isAwaitingSurface(m_searchQuery, m_model.browseSurfaceQueryMatchedText());
}

const QList<ArtistSummary>& ArtistGridView::liveFilteredSortedArtists()
{
    return m_memo.result(m_model.artists(), m_searchQuery, activeSurfaceMatch(), isAwaitingSurfaceMatch(), sortRaw());
}

// While a search is awaited this gives the frozen list, so the tiles on screen do not flicker
// between answers. The reference may point into m_stabilizer.frozen, which syncStabilizer()
// resets, so do not keep it across a refresh().
const QList<ArtistSummary>& ArtistGridView::filteredSortedArtists()
{
    if (isAwaitingSurfaceMatch() && m_stabilizer.frozen)
        return *m_stabilizer.frozen;
    return liveFilteredSortedArtists();
}

// Moves the stabiliser between ready and frozen. With 200 artists shown, the first keystroke that
// has to wait freezes those 200; further keystrokes leave the frozen copy alone; the matching
// answer, or a blank search, stores the live list as the last ready one and thaws.
void ArtistGridView::syncStabilizer()
{
    const QList<ArtistSummary>& live = liveFilteredSortedArtists();
    if (m_searchQuery.trimmed().isEmpty() || !isAwaitingSurfaceMatch()) {
        m_stabilizer.lastReady = live;
        m_stabilizer.frozen.reset();
    } else if (!m_stabilizer.frozen) {
        // Takes the last ready list and not the live one, which by now is computed for a search
        // that has no answer yet.
        m_stabilizer.frozen = m_stabilizer.lastReady;
    }
}

void ArtistGridView::refresh()
{
    syncStabilizer();
    const QList<ArtistSummary>& shown = filteredSortedArtists();
    const bool any = !shown.isEmpty();
    // rowCount() works from this stored count, so it has to be updated before the relayout below.
    m_shownCount = shown.size();
    m_model.publishBrowseShownCount(LibraryNavigation::Section::artists, m_shownCount);
    // No real band width equals -1, so the next pass measures the headline again; the new subtitle
    // may need another height.
    m_headlineHeightWidth = -1;
    m_headline->setSubtitle(artistCountSubtitle(shown.size()));
    m_headline->setPlaybackEnabled(any);
    m_toolbarPlay->setEnabled(any);
    m_toolbarShuffle->setEnabled(any);
    // Rows keep their cells only while they hold the same artists.
    const qint64 columns = std::max<qint64>(m_layout.columnCount, 1);
    // A row survives if each of its cells still equals the artist at its place and no cell is
    // missing. With 5 columns, row 2 holding 3 cells starts at artist 10: if the list grows from
    // 13 to 15, min(5, 15 - 10) is 5, more than 3, so the row is dropped and filled again.
    m_rows.dropRowsUnless([&](qint64 index, const std::vector<ArtistGridCell*>& cells) {
        const qint64 first = index * columns;
        bool same = first + qint64(cells.size()) <= shown.size();
        for (size_t i = 0; same && i < cells.size(); ++i)
            same = cells[i]->artist() == shown[first + qint64(i)];
        if (same && cells.size() < size_t(std::min<qint64>(columns, shown.size() - first)))
            same = false; // the row grew
        return same;
    });
    // Comes before relayout(), because the row count and scroll range are 0 in any case but the
    // grid.
    chooseContentCase();
    prefetchCovers();
    relayout();
    updateChrome();
}

// Asks for the covers of the first artists shown, at most 40, and skips the request when the sort
// key and those names are the same as last time. An empty list stores its signature but asks for
// nothing.
void ArtistGridView::prefetchCovers()
{
    const QList<ArtistSummary>& shown = filteredSortedArtists();
    QString signature = sortRaw();
    const qsizetype count = std::min<qsizetype>(shown.size(), kCoverPrefetchCount);
    for (qsizetype i = 0; i < count; ++i) {
        // A separator between names keeps lists apart that would otherwise join to the same text,
        // such as "ab", "c" and "a", "bc".
        signature += QChar(0x1F);
        signature += shown[i].artist;
    }
    if (signature == m_coverPrefetchSignature)
        return;
    m_coverPrefetchSignature = signature;
    if (!shown.isEmpty())
        m_model.loadArtistCoverAlbumsIfNeeded(shown, kCoverPrefetchCount);
}

// ---- Playback ----

void ArtistGridView::playVisibleArtists()
{
    const QList<ArtistSummary>& shown = filteredSortedArtists();
    if (shown.isEmpty() || !m_engine)
        return;
    // Copied out of the list, which may have been replaced by the time the read runs.
    const QString artist = shown.first().artist;
    // Read on the model's menu worker: a failure lands in lastError and plays nothing.
    m_model.readTracksForMenuAction([artist](LibraryRepository& repository) { return repository.tracksForArtist(artist); },
                                    [engine = QPointer<PlaybackEngine>(m_engine)](const QList<Track>& tracks) {
                                        // The engine may be gone when the tracks arrive, so it is
                                        // held by a QPointer and checked here; an artist without
                                        // tracks leaves playback as it was.
                                        if (engine && !tracks.isEmpty())
                                            engine->playAlbumTracks(tracks, 0, true);
                                    });
}

void ArtistGridView::shuffleVisibleArtists()
{
    const QList<ArtistSummary>& shown = filteredSortedArtists();
    if (shown.isEmpty() || !m_engine)
        return;
    m_model.startShuffledArtistBrowsePlayback(shown, m_searchQuery.trimmed().isEmpty(), *m_engine);
}

// ---- Layout ----

void ArtistGridView::scheduleLayoutTileSize(double size)
{
    // m_layoutTileSize changes only inside the callback, so until it runs the cells and the row
    // geometry agree on the old size.
    m_viewport->policy().scheduleLayoutTileSize(size, [this](double settled) {
        m_layoutTileSize = settled;
        applyLayout();
    });
}

double ArtistGridView::packingWidth() const { return m_viewport->policy().coalescedViewportWidth(kArtistFallbackWidth); }

RoundGridViewport& ArtistGridView::widthPolicy() const { return m_viewport->policy(); }

void ArtistGridView::packingWidthChanged() { applyLayout(); }

// The relayout at the end runs even if the packing stayed the same: a change of height alone keeps
// the columns but alters the scroll range and the rows in view.
void ArtistGridView::applyLayout()
{
    const auto resize = [this](ArtistGridCell* cell) { cell->setAvatarDiameter(m_layout.tileSize); };
    if (m_rows.repack(m_layout, m_viewport->layout(kArtistFallbackWidth), resize)) {
        ++m_repackCount;
        if (m_skeleton)
            m_skeleton->setGridLayout(m_layout);
    }
    relayout();
}

double ArtistGridView::rowHeight() const { return ArtistGridCell::tileHeight(m_layout.tileSize); }

// Reads the headline's current height, so the headline must be sized before any row is placed. A
// headline 60 high puts the first row at 28 + 8 + 60 + 18 = 114.
double ArtistGridView::firstRowTop() const
{
    return kTopPadding + kHeadlineTop + m_headline->height() + kHeadlineBottom;
}

// In content coordinates, before scrolling. With the first row at 114, rows 190 high and a spacing
// of 20, row 2 starts at 114 + 2 * 210 = 534.
double ArtistGridView::rowTop(qint64 row) const
{
    return firstRowTop() + double(row) * (rowHeight() + m_layout.rowSpacing);
}

qint64 ArtistGridView::rowCount() const
{
    if (m_contentCase != ContentCase::grid)
        return 0;
    const qint64 columns = std::max<qint64>(m_layout.columnCount, 1);
    // Rounds up so that a partly filled last row counts: 11 artists in 5 columns give (11 + 4) / 5
    // = 3 rows, and no artists give 0.
    return (qint64(m_shownCount) + columns - 1) / columns;
}

double ArtistGridView::documentHeight() const
{
    const qint64 rows = rowCount();
    // Spacing lies between rows and not after the last: 3 rows of 190 with a spacing of 20 take
    // 570 + 40 = 610.
    const double tiles = rows > 0 ? double(rows) * rowHeight() + double(rows - 1) * m_layout.rowSpacing : 0;
    return firstRowTop() + tiles + barPadding();
}

// Depends on the bar style, on whether a track is loaded and on the view's width, so a change in
// any of them has to lead to a relayout, or the scroll range goes stale.
double ArtistGridView::barPadding() const
{
    const QString style = m_settings.stringValue(artistGridBarStyleKey).value_or(QStringLiteral("bar"));
    const bool loaded = m_engine && m_engine->currentTrack();
    const double bar = style == QStringLiteral("compact") && loaded ? kCompactBarPadding : kDefaultBarPadding;
    // The tile-size slider floats over the grid's foot: the last row scrolls clear of it.
    return std::max(bar, BrowseKeepAliveTileSizeSliderOverlay::reservedHeight(loaded, style, width()));
}

// The order of the tests matters. Forced skeletons win over everything, an empty library is
// reported as such even during a search, and an empty result counts as a miss only once the answer
// is in; until then the case is awaiting, which shows nothing.
void ArtistGridView::chooseContentCase()
{
    ContentCase next = ContentCase::grid;
    if (m_forceSkeletons)
        next = ContentCase::skeleton;
    else if (m_model.artists().isEmpty())
        next = ContentCase::libraryEmpty;
    else if (filteredSortedArtists().isEmpty())
        next = isAwaitingSurfaceMatch() ? ContentCase::awaiting : ContentCase::searchMiss;
    // An unchanged case needs no work if it has no widget of its own or its widget already exists,
    // so repeated refreshes keep the same skeleton or empty state.
    if (next == m_contentCase && (next == ContentCase::grid || next == ContentCase::awaiting || contentCaseWidget()))
        return;
    m_contentCase = next;
    // Both pointers are cleared before a new widget is made, so at most one of them is set and
    // contentCaseWidget() cannot return a deleted one.
    delete m_skeleton;
    m_skeleton = nullptr;
    delete m_empty;
    m_empty = nullptr;
    switch (next) {
    case ContentCase::skeleton:
        m_skeleton = new ArtistGridSkeletonView(this);
        m_skeleton->setGridLayout(m_layout);
        m_skeleton->setTokens(m_tokens);
        break;
    case ContentCase::libraryEmpty:
    case ContentCase::searchMiss:
        m_empty = new BrowseEmptyStateView(m_motion, this);
        m_empty->setContent(next == ContentCase::libraryEmpty ? artistsLibraryEmptyContent() : artistsSearchMissContent());
        m_empty->setTokens(m_tokens);
        break;
    case ContentCase::awaiting:
    case ContentCase::grid: break;
    }
    // The widget is a child of the view, not of the viewport, so it stays visible when the
    // viewport is hidden below; no layout manages it, so its geometry is set by hand here and in
    // resizeEvent().
    if (QWidget* shown = contentCaseWidget()) {
        shown->setGeometry(rect());
        shown->show();
    }
    // Hiding the viewport hides the headline and the bottom fade as well, since they are its
    // children.
    viewport()->setVisible(next == ContentCase::grid);
    if (next != ContentCase::grid)
        m_rows.dropAll();
}

QWidget* ArtistGridView::contentCaseWidget() const
{
    if (m_skeleton)
        return m_skeleton;
    return m_empty;
}

void ArtistGridView::relayout()
{
    // A relayout asked for by this one (a scroll its range moved, an animation's first value) runs
    // once it is over, never inside it.
    m_passes.run(0, [this] { relayoutNow(); });
}

// One layout pass, in a fixed order: headline size, scroll range, headline position, then the
// rows. The headline's height feeds firstRowTop(), and through it the document height and each
// row's place.
void ArtistGridView::relayoutNow()
{
    const double band = m_layout.rowWidth();
    const int bandWidth = int(std::floor(band));
    if (bandWidth != m_headlineHeightWidth) { // measuring the title is the dear part of a pass
        m_headlineHeightWidth = bandWidth;
        m_headline->resize(bandWidth, m_headline->heightForWidth(bandWidth));
    }
    QScrollBar* bar = verticalScrollBar();
    // Rounded up so that a last fraction of a pixel can still be scrolled to, and held at 0 when
    // the content is shorter than the viewport.
    const int range = std::max(0, int(std::ceil(documentHeight())) - viewport()->height());
    // Narrowing the range can move the scroll value, which calls scrollContentsBy() in the middle
    // of this pass. The value is read after this line, so the headline and rows use the corrected
    // one.
    bar->setRange(0, m_contentCase == ContentCase::grid ? range : 0);
    bar->setPageStep(viewport()->height());
    // The headline scrolls with the content by being moved: its place is 28 + 8 = 36 at the top,
    // and -64 at scroll value 100.
    m_headline->move(int(std::lround(m_layout.horizontalPadding)), int(kTopPadding + kHeadlineTop) - bar->value());
    syncLiveRows();
}

// Brings the live cells in line with the scroll position: rows out of view are let go, then each
// row in view is shown at its place.
void ArtistGridView::syncLiveRows()
{
    const double top = verticalScrollBar()->value();
    const double pitch = rowHeight() + m_layout.rowSpacing;
    const RowSpan span = rowsMeeting(top, top + viewport()->height(), firstRowTop(), rowCount(), pitch);
    const qint64 columns = std::max<qint64>(m_layout.columnCount, 1);
    const BrowseGridLiveScrollPin::LayoutKey pinKey{columns, m_layout.tileSize};
    BrowseGridLiveScrollPin::declareLayout(kPinSurface, pinKey);
    // Done before the loop below, so that the cells let go here can be reused by takeCell() for
    // the rows coming into view.
    m_rows.dropRowsUnless([&](qint64 index, const auto&) { return index >= span.first && index <= span.last; },
                          [&](qint64 index, const auto& cells) { BrowseGridLiveScrollPin::forgetRow(kPinSurface, pinKey, index, cells); });
    // A span with first beyond last holds no rows, so there is nothing to fill.
    if (span.first > span.last)
        return;
    const QList<ArtistSummary>& shown = filteredSortedArtists();
    for (qint64 index = span.first; index <= span.last; ++index) {
        const auto fill = [&](std::vector<ArtistGridCell*>& cells) {
            // The last row may be short: with 11 artists and 5 columns, row 2 runs from 10 to
            // min(15, 11), which is one cell.
            const qint64 end = std::min<qint64>(index * columns + columns, shown.size());
            for (qint64 i = index * columns; i < end; ++i)
                cells.push_back(takeCell(shown[i]));
        };
        // Cells are placed in viewport coordinates, so the scroll offset is taken off: a row at
        // 534 with scroll value 500 lands at y 34. The pin below gets the content coordinate
        // instead.
        m_rows.showRow(index, fill, m_layout.horizontalPadding, m_layout.tileSize + m_layout.spacing,
                       int(std::lround(rowTop(index) - top)));
        if (const auto* cells = m_rows.cellsOfRow(index))
            BrowseGridLiveScrollPin::reportRow(kPinSurface, pinKey, index, *cells, rowTop(index));
    }
    // Cells created in this pass are newer children of the viewport and would stack above the
    // fade.
    m_fade->raise();
    m_keys->sync();
}

// Works from calculated geometry, so it can reveal a row that has no cells yet.
void ArtistGridView::revealRow(qint64 row)
{
    revealGridRow(*verticalScrollBar(), rowTop(row), rowHeight(), barPadding(), viewport()->height());
}

ArtistGridCell* ArtistGridView::takeCell(const ArtistSummary& artist)
{
    // The name and id are captured by value, because the cell outlives this reference into the
    // list, which a refresh may replace.
    auto tap = [this, name = artist.artist, id = artist.browseArtistId] { m_model.openArtistDetailFromBrowseFacet(name, id); };
    if (ArtistGridCell* cell = m_rows.takeSpare()) {
        // The spare cell may date from before a change of tile size, so its diameter is set again.
        cell->setAvatarDiameter(m_layout.tileSize);
        cell->setArtist(artist, std::move(tap));
        return cell;
    }
    auto* cell = new ArtistGridCell(artist, m_layout.tileSize, std::move(tap), m_model, m_engine, m_environment, viewport());
    RoundGridKeys::markCell(cell);
    // setTokens() on the view reaches the cells that exist when it runs, so a cell made later
    // takes the stored theme here.
    cell->setTokens(m_tokens);
    return cell;
}

QList<ArtistGridCell*> ArtistGridView::cellsInView() const { return m_rows.cellsInView(); }

QList<qint64> ArtistGridView::liveRowIndices() const { return m_rows.rowIndices(); }

// ---- Chrome, theme, events ----

void ArtistGridView::updateChrome()
{
    // Visibility is part of the test because the view is kept alive behind other sections, and its
    // signals still arrive while it is hidden.
    const bool owns = ownsNavigationChrome() && isVisible();
    BrowseGridLiveScrollPin::syncBinding(kPinSurface, this, owns);
    m_dock->publish(owns, !filteredSortedArtists().isEmpty(), QStringLiteral("Artists"),
                    [this] { playVisibleArtists(); }, [this] { shuffleVisibleArtists(); });
    // When the grid is itself the top-level window, window() returns the grid and the title is
    // left alone.
    if (owns && window() && window() != this)
        window()->setWindowTitle(QStringLiteral("Artists"));
}

void ArtistGridView::setForceBrowseSkeletons(bool force)
{
    if (force == m_forceSkeletons)
        return;
    m_forceSkeletons = force;
    // The list has not changed, so a full refresh() is not needed; the case still has to be chosen
    // first, because the row count depends on it.
    chooseContentCase();
    relayout();
}

void ArtistGridView::setTokens(const ThemeTokens& tokens)
{
    // Kept because the skeleton, the empty state and new cells are created later and take their
    // theme from this copy.
    m_tokens = tokens;
    m_headline->setTokens(tokens);
    m_fade->setTokens(tokens);
    m_toolbarPlay->setTokens(tokens);
    m_toolbarShuffle->setTokens(tokens);
    m_sort->setTokens(tokens);
    if (m_skeleton)
        m_skeleton->setTokens(tokens);
    if (m_empty)
        m_empty->setTokens(tokens);
    m_rows.forEachCell([&tokens](ArtistGridCell* cell) { cell->setTokens(tokens); });
    m_keys->setAccent(tokens.accent);
    setBrowseSectionPalette(*this, tokens);
}

void ArtistGridView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (QWidget* shown = contentCaseWidget())
        shown->setGeometry(rect());
    // The width policy is told of the new size before applyLayout() packs to the width it gives.
    m_viewport->gridResized(*this, true);
    applyLayout();
}

// Replaces the base handling: cells and headline are placed anew from the scroll value, so the
// deltas are not needed.
void ArtistGridView::scrollContentsBy(int, int) { relayout(); }

void ArtistGridView::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    // The header's Play and Shuffle, drawn above the tiles, come before them in Tab order.
    TabOrder::placeBefore(m_headline, this);
    // hideEvent() cancels the pending query update, so it is scheduled again for the text still in
    // the field.
    m_model.scheduleBrowseSurfaceQueryUpdate(m_searchQuery);
    m_coverPrefetchSignature.clear(); // ask again: covers may have been dropped meanwhile
    prefetchCovers();
    m_viewport->policy().appeared();
    applyLayout();
    // Qt already reports the widget as visible during its show event, so the ownership test in
    // updateChrome() can succeed here.
    updateChrome();
}

void ArtistGridView::keyPressEvent(QKeyEvent* event)
{
    // The grid's keys get the event first; the base class would use the arrow keys for scrolling.
    if (!m_keys->keyPress(event))
        QAbstractScrollArea::keyPressEvent(event);
}

void ArtistGridView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    m_keys->focusIn();
}

void ArtistGridView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    m_keys->focusOut();
}

// Undoes what showing set up: the pending query update, the dock's playback actions and the scroll
// pin binding are all given up, and showEvent() sets them up again.
void ArtistGridView::hideEvent(QHideEvent* event)
{
    QAbstractScrollArea::hideEvent(event);
    m_model.cancelBrowseSurfaceQueryUpdate();
    m_dock->withdraw();
    BrowseGridLiveScrollPin::unbind(this);
}

} // namespace kavro
