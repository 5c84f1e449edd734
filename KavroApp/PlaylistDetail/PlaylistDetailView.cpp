/*
 * Shows one playlist by reading the model and pushing the results into widgets built once in the
 * constructor. Model signals lead to syncEntries, which refills the table, or straight to sync,
 * which refreshes the header, picks the visible content and ends in layOutTable. The functions in
 * PlaylistDetailFacts work out labels, covers, content and heights from plain arguments, and the
 * class feeds them. Play requests go to the engine, but one made while the model reports a pending
 * total waits in m_playWhenComplete until syncEntries finds that total gone. The build steps must
 * run before the first syncEntries, which uses their widgets.
 */
#include "KavroApp/PlaylistDetail/PlaylistDetailView.h"

#include <algorithm>
#include <QApplication>
#include <QBoxLayout>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QSet>
#include <QStackedWidget>
#include <QToolButton>

#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/BrowseSurfaceFactories.h"
#include "KavroApp/Browse/ShuffleAllButton.h"
#include "KavroApp/Chrome/PlaylistPageChrome.h"
#include "KavroApp/Playlists/PlaylistCoverMosaic.h"
#include "KavroApp/Playlists/SmartPlaylistRulesSummary.h"
#include "KavroApp/Songs/ConfigurableTrackTable.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeStyles.h"
#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Support/Scheduler.h"
#include "LibraryCore/Support/SettingsStore.h"
#include "Playback/Engine/PlaybackEngine.h"

namespace kavro {

using DrillRoute = LibraryNavigation::DrillRoute;

namespace {
const QString kBarStyleKey = QStringLiteral("playbackBarStyle");
}

// ---- Facts ----

namespace PlaylistDetailFacts {

Playlist resolvedPlaylist(const Playlist& built, const std::optional<DrillRoute>& drill)
{
    // The id test matters when the drill moves on to another playlist: a page built for id 7 must
    // not take over the name and rules of id 9.
    if (const auto* open = drill ? drill->as<DrillRoute::PlaylistDetail>() : nullptr; open && open->playlist.id == built.id)
        return open->playlist;
    return built;
}

// Walks the entries once and keeps an album the first time its storage key turns up. Entries with
// keys A, A, B, A give A then B. The result is not topped up from the stored covers when fewer
// than four albums are found.
QList<AlbumSummary> coverAlbums(const QList<PlaylistEntry>& entries, const std::function<ArtworkKey(const Track&)>& artworkKey,
                                const LibraryModel::PlaylistCovers& stored, qint64 playlistId)
{
    QList<AlbumSummary> albums;
    QSet<QString> seen;
    for (const PlaylistEntry& entry : entries) {
        const ArtworkKey identity = artworkKey(entry.track);
        const QString key = identity.storageKey();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        AlbumSummary album;
        album.albumKey = key;
        album.album = identity.album;
        album.artist = identity.artist;
        // Not a tally: later entries of the same album are skipped above, so the count stays 1
        // however many there are.
        album.trackCount = 1;
        albums.append(album);
        // Stopping here spares a long playlist the artwork key lookup for the rest of its tracks.
        if (albums.size() == kMaxCoverAlbums)
            break;
    }
    // The stored covers stand in when there are no entries at all, as before the first ones
    // arrive.
    if (!albums.isEmpty())
        return albums;
    return stored.value(playlistId);
}

QString trackCountLabel(const Playlist& resolved, const QList<PlaylistEntry>& entries,
                        const LibraryModel::PlaylistCounts& stored, std::optional<qint64> pendingTotal)
{
    // The pending total comes first because the entries are then only part of the list: with 50
    // rows in and a total of 500 the label reads "500 tracks". An empty list falls back to the
    // stored count, and to 0 when none is stored.
    const qint64 count = pendingTotal ? *pendingTotal : entries.isEmpty() ? stored.value(resolved.id, 0) : entries.size();
    QString text = count == 1 ? QStringLiteral("1 track") : QString::number(count) + QStringLiteral(" tracks");
    if (resolved.kind == PlaylistKind::smart)
        text += resolved.isLive ? QStringLiteral(" \u00b7 live") : QStringLiteral(" \u00b7 snapshot");
    return text;
}

double playbackOverlayClearance(const std::optional<QString>& barStyleRaw, bool hasCurrentTrack)
{
    // An unset style holds no value, so it compares unequal to "compact" and gives 0.
    return barStyleRaw == QStringLiteral("compact") && hasCurrentTrack ? kCompactBarClearance : 0;
}

double tableHeight(double availableHeight, double bottomPadding, double clearance)
{
    // With 500 available, 12 of padding and 40 of clearance the table gets 448; with 30 available
    // the sum is negative and becomes 0.
    return std::max(availableHeight - bottomPadding - clearance, 0.0);
}

Content content(bool loading, bool hasEntries)
{
    // Loading wins over entries, so rows already present stay hidden while the flag is set.
    if (loading)
        return Content::loading;
    return hasEntries ? Content::table : Content::empty;
}

QString emptyTitle(const Playlist& resolved)
{
    return resolved.kind == PlaylistKind::smart ? QStringLiteral("No matching tracks") : QStringLiteral("No tracks");
}

QString emptyDescription(const Playlist& resolved)
{
    return resolved.kind == PlaylistKind::smart
        ? QStringLiteral("Edit the smart playlist rules or listen to more music that matches.")
        : QStringLiteral("Add tracks from track menus elsewhere in the library.");
}

} // namespace PlaylistDetailFacts

namespace {

QLabel* makeLabel(const QFont& font, const QString& name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setFont(font);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

// The rename alert: a 260 × 24 field pre-filled with the current name, "Rename" (default) and
// "Cancel". The text on "Rename", none on "Cancel" or Escape.
std::optional<QString> askRename(QWidget* parent, const QString& current)
{
    // The dialog lives on the stack and owns its children, so the field must be read before this
    // function returns.
    QDialog alert(parent);
    alert.setObjectName(QStringLiteral("PlaylistRenameDialog"));
    alert.setWindowTitle(QStringLiteral("Rename Playlist"));
    auto* layout = new QVBoxLayout(&alert);
    auto* title = new QLabel(QStringLiteral("Rename Playlist"), &alert);
    title->setFont(ThemeStyles::font(TextStyle::Headline));
    auto* field = new QLineEdit(current, &alert);
    field->setObjectName(QStringLiteral("PlaylistRenameField"));
    field->setPlaceholderText(QStringLiteral("Playlist name"));
    field->setFixedSize(260, 24);
    auto* buttons = new QDialogButtonBox(&alert);
    QPushButton* rename = buttons->addButton(QStringLiteral("Rename"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    rename->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &alert, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &alert, &QDialog::reject);
    layout->addWidget(title);
    layout->addWidget(field);
    layout->addWidget(buttons);
    // With the whole name selected, typing replaces it at once.
    field->selectAll();
    field->setFocus();
    // exec runs a nested event loop: the call blocks here, yet signals and timers still reach the
    // page behind the dialog.
    const bool accepted = alert.exec() == QDialog::Accepted;
    // No control of the window keeps the keyboard after the alert.
    if (QWidget* window = QApplication::activeWindow(); window && window->focusWidget())
        window->focusWidget()->clearFocus();
    // A blank text still comes back as an answer; only a rejected dialog gives no value.
    return accepted ? std::optional<QString>(field->text()) : std::nullopt;
}

} // namespace

// The model is dereferenced in the initialiser list, so services.model must not be null. The
// engine and the settings may be null, and the code that uses them checks for that.
PlaylistDetailView::PlaylistDetailView(Playlist playlist, Services services, QWidget* parent)
    : QWidget(parent), m_playlist(std::move(playlist)), m_services(services), m_model(*services.model)
{
    Q_ASSERT(m_services.environment);
    // Must be settled before buildContent, which dereferences the scheduler for the track list.
    if (!m_services.scheduler)
        m_services.scheduler = &Scheduler::main();
    setObjectName(QStringLiteral("PlaylistDetailView"));
    setWindowTitle(m_playlist.name);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    buildBar(page);
    buildHeader(page);
    buildContent(page);

    // Only a change of the entries needs the table refilled. The other model signals go to sync,
    // which leaves the rows alone.
    connect(&m_model, &LibraryModel::playlistEntriesChanged, this, &PlaylistDetailView::syncEntries);
    connect(&m_model, &LibraryModel::playlistEntriesLoadingChanged, this, &PlaylistDetailView::sync);
    connect(&m_model, &LibraryModel::playlistTrackCountsByIdChanged, this, &PlaylistDetailView::sync);
    connect(&m_model, &LibraryModel::playlistCoverAlbumsByIdChanged, this, &PlaylistDetailView::sync);
    connect(&m_model, &LibraryModel::trackArtworkKeysChanged, this, &PlaylistDetailView::sync);
    connect(&m_model.navigation, &MainSurfaceNavigationStore::drillChanged, this, &PlaylistDetailView::sync);
    // Whether a track is loaded decides the compact bar's clearance, so the table's height can
    // change with the current track.
    if (m_services.engine)
        connect(m_services.engine, &PlaybackEngine::currentTrackChanged, this, &PlaylistDetailView::layOutTable);
    if (m_services.settings)
        connect(m_services.settings, &SettingsStore::valueChanged, this, [this](const QString& key) {
            // The signal reports other settings too; the bar style is the one this layout depends
            // on.
            if (key == kBarStyleKey)
                layOutTable();
        });
    m_services.environment->followThemeAndSkeletons(
        this, [this](const ThemeTokens& tokens) { applyTokens(tokens); }, [](bool) {});

    // Connecting does not replay earlier signals, so the state the model already holds is read
    // once here.
    syncEntries();
}

PlaylistDetailView::~PlaylistDetailView() = default;

void PlaylistDetailView::registerDrill(BrowseSurfaceFactories& factories)
{
    factories.setDrillFactory<DrillRoute::PlaylistDetail>([](const DrillRoute& route, BrowseEnvironment* environment) -> QWidget* {
        const auto* open = route.as<DrillRoute::PlaylistDetail>();
        // Null tells the caller that no page was made, either for want of an environment or
        // because the route is of another kind.
        if (!environment || !open)
            return nullptr;
        Services services;
        services.model = &environment->model();
        services.engine = &environment->engine();
        services.settings = &SettingsStore::standard();
        services.environment = environment;
        // The page is created without a parent, so whoever receives it has to take ownership.
        return new PlaylistDetailView(open->playlist, services);
    });
}

// ---- Derived values ----

Playlist PlaylistDetailView::resolvedPlaylist() const
{
    // Looked up on each call instead of cached, so a renamed record in the drill shows at the next
    // sync.
    return PlaylistDetailFacts::resolvedPlaylist(m_playlist, m_model.navigation.drill());
}

QList<AlbumSummary> PlaylistDetailView::playlistCoverAlbums() const
{
    // The built record's id is enough here, since resolvedPlaylist only accepts a record with the
    // same id.
    return PlaylistDetailFacts::coverAlbums(
        m_model.playlistEntries(), [this](const Track& track) { return m_model.trackArtworkKey(track); },
        m_model.playlistCoverAlbumsById(), m_playlist.id);
}

QString PlaylistDetailView::playlistTrackCountLabel() const
{
    return PlaylistDetailFacts::trackCountLabel(resolvedPlaylist(), m_model.playlistEntries(),
                                                m_model.playlistTrackCountsById(), m_model.playlistEntriesPendingTotal());
}

double PlaylistDetailView::playbackOverlayClearance() const
{
    // Without settings the style counts as unset, which gives no clearance.
    const std::optional<QString> raw = m_services.settings ? m_services.settings->stringValue(kBarStyleKey)
                                                           : std::optional<QString>();
    return PlaylistDetailFacts::playbackOverlayClearance(raw, m_services.engine && m_services.engine->currentTrack());
}

PlaylistDetailFacts::Content PlaylistDetailView::content() const
{
    return PlaylistDetailFacts::content(m_model.playlistEntriesLoading(), !m_model.playlistEntries().isEmpty());
}

// ---- Playing ----

namespace {
// Order and repeated tracks are kept, so an index into the entries is also the index of the same
// row in the result. play depends on that.
QList<Track> tracksOf(const QList<PlaylistEntry>& entries)
{
    QList<Track> tracks;
    tracks.reserve(entries.size());
    for (const PlaylistEntry& entry : entries)
        tracks.append(entry.track);
    return tracks;
}
} // namespace

// Returns false when the list is complete, and the caller then plays at once. Otherwise the
// request is stored and the caller must stop. There is one slot, so the latest request wins: Play
// followed by Shuffle during the read ends in a shuffle alone.
bool PlaylistDetailView::playWhenComplete(std::function<void()> play)
{
    if (!m_model.playlistEntriesPendingTotal())
        return false;
    m_playWhenComplete = std::move(play);
    return true;
}

void PlaylistDetailView::playAll()
{
    // The stored callback calls this method again from the start, so the entries are read afresh
    // once the list is complete and not captured half full.
    if (playWhenComplete([this] { playAll(); }))
        return;
    const QList<PlaylistEntry>& entries = m_model.playlistEntries();
    if (entries.isEmpty() || !m_services.engine)
        return;
    m_services.engine->playAlbumTracks(tracksOf(entries), 0, true);
}

void PlaylistDetailView::shuffleAll()
{
    if (playWhenComplete([this] { shuffleAll(); }))
        return;
    // Read after the wait, so the shuffle covers the whole list.
    const QList<PlaylistEntry>& entries = m_model.playlistEntries();
    if (entries.isEmpty() || !m_services.engine)
        return;
    m_services.engine->shuffleAlbumTracks(tracksOf(entries), 0);
}

void PlaylistDetailView::play(const PlaylistEntry& entry)
{
    // The entry is captured by value because the table's rows are replaced before the stored
    // request runs.
    if (playWhenComplete([this, entry] { play(entry); }))
        return;
    const QList<PlaylistEntry>& entries = m_model.playlistEntries();
    if (!m_services.engine)
        return;
    // The search goes by entry id, since one track may appear twice. In a list of tracks A, B, A a
    // play on the third row starts at index 2, where a search by track would stop at 0. If no
    // entry matches, the loop ends and nothing plays.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries.at(i).id == entry.id) {
            m_services.engine->playAlbumTracks(tracksOf(entries), int(i), true);
            return;
        }
    }
}

// ---- Rename ----

void PlaylistDetailView::beginRename()
{
    // Both fields are set before the dialog blocks, so isShowingRename and renamePlaylistName are
    // right while it is open.
    m_renamePlaylistName = currentPlaylistName();
    m_showingRename = true;
    const std::optional<QString> answer = askRename(this, m_renamePlaylistName);
    if (answer)
        confirmRename(*answer);
    else
        cancelRename();
}

void PlaylistDetailView::confirmRename(const QString& text)
{
    // The rename state is reset before the model is called, so anything that reacts to the change
    // already finds the dialog closed.
    m_showingRename = false;
    m_renamePlaylistName.clear();
    // The model trims the name and ignores a blank one.
    m_model.renamePlaylist(m_playlist, text);
}

void PlaylistDetailView::cancelRename()
{
    m_showingRename = false;
    m_renamePlaylistName.clear();
}

void PlaylistDetailView::editRules()
{
    // A copy of its own, which stays valid even if the model call replaces the drill that the
    // record came from.
    const Playlist resolved = resolvedPlaylist();
    // Tested again although sync hides the action: the trigger is queued, so the playlist may have
    // changed since the click.
    if (resolved.isSmart() && resolved.rules)
        m_model.openSmartPlaylistComposer(resolved.name, resolved.rules, resolved.isLive, resolved);
}

// ---- Building ----

void PlaylistDetailView::buildBar(QVBoxLayout* page)
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("PlaylistDetailBar"));
    auto* row = new QHBoxLayout(bar);
    // The side margins come to 24 - 8 = 16, so the bar's buttons start 8 further out than the
    // header below.
    row->setContentsMargins(int(PlaylistDetailFacts::kHorizontalPadding) - 8, 10, int(PlaylistDetailFacts::kHorizontalPadding) - 8, 0);
    row->setSpacing(8);

    m_back = PlaylistPageChrome::makeBackButton(QStringLiteral("Playlists"), QStringLiteral("PlaylistDetailBack"), bar);
    connect(m_back, &QToolButton::clicked, this, [this] { m_model.closeDrill(); });

    m_actions = PlaylistPageChrome::makeActionsButton(QStringLiteral("PlaylistDetailActions"), QStringLiteral("Playlist actions"), bar);
    m_actionsMenu = new QMenu(m_actions);
    m_actionsMenu->setObjectName(QStringLiteral("PlaylistDetailActionsMenu"));
    m_editRules = m_actionsMenu->addAction(QStringLiteral("Edit Rules\u2026"));
    // Queued: the composer replaces this page, which must not go while its menu still runs.
    connect(m_editRules, &QAction::triggered, this, &PlaylistDetailView::editRules, Qt::QueuedConnection);
    m_rename = m_actionsMenu->addAction(QStringLiteral("Rename Playlist"));
    m_delete = m_actionsMenu->addAction(QStringLiteral("Delete Playlist"));
    connect(m_rename, &QAction::triggered, this, &PlaylistDetailView::beginRename, Qt::QueuedConnection);
    // Queued and by value: deleting closes this page, and the model reads the record after that.
    connect(m_delete, &QAction::triggered, this, [this] {
        const Playlist playlist = m_playlist;
        m_model.deletePlaylist(playlist);
    }, Qt::QueuedConnection);
    m_actions->setMenu(m_actionsMenu);

    row->addWidget(m_back);
    row->addStretch(1);
    row->addWidget(m_actions);
    page->addWidget(bar);
}

void PlaylistDetailView::buildHeader(QVBoxLayout* page)
{
    using namespace PlaylistDetailFacts;
    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("PlaylistDetailHeader"));
    auto* row = new QHBoxLayout(m_header);
    row->setContentsMargins(int(kHorizontalPadding), int(kTopPadding), int(kHorizontalPadding), 16);
    row->setSpacing(20);
    row->setAlignment(Qt::AlignTop);

    BrowseEnvironment& environment = *m_services.environment;
    m_cover = new PlaylistCoverMosaicWidget(&environment.artworkLoader(), &environment.chromeArtwork(),
                                            kCoverCornerRadius, m_header);
    m_cover->setObjectName(QStringLiteral("PlaylistDetailCover"));
    m_cover->setFixedSize(kCoverSide, kCoverSide);
    row->addWidget(m_cover, 0, Qt::AlignTop);

    auto* text = new QWidget(m_header);
    auto* column = new QVBoxLayout(text);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_title = PlaylistPageChrome::makeTitleLabel(QStringLiteral("PlaylistDetailTitle"), text);
    m_count = makeLabel(ThemeStyles::font(TextStyle::Subheadline), QStringLiteral("PlaylistDetailCount"), text);
    m_rules = new SmartPlaylistRulesSummary(text);
    m_rules->setObjectName(QStringLiteral("PlaylistDetailRules"));

    m_actionRow = new QWidget(text);
    m_actionRow->setObjectName(QStringLiteral("PlaylistDetailActionRow"));
    auto* actions = new QHBoxLayout(m_actionRow);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(12);
    m_play = PlaylistPageChrome::makePlayButton(QStringLiteral("PlaylistDetailPlay"), m_actionRow);
    connect(m_play, &QPushButton::clicked, this, &PlaylistDetailView::playAll);
    m_shuffle = new ShuffleAllButton(m_actionRow);
    m_shuffle->setObjectName(QStringLiteral("PlaylistDetailShuffleAll"));
    m_shuffle->setFont(ThemeStyles::font(TextStyle::Subheadline, QFont::Medium));
    m_shuffle->setAction([this] { shuffleAll(); });
    m_refresh = new QPushButton(QStringLiteral("Refresh"), m_actionRow);
    m_refresh->setObjectName(QStringLiteral("PlaylistDetailRefresh"));
    m_refresh->setCursor(Qt::PointingHandCursor);
    m_refresh->setIconSize(QSize(14, 14));
    // The playlist is resolved at the click, so the refresh gets the current record and not the
    // one the page was built with.
    connect(m_refresh, &QPushButton::clicked, this, [this] { m_model.refreshSmartPlaylistSnapshot(resolvedPlaylist()); });
    actions->addWidget(m_play);
    actions->addWidget(m_shuffle);
    actions->addWidget(m_refresh);
    actions->addStretch(1);

    column->addWidget(m_title);
    column->addWidget(m_count);
    column->addWidget(m_rules);
    column->addWidget(m_actionRow);
    column->addStretch(1);
    // The stretch gives the text column all the width that the fixed-size cover leaves.
    row->addWidget(text, 1);
    page->addWidget(m_header);
}

void PlaylistDetailView::buildContent(QVBoxLayout* page)
{
    m_contentStack = new QStackedWidget(this);
    m_contentStack->setObjectName(QStringLiteral("PlaylistDetailContent"));

    m_loading = new QWidget(m_contentStack);
    m_loading->setObjectName(QStringLiteral("PlaylistDetailLoading"));
    auto* loading = new QHBoxLayout(m_loading);
    auto* spinner = new QProgressBar(m_loading);
    // A range of 0 to 0 makes the progress bar run as a busy indicator without a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(120, 6);
    loading->addStretch(1);
    loading->addWidget(spinner);
    loading->addStretch(1);

    // The table is placed by hand: its height is what is left, less the bar's clearance; in a short
    // window it shrinks with the page and scrolls its rows rather than run past the page's edge.
    m_tableArea = new QWidget(m_contentStack);
    m_tableArea->setObjectName(QStringLiteral("PlaylistDetailTableArea"));
    // The engine may be null here, while the scheduler was given a default by the constructor.
    m_trackList = new ConfigurableTrackListView(m_model, m_services.engine, *m_services.scheduler, m_tableArea);
    m_trackList->setObjectName(QStringLiteral("PlaylistDetailTrackList"));
    ConfigurableTrackTable& table = m_trackList->table();
    table.setAccessibleName(QStringLiteral("Playlist"));
    // Rows stay in the entries' order, which is also the order that playAll and play hand to the
    // engine.
    table.setAllowsColumnSort(false);
    table.setShowRatingControls(true);
    table.setOnPlay([](const Track&) {}); // rows play through their entry
    table.setOnPlayPlaylistEntry([this](const PlaylistEntry& entry) { play(entry); });
    // The area has no layout of its own, so its resizes must be watched. It can change height
    // while the page does not, for instance when the rule chips appear in the header.
    m_tableArea->installEventFilter(this);

    m_empty = new PlaylistPageChrome::ContentUnavailableView(QStringLiteral("music.note.list"),
                                                             QStringLiteral("PlaylistDetailEmpty"), m_contentStack);

    m_contentStack->addWidget(m_loading);
    m_contentStack->addWidget(m_tableArea);
    m_contentStack->addWidget(m_empty);
    // The stack takes all the height that the bar and the header leave.
    page->addWidget(m_contentStack, 1);
}

// Defined here because the header only forward-declares these widget classes, and converting the
// pointers or calling titleLabel needs the full types.
QAbstractButton* PlaylistDetailView::backButton() const { return m_back; }
QWidget* PlaylistDetailView::emptyState() const { return m_empty; }
QLabel* PlaylistDetailView::emptyTitleLabel() const { return m_empty->titleLabel(); }

// ---- Syncing ----

void PlaylistDetailView::syncEntries()
{
    const QList<PlaylistEntry>& entries = m_model.playlistEntries();
    ConfigurableTrackTable& table = m_trackList->table();
    table.setPlaylistEntries(entries);
    // The context carries the tracks that are in now, so it is rebuilt with each change of the
    // entries.
    table.setPlaybackContext(TrackPlaybackContext{tracksOf(entries), m_playlist.id, std::nullopt});
    const std::optional<qint64> pendingTotal = m_model.playlistEntriesPendingTotal();
    // While the rest is being read the list is told the full total, so 50 rows of 500 count as
    // 500.
    m_trackList->setTotalCount(pendingTotal.value_or(entries.size()));
    sync();
    // Runs last, when table and header already show the complete list. std::exchange empties the
    // slot before the call, so a change of entries set off by the playback cannot run the same
    // request twice. If the list turned out empty, the request ends without playing.
    if (!pendingTotal && m_playWhenComplete)
        std::exchange(m_playWhenComplete, {})();
}

void PlaylistDetailView::sync()
{
    using namespace PlaylistDetailFacts;
    const Playlist resolved = resolvedPlaylist();
    const bool smart = resolved.kind == PlaylistKind::smart;
    setWindowTitle(resolved.name);
    m_title->setFullText(resolved.name);
    m_trackList->table().setAccessibleName(resolved.name);
    m_count->setText(playlistTrackCountLabel());
    // sync runs on many signals, so the summary is reset only when the rules differ. When a
    // playlist has no rules the old ones stay in the widget, and the next line hides it.
    if (resolved.rules && m_rules->rules() != *resolved.rules)
        m_rules->setRules(*resolved.rules);
    m_rules->setVisible(resolved.rules.has_value() && !resolved.rules->rules.isEmpty());
    m_cover->setAlbums(playlistCoverAlbums());

    // Inside the class this name finds the member, which reads the model, and not the two-argument
    // function of the same name in PlaylistDetailFacts.
    const Content shown = content();
    // Actions only over a table (the loading and empty states show the header without them).
    m_actionRow->setVisible(shown == Content::table);
    m_shuffle->setEnabled(!m_model.playlistEntries().isEmpty());
    // Refresh is for a smart playlist kept as a snapshot; live ones and ordinary playlists do not
    // show it.
    m_refresh->setVisible(smart && !resolved.isLive);
    m_editRules->setVisible(smart && resolved.rules.has_value());

    m_empty->setTexts(emptyTitle(resolved), emptyDescription(resolved));
    // Read before the stack switches pages, because hiding the table would move the focus off it
    // and the test below would miss it.
    const QWidget* focus = window()->focusWidget();
    const bool keysInTable = focus && (focus == m_tableArea || m_tableArea->isAncestorOf(focus));
    switch (shown) {
    case Content::loading:
        m_contentStack->setCurrentWidget(m_loading);
        break;
    case Content::table:
        m_contentStack->setCurrentWidget(m_tableArea);
        break;
    case Content::empty:
        m_contentStack->setCurrentWidget(m_empty);
        // The last song left under the keys: they go to the page's actions, named, not to the
        // empty state, which a screen reader reads as nothing.
        if (keysInTable && m_actions->isVisibleTo(window()) && m_actions->isEnabled())
            m_actions->setFocus(Qt::OtherFocusReason);
        break;
    }
    // The clearance and the area's size may have changed along with the content, so the table is
    // placed again on each pass.
    layOutTable();
}

// The free tableHeight is called by its full name because the member function of that name hides
// it inside the class. The result is kept in m_tableHeight as a double, while the geometry uses
// its whole part.
void PlaylistDetailView::layOutTable()
{
    using namespace PlaylistDetailFacts;
    // The area spans what is below the header; the table is inset at the sides and ends above the
    // bottom padding and the compact bar's clearance.
    m_tableHeight = PlaylistDetailFacts::tableHeight(m_tableArea->height(), kBottomPadding, playbackOverlayClearance());
    // Both sides together take 48, so an area narrower than that gives width 0 instead of a
    // negative one.
    const int side = int(kHorizontalPadding);
    m_trackList->setGeometry(side, 0, std::max(0, m_tableArea->width() - 2 * side), int(m_tableHeight));
}

bool PlaylistDetailView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_tableArea && event->type() == QEvent::Resize)
        layOutTable();
    // The resize is only observed, and passing it on lets the area handle it as usual.
    return QWidget::eventFilter(watched, event);
}

void PlaylistDetailView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layOutTable();
}

void PlaylistDetailView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_tokens.background);
}

void PlaylistDetailView::applyTokens(const ThemeTokens& tokens)
{
    // Kept because paintEvent fills the background from it later, outside this call.
    m_tokens = tokens;
    m_cover->setTokens(tokens);
    m_trackList->setTokens(tokens);

    QPalette text = palette();
    text.setColor(QPalette::WindowText, tokens.foreground);
    text.setColor(QPalette::Window, tokens.background);
    m_title->setPalette(text);
    // A copy of the title's palette with one colour changed, so the count keeps the same
    // background.
    QPalette muted = text;
    muted.setColor(QPalette::WindowText, tokens.muted);
    m_count->setPalette(muted);
    m_rules->setTokens(tokens);
    m_empty->setTokens(tokens);

    PlaylistPageChrome::styleBar(m_back, m_actions, tokens);
    // The icons are made with a fixed colour, so they have to be made again whenever the theme
    // changes.
    m_editRules->setIcon(ThemeAssets::symbolIcon(QStringLiteral("slider.horizontal.3"), tokens.foreground));
    m_rename->setIcon(ThemeAssets::symbolIcon(QStringLiteral("pencil"), tokens.foreground));
    m_delete->setIcon(ThemeAssets::symbolIcon(QStringLiteral("trash"), tokens.foreground));
    m_refresh->setIcon(ThemeAssets::symbolIcon(QStringLiteral("arrow.clockwise"), tokens.foreground));
    PlaylistPageChrome::stylePlayButton(m_play, tokens);
    m_shuffle->setTokens(tokens); // neutral: no accent on this page
    // Asks for a repaint, since the page's own background is drawn in paintEvent and not through a
    // palette.
    update();
}

} // namespace kavro
