/*
 * Runs the Genres or Composers page. It gathers the settings, the model's state and the typed
 * query into one TagBrowseSearchInput and derives the lists, the content shown, playback and the
 * toolbar from it. Signals and edits lead to refresh(), which syncs the stabilizers, pushes lists
 * that changed, chooses between layouts, skeleton and empty view, and updates the chrome, in that
 * order. The grid and the optional genre split stay built and are switched by visibility. Showing
 * the widget runs appear() and hiding it runs disappear(), during which refresh() does nothing.
 */
#include "KavroApp/Tags/BrowseTagsView.h"

#include "KavroApp/Model/GenreBrowseLiveDebug.h"

#include "KavroApp/Probes/BrowseTileSizeSliderChromeProbe.h"
#include "KavroApp/Browse/BrowseKeepAliveTileSizeSliderOverlay.h"

#include "KavroApp/AlbumGrid/AlbumBrowseSortKey.h"
#include "KavroApp/Artists/ArtistGridMetrics.h"
#include "KavroApp/Tags/TagGridSkeletonView.h"
#include "KavroApp/Browse/BrowseDockPlaybackSync.h"
#include "KavroApp/Browse/BrowseEmptyState.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/BrowseSectionSurface.h"
#include "KavroApp/Browse/BrowseSortMenu.h"
#include "KavroApp/Browse/BrowseToolbarHost.h"
#include "KavroApp/Browse/BrowseToolbarIconButton.h"
#include "KavroApp/Browse/BrowseToolbarPrimaryActions.h"
#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/Browse/PlaybackBarSurface.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Tags/BrowseTagsToolbar.h"
#include "KavroApp/Tags/GenreListSkeletons.h"
#include "KavroApp/Tags/GenreListSplitView.h"
#include "KavroApp/Tags/TagGridView.h"
#include "KavroApp/Theme/ThemeController.h"
#include "LibraryCore/Support/KavroPerf.h"
#include "LibraryCore/Support/Scheduler.h"
#include "LibraryCore/Support/SettingsStore.h"
#include "LibraryCore/Support/Text.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QPainter>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QSlider>

namespace kavro {

Q_LOGGING_CATEGORY(lcTagBrowse, "kavro.genreBrowse")

namespace {

// The settings read here and the valueChanged handler in the constructor use the same constants,
// so a value and its live update cannot drift apart in spelling.
const QString tileSizeKey = QStringLiteral("browseTagGridPreferredTileSize");
const QString albumSortKey = QStringLiteral("albumBrowseSortKey");
const QString barStyleKey = QStringLiteral("playbackBarStyle");
const QString barBlurKey = QStringLiteral("playbackBarUseBlur");
const QString barStrengthKey = QStringLiteral("playbackBarTranslucentStrength");

constexpr int kSliderWidth = 72;
constexpr int kSliderHeight = 16;
// 72 + 20 = 92 wide and 16 + 6 = 22 high. The 10 and the 3 are also the margins of the row in
// buildSlider(): change them together or the slider no longer fits its capsule.
constexpr int kCapsuleWidth = kSliderWidth + 2 * 10;
constexpr int kCapsuleHeight = kSliderHeight + 2 * 3;

// The slider's ground: the compact playback bar's capsule, so the two read as one family.
class TagSliderCapsule final : public QWidget {
public:
    TagSliderCapsule(SettingsStore& settings, QWidget* parent) : QWidget(parent), m_settings(settings)
    {
        setObjectName(QStringLiteral("tagTileSizeSlider"));
        setFixedSize(kCapsuleWidth, kCapsuleHeight);
    }
    // Written from outside by setTokens(), which calls update() afterwards; a plain assignment
    // does not repaint.
    ThemeTokens tokens;
    ColorScheme scheme = ColorScheme::Light;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Half a pixel in on each side, which turns 92 x 22 into 91 x 21, so a one-pixel line
        // along the edge stays inside the widget. The fill is read from the settings at each paint
        // and not kept here.
        PlaybackBarMatchedCapsule::paint(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5),
                                         PlaybackBarSurfaceFill::settings(m_settings), tokens, scheme);
    }

private:
    // Held by reference: the store has to outlive the capsule.
    SettingsStore& m_settings;
};

// The title doubles as the noun, in lower case: "Genres" gives "No genres" here and "No matching
// genres" in searchMissContent().
BrowseEmptyStateContent libraryEmptyContent(const BrowseTagsConfig& config)
{
    const BrowseLayeredIconStyle style = BrowseLayeredIconStyle::matching(config.systemImage);
    return {QStringLiteral("No ") + config.title.toLower(), BrowseEmptyStateCopy::libraryEmpty(style), style, 280};
}

BrowseEmptyStateContent searchMissContent(const BrowseTagsConfig& config)
{
    const BrowseLayeredIconStyle style{QStringLiteral("magnifyingglass"), QStringLiteral("magnifyingglass"), 0.54};
    return {QStringLiteral("No matching ") + config.title.toLower(),
            BrowseEmptyStateCopy::searchMiss(config.title.toLower()), style, 280};
}

} // namespace

// The model and the settings store must be there, as they are used without a test. The engine, the
// environment, the scheduler and the motion preference may be null, and what depends on them is
// then left out or falls back.
BrowseTagsView::BrowseTagsView(BrowseTagsServices services, BrowseTagsConfig config, BrowseTagsBindings bindings,
                               QWidget* parent)
    : QWidget(parent),
      m_services(services),
      m_model(*services.model),
      m_config(std::move(config)),
      m_bindings(std::move(bindings)),
      m_motion(services.motion ? *services.motion : MotionPreference::system())
{
    setObjectName(isGenreSurface() ? QStringLiteral("genres") : QStringLiteral("composers"));
    setAccessibleName(isGenreSurface() ? QStringLiteral("Genres") : QStringLiteral("Composers"));
    setAutoFillBackground(true);
    m_dock = std::make_unique<BrowseDockPlaybackSync>(isGenreSurface() ? QStringLiteral("genres")
                                                                       : QStringLiteral("composers"));
    // Read before the build steps: the layouts take their visibility from the mode, and the picker
    // asks for it while it is being constructed.
    m_viewMode = storedViewMode();
    // Without an engine there are no playback actions, and play() and shuffle() do nothing.
    if (m_services.engine)
        m_playback = std::make_unique<TagPlaybackActions>(TagPlaybackPort::live(m_model, *m_services.engine));

    // The order matters: buildSlider() connects to the grid that buildLayouts() makes, and the
    // first refresh() at the end of the constructor sets the buttons that buildToolbar() makes.
    buildLayouts();
    buildSlider();
    buildToolbar();
    browseToolbarClearsSearchOnEscape(
        this, [this] { return m_query; }, [this] { setSearchQuery(QString()); });

    connect(&m_model, &LibraryModel::browseSurfaceQueryMatchChanged, this, &BrowseTagsView::refresh);
    connect(&m_model, &LibraryModel::browseSurfaceQueryMatchedTextChanged, this, [this] {
        // refresh() makes this test itself; made here, it also keeps the genre selection from
        // moving while the surface is going away.
        if (m_disappearing)
            return;
        refresh();
        syncGenreListSelectionToSearchResults();
    });
    connect(&m_model, &LibraryModel::browseSurfaceQueryIsUpdatingChanged, this, [this] {
        // The signal comes at the start and at the end of an update; the selection is moved only
        // once the update is over.
        if (!m_model.browseSurfaceQueryIsUpdating())
            syncGenreListSelectionToSearchResults();
    });
    connect(&m_model, &LibraryModel::genreListSelectionChanged, this, &BrowseTagsView::refresh);
    connect(&m_model, &LibraryModel::genreDrillAlbumsChanged, this, &BrowseTagsView::refresh);
    if (isGenreSurface()) {
        // A large genre's sort would hold the turn its albums land in: the read's worker makes it.
        m_model.setGenreAlbumsWarmer([self = QPointer(this)]() -> std::function<void(const QList<AlbumSummary>&)> {
            // The model can hold this function longer than the view lives; with the view gone it
            // hands back an empty function.
            if (!self)
                return nullptr;
            // The sort text is read now and copied into the inner function, which does not touch
            // the view and so can run on the worker.
            return [raw = self->albumSortRaw()](const QList<AlbumSummary>& albums) {
                TagBrowseSearch::warmGenreColumnAlbums(albums, raw);
            };
        });
    }
    connect(&m_model, &LibraryModel::genreListAlbumsLoadingChanged, this, &BrowseTagsView::refresh);
    connect(&m_model, &LibraryModel::contentSectionChanged, this, &BrowseTagsView::handleSectionChange);
    connect(&m_model.navigation, &MainSurfaceNavigationStore::drillChanged, this, &BrowseTagsView::updateChrome);
    // One handler for all settings, chosen by key: sort keys rebuild the lists, the view mode
    // switches the layout, the tile size moves the thumb, and the playback bar's settings move the
    // slider.
    connect(m_services.settings, &SettingsStore::valueChanged, this, [this](const QString& key) {
        if (key == m_bindings.tagSortSettingsKey || key == albumSortKey) {
            refresh();
        } else if (m_bindings.viewModeSettingsKey && key == *m_bindings.viewModeSettingsKey) {
            const BrowseTagViewMode stored = storedViewMode();
            if (stored != m_viewMode) {
                // Set before handleViewModeChange(), whose steps read m_viewMode through
                // searchInput() and would otherwise work for the old mode.
                m_viewMode = stored;
                handleViewModeChange(stored);
            }
        } else if (key == tileSizeKey) {
            const double size = m_services.settings->doubleValue(tileSizeKey).value_or(kDefaultTileSize);
            // A thumb held by the user is left alone. Otherwise it is moved with its signals
            // blocked, or valueChanged would schedule the stored size as if the user had just
            // chosen it.
            if (m_slider && !m_slider->isSliderDown()) {
                const QSignalBlocker quiet(m_slider);
                m_slider->setValue(int(std::lround(size)));
            }
        } else if (key == barStyleKey || key == barBlurKey || key == barStrengthKey) {
            placeSlider();
        }
    });
    // Whether there is a current track is one of the values that decide how far above the bottom
    // edge the slider stands.
    if (m_services.engine)
        connect(m_services.engine, &PlaybackEngine::currentTrackChanged, this, &BrowseTagsView::placeSlider);
    if (BrowseEnvironment* environment = m_services.environment) {
        // Taken straight into the member, so the refresh() that ends the constructor already knows
        // whether to show the skeleton.
        m_forceSkeletons = environment->forceBrowseSkeletons();
        environment->followThemeAndSkeletons(
            this, [this](const ThemeTokens& tokens) { setTokens(tokens); },
            [this](bool force) { setForceBrowseSkeletons(force); });
        m_cluster->followEnvironment(*environment);
        const auto widthChanged = [this] {
            m_cluster->setUsesCompactLayout(usesCompactBrowseToolbar());
            placeSlider();
        };
        // Called once by hand for the width as it stands; the connection below brings later
        // changes.
        widthChanged();
        connect(environment, &BrowseEnvironment::browseDetailContentWidthChanged, this, widthChanged);
        connect(&environment->theme(), &ThemeController::tokensChanged, this, [this] {
            if (m_sliderCapsule)
                m_sliderCapsule->update();
        });
    }
    // Fills the lists before the first show. The widget is not visible yet, so updateChrome()
    // claims neither the dock nor the window title.
    refresh();
}

// Defaulted here, where the includes make the types behind the owning pointers complete.
BrowseTagsView::~BrowseTagsView() = default;

// True while the model shows this surface's section and no drill is open over it. The window
// title, the dock's actions and the viewport activation all depend on it.
bool BrowseTagsView::ownsNavigationChrome() const
{
    const auto section = isGenreSurface() ? LibraryNavigation::Section::genres : LibraryNavigation::Section::composers;
    return m_model.contentSection() == section && !m_model.navigation.drill();
}

bool BrowseTagsView::usesCompactBrowseToolbar() const
{
    // Without an environment the width is unknown and the toolbar keeps its full layout.
    return m_services.environment
        && BrowseToolbarPrimaryActions::usesCompactLayoutFor(m_services.environment->browseDetailContentWidth());
}

// ---- Building ----

void BrowseTagsView::buildLayouts()
{
    // One parent for both layouts, so that chooseContentCase() can hide them together under a
    // skeleton or an empty view without destroying them.
    m_layers = new QWidget(this);
    m_layers->setObjectName(QStringLiteral("tagLayouts"));
    m_grid = new TagGridView(m_services, m_config, playActions(), m_layers);
    m_grid->setOwnsNavigationChrome([this] { return ownsNavigationChrome(); });
    m_gridWidget = m_grid;
    // Not built for a surface without the list layout; the other methods test both pointers for
    // null before using them.
    if (m_config.usesListSplitLayout) {
        m_split = new GenreListSplitView(m_services, m_config, playActions(), m_layers);
        m_splitWidget = m_split;
    }
    applyModeVisibility();
}

BrowseTagsPlayActions BrowseTagsView::playActions()
{
    // A row or tile acts on its own tag, as the first visible one outside the album column's search.
    const auto stateFor = [this](const BrowseTagSummary& tag) {
        // The state is taken at the click, not when the actions are made. For a tile "Jazz" the
        // first visible tag becomes "Jazz" and the mode grid, even while the list is showing.
        TagPlaybackState state = playbackState();
        state.firstVisibleTag = tag.name;
        state.search.viewMode = BrowseTagViewMode::grid;
        return state;
    };
    BrowseTagsPlayActions actions;
    actions.playTag = [this, stateFor](const BrowseTagSummary& tag) {
        // Genres take the path of a genre list row, with the playback state unaltered; Composers
        // play the altered state. Shuffle below uses the altered state for both.
        if (isGenreSurface())
            playGenreListRow(tag.name);
        else if (m_playback)
            m_playback->play(stateFor(tag));
    };
    actions.shuffleTag = [this, stateFor](const BrowseTagSummary& tag) {
        if (m_playback)
            m_playback->shuffle(stateFor(tag));
    };
    actions.playHeadline = [this] { play(); };
    actions.shuffleHeadline = [this] { shuffle(); };
    return actions;
}

// Leaves the capsule and the slider unset where the config asks for none, which is why their other
// users test them first.
void BrowseTagsView::buildSlider()
{
    if (!m_config.showsInlineTileSizeSlider)
        return;
    auto* capsule = new TagSliderCapsule(*m_services.settings, this);
    m_sliderCapsule = capsule;
    new BrowseTileSizeSliderChromeProbe::ProbeView(capsule); // the resize stress reads where it sits
    auto* row = new QHBoxLayout(capsule);
    row->setContentsMargins(10, 3, 10, 3);
    row->setSpacing(0);
    m_slider = new QSlider(Qt::Horizontal, capsule);
    m_slider->setObjectName(QStringLiteral("tagTileSizeSliderControl"));
    m_slider->setAccessibleName(QStringLiteral("Tile size"));
    m_slider->setRange(int(kSliderMinimum), int(kSliderMaximum));
    m_slider->setFixedSize(kSliderWidth, kSliderHeight);
    m_slider->setAttribute(Qt::WA_MacMiniSize);
    // Set before valueChanged is connected, so the stored size is not scheduled again as a new
    // one. The slider holds whole numbers: a stored 187.6 shows as 188.
    m_slider->setValue(int(std::lround(m_services.settings->doubleValue(tileSizeKey).value_or(kDefaultTileSize))));
    row->addWidget(m_slider);
    // The grid debounces the size and stores it once settled.
    connect(m_slider, &QSlider::valueChanged, this,
            [this](int value) { m_grid->scheduleLayoutTileSize(double(value), true); });
    // The way back, from the grid to the thumb. During a drag the grid's debounced size trails the
    // thumb and would pull it back, so it is ignored; the blocked signals keep the two connections
    // from calling each other in a circle.
    connect(m_grid, &TagGridView::layoutTileSizeChanged, m_slider, [this](double size) {
        if (m_slider->isSliderDown())
            return;
        const QSignalBlocker quiet(m_slider);
        m_slider->setValue(int(std::lround(size)));
    });
}

void BrowseTagsView::buildToolbar()
{
    // Holds Play and Shuffle as one widget, which the cluster takes below and which updateChrome()
    // shows or hides through setShowsPlayback().
    auto* playback = new QWidget(this);
    auto* row = new QHBoxLayout(playback);
    row->setContentsMargins(6, 0, 6, 0);
    row->setSpacing(8);
    const bool genres = isGenreSurface();
    m_play = new BrowseToolbarIconButton(QStringLiteral("play.fill"), false, BrowseToolbarIconAccent::neutral,
                                         QStringLiteral("Play"), playback);
    m_play->setToolTip(genres ? QStringLiteral("Play from the first album or genre tile in the current view, then "
                                               "continue in order")
                              : QStringLiteral("Play the first composer tile in the current view"));
    m_shuffle = new BrowseToolbarIconButton(QStringLiteral("shuffle"), false, BrowseToolbarIconAccent::neutral,
                                            QStringLiteral("Shuffle"), playback);
    m_shuffle->setToolTip(genres ? QStringLiteral("Shuffle play across the current genre (or first visible genre)")
                                 : QStringLiteral("Shuffle play the first composer tile in the current view"));
    row->addWidget(m_play);
    row->addWidget(m_shuffle);
    connect(m_play, &QAbstractButton::clicked, this, &BrowseTagsView::play);
    connect(m_shuffle, &QAbstractButton::clicked, this, &BrowseTagsView::shuffle);

    const QString tagHelp = genres ? QStringLiteral("Sort genres") : QStringLiteral("Sort composers");
    // A chosen row only writes its setting. The lists are sorted again when the store reports the
    // change to the handler in the constructor.
    m_sort = new BrowseToolbarSortMenuButton(
        tagHelp,
        [this] {
            // Read when the menu opens: the albums' sort while the genre column is searched.
            return BrowseTagsToolbarSortMenu::items(
                sortsAlbums(), albumSortRaw(), tagSortRaw(),
                [this](const QString& raw) { m_services.settings->setString(albumSortKey, raw); },
                [this](const QString& raw) { m_services.settings->setString(m_bindings.tagSortSettingsKey, raw); });
        },
        this);
    m_cluster = new BrowseToolbarPrimaryActions(false, std::nullopt,
                                                genres ? QStringLiteral("Search in Genres")
                                                       : QStringLiteral("Search in Composers"),
                                                false, true, nullptr, playback, m_sort, this);
    connect(m_cluster, &BrowseToolbarPrimaryActions::searchTextEdited, this, &BrowseTagsView::setSearchQuery);
    // Without the list layout there is one mode and nothing to pick: the picker stays null, which
    // the toolbar accepts.
    if (m_config.usesListSplitLayout)
        m_picker = new BrowseTagViewModePicker([this] { return m_viewMode; },
                                               [this](BrowseTagViewMode mode) { setViewMode(mode); }, this);
    // Made last, because it becomes the parent of the finished cluster and picker.
    m_toolbar = new BrowseTagsToolbar(m_cluster, m_picker, this);
    m_toolbar->setObjectName(genres ? QStringLiteral("genresToolbar") : QStringLiteral("composersToolbar"));
    m_toolbar->hide(); // until the window's strip takes it
}

// ---- Inputs ----

QString BrowseTagsView::tagSortRaw() const
{
    return m_services.settings->stringValue(m_bindings.tagSortSettingsKey).value_or(QStringLiteral("nameAscending"));
}

QString BrowseTagsView::albumSortRaw() const
{
    return m_services.settings->stringValue(albumSortKey).value_or(QStringLiteral("artistAlbum"));
}

BrowseTagViewMode BrowseTagsView::storedViewMode() const
{
    // A surface without a key for its mode is a grid for good; setViewMode() refuses to change it
    // for the same reason.
    if (!m_bindings.viewModeSettingsKey)
        return BrowseTagViewMode::grid;
    return browseTagViewModeFromStoredText(
        m_services.settings->stringValue(*m_bindings.viewModeSettingsKey).value_or(QStringLiteral("grid")));
}

// A fresh snapshot at each call, so it can't go stale, but it costs a read of the tags and, with
// pinning, a walk over all of them. A method that asks several questions should take one snapshot
// and reuse it, as pushLists() does.
TagBrowseSearchInput BrowseTagsView::searchInput() const
{
    TagBrowseSearchInput in;
    in.kind = m_config.kind;
    // The tag functions may be unset; the lists are then empty.
    in.tags = m_bindings.tags ? m_bindings.tags() : QList<BrowseTagSummary>{};
    in.pinnedTags = m_bindings.pinnedTags ? m_bindings.pinnedTags() : QList<BrowseTagSummary>{};
    if (m_config.showsGenrePinning)
        for (const BrowseTagSummary& tag : std::as_const(in.tags))
            if (m_config.isPinned(tag.name))
                in.pinnedNames.insert(tag.name);
    in.showsGenrePinning = m_config.showsGenrePinning;
    in.usesListSplitLayout = m_config.usesListSplitLayout;
    in.viewMode = m_viewMode;
    in.query = m_query;
    in.tagSortRaw = tagSortRaw();
    in.albumSortRaw = albumSortRaw();
    // The query is what is typed now, and the matched text is what the model's match belongs to.
    // The two differ until the scheduled update has caught up, so both go into the snapshot.
    in.matchedText = m_model.browseSurfaceQueryMatchedText();
    in.surfaceMatch = m_model.browseSurfaceQueryMatch();
    in.genreListSelection = m_model.genreListSelection();
    in.genreDrillAlbums = m_model.genreDrillAlbums();
    return in;
}

QList<BrowseTagSummary> BrowseTagsView::filteredSortedPinnedTags() const
{
    return m_stabilizers.filteredSortedPinnedTags(searchInput());
}

QList<BrowseTagSummary> BrowseTagsView::filteredSortedUnpinnedTags() const
{
    return m_stabilizers.filteredSortedUnpinnedTags(searchInput());
}

// Read from the lists last pushed to the grid, so Play starts from what is on the screen. Pinned
// tags come first, then the others; with both lists empty there is none.
std::optional<QString> BrowseTagsView::firstVisibleTagTile() const
{
    if (!m_pushedPinned.isEmpty())
        return m_pushedPinned.first().name;
    if (!m_pushedUnpinned.isEmpty())
        return m_pushedUnpinned.first().name;
    return std::nullopt;
}

bool BrowseTagsView::hasBrowsableContent() const { return TagBrowseSearch::hasBrowsableContent(searchInput()); }

void BrowseTagsView::tagsChanged()
{
    const qsizetype count = m_bindings.tags ? m_bindings.tags().size() : 0;
    // A negative count means none was taken yet, so the first call is not a change. Going from 40
    // tags to 41 is one; a renamed tag leaves the count alone and only refreshes.
    const bool countChanged = m_tagCount >= 0 && count != m_tagCount;
    m_tagCount = count;
    refresh();
    // After the refresh, so the lists already hold the new tags when the model looks for a default
    // selection.
    if (countChanged && showsListSplit())
        m_model.applyDefaultGenreListSelectionIfNeeded();
}

void BrowseTagsView::setSearchQuery(const QString& text)
{
    if (text == m_query)
        return;
    // Stored before the search field is written: if the field reports that text as an edit, the
    // call comes back here with an equal text and ends at the test above.
    m_query = text;
    // Needed when the change did not come from typing, such as Escape clearing the search; a field
    // that already has the text is not touched.
    if (m_cluster->searchText() != text)
        m_cluster->setSearchText(text);
    // Shows the new query at once against the match at hand. The model's own match for it is
    // scheduled below and arrives through the signals connected in the constructor, which refresh
    // again.
    refresh();
    adoptListSplitForActiveGenreSearchIfNeeded();
    m_model.scheduleBrowseSurfaceQueryUpdate(text);
    syncGenreListSelectionToSearchResults();
}

void BrowseTagsView::setViewMode(BrowseTagViewMode mode)
{
    if (!m_bindings.viewModeSettingsKey || mode == m_viewMode)
        return;
    // If the store reports the write at once, the handler in the constructor switches the surface
    // inside this call, and the comparison below then finds nothing left to do.
    m_services.settings->setString(*m_bindings.viewModeSettingsKey, toText(mode));
    // A store that tells nobody still switches the surface.
    const BrowseTagViewMode stored = storedViewMode();
    if (stored != m_viewMode) {
        m_viewMode = stored;
        handleViewModeChange(stored);
    }
}

// ---- Search and the genre list ----

void BrowseTagsView::adoptListSplitForActiveGenreSearchIfNeeded()
{
    // No value means the search asks for no change. An adopted mode goes through setViewMode() and
    // is therefore stored like one the user picked.
    if (const std::optional<BrowseTagViewMode> mode = TagBrowseSearch::viewModeAdoptedForSearch(searchInput()))
        setViewMode(*mode);
}

void BrowseTagsView::syncGenresListSplitActiveForBrowseChrome()
{
    const bool desired = TagBrowseSearch::desiredGenresListSplitActive(searchInput());
    if (m_model.genresListSplitActive() != desired)
        m_model.setGenresListSplitActive(desired);
}

void BrowseTagsView::syncGenreListSelectionToSearchResults()
{
    // First, because the step is worked out from what the stabilizers hold; with an outdated state
    // it could choose a genre for the previous search.
    syncStabilizersIfNeeded();
    const TagSearchStabilizers::SelectionStep step = m_stabilizers.genreListSelectionStep(searchInput());
    switch (step.kind) {
    case TagSearchStabilizers::SelectionStep::Kind::none: break;
    case TagSearchStabilizers::SelectionStep::Kind::applyDefault: m_model.applyDefaultGenreListSelectionIfNeeded(); break;
    // The new selection comes back as genreListSelectionChanged, which is connected to refresh(),
    // so nothing is pushed from here.
    case TagSearchStabilizers::SelectionStep::Kind::select: m_model.setGenreListSelection(step.genre); break;
    }
}

void BrowseTagsView::syncStabilizersIfNeeded()
{
    const TagBrowseSearchInput in = searchInput();
    // The token stands for the input the stabilizers depend on. While it is unchanged, sync() is
    // skipped, so repeated refreshes cost them nothing.
    const QString token = TagBrowseSearch::stabilityToken(in);
    if (token == m_stabilityToken)
        return;
    m_stabilityToken = token;
    m_stabilizers.sync(in);
}

// ---- Refresh ----

void BrowseTagsView::refresh()
{
    if (m_disappearing)
        return; // appear() refreshes; blocks made while the window hides or is deleted crash Qt
    // The order matters. The lists are filtered with the stabilizers' state, and updateChrome()
    // finds the first visible tag in the lists pushed just before; run earlier, it would set Play
    // by the old ones.
    syncStabilizersIfNeeded();
    pushLists();
    chooseContentCase();
    updateChrome();
}

void BrowseTagsView::pushLists()
{
    const TagBrowseSearchInput in = searchInput();
    QList<BrowseTagSummary> pinned = m_stabilizers.filteredSortedPinnedTags(in);
    QList<BrowseTagSummary> unpinned = m_stabilizers.filteredSortedUnpinnedTags(in);
    // Before the early return below, so the count is published at each refresh, even if the lists
    // are the same.
    m_model.publishBrowseShownCount(isGenreSurface() ? LibraryNavigation::Section::genres : LibraryNavigation::Section::composers,
                                    pinned.size() + unpinned.size());
    if (m_split) {
        QList<AlbumSummary> albums = m_stabilizers.filteredGenreColumnAlbums(in);
        // The flag tells "nothing pushed yet" from "pushed an empty list": a first, empty column
        // would equal the empty member and never reach the split. A new query is pushed even if it
        // finds the same albums, since the column receives it too.
        if (!m_albumsPushed || albums != m_pushedAlbums || m_query != m_pushedAlbumsQuery) {
            m_albumsPushed = true;
            m_pushedAlbums = std::move(albums);
            m_pushedAlbumsQuery = m_query;
            m_split->setColumnAlbums(m_pushedAlbums, m_query);
        }
        m_split->setSidebarSearchState(m_stabilizers.genresListSidebarSearchLoading(in),
                                       m_stabilizers.genresListSidebarSearchMiss(in));
    }
    // The section needs pinning, at least one pinned tag that passes the filter, and the grid
    // mode.
    m_grid->setShowsFavouriteSection(m_config.showsGenrePinning && !pinned.isEmpty()
                                     && m_viewMode == BrowseTagViewMode::grid);
    // Unchanged lists end here and spare both layouts a rebuild. As with the albums, the flag lets
    // a first, empty pair through.
    if (m_listsPushed && pinned == m_pushedPinned && unpinned == m_pushedUnpinned)
        return;
    m_listsPushed = true;
    m_pushedPinned = std::move(pinned);
    m_pushedUnpinned = std::move(unpinned);
    m_grid->setLists(m_pushedPinned, m_pushedUnpinned);
    if (m_split)
        m_split->setLists(m_pushedPinned, m_pushedUnpinned);
}

// The first case that holds wins: a forced skeleton, then an empty library, then a search with no
// match, then the layouts. An empty library with a query typed is thus shown as empty, not as a
// failed search.
void BrowseTagsView::chooseContentCase()
{
    const TagBrowseSearchInput in = searchInput();
    ContentCase next = ContentCase::layouts;
    if (m_forceSkeletons)
        next = ContentCase::skeleton;
    else if (!TagBrowseSearch::hasBrowsableContent(in))
        next = ContentCase::libraryEmpty;
    else if (m_stabilizers.showsSearchMissEmptyState(in))
        next = ContentCase::searchMiss;
    // The skeleton's look follows the mode: rebuilt when the mode changed under it.
    const bool skeletonStale = next == ContentCase::skeleton && m_skeleton
        && m_skeleton->property("listSplit").toBool() != showsListSplit();
    // Nothing to do for the same case, provided the widget it needs exists and a skeleton has the
    // look of the current mode.
    if (next == m_contentCase && !skeletonStale && (next == ContentCase::layouts || contentCaseWidget()))
        return;
    m_contentCase = next;
    // Both are dropped before one is built, so at most one exists at a time; contentCaseWidget()
    // relies on it. The pointers are cleared because setTokens() and layoutChildren() test them.
    delete m_skeleton;
    m_skeleton = nullptr;
    delete m_empty;
    m_empty = nullptr;
    switch (next) {
    case ContentCase::skeleton: {
        const QString label = QStringLiteral("Loading ") + m_config.title.toLower();
        if (!showsListSplit()) {
            // Cards of the grid's tile size and shape (the art and its caption).
            const double tile = m_grid->layoutTileSize();
            // The shape is height over width: a row height of 208 with tiles of 160 gives 1.3. A
            // tile size of 0 gives 1.0 instead of a division by zero.
            auto* skeleton = new TagGridSkeletonView(tile, tile > 0 ? m_grid->rowHeight() / tile : 1.0, label, this);
            skeleton->setTokens(m_tokens);
            m_skeleton = skeleton;
        } else {
            // The list layout's look: placeholder genre rows beside placeholder album panels.
            m_skeleton = new QWidget(this);
            m_skeleton->setAccessibleName(label);
            auto* row = new QHBoxLayout(m_skeleton);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(0);
            auto* sidebar = new GenreListSidebarSkeleton(8, m_skeleton);
            // The sidebar and the one-pixel line are fixed and the albums stretch: 1000 wide
            // leaves 1000 - 280 - 1 = 719 for them.
            sidebar->setFixedWidth(280);
            auto* divider = new QWidget(m_skeleton);
            divider->setFixedWidth(1);
            divider->setAutoFillBackground(true);
            QPalette line = divider->palette();
            line.setColor(QPalette::Window, withOpacity(m_tokens.border, 0.42));
            divider->setPalette(line);
            row->addWidget(sidebar);
            row->addWidget(divider);
            auto* albums = new GenreListAlbumsSkeleton(2, 8, m_skeleton);
            albums->setTokens(m_tokens);
            row->addWidget(albums, 1);
        }
        // Kept on the widget for the staleness test above, which compares it with the current mode
        // at the next refresh.
        m_skeleton->setProperty("listSplit", showsListSplit());
        break;
    }
    case ContentCase::libraryEmpty:
    case ContentCase::searchMiss:
        m_empty = new BrowseEmptyStateView(m_motion, this);
        m_empty->setContent(next == ContentCase::libraryEmpty ? libraryEmptyContent(m_config)
                                                              : searchMissContent(m_config));
        m_empty->setTokens(m_tokens);
        break;
    case ContentCase::layouts: break;
    }
    // A child made after its parent was laid out and shown gets neither a size nor visibility by
    // itself, so both are given here.
    if (QWidget* shown = contentCaseWidget()) {
        shown->setGeometry(rect());
        shown->show();
    }
    m_layers->setVisible(next == ContentCase::layouts);
    // The widget just made lies above its older siblings and would cover the slider.
    if (m_sliderCapsule)
        m_sliderCapsule->raise();
}

// Null while the layouts show; otherwise the one widget chooseContentCase() made.
QWidget* BrowseTagsView::contentCaseWidget() const
{
    if (m_skeleton)
        return m_skeleton;
    return m_empty;
}

void BrowseTagsView::applyModeVisibility()
{
    // Both stay built; only the one of the mode shows, takes clicks and is announced.
    const bool list = showsListSplit();
    if (m_splitWidget)
        m_splitWidget->setVisible(list);
    m_gridWidget->setVisible(!list);
    (list && m_splitWidget ? m_splitWidget : m_gridWidget)->raise();
}

void BrowseTagsView::updateChrome()
{
    // Taken once and used for the buttons, the dock and the slider, so they agree with each other.
    const TagPlaybackState state = playbackState();
    const bool enabled = TagPlayback::playEnabled(state);
    m_play->setEnabled(enabled);
    m_shuffle->setEnabled(enabled);
    m_cluster->setShowsPlayback(TagPlayback::showsToolbarPlayback(state));
    // The help names what the menu would sort now, by the same sortsAlbums() that picks the menu's
    // rows when it opens.
    const QString help = BrowseTagsToolbarSortMenu::help(
        sortsAlbums(), isGenreSurface() ? QStringLiteral("Sort genres") : QStringLiteral("Sort composers"));
    m_sort->setToolTip(help);
    m_sort->setAccessibleName(help);
    // With no tag at all there is nothing to sort.
    m_sort->setEnabled(!(isGenreSurface() ? m_model.genres() : m_model.composers()).isEmpty());
    if (m_picker)
        m_picker->refresh();
    if (m_sliderCapsule) {
        // Stays in place; shown only over a grid with tiles.
        const bool shows = m_viewMode == BrowseTagViewMode::grid && TagBrowseSearch::hasBrowsableContent(state.search);
        m_sliderCapsule->setVisible(shows);
    }
    // Visibility counts too: a hidden surface whose section is current must not take the dock or
    // the title.
    const bool owns = ownsNavigationChrome() && isVisible();
    // Called without ownership as well, so the dock sync learns that the surface lost it. The
    // functions hold a bare pointer to the view, which is why disappear() withdraws them.
    m_dock->publish(owns, enabled, m_config.title, [this] { play(); }, [this] { shuffle(); });
    // A surface that is its own top-level window leaves its title alone.
    if (owns && window() && window() != this)
        window()->setWindowTitle(m_config.title);
}

bool BrowseTagsView::sortsAlbums() const { return TagBrowseSearch::genreColumnAlbumSearchActive(searchInput()); }

// ---- Playback ----

TagPlaybackState BrowseTagsView::playbackState() const
{
    TagPlaybackState state;
    // The snapshot the filters use goes along with the state, so playback follows the same query,
    // sort and selection as the lists.
    state.search = searchInput();
    state.firstVisibleTag = firstVisibleTagTile();
    state.genreListAlbumsLoading = m_model.genreListAlbumsLoading();
    state.drillOpen = m_model.navigation.drill().has_value();
    return state;
}

bool BrowseTagsView::playEnabled() const { return TagPlayback::playEnabled(playbackState()); }

void BrowseTagsView::play()
{
    if (m_playback)
        m_playback->play(playbackState());
}

void BrowseTagsView::shuffle()
{
    if (m_playback)
        m_playback->shuffle(playbackState());
}

void BrowseTagsView::playGenreListRow(const QString& genre)
{
    if (m_playback)
        m_playback->playGenreListRow(genre, playbackState());
}

// ---- Slider ----

double BrowseTagsView::tileSizeSliderBottomInset(bool hasCurrentTrack, const QString& playbackBarStyleRaw,
                                                 double browseDetailContentWidth)
{
    return BrowseKeepAliveTileSizeSliderOverlay::bottomPadding(hasCurrentTrack, playbackBarStyleRaw, browseDetailContentWidth);
}

void BrowseTagsView::placeSlider()
{
    if (!m_sliderCapsule)
        return;
    const bool playing = m_services.engine && m_services.engine->currentTrack().has_value();
    // Without an environment the view's own width stands in for the detail area's.
    const double detailWidth = m_services.environment ? m_services.environment->browseDetailContentWidth() : width();
    const double inset = tileSizeSliderBottomInset(
        playing, m_services.settings->stringValue(barStyleKey).value_or(QStringLiteral("bar")), detailWidth);
    // The inset is measured from the bottom edge up to the capsule: 600 high with an inset of 20
    // puts its top at 600 - 20 - 22 = 558.
    m_sliderCapsule->move(int(std::lround(width() - kSliderTrailingPadding - kCapsuleWidth)),
                          int(std::lround(height() - inset - kCapsuleHeight)));
    m_sliderCapsule->raise();
}

// ---- Lifecycle ----

void BrowseTagsView::appear()
{
    m_appeared = true;
    if (m_slider) {
        // The size can have changed while the surface was away; the blocked signals keep this from
        // being scheduled as a choice of the user.
        const QSignalBlocker quiet(m_slider);
        m_slider->setValue(int(std::lround(m_services.settings->doubleValue(tileSizeKey).value_or(kDefaultTileSize))));
    }
    if (m_config.usesListSplitLayout)
        m_model.applyDefaultGenreListSelectionIfNeeded();
    // disappear() turned this flag off in the model; it is worked out again from the current mode
    // and search.
    syncGenresListSplitActiveForBrowseChrome();
    syncStabilizersIfNeeded();
    adoptListSplitForActiveGenreSearchIfNeeded();
    // disappear() cancelled any pending update, so the query still in the field is scheduled
    // again.
    m_model.scheduleBrowseSurfaceQueryUpdate(m_query);
    syncGenreListSelectionToSearchResults();
    // Activated now and twice more, after 32 and 152 milliseconds. Each late call checks first
    // that the surface still owns the chrome, so leaving quickly makes them do nothing.
    activateViewport(QStringLiteral("appear"));
    scheduleLateActivation(0.032, QStringLiteral("appear.late"));
    scheduleLateActivation(0.152, QStringLiteral("appear.late2"));
    if (const auto mark = readinessMark())
        qCInfo(lcTagBrowse).noquote() << QStringLiteral("ready surface=%1 %2").arg(mark->first, mark->second);
    // Last, so it shows the selection, mode and flags set above, and picks up whatever refresh()
    // skipped while disappear() ran.
    refresh();
    logShownContent();
}

void BrowseTagsView::logShownContent() const
{
    if (!isGenreSurface())
        return;
    if (showsListSplit()) {
        GenreBrowseLiveDebug::log(u"listSplit.appear", [] { return GenreBrowseLiveDebug::sinceToggleSuffix(); });
        return;
    }
    // The text is passed as a function, so the two lists are filtered for the count only if log()
    // calls it.
    GenreBrowseLiveDebug::log(u"grid.appear", [this] {
        return QStringLiteral("tags=") + QString::number(filteredSortedPinnedTags().size() + filteredSortedUnpinnedTags().size()) + u' '
            + GenreBrowseLiveDebug::sinceToggleSuffix();
    });
}

void BrowseTagsView::disappear()
{
    // Covers the calls below, whose signals can lead back to refresh(). The old value returns when
    // the method ends, so signals that arrive later are handled normally even while the surface is
    // hidden.
    const QScopedValueRollback quiet(m_disappearing, true);
    m_model.cancelBrowseSurfaceQueryUpdate();
    // Only a surface with the list layout clears the flag, so Composers does not turn off what
    // Genres set.
    if (m_config.usesListSplitLayout && m_model.genresListSplitActive())
        m_model.setGenresListSplitActive(false);
    m_dock->withdraw();
}

// Expects m_viewMode to hold the new mode already; both callers set it first.
void BrowseTagsView::handleViewModeChange(BrowseTagViewMode mode)
{
    QElapsedTimer elapsed;
    elapsed.start();
    GenreBrowseLiveDebug::log(u"viewMode.onChange",
                              [&] { return QStringLiteral("to=") + toText(mode) + u' ' + GenreBrowseLiveDebug::sinceToggleSuffix(); });
    if (m_config.usesListSplitLayout) {
        // Leaving the list parks its state in the model, and entering it makes sure that a genre
        // is selected where one is needed.
        if (mode == BrowseTagViewMode::grid)
            KavroPerf::measure(u"genreBrowse.parkListState", [this] { m_model.parkGenreListBrowseStateForGrid(); });
        else
            KavroPerf::measure(u"genreBrowse.applyDefaultListSelection",
                               [this] { m_model.applyDefaultGenreListSelectionIfNeeded(); });
    }
    // The model's flag and the visible layout change before refresh(), which then fills and sizes
    // things for the new mode.
    syncGenresListSplitActiveForBrowseChrome();
    applyModeVisibility();
    refresh();
    GenreBrowseLiveDebug::log(u"viewMode.syncDone", [&] {
        // The clock gives nanoseconds; divided by a million, 2,500,000 of them are logged as 2.5
        // milliseconds.
        return QStringLiteral("to=") + toText(mode) + QStringLiteral(" syncMs=")
            + GenreBrowseLiveDebug::milliseconds(double(elapsed.nsecsElapsed()) / 1e6) + u' ' + GenreBrowseLiveDebug::sinceToggleSuffix();
    });
    logShownContent();
}

void BrowseTagsView::handleSectionChange()
{
    // Runs on leaving the section too, so the dock hears that this surface no longer owns it; the
    // activation below is for the surface just entered.
    updateChrome();
    if (!ownsNavigationChrome())
        return;
    activateViewport(QStringLiteral("section"));
    scheduleLateActivation(0.032, QStringLiteral("section.late"));
}

void BrowseTagsView::activateViewport(const QString& reason)
{
    if (!ownsNavigationChrome())
        return;
    m_grid->activateTagViewportFromAuthority(reason);
}

void BrowseTagsView::scheduleLateActivation(double seconds, const QString& reason)
{
    // Without a scheduler the late activations are left out; the direct one has been made by the
    // caller.
    if (!m_services.scheduler)
        return;
    const QPointer<BrowseTagsView> self(this);
    m_services.scheduler->post(
        [self, reason] {
            // By now the view may be deleted or another section shown, so both are tested when the
            // call runs, not when it is posted.
            if (self && self->ownsNavigationChrome())
                self->activateViewport(reason);
        },
        seconds, this);
}

// Chosen by the exact title, not by the kind: with any other title there is no mark and appear()
// logs nothing. A missing selection is written as "nil".
std::optional<std::pair<QString, QString>> BrowseTagsView::readinessMark() const
{
    const qsizetype count = m_bindings.tags ? m_bindings.tags().size() : 0;
    if (m_config.title == QStringLiteral("Genres"))
        return std::pair{QStringLiteral("Genres"), QStringLiteral("tags=%1 mode=%2 selection=%3")
                                                       .arg(count)
                                                       .arg(toText(m_viewMode))
                                                       .arg(m_model.genreListSelection().value_or(QStringLiteral("nil")))};
    if (m_config.title == QStringLiteral("Composers"))
        return std::pair{QStringLiteral("Composers"), QStringLiteral("tags=%1").arg(count)};
    return std::nullopt;
}

// ---- Theme, events ----

void BrowseTagsView::setForceBrowseSkeletons(bool force)
{
    if (force == m_forceSkeletons)
        return;
    // Stored before refresh(), which reads it to choose the content case.
    m_forceSkeletons = force;
    refresh();
}

void BrowseTagsView::setTokens(const ThemeTokens& tokens)
{
    // Kept as well as passed on, because skeletons and empty views built later take their colours
    // from here.
    m_tokens = tokens;
    m_play->setTokens(tokens);
    m_shuffle->setTokens(tokens);
    m_sort->setTokens(tokens);
    if (m_picker)
        m_picker->setTokens(tokens);
    if (m_empty)
        m_empty->setTokens(tokens);
    m_grid->setTokens(tokens);
    if (m_split)
        m_split->setTokens(tokens);
    if (auto* skeleton = qobject_cast<BrowseSurfaceSkeleton*>(m_skeleton))
        skeleton->setTokens(tokens);
    // The capsule class has no Q_OBJECT, so qobject_cast cannot find it. The result is null where
    // no slider was built.
    if (auto* capsule = dynamic_cast<TagSliderCapsule*>(m_sliderCapsule)) {
        capsule->tokens = tokens;
        if (m_services.environment)
            capsule->scheme = m_services.environment->theme().colorScheme();
        capsule->update();
    }
    setBrowseSectionPalette(*this, tokens);
}

void BrowseTagsView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

void BrowseTagsView::layoutChildren()
{
    // The hidden layout is sized along with the shown one, so a change of mode only has to swap
    // their visibility.
    m_layers->setGeometry(rect());
    m_gridWidget->setGeometry(m_layers->rect());
    if (m_splitWidget)
        m_splitWidget->setGeometry(m_layers->rect());
    if (QWidget* shown = contentCaseWidget())
        shown->setGeometry(rect());
    if (auto* skeleton = qobject_cast<TagGridSkeletonView*>(m_skeleton)) {
        // Asked after the grid has its new size, since a skeleton card copies the grid's tile size
        // and row height.
        const double tile = m_grid->layoutTileSize();
        skeleton->setCard(tile, tile > 0 ? m_grid->rowHeight() / tile : 1.0);
    }
    // Last, because the slider hangs from the right and bottom edges and is raised over whatever
    // was laid out.
    placeSlider();
}

void BrowseTagsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return; // the window came back; the surface never left
    // Sizes come before appear(), so the viewport it activates is measured on the final geometry.
    layoutChildren();
    appear();
}

void BrowseTagsView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // The window system hid the window, for example by minimizing it; the surface keeps its dock
    // actions and its pending search.
    if (event->spontaneous())
        return;
    disappear();
}

} // namespace kavro
