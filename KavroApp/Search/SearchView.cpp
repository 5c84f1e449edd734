/*
 * Runs the Search screen: it passes the typed draft to the library model as a search and shows
 * what the model publishes. The view keeps the draft and a pending flag, the model keeps the
 * committed query and the results, and refreshShown compares the two to choose between skeleton,
 * placeholders and results. Model signals drive the rest: changed results go through
 * rebuildResults, which fills the best result, the top tracks and the two tile grids, and a
 * finished search clears the pending flag. Showing the view resumes the last search and asks for
 * focus, while hiding or destroying it stores the draft in the model for the next visit.
 */
#include "KavroApp/Search/SearchView.h"

#include "KavroApp/Search/SearchBrowseSkeletonView.h"

#include "KavroApp/Artists/ArtistBrowseAvatar.h"
#include "KavroTheme/ThemeStyles.h"

#include <QContextMenuEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "KavroApp/Artwork/AlbumArtworkWithPlayOverlay.h"
#include "KavroApp/Artwork/ArtworkBrowseLoader.h"
#include "KavroApp/Artwork/ArtworkHoverPlayOverlay.h"
#include "KavroApp/Artwork/BrowseArtworkLoadMode.h"
#include "KavroApp/Artwork/ScrollViewScrollActivityReporter.h"
#include "KavroApp/Browse/ArtistContextMenu.h"
#include "KavroApp/Browse/AlbumContextMenu.h"
#include "KavroApp/Browse/BrowseEmptyState.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/ContextPlaybackActions.h"
#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/Browse/PlaybackBarSurface.h"
#include "KavroApp/Model/IndexingCoordinator.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/VariousArtistsAlbumFormatting.h"
#include "KavroApp/Search/SearchBestResultCard.h"
#include "KavroApp/Search/SearchResultCells.h"
#include "KavroApp/Search/SearchTextField.h"
#include "KavroApp/Support/ClampedTextLabel.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroApp/TrackList/BrowseTopTrackRow.h"
#include "KavroApp/Model/TrackListHelpers.h"
#include "KavroApp/TrackList/TrackListMenuItem.h"
#include "LibraryCore/Support/CanonicalText.h"
#include "LibraryCore/Support/Scheduler.h"
#include "LibraryCore/Support/SettingsStore.h"

namespace kavro {

namespace {

using Section = LibraryNavigation::Section;

BrowseEmptyStateContent placeholder(const QString& title, const QString& description)
{
    BrowseEmptyStateContent content;
    content.title = title;
    content.description = description;
    content.iconStyle = {QStringLiteral("magnifyingglass"), QStringLiteral("magnifyingglass"), 0.54};
    content.minHeight = 0;
    return content;
}

QLabel* sectionHeader(const QString& title, QWidget* parent)
{
    auto* label = new QLabel(title, parent);
    label->setFont(ThemeStyles::font(TextStyle::Title3, QFont::DemiBold));
    return label;
}

} // namespace

// Builds all layers once, connects the model and ends with a first rebuild and refresh, since the
// model may already hold results whose signal was raised before this view existed.
SearchView::SearchView(LibraryModel& model, PlaybackEngine* playback, Scheduler& scheduler, MotionPreference& motion,
                       BrowseEnvironment* environment, QWidget* parent)
    : QWidget(parent), m_model(model), m_playback(playback), m_scheduler(scheduler), m_environment(environment)
{
    setObjectName(QStringLiteral("search"));
    setAutoFillBackground(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 28, 24, 0);
    outer->setSpacing(12);

    m_queryRow = new SearchQueryInputRow(scheduler, this);
    // The draft left by an earlier view comes back through the row's seeding, which reports it as
    // an edit once the row is shown.
    m_queryRow->setInitialText(model.searchInputDraft());
    m_queryRow->onTextChange = [this](const QString& text) { handleSearchTextChange(text); };
    m_queryRow->onSubmit = [this] { submit(); };
    m_queryRow->onClear = [this] { clearSearch(); };
    outer->addWidget(m_queryRow, 0, Qt::AlignHCenter);

    // The layers below the field share one cell; each stays built and is shown or hidden.
    auto* area = new QWidget(this);
    auto* layers = new QGridLayout(area);
    layers->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(area, 1);

    m_skeleton = new SearchBrowseSkeletonView(area);
    layers->addWidget(m_skeleton, 0, 0);
    const auto makePlaceholder = [&](const QString& title, const QString& description) {
        auto* view = new BrowseEmptyStateView(motion, area);
        view->setContent(placeholder(title, description));
        // A placeholder is only read, so pointer events pass through it to what lies behind.
        view->setAttribute(Qt::WA_TransparentForMouseEvents);
        view->setContentsMargins(0, 28, 0, 0);
        layers->addWidget(view, 0, 0, Qt::AlignTop | Qt::AlignHCenter);
        return view;
    };
    m_invitation = makePlaceholder(QStringLiteral("Search"), QStringLiteral("Find tracks, artists, and albums"));
    m_noResults = makePlaceholder(QStringLiteral("No results"), QStringLiteral("Try another spelling or a shorter query."));
    m_noLibrary = makePlaceholder(QStringLiteral("No library open"),
                                  QStringLiteral("Search finds tracks once your music library is open."));

    m_resultsScroll = new QScrollArea(area);
    m_resultsScroll->setObjectName(QStringLiteral("searchResultsScroll"));
    m_resultsScroll->setWidgetResizable(true);
    m_resultsScroll->setFrameShape(QFrame::NoFrame);
    // No Tab stop of its own: the results are the stops, and the area scrolls to the one focused.
    m_resultsScroll->setFocusPolicy(Qt::NoFocus);
    m_resultsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent; the scroll area takes ownership at setWidget below, once the column
    // is filled.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("searchResults"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 14, 24); // clear of the scroll bar
    followFloatingPlaybackBarInset(content, column, 24);

    // The results' artwork: previews while they scroll or while indexing runs, then full quality.
    m_artwork = new BrowseArtworkEnvironment(this);
    m_scrollActivity = new ScrollViewScrollActivityReporter(*m_resultsScroll, &scheduler, this);
    connect(m_scrollActivity, &ScrollViewScrollActivityReporter::scrolling, this, [this] {
        // Disabled is a state of its own that scrolling must not lift, here or in the idle handler
        // below.
        if (m_artwork->browseArtworkLoadMode() != BrowseArtworkLoadMode::disabled)
            m_artwork->setBrowseArtworkLoadMode(BrowseArtworkLoadMode::previewOnly);
    });
    connect(m_scrollActivity, &ScrollViewScrollActivityReporter::idle, this, [this] {
        // While indexing runs the previews stay. followIndexing raises the quality when it ends,
        // so coming to rest need not be remembered.
        if (m_artwork->browseArtworkLoadMode() == BrowseArtworkLoadMode::disabled || m_model.indexing.isIndexing())
            return;
        m_artwork->setBrowseArtworkLoadMode(BrowseArtworkLoadMode::previewAndFull);
        // The mode may already be previewAndFull, in which case setting it again changes nothing;
        // the new token value marks a fresh request.
        m_artwork->setBrowseArtworkSharpenToken(m_artwork->browseArtworkSharpenToken() + 1);
    });
    // Sets priority and load mode from the current indexing state. It is called once by hand right
    // after, because the signal only tells of later changes.
    const auto followIndexing = [this] {
        if (BrowseArtworkPolicy::isBrowseArtworkDisabled()) {
            m_artwork->setBrowseArtworkLoadMode(BrowseArtworkLoadMode::disabled);
            return;
        }
        const bool indexing = m_model.indexing.isIndexing();
        // Utility work while indexing: below the user-initiated default.
        m_artwork->setBrowseArtworkTaskPriority(indexing ? -1 : BrowseArtworkEnvironment::kUserInitiatedPriority);
        if (indexing)
            m_artwork->setBrowseArtworkLoadMode(BrowseArtworkLoadMode::previewOnly);
        else
            sharpenBrowseArtworkIfReady();
    };
    followIndexing();
    connect(&model.indexing, &IndexingCoordinator::isIndexingChanged, this, followIndexing);
    connect(&model.indexing, &IndexingCoordinator::isWarmingArtworkChanged, this, &SearchView::sharpenBrowseArtworkIfReady);
    connect(&model.indexing, &IndexingCoordinator::artworkRevisionChanged, this, &SearchView::sharpenBrowseArtworkIfReady);
    column->setSpacing(28);

    // Highlights: the best result card beside the other top tracks.
    m_highlights = new QWidget(content);
    auto* highlights = new QHBoxLayout(m_highlights);
    highlights->setContentsMargins(0, 0, 0, 0);
    highlights->setSpacing(24);
    m_bestColumn = new QWidget(m_highlights);
    // The cover has a fixed geometry of 220 that the layout does not know about, so a narrower
    // column would cut it.
    m_bestColumn->setMinimumWidth(220);
    m_bestColumn->setMaximumWidth(244);
    auto* best = new QVBoxLayout(m_bestColumn);
    best->setContentsMargins(0, 0, 0, 0);
    best->setSpacing(12);
    m_headers.append(sectionHeader(QStringLiteral("Best Result"), m_bestColumn));
    best->addWidget(m_headers.last());
    auto* bestCard = new SearchBestResultCard(m_bestColumn);
    bestCard->onPlay = [this] {
        // The best result is read when the card is used and not captured, so a card kept across
        // searches plays what it shows now. The open and menu handlers below do the same.
        if (const auto& track = m_model.searchResults().bestResult)
            playTrack(*track);
    };
    m_bestCard = bestCard;
    m_bestCard->setObjectName(QStringLiteral("bestResultCard"));
    m_bestCard->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* card = new QVBoxLayout(m_bestCard);
    card->setContentsMargins(0, 0, 0, 0);
    card->setSpacing(4);
    // The cover is not part of this layout: rebuildResults puts it at 0, 0 with a size of 220 by
    // 220, and the 8 is the space between it and the title. The two places must change together.
    card->addSpacing(220 + 8); // the artwork is placed over this gap
    // The card is a cover wide: a long title wraps to three lines and a long artist or album takes
    // one, each ending in "…" rather than running past the card or up over the cover.
    const auto clampedLine = [this](int lines) {
        auto* label = new ClampedTextLabel(m_bestCard);
        label->setMaximumLines(lines);
        label->setClickable(true);
        return label;
    };
    const auto openAlbum = [this] {
        // The pointer stays in scope for the second half of the condition, so an empty best result
        // or an unset callback both end in nothing.
        if (const auto& track = m_model.searchResults().bestResult; track && onOpenAlbum)
            onOpenAlbum(ArtworkKey::from(m_model.browseAlignedArtworkAlbum(*track)));
    };
    m_bestTitle = clampedLine(3);
    m_bestTitle->setFont(ThemeStyles::font(TextStyle::Title2, QFont::DemiBold));
    connect(m_bestTitle, &ClampedTextLabel::clicked, this, openAlbum);
    m_bestArtist = clampedLine(1);
    connect(m_bestArtist, &ClampedTextLabel::clicked, this, [this] {
        if (const auto& track = m_model.searchResults().bestResult; track && onOpenArtist)
            onOpenArtist(track->artist, std::nullopt);
    });
    m_bestAlbum = clampedLine(1);
    connect(m_bestAlbum, &ClampedTextLabel::clicked, this, openAlbum);
    m_bestDuration = new QLabel(m_bestCard);
    for (QLabel* label : std::initializer_list<QLabel*>{m_bestTitle, m_bestArtist, m_bestAlbum, m_bestDuration})
        card->addWidget(label);
    connect(m_bestCard, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const auto& track = m_model.searchResults().bestResult;
        if (!track)
            return;
        TrackContextMenu::Inputs inputs;
        inputs.track = *track;
        // The whole search goes along as the queue, the same list playTrack uses, so playing from
        // the menu has the same context as a click on the card.
        inputs.context.queueTracks = searchTrackQueue(m_model.searchResults());
        inputs.showRatingControls = true;
        QMenu* menu = buildTrackListMenu(TrackContextMenu::items(m_model, m_playback, inputs), this);
        // popup returns at once, so the menu has to outlive this handler; it deletes itself on
        // closing instead of piling up as a child of the view.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_bestCard->mapToGlobal(at));
    });
    best->addWidget(m_bestCard);
    best->addStretch(1);
    highlights->addWidget(m_bestColumn, 0, Qt::AlignTop);

    m_topColumn = new QWidget(m_highlights);
    m_topColumn->setMaximumWidth(560);
    m_topRowsLayout = new QVBoxLayout(m_topColumn);
    m_topRowsLayout->setContentsMargins(0, 0, 0, 0);
    m_topRowsLayout->setSpacing(10);
    m_headers.append(sectionHeader(QStringLiteral("Top Tracks"), m_topColumn));
    m_topRowsLayout->addWidget(m_headers.last());
    highlights->addWidget(m_topColumn, 1, Qt::AlignTop);
    highlights->addStretch(0);
    column->addWidget(m_highlights);

    // Makes a header and an empty grid and hands the grid back through the reference to the
    // member. Joining m_headers is what gets the header its colour in setTokens.
    const auto makeSection = [&](const QString& name, SearchResultGrid*& grid) {
        auto* section = new QWidget(content);
        auto* layout = new QVBoxLayout(section);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
        m_headers.append(sectionHeader(name, section));
        layout->addWidget(m_headers.last());
        grid = new SearchResultGrid(section);
        layout->addWidget(grid);
        column->addWidget(section);
        return section;
    };
    m_artistsSection = makeSection(QStringLiteral("Artists"), m_artistGrid);
    m_albumsSection = makeSection(QStringLiteral("Albums"), m_albumGrid);
    column->addStretch(1);
    m_resultsScroll->setWidget(content);
    layers->addWidget(m_resultsScroll, 0, 0);

    connect(&model, &LibraryModel::groupedSearchFinishGenerationChanged, this, &SearchView::handleSearchFinished);
    // Rebuilding comes first, so that the results layer already holds the new content when
    // refreshShown reveals it.
    connect(&model, &LibraryModel::searchResultsChanged, this, [this] {
        rebuildResults();
        refreshShown();
    });
    connect(&model, &LibraryModel::searchQueryChanged, this, [this] {
        // A new query starts at the top of its results.
        m_resultsScroll->verticalScrollBar()->setValue(0);
        refreshShown();
    });
    // The results are the same after such a change, so rebuildResults updates the top track rows
    // and leaves the card and the tiles as they are.
    connect(&model, &LibraryModel::favouriteTrackIdsChanged, this, &SearchView::rebuildResults);
    // Picking Search asks the field for focus, even before the surface has switched.
    connect(&model, &LibraryModel::contentSectionChanged, this, [this] {
        if (m_model.contentSection() == Section::search)
            requestSearchFieldFocusIfActive();
    });
    connect(&model.navigation, &MainSurfaceNavigationStore::sectionChanged, this, [this] {
        if (m_model.navigation.section() == Section::search)
            requestSearchFieldFocusIfActive();
    });
    rebuildResults();
    refreshShown();
}

SearchView::~SearchView()
{
    // A surface torn down while shown gets no hide event: keep the draft for the next one.
    m_model.setSearchInputDraft(m_draftQuery);
}

// Builds the view for an environment and wires what the constructor leaves open: theme, skeleton
// switch, label setting and the two page callbacks. Without an environment there is no model to
// show and the result is null.
QWidget* SearchView::make(BrowseEnvironment* environment)
{
    if (!environment)
        return nullptr;
    LibraryModel& model = environment->model();
    auto* view = new SearchView(model, &environment->engine(), Scheduler::main(), MotionPreference::system(), environment);
    environment->followThemeAndSkeletons(view, [view](const ThemeTokens& tokens) { view->setTokens(tokens); },
                                         [view](bool force) { view->setForceSkeleton(force); });
    // Read once, at creation; a missing setting counts as false.
    view->setAbbreviateVariousArtistsArtistLabel(
        SettingsStore::standard().boolValue(QStringLiteral("browseVariousArtistsAbbreviateArtistLabel")).value_or(false));
    // Album and artist pages open as drills over the section.
    view->onOpenAlbum = [&model](const ArtworkKey& album) { model.openAlbumDetail(album); };
    view->onOpenArtist = [&model](const QString& name, std::optional<qint64> browseArtistId) {
        model.openArtistDetailFromBrowseFacet(name, browseArtistId);
    };
    return view;
}

// Colours what exists now and stores the tokens for what comes later: rebuildResults passes
// m_tokens to each row, tile and cover it makes. A new themed part therefore needs a line in both
// places.
void SearchView::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, tokens.background);
    palette.setColor(QPalette::WindowText, tokens.foreground);
    setPalette(palette);
    // setWidget turns on background filling for the content, which would hide the view's own
    // background; it is switched off here for content and viewport.
    m_resultsScroll->viewport()->setAutoFillBackground(false);
    m_resultsScroll->widget()->setAutoFillBackground(false);
    m_queryRow->setTokens(tokens);
    m_skeleton->setTokens(tokens);
    for (BrowseEmptyStateView* view : {m_invitation, m_noResults, m_noLibrary})
        view->setTokens(tokens);
    for (QLabel* header : m_headers) {
        QPalette p = header->palette();
        p.setColor(QPalette::WindowText, tokens.foreground);
        header->setPalette(p);
    }
    for (QLabel* label : std::initializer_list<QLabel*>{m_bestArtist, m_bestAlbum, m_bestDuration}) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, tokens.muted);
        label->setPalette(p);
    }
    QPalette titlePalette = m_bestTitle->palette();
    titlePalette.setColor(QPalette::WindowText, tokens.foreground);
    m_bestTitle->setPalette(titlePalette);
    // Null until a best result has been built, and without an environment for good.
    if (m_bestArtwork)
        m_bestArtwork->setTokens(tokens);
    for (BrowseTopTrackRow* row : m_topTrackRows)
        row->setTokens(tokens);
    // The casts hold because rebuildResults is the one place that fills the grids, artist cells in
    // this one and album cells in the next.
    for (QWidget* tile : m_artistGrid->tiles())
        static_cast<SearchArtistGridCell*>(tile)->setTokens(tokens);
    for (QWidget* tile : m_albumGrid->tiles()) {
        static_cast<SearchAlbumGridCell*>(tile)->setTokens(tokens);
        // The play overlay sits inside the cover and keeps its own colours, so it is looked up
        // below the tile. A tile built without artwork has none.
        if (auto* overlay = tile->findChild<ArtworkHoverPlayOverlay*>())
            overlay->setTokens(tokens);
    }
}

// Leaves preview mode when neither indexing nor the disabled mode stands in the way. It is tied to
// several signals, so it may run often; each run that passes the test counts the token up by one.
void SearchView::sharpenBrowseArtworkIfReady()
{
    if (m_model.indexing.isIndexing() || m_artwork->browseArtworkLoadMode() == BrowseArtworkLoadMode::disabled)
        return;
    m_artwork->setBrowseArtworkLoadMode(BrowseArtworkLoadMode::previewAndFull);
    m_artwork->setBrowseArtworkSharpenToken(m_artwork->browseArtworkSharpenToken() + 1);
}

void SearchView::setForceSkeleton(bool force)
{
    m_forceSkeleton = force;
    refreshShown();
}

void SearchView::setAbbreviateVariousArtistsArtistLabel(bool abbreviate)
{
    if (abbreviate == m_abbreviateVariousArtists)
        return;
    m_abbreviateVariousArtists = abbreviate;
    // The results have not changed, only how artists are written. Without this reset
    // rebuildResults would find them equal and return before the album tiles.
    m_resultsBuilt = false;
    rebuildResults();
}

bool SearchView::hasSearchText() const
{
    return !m_draftQuery.trimmed().isEmpty();
}

// The committed query is compared with the trimmed draft, so " miles " counts as the search for
// "miles" and a trailing space does not bring the skeleton back.
bool SearchView::draftMatchesCommittedSearch() const
{
    return m_model.searchQuery() == m_draftQuery.trimmed();
}

// An open library is recognised by the model having a search reader.
bool SearchView::libraryOpen() const
{
    return bool(m_model.searchReader);
}

void SearchView::handleSearchTextChange(const QString& text)
{
    // Typing wins over section work still deferred from the switch here.
    m_model.cancelDeferredSectionWorkTask(true);
    // The draft is stored before the model is touched, because the model's signals can run
    // refreshShown from inside the calls below, and that reads the draft.
    m_draftQuery = text;
    if (!text.trimmed().isEmpty()) {
        // Pending only while a search will follow: none is scheduled outside the Search section.
        m_isSearchPending = m_model.scheduleGroupedSearch(text);
    } else {
        // Without text no search will finish and clear the flag, so it is cleared here. The
        // running search is cancelled before query and results are emptied, lest a late answer
        // fill them again.
        m_isSearchPending = false;
        m_model.cancelGroupedSearch();
        m_model.setSearchInputDraft(QString());
        m_model.setSearchQuery(QString());
        m_model.setSearchResults(SearchResults::empty());
    }
    refreshShown();
}

// Return skips the wait: the delayed search is dropped and one is started now.
// performGroupedSearch gets no text here, so the draft is written to the model first.
void SearchView::submit()
{
    // The flag is left to the finish handler.
    m_model.cancelGroupedSearchDebounce();
    m_model.setSearchInputDraft(m_draftQuery);
    m_model.performGroupedSearch();
}

// Follows the row's own report of an empty text, which has taken the empty branch of
// handleSearchTextChange already; running the same steps twice leaves the same state. The draft
// goes first, since the setters below can trigger refreshShown.
void SearchView::clearSearch()
{
    m_draftQuery.clear();
    m_model.setSearchInputDraft(QString());
    m_model.setSearchQuery(QString());
    m_model.setSearchResults(SearchResults::empty());
    m_isSearchPending = false;
    m_model.cancelGroupedSearch();
    refreshShown();
}

// A finish can belong to an older query. If the search for "mile" ends when the draft is already
// "miles", the flag stays set and the skeleton remains until the search for "miles" ends.
void SearchView::handleSearchFinished()
{
    // Without a library no search will follow, whatever the draft.
    if (draftMatchesCommittedSearch() || !libraryOpen())
        m_isSearchPending = false;
    refreshShown();
}

// Picks up where the user left off. The draft is taken from this view, then from the model's
// stored draft, then from the committed query; a search starts only if that text differs from the
// committed query or there are no results to show for it.
void SearchView::activateSearchSession()
{
    // Whoever comes here types next: the in-memory index, which answers in milliseconds where a
    // pass over the rows takes a hundred, builds now if the launch has not built it yet.
    m_model.prewarmGroupedSearch();
    if (m_draftQuery.isEmpty())
        m_draftQuery = !m_model.searchInputDraft().isEmpty() ? m_model.searchInputDraft() : m_model.searchQuery();
    const QString trimmed = m_draftQuery.trimmed();
    if (trimmed.isEmpty()) {
        m_isSearchPending = false;
    } else if (trimmed != m_model.searchQuery() || m_model.searchResults().isEmpty()) {
        // Set before the search starts: should the search finish inside the call, the handler's
        // reset must come after this line.
        m_isSearchPending = true;
        m_model.cancelGroupedSearchDebounce();
        m_model.setSearchInputDraft(m_draftQuery);
        m_model.performGroupedSearch();
    } else {
        // Query and results already fit the draft, so coming back shows them at once, without a
        // skeleton or a new search.
        m_isSearchPending = false;
    }
    refreshShown();
}

// Either section naming Search is enough, so the request also works in the middle of a switch.
void SearchView::requestSearchFieldFocusIfActive()
{
    if (m_model.contentSection() != Section::search && m_model.navigation.section() != Section::search)
        return;
    // The field ignores an epoch it has seen, so each request needs a new number.
    ++m_focusEpoch;
    m_queryRow->setFocusEpoch(m_focusEpoch);
}

void SearchView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, as when a minimised window returns. The
    // screen was not newly chosen then, so the search is not restarted and the focus is left
    // alone.
    if (event->spontaneous())
        return;
    activateSearchSession();
    requestSearchFieldFocusIfActive();
}

void SearchView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Minimising the window is no departure from the screen, so only a hide from within the
    // program stores the draft.
    if (!event->spontaneous())
        m_model.setSearchInputDraft(m_draftQuery);
}

// Derives the visible layers afresh from draft, pending flag, query and results, so it can be
// called after any change and in any order. Whatever alters one of these inputs has to end here,
// or the screen keeps its old layer.
void SearchView::refreshShown()
{
    const SearchResults& results = m_model.searchResults();
    const bool matches = draftMatchesCommittedSearch();
    // A pending search hides the results only if they belong to another query. With "miles" typed
    // and "mile" committed the skeleton shows; with "miles" committed and its results present they
    // stay while the search runs again.
    const bool progress = m_isSearchPending && (results.isEmpty() || !matches);
    const bool text = hasSearchText();
    const bool invitation = !text;
    const bool noLibrary = text && !m_isSearchPending && !libraryOpen();
    // "No results" is claimed only for the text now in the field: nothing pending, query equal to
    // the draft, library open. If the query differs, the state falls through to nothing.
    const bool noResults = text && !m_isSearchPending && results.isEmpty() && matches && libraryOpen();
    const bool showResults = text && !results.isEmpty() && (!m_isSearchPending || matches);
    const bool skeleton = m_forceSkeleton || progress;

    // The skeleton overrides the other layers, whether forced from outside or due to a pending
    // search.
    m_skeleton->setVisible(skeleton);
    m_invitation->setVisible(!skeleton && invitation);
    m_noResults->setVisible(!skeleton && noResults);
    m_noLibrary->setVisible(!skeleton && noLibrary);
    m_resultsScroll->setVisible(!skeleton && showResults);

    // The same flags as one value, in order of precedence: where several hold, the first in this
    // list is reported.
    m_shown = skeleton ? Shown::skeleton
        : invitation   ? Shown::invitation
        : noLibrary    ? Shown::noLibrary
        : noResults    ? Shown::noResults
        : showResults  ? Shown::results
                       : Shown::nothing;
}

// Leaves out the track the card already shows. With best result 7 and top tracks 7, 3, 9 the rows
// are 3 and 9; without a best result all are kept.
QList<Track> SearchView::displayedTopTracks(const SearchResults& results)
{
    QList<Track> tracks;
    for (const Track& track : results.topTracks)
        if (!results.bestResult || track.id != results.bestResult->id)
            tracks.append(track);
    return tracks;
}

// The best result joins the queue once. If it is among the top tracks the order stays as it is: 3,
// 7, 9 with best 7 is unchanged, while 3, 9 becomes 7, 3, 9.
QList<Track> SearchView::searchTrackQueue(const SearchResults& results)
{
    QList<Track> queue = results.topTracks;
    if (results.bestResult) {
        const qint64 id = results.bestResult->id;
        if (std::none_of(queue.cbegin(), queue.cend(), [id](const Track& t) { return t.id == id; }))
            queue.prepend(*results.bestResult);
    }
    return queue;
}

// Prefers the library's spelling of the album over the track's tag. Both artist and album must be
// canonically equal to the listed ones and the first match wins; a track whose artist is not the
// album's artist keeps its own tag.
QString SearchView::albumTitleLine(const Track& track) const
{
    for (const AlbumSummary& album : m_model.albums())
        if (Text::canonicallyEqual(album.artist, track.artist) && Text::canonicallyEqual(album.album, track.album))
            return album.album;
    return track.album;
}

// The queue is built from the results at the moment of playing. Without a playback engine the call
// does nothing.
void SearchView::playTrack(const Track& track)
{
    if (m_playback)
        ContextPlaybackActions::play(track, searchTrackQueue(m_model.searchResults()), *m_playback);
}

// Brings the widgets in line with the model's results. The card and the tiles are rebuilt only
// when the results differ from those last built, while the top track rows get new inputs on each
// call, because favourites change without the results changing.
void SearchView::rebuildResults()
{
    const SearchResults& results = m_model.searchResults();
    // Compared before the stored copy is overwritten on the next line; the other way round the
    // results would look unchanged each time.
    const bool sameResults = m_resultsBuilt && results == m_builtResults;
    m_builtResults = results;
    m_resultsBuilt = true;
    const QList<Track> queue = searchTrackQueue(results);

    // Best result.
    m_bestColumn->setVisible(results.bestResult.has_value());
    if (results.bestResult && !sameResults) {
        const Track& track = *results.bestResult;
        m_bestTitle->setFullText(track.title);
        m_bestArtist->setFullText(track.artist);
        m_bestAlbum->setFullText(albumTitleLine(track));
        m_bestDuration->setText(TrackListHelpers::format(track.durationSeconds));
        m_bestCard->setAccessibleName(QStringLiteral("Best result: %1, %2").arg(track.title, track.artist));
        // The cover is bound to its track, so it is replaced and not updated. The member is null
        // before the old widget is destroyed, which keeps it from dangling, and stays null without
        // an environment.
        delete std::exchange(m_bestArtwork, nullptr);
        if (m_environment) {
            TrackArtworkThumb::Inputs inputs;
            inputs.track = track;
            inputs.cornerRadius = 8;
            inputs.displayTier = AlbumArtworkDisplayTier::browsePreviewFirst;
            inputs.displaySize = 220;
            ArtworkHoverPlayOverlay::Options options;
            options.playButtonDiameter = 44;
            options.playButtonAlignment = Qt::AlignLeft | Qt::AlignBottom;
            // The play callback holds a copy of the track, so it does not depend on the results
            // object, which the next search replaces.
            m_bestArtwork = new TrackArtworkWithPlayOverlay(
                std::make_unique<TrackArtworkThumb>(m_environment->artworkLoader(), *m_artwork, inputs),
                m_scheduler, options, [this, track] { playTrack(track); }, true, m_bestCard);
            m_bestArtwork->setTokens(m_tokens);
            m_bestArtwork->setOnArtworkTap([this, track] {
                if (onOpenAlbum)
                    onOpenAlbum(ArtworkKey::from(m_model.browseAlignedArtworkAlbum(track)));
            });
            // Fills the gap reserved at the top of the card's layout. The show is needed because a
            // child added to a visible parent stays hidden.
            m_bestArtwork->setGeometry(0, 0, 220, 220);
            m_bestArtwork->show();
        }
        // One stop: the card plays and its menu (Shift+F10) opens the album; its artwork's own
        // buttons are the pointer's.
        for (QWidget* inner : m_bestCard->findChildren<QWidget*>())
            if (inner->focusPolicy() & Qt::TabFocus)
                inner->setFocusPolicy(Qt::NoFocus);
    }

    // Top tracks: rows are kept and handed new inputs; a row redraws only when what it shows changed.
    const QList<Track> top = displayedTopTracks(results);
    m_topColumn->setVisible(!top.isEmpty());
    // Rows are matched to tracks by position. Going from 5 tracks to 3 deletes the last two rows,
    // and going back to 5 adds two new ones at the end.
    while (m_topTrackRows.size() > top.size())
        delete m_topTrackRows.takeLast();
    while (m_topTrackRows.size() < top.size()) {
        auto* row = new BrowseTopTrackRow(m_model, m_scheduler, m_playback, m_topColumn);
        row->setTokens(m_tokens);
        // The row asks the factory for a thumbnail by track and size. These use the environment's
        // chromeArtwork and not m_artwork, whose load mode this view changes while scrolling and
        // indexing.
        if (m_environment)
            row->setArtworkFactory([environment = m_environment](const Track& track, double size) {
                TrackArtworkThumb::Inputs inputs;
                inputs.track = track;
                inputs.cornerRadius = 6;
                inputs.displayTier = AlbumArtworkDisplayTier::browsePreviewFirst;
                inputs.displaySize = size;
                return std::make_unique<TrackArtworkThumb>(environment->artworkLoader(), environment->chromeArtwork(), inputs);
            });
        m_topRowsLayout->addWidget(row);
        m_topTrackRows.append(row);
    }
    for (qsizetype i = 0; i < top.size(); ++i) {
        BrowseTopTrackRow* row = m_topTrackRows[i];
        // A copy for the callbacks, which are set again on each pass: a kept row may now stand for
        // another track, and the old callbacks would play the former one.
        const Track track = top[i];
        row->onPlay = [this, track] { playTrack(track); };
        // The track's browse album, release included, not its own tags.
        row->onOpenAlbum = [this, track](const QString&, const QString&) {
            if (onOpenAlbum)
                onOpenAlbum(ArtworkKey::from(m_model.browseAlignedArtworkAlbum(track)));
        };
        BrowseTopTrackRow::Inputs inputs;
        inputs.track = track;
        inputs.albumTitleLine = albumTitleLine(track);
        inputs.queueTracks = queue;
        inputs.isFavourite = m_model.favouriteTrackIds().contains(track.id);
        row->setInputs(inputs);
    }
    // With neither a best result nor top tracks the whole band goes, so that its spacing does not
    // leave a gap above the artists.
    m_highlights->setVisible(results.bestResult || !top.isEmpty());

    // Tiles are costly to replace: new ones would load their artwork again and lose hover and
    // keyboard focus. A changed favourite therefore stops here.
    if (sameResults)
        return;
    // Artists.
    QList<QWidget*> artistTiles;
    for (const ArtistSummary& artist : results.artists) {
        ArtistBrowseAvatar* avatar = nullptr;
        if (m_environment) {
            ArtistBrowseAvatar::Inputs inputs;
            inputs.artistName = artist.artist;
            inputs.browseArtistId = artist.browseArtistId;
            inputs.size = SearchResultGrid::kMinimumColumnWidth; // the cell sets its width
            inputs.acceptsImageDrop = true;
            avatar = new ArtistBrowseAvatar(*m_environment, *m_artwork, inputs);
        }
        // The cell has no parent yet; setTiles below gives it to the grid, which deletes the cells
        // of the previous search in the same call. The callback keeps a copy of the artist, since
        // the loop variable refers into the results.
        auto* cell = new SearchArtistGridCell(artist, [this, artist] {
            if (!onOpenArtist)
                return;
            // A performer known only from track artists opens by name.
            if (artist.matchesAsTrackPerformer && !artist.browseArtistId)
                onOpenArtist(artist.artist, std::nullopt);
            else
                onOpenArtist(artist.artist, artist.browseArtistId);
        }, avatar);
        cell->setTokens(m_tokens);
        cell->setContextMenuPolicy(Qt::CustomContextMenu);
        // The raw cell pointer holds because the cell is also the sender: when it is deleted, the
        // connection goes with it.
        connect(cell, &QWidget::customContextMenuRequested, this, [this, cell, artist](const QPoint& at) {
            ArtistContextMenu::Inputs inputs;
            inputs.artistName = artist.artist;
            inputs.browseArtistId = artist.browseArtistId;
            inputs.trackCount = int(artist.trackCount);
            ArtistContextMenu::popup(m_model, m_playback, inputs, this, cell->mapToGlobal(at));
        });
        artistTiles.append(cell);
    }
    m_artistGrid->setTiles(artistTiles);
    m_artistsSection->setVisible(!results.artists.isEmpty());

    // Albums. A result counts the album's matching tracks: a card says how long the album is, as
    // its tile does, or that it counts matches where the library list does not hold the album.
    QHash<QString, qint64> albumTrackCounts;
    for (const AlbumSummary& listed : m_model.albums())
        albumTrackCounts.insert(listed.albumKey, listed.trackCount);
    QList<QWidget*> albumTiles;
    // A copy on purpose, as the track count may be replaced below. Cover, menu, cell and callbacks
    // then all get the album with the same count.
    for (AlbumSummary album : results.albums) {
        const auto whole = albumTrackCounts.constFind(album.albumKey);
        const bool countsWholeAlbum = whole != albumTrackCounts.cend();
        // For an album of 12 tracks with 3 matches the tile reads "12 tracks" if the library lists
        // the album's key, and "3 matching" if it does not.
        if (countsWholeAlbum)
            album.trackCount = *whole;
        QString artistLine = VariousArtistsAlbumFormatting::enrichedBrowseArtistLine(
            album.artist, album.representativeCompiledBy, album.representativeAlbumArtist);
        // Only the displayed line is shortened. The callback that opens the artist uses
        // album.artist, so the setting does not affect which page opens.
        artistLine = VariousArtistsAlbumFormatting::displayedArtistLine(artistLine, m_abbreviateVariousArtists);
        const auto openAlbum = [this, album] {
            if (onOpenAlbum)
                onOpenAlbum(ArtworkKey::from(album));
        };
        QWidget* artwork = nullptr;
        if (m_environment) {
            AlbumArtworkWithPlayOverlay::Inputs inputs;
            inputs.album = album;
            inputs.cornerRadius = 6;
            inputs.displaySize = 160;
            inputs.playButtonDiameter = 36;
            // The cover and the title share one callback, so both open the same album. The cover
            // needs its own because it lies over the cell and takes the clicks there.
            inputs.onArtworkTap = openAlbum;
            inputs.prefetchOnHover = true;
            auto* overlay = new AlbumArtworkWithPlayOverlay(
                m_environment->artworkLoader(), *m_artwork, m_model,
                AlbumArtworkWithPlayOverlay::enginePlayer(m_environment->engine()), m_scheduler, inputs);
            overlay->setTokens(m_tokens);
            artwork = overlay;
        }
        auto* cell = new SearchAlbumGridCell(album, album.album, artistLine, artwork, openAlbum, [this, album] {
            if (onOpenArtist)
                onOpenArtist(album.artist, std::nullopt);
        });
        // The cell starts out as counting the whole album; this corrects both the painted line and
        // the accessible description.
        cell->setCountsWholeAlbum(countsWholeAlbum);
        // No tracks held: the menu resolves the album's when an item needs them.
        AlbumContextMenu::attach(cell, m_model, m_playback, [album] { return AlbumContextMenu::Inputs{album, {}}; });
        cell->setTokens(m_tokens);
        albumTiles.append(cell);
    }
    // An empty list is passed on as well, to delete the tiles of the search before; the section is
    // then hidden together with its header.
    m_albumGrid->setTiles(albumTiles);
    m_albumsSection->setVisible(!results.albums.isEmpty());
}

} // namespace kavro
