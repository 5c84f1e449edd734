/*
 * Builds one page of songs from a headline, a track table and a toolbar cluster, and shows one of
 * three stacked pages: the table, a loading skeleton, or a shared message page. Nothing about the
 * songs is stored here: signals from the model and its Songs store lead to refresh(), which reads
 * their state again, picks the page and updates the headline, buttons and window title. User
 * actions go the other way, as search edits, play requests and the smart playlist dialog call into
 * the model. Showing the view may start the load of the first page, whose result comes back
 * through the store's signals.
 */
#include "KavroApp/Songs/SongsListView.h"
#include "KavroApp/Support/DialogChrome.h"
#include "KavroTheme/ThemeStyles.h"

#include <QPointer>

#include <QTimer>

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "KavroApp/Artwork/TrackArtworkThumb.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/BrowseHeadlineTitleRow.h"
#include "KavroApp/Browse/BrowseToolbarHost.h"
#include "KavroApp/Browse/BrowseToolbarIconButton.h"
#include "KavroApp/Browse/BrowseToolbarPrimaryActions.h"
#include "KavroApp/Browse/BrowseTrackListSkeletonView.h"
#include "KavroApp/Browse/PlaybackBarSurface.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Songs/ConfigurableTrackTable.h"
#include "KavroApp/Songs/TrackTableModel.h"
#include "KavroApp/Theme/ThemeController.h"
#include "LibraryCore/Playlists/SmartPlaylistRules.h"
#include "LibraryCore/Support/Scheduler.h"
#include "KavroTheme/ThemeAssets.h"
#include "Playback/Engine/PlaybackEngine.h"

namespace kavro {

// The order of the steps matters: the pointer members have no initial values, and refresh() uses
// the stack, headline, list and toolbar buttons, so it is first called once they all exist.
// playback may be null; the three play methods then do nothing. model is kept as a reference and
// has to outlive the view.
SongsListView::SongsListView(LibraryModel& model, PlaybackEngine* playback, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), m_model(model), m_playback(playback)
{
    setObjectName(QStringLiteral("songs"));
    // A child widget does not paint its own background by default; without this the Window colour
    // that setTokens() puts in the palette would not be drawn.
    setAutoFillBackground(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedLayout;
    outer->addLayout(m_stack);

    // The list: headline row, then the table.
    m_listPage = new QWidget(this);
    auto* column = new QVBoxLayout(m_listPage);
    column->setContentsMargins(24, 28, 24, 12);
    followFloatingPlaybackBarInset(this, column, 12);
    column->setSpacing(0);
    BrowseHeadlineTitleRow::Inputs headlineInputs;
    headlineInputs.title = QStringLiteral("Songs");
    headlineInputs.titleSize = 34;
    headlineInputs.onPlay = [this] { playAll(); };
    headlineInputs.onShuffle = [this] { shuffleAll(); };
    headlineInputs.playbackEnabled = false; // until rows are loaded
    m_headline = new BrowseHeadlineTitleRow(headlineInputs, m_listPage);
    // The label belongs to the headline row, and this is just a shortcut for subtitleLabel().
    // refresh() changes its text through the headline.
    m_subtitle = &m_headline->subtitleLabel();
    column->addWidget(m_headline);
    column->addSpacing(18);
    m_list = new ConfigurableTrackListView(model, playback, scheduler, m_listPage);
    m_list->table().setAccessibleName(QStringLiteral("Songs"));
    column->addWidget(m_list, 1);
    m_stack->addWidget(m_listPage);

    m_skeleton = new BrowseTrackListSkeletonView(16, QStringLiteral("Loading tracks"), this);
    m_stack->addWidget(m_skeleton);

    // One page serves the error, no-matches and empty states; refresh() fills in both labels
    // before it brings the page up. The stretches of 1 above and 2 below put the text a third of
    // the way down the spare height: with 300 pixels to spare, 100 go above it and 200 below.
    m_emptyPage = new QWidget(this);
    auto* empty = new QVBoxLayout(m_emptyPage);
    empty->addStretch(1);
    m_emptyTitle = new QLabel(m_emptyPage);
    m_emptyTitle->setFont(ThemeStyles::font(TextStyle::Title2, QFont::DemiBold));
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    m_emptyDescription = new QLabel(m_emptyPage);
    m_emptyDescription->setAlignment(Qt::AlignCenter);
    m_emptyDescription->setWordWrap(true);
    empty->addWidget(m_emptyTitle);
    empty->addWidget(m_emptyDescription);
    empty->addStretch(2);
    m_stack->addWidget(m_emptyPage);

    ConfigurableTrackTable& table = m_list->table();
    table.setOnPlay([this](const Track& track) { play(track); });
    // The table counts and pages the Songs list itself: every row from the first paint on.
    table.rows().bindList(&m_model.songsBrowse);
    // The toolbar cluster: "Save as Smart Playlist…" leading while a search is in force, play and
    // shuffle, the search field; no sort item (the table's header sorts).
    // Shown and hidden by Songs inside a holder the cluster shows and hides with its layout.
    auto* leading = new QWidget(this);
    auto* leadingRow = new QHBoxLayout(leading);
    leadingRow->setContentsMargins(0, 0, 0, 0);
    m_save = new QToolButton(leading);
    leadingRow->addWidget(m_save);
    m_save->setText(QStringLiteral("Save as Smart Playlist\u2026"));
    m_save->setAccessibleName(m_save->text());
    m_save->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_save->setAutoRaise(true);
    m_save->setIconSize(QSize(14, 14));
    auto* playbackItems = new QWidget(this);
    auto* playbackRow = new QHBoxLayout(playbackItems);
    playbackRow->setContentsMargins(6, 0, 6, 0);
    playbackRow->setSpacing(8);
    m_toolbarPlay = new BrowseToolbarIconButton(QStringLiteral("play.fill"), false, BrowseToolbarIconAccent::neutral,
                                                QStringLiteral("Play"), playbackItems);
    m_toolbarShuffle = new BrowseToolbarIconButton(QStringLiteral("shuffle"), false, BrowseToolbarIconAccent::neutral,
                                                   QStringLiteral("Shuffle"), playbackItems);
    playbackRow->addWidget(m_toolbarPlay);
    playbackRow->addWidget(m_toolbarShuffle);
    m_toolbar = new BrowseToolbarPrimaryActions(false, std::nullopt, QStringLiteral("Search in Songs"), false, true, leading,
                                                playbackItems, nullptr, this);
    m_toolbar->hide(); // until the window's strip takes it
    connect(m_toolbarPlay, &QAbstractButton::clicked, this, &SongsListView::playAll);
    connect(m_toolbarShuffle, &QAbstractButton::clicked, this, &SongsListView::shuffleAll);
    connect(m_save, &QToolButton::clicked, this, &SongsListView::saveAsSmartPlaylist);
    // Every edit goes to the model as typed (clearing included); the model waits for typing to stop.
    connect(m_toolbar, &BrowseToolbarPrimaryActions::searchTextEdited, this,
            [this](const QString& text) { m_model.scheduleSongsFilterUpdate(text); });
    // Escape in the list empties a search; the model hears it as any edit.
    browseToolbarClearsSearchOnEscape(
        this, [this] { return m_model.songsFilterQuery(); },
        [this] {
            m_toolbar->setSearchText(QString());
            m_model.scheduleSongsFilterUpdate(QString());
        });
    // Runs the setter with an empty function so that the button starts disabled with its tooltip.
    // It needs m_save, so it cannot move above the toolbar code.
    setOnSaveSmartPlaylist({});

    SongsBrowseStore& store = m_model.songsBrowse;
    // Both signals have the same member pointer type, which lets one list hold them. Since
    // refresh() works from current state and not from what a signal carries, it does not matter
    // which of these connections fires first.
    for (auto signal : {&PagedTrackList::rowsChanged, &PagedTrackList::isRefreshingChanged})
        connect(&store, signal, this, &SongsListView::refresh);
    connect(&m_model, &LibraryModel::lastErrorChanged, this, &SongsListView::refresh);
    connect(&m_model, &LibraryModel::songsFilterQueryChanged, this, &SongsListView::refresh);
    connect(&m_model, &LibraryModel::isIndexingChanged, this, &SongsListView::refresh);
    // Brings the stack and buttons in line with what the store already holds. The view is still
    // hidden here, so the window title stays as it is.
    refresh();
}

// Returns null for a null environment. The view is created without a parent, so the caller has to
// place it or own it. Several callbacks below keep the raw environment pointer, which means the
// environment must outlive the view.
QWidget* SongsListView::make(BrowseEnvironment* environment)
{
    if (!environment)
        return nullptr;
    auto* view = new SongsListView(environment->model(), &environment->engine(), Scheduler::main());
    view->setOnSaveSmartPlaylist([model = &environment->model()](const QString& name, const SmartPlaylistRules& rules) {
        model->openSmartPlaylistComposer(name, rules, true, std::nullopt);
    });
    // Covers come through the window's loader; the thumbnails read disk on the artwork pool.
    view->list().table().setArtworkFactory([environment](const Track& track, double size) {
        TrackArtworkThumb::Inputs inputs;
        inputs.track = track;
        inputs.cornerRadius = 4;
        inputs.displayTier = AlbumArtworkDisplayTier::browsePreviewFirst;
        inputs.displaySize = size;
        return std::make_unique<TrackArtworkThumb>(environment->artworkLoader(), environment->chromeArtwork(), inputs);
    });
    environment->followThemeAndSkeletons(view, [view](const ThemeTokens& tokens) { view->setTokens(tokens); },
                                         [view](bool force) { view->setForceSkeleton(force); });
    BrowseToolbarPrimaryActions& toolbar = view->toolbar();
    toolbar.followEnvironment(*environment);
    // toolbar is a reference to the widget itself, not to a local object, so the capture still
    // holds after make() returns. The direct call sets the layout for the present width, as the
    // signal reports later changes; with the toolbar as context object, the connection ends when
    // the toolbar is destroyed.
    const auto compact = [&toolbar, environment] {
        toolbar.setUsesCompactLayout(BrowseToolbarPrimaryActions::usesCompactLayoutFor(environment->browseDetailContentWidth()));
    };
    compact();
    QObject::connect(environment, &BrowseEnvironment::browseDetailContentWidthChanged, &toolbar, compact);
    environment->toolbar().follow(view, &toolbar, [view] { return view->ownsNavigationChrome(); });
    return view;
}

// Zero and negative counts give the bare word: 0 gives "Songs", 1 gives "Songs (1)" and 1240 gives
// "Songs (1240)", with no digit grouping.
QString SongsListView::title(qint64 totalCount)
{
    return totalCount < 1 ? QStringLiteral("Songs") : QStringLiteral("Songs (%1)").arg(totalCount);
}

// A total below 1 counts as not known yet: (0, 50) gives "50 songs", (1, 0) gives "1 song" and (0,
// 0) gives "0 songs".
QString SongsListView::headlineSubtitle(qint64 totalCount, qint64 loaded)
{
    const qint64 count = totalCount >= 1 ? totalCount : loaded;
    return count == 1 ? QStringLiteral("1 song") : QStringLiteral("%1 songs").arg(count);
}

QLineEdit& SongsListView::searchField() const { return m_toolbar->activeSearchLineEdit(); }

bool SongsListView::ownsNavigationChrome() const
{
    return m_model.contentSection() == LibraryNavigation::Section::songs && !m_model.navigation.drill();
}

QString SongsListView::title() const
{
    return title(m_model.songsBrowse.totalCount());
}

void SongsListView::setTokens(const ThemeTokens& tokens)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, tokens.background);
    pal.setColor(QPalette::WindowText, tokens.foreground);
    setPalette(pal);
    // Copied after both colours are set, so the description differs from the rest of the view in
    // its text colour alone.
    QPalette mutedPal = pal;
    mutedPal.setColor(QPalette::WindowText, tokens.muted);
    m_headline->setTokens(tokens);
    m_emptyDescription->setPalette(mutedPal);
    m_list->setTokens(tokens);
    for (BrowseToolbarIconButton* button : {m_toolbarPlay, m_toolbarShuffle})
        button->setTokens(tokens);
    // The icon is made with the foreground colour, so a palette change would not recolour it; it
    // has to be built again for new tokens.
    m_save->setIcon(ThemeAssets::symbolIcon(QStringLiteral("sparkles.rectangle.stack"), tokens.foreground));
    m_toolbar->setTokens(tokens);
}

void SongsListView::setForceSkeleton(bool force)
{
    m_forceSkeleton = force;
    refresh();
}

// Can be called at any time after construction and any number of times, because it derives
// everything from the model, the store and m_forceSkeleton.
void SongsListView::refresh()
{
    const SongsBrowseStore& store = m_model.songsBrowse;
    const QList<Track>& tracks = store.tracks();
    const bool nothingLoaded = tracks.isEmpty();
    // A search of spaces alone counts as no search: with no rows it leads to "No songs", not "No
    // matching songs", and the save button stays hidden.
    const bool filterActive = !m_model.songsFilterQuery().trimmed().isEmpty();
    const bool indexing = m_model.isIndexing();

    // The first match wins. A forced skeleton beats everything, and a refresh shows the skeleton
    // only when there are no rows to keep on screen. An error with 200 rows loaded still gives the
    // list, since the error page needs an empty store and no indexing. With no rows, no refresh
    // and indexing under way, the last branch shows the empty table.
    if (m_forceSkeleton || (store.isRefreshing() && nothingLoaded))
        m_content = Content::skeleton;
    else if (m_model.lastError() && nothingLoaded && !indexing)
        m_content = Content::error;
    else if (nothingLoaded && !indexing)
        m_content = filterActive ? Content::noMatches : Content::empty;
    else
        m_content = Content::list;

    // The keys of this window (held while another window is in front too) on the list.
    const QWidget* keys = window() ? window()->focusWidget() : nullptr;
    // Read before the page changes: the switch below hides the old page and focus moves off it, so
    // the same question asked afterwards could not tell that the list had the keys.
    const bool keysInList = keys && (keys == m_listPage || m_listPage->isAncestorOf(keys));
    switch (m_content) {
    case Content::skeleton: m_stack->setCurrentWidget(m_skeleton); break;
    case Content::error:
        m_emptyTitle->setText(QStringLiteral("Library empty"));
        // lastError() holds a value here, because this state is chosen above, in the same call,
        // only when it does.
        m_emptyDescription->setText(*m_model.lastError());
        m_stack->setCurrentWidget(m_emptyPage);
        break;
    case Content::noMatches:
        m_emptyTitle->setText(QStringLiteral("No matching songs"));
        m_emptyDescription->setText(QStringLiteral("Try another title, artist, or album."));
        m_stack->setCurrentWidget(m_emptyPage);
        break;
    case Content::empty:
        m_emptyTitle->setText(QStringLiteral("No songs"));
        m_emptyDescription->setText(QStringLiteral("Add music in Library \u2014 every track lists here."));
        m_stack->setCurrentWidget(m_emptyPage);
        break;
    case Content::list: m_stack->setCurrentWidget(m_listPage); break;
    }
    // The list emptied under the keys (a removal, the index cleared from Settings): they go to the
    // page's search field, named, not to the empty state, which a screen reader reads as nothing.
    if (keysInList && m_stack->currentWidget() == m_emptyPage && searchField().isVisibleTo(window()) && searchField().isEnabled())
        searchField().setFocus(Qt::OtherFocusReason);

    m_headline->setSubtitle(headlineSubtitle(store.totalCount(), tracks.size()));
    // The buttons follow the loaded rows, while playAll() and shuffleAll() test the store's total
    // count.
    m_headline->setPlaybackEnabled(!nothingLoaded);
    for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{m_toolbarPlay, m_toolbarShuffle})
        button->setEnabled(!nothingLoaded);
    m_save->setVisible(filterActive);
    m_list->setTotalCount(store.totalCount());
    // Skipped while hidden, so a store update in the background does not overwrite the title of
    // the section on screen. showEvent() catches up through its own refresh().
    if (isVisible() && window())
        window()->setWindowTitle(title());
}

void SongsListView::setOnSaveSmartPlaylist(std::function<void(const QString&, const SmartPlaylistRules&)> open)
{
    m_openComposer = std::move(open);
    // Tests the member, not the parameter, which has just been moved from.
    m_save->setEnabled(bool(m_openComposer));
    m_save->setToolTip(m_openComposer ? QString() : QStringLiteral("Smart playlists are not available in this version."));
}

// The suggested name comes from the search as typed, whereas the rules are later built from the
// filter the store has applied, so the two can differ for a moment after an edit. exec() blocks
// here in its own event loop; the dialog lives on the stack and owns its children, so the name is
// read before it goes out of scope.
void SongsListView::saveAsSmartPlaylist()
{
    if (!m_openComposer)
        return;
    QDialog alert(this);
    alert.setWindowTitle(QStringLiteral("Save as Smart Playlist"));
    auto* layout = new QVBoxLayout(&alert);
    auto* message = new QLabel(QStringLiteral("Opens the smart playlist composer with your current Songs filter and sort."), &alert);
    message->setWordWrap(true);
    auto* name = new QLineEdit(LibraryModel::suggestedSmartPlaylistName(m_model.songsFilterQuery()), &alert);
    name->setPlaceholderText(QStringLiteral("Playlist name"));
    name->setAccessibleName(QStringLiteral("Playlist name"));
    auto* buttons = new QDialogButtonBox(&alert);
    // The role is what makes this custom button emit accepted(); Cancel brings the reject role
    // with it.
    buttons->addButton(QStringLiteral("Continue"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, &alert, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &alert, &QDialog::reject);
    layout->addWidget(message);
    layout->addWidget(name);
    layout->addWidget(buttons);
    DialogChrome::apply(&alert);
    if (alert.exec() == QDialog::Accepted)
        continueSaveAsSmartPlaylist(name->text());
}

// The name is passed on as typed, with no trimming and no check for an empty one.
bool SongsListView::continueSaveAsSmartPlaylist(const QString& name)
{
    const SongsBrowseStore& store = m_model.songsBrowse;
    // The filter the store applied, not the text still being typed.
    const std::optional<SmartPlaylistRules> rules = SmartPlaylistRules::fromLibrarySearch(
        store.filterQuery(), SmartPlaylistSort{smartPlaylistRuleFieldFromSongsSortKey(store.sortKey()), store.sortAscending()});
    // The rules are already a separate value at this point, so the section change below cannot
    // alter them through the store. Both conditions are tested before that change, so a false
    // return leaves the user in Songs.
    if (!rules || !m_openComposer)
        return false;
    m_model.selectSection(LibraryNavigation::Section::playlists, true);
    m_openComposer(name, *rules);
    return true;
}

void SongsListView::showEvent(QShowEvent* event)
{
    // Qt also sends show events when a minimized window is restored, so the code below has to
    // stand being run again for a view that is already filled.
    QWidget::showEvent(event);
    // The search belongs to the model: it survives leaving and re-entering Songs.
    m_toolbar->setSearchText(m_model.songsFilterQuery());
    SongsBrowseStore& store = m_model.songsBrowse;
    // Entering Songs: the first page, unless rows of the current order are already here.
    if ((store.tracks().isEmpty() && !store.isLoading()) || m_model.songsBrowseNeedsReload) {
        // Cleared before the load starts, so a reload request raised during the call is kept for
        // the next show. The isLoading() test above keeps an empty store from starting a second
        // first-page load, but a needed reload goes ahead regardless.
        m_model.songsBrowseNeedsReload = false;
        m_model.loadSongsPage(true);
    }
    // The view already counts as visible inside its show event, so this call also sets the window
    // title.
    refresh();
}

void SongsListView::play(const Track& track)
{
    if (m_playback)
        m_model.playTrackList(m_model.songsBrowse, track, false, *m_playback);
}

// Passes no starting track. The guard uses the total count, not the loaded rows, because the
// request covers the whole list and not just the pages fetched so far.
void SongsListView::playAll()
{
    if (m_playback && m_model.songsBrowse.totalCount() > 0)
        m_model.playTrackList(m_model.songsBrowse, std::nullopt, false, *m_playback);
}

// Differs from playAll() in the shuffle flag alone.
void SongsListView::shuffleAll()
{
    if (m_playback && m_model.songsBrowse.totalCount() > 0)
        m_model.playTrackList(m_model.songsBrowse, std::nullopt, true, *m_playback);
}

} // namespace kavro
