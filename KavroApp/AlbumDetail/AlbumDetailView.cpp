/*
 * Builds the album page as a scroll area and keeps its widgets in step with the library model, the
 * format preferences, the theme and the reveal phases. The constructor builds the permanent
 * widgets once and connects the sources; most changes then lead to sync(), which reads the current
 * state again and writes it to the widgets. Showing and hiding the page start and stop the phases,
 * and their flags decide which parts sync() lets appear. Colours take a separate path, from the
 * accent chrome through syncChrome() to applyTokens(). Playback and menus work from the queue of
 * formatPresentation(), while m_formatPresentationCache serves the staggering decision and the
 * log.
 */
#include "KavroApp/AlbumDetail/AlbumDetailView.h"
#include "KavroApp/Support/ClampedTextLabel.h"
#include "KavroApp/Support/TabOrder.h"

#include "KavroApp/AlbumGrid/PagedAlbumGridSection.h"
#include "KavroApp/Chrome/DetailPageCanvas.h"
#include "KavroApp/Chrome/DetailPageChrome.h"
#include "KavroApp/TrackList/PlaylistAddMenu.h"

#include <algorithm>
#include <QElapsedTimer>
#include <QPointer>
#include <QMenu>
#include <QToolButton>


#include "KavroApp/AlbumDetail/AlbumAccentChrome.h"
#include "KavroApp/Browse/AlbumContextMenu.h"
#include "KavroApp/AlbumDetail/AlbumDetailFacts.h"
#include "KavroApp/AlbumDetail/AlbumDetailMetadata.h"
#include "KavroApp/AlbumDetail/AlbumDetailMetadataFields.h"
#include "KavroApp/AlbumDetail/AlbumHeroWash.h"
#include "KavroApp/Browse/ShuffleAllButton.h"
#include "KavroApp/AlbumDetail/AlbumDetailParts.h"
#include "KavroApp/AlbumDetail/AlbumDetailPhases.h"
#include "KavroApp/Model/AlbumGridLiveDebug.h"
#include "KavroApp/Model/LiveDebugGridEvents.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/BrowseSurfaceFactories.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/PlaybackFormatPreferences.h"
#include "KavroApp/Model/VariousArtistsAlbumFormatting.h"
#include "KavroApp/Theme/ThemeApplication.h"
#include "KavroApp/TrackList/TrackListView.h"
#include "KavroApp/TrackList/TrackRowValues.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroTheme/ThemeStyles.h"
#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Support/Scheduler.h"
#include "LibraryCore/Support/SettingsStore.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <QBoxLayout>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QToolButton>

namespace kavro {

namespace {

// Read in sync() and compared in the valueChanged handler; both must use the same key, or a change
// of the setting would not refresh the artist line.
const QString kAbbreviateVariousArtistsKey = QStringLiteral("browseVariousArtistsAbbreviateArtistLabel");

QLabel* makeLabel(TextStyle style, QWidget* parent, std::optional<QFont::Weight> weight = std::nullopt)
{
    auto* label = new QLabel(parent);
    label->setFont(ThemeStyles::font(style, weight));
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

} // namespace

// services.model must not be null, because the initialiser list dereferences it. The phases and
// the accent are created before buildPage(), and the first syncChrome() and sync() come last,
// since they write to widgets that buildPage() makes.
AlbumDetailView::AlbumDetailView(Services services, const ArtworkKey& album, QWidget* parent)
    : QScrollArea(parent)
    , m_services(services)
    , m_model(*services.model)
    , m_artist(album.artist)
    , m_album(album.album)
    , m_release(album.release)
{
    // The defaults are filled in before anything else, because the code below dereferences the
    // scheduler and uses the preferences and settings without testing them.
    if (!m_services.formatPreferences)
        m_services.formatPreferences = m_model.playbackFormatPreferences;
    if (!m_services.scheduler)
        m_services.scheduler = &Scheduler::main();
    if (!m_services.settings)
        m_services.settings = &SettingsStore::standard();
    setObjectName(QStringLiteral("AlbumDetailView"));
    setAccessibleName(QStringLiteral("Album"));
    // No stop of its own: opening the page (Return on a tile) lands on its first control, which a
    // screen reader can name; keys a control leaves (Page Down) still come up to scroll the page.
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    // The canvas follows the viewport's width, so the layout adapts to a narrow window instead of
    // scrolling sideways.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // The hooks are given by position, in the order of the Hooks members: has tracks, wants
    // staggering, list revealed. They read the page's state when called, so tracks that arrive
    // during the polling are seen.
    m_phases = new AlbumDetailPhases(
        *m_services.scheduler,
        {[this] { return !albumTracks().isEmpty(); },
         [this] {
             // Four slots or fewer show at once. Five slots with at least one in several formats
             // are staggered; five slots with one format each are not. Without a cache the answer
             // is false.
             if (!m_formatPresentationCache || m_formatPresentationCache->slots().size() <= AlbumDetailPhases::kStaggeredSlotLimit)
                 return false;
             const auto& slots = m_formatPresentationCache->slots();
             return std::any_of(slots.cbegin(), slots.cend(), [](const AlbumTrackSlot& slot) { return slot.hasMultipleFormats(); });
         },
         [this](bool staggered) {
             AlbumGridLiveDebug::log(u"albumDetail.trackListReady", [&] {
                 // The cache is tested here as well, so a reveal without tracks reports zero slots
                 // and zero variants.
                 const auto* p = m_formatPresentationCache ? &*m_formatPresentationCache : nullptr;
                 const qsizetype variants = p ? std::count_if(p->slots().cbegin(), p->slots().cend(),
                                                              [](const AlbumTrackSlot& slot) { return slot.hasMultipleFormats(); })
                                              : 0;
                 return LiveDebugEvents::albumDetailTrackListReady(p ? p->slots().size() : 0, albumTracks().size(),
                                                                   p && p->hasMergedDuplicates(), variants, staggered,
                                                                   AlbumGridLiveDebug::albumDetailTimingSuffix(), m_artist, m_album);
             });
         }},
        this);
    // Phase steps touch no widgets themselves; this connection is how a changed flag reaches the
    // page.
    connect(m_phases, &AlbumDetailPhases::changed, this, &AlbumDetailView::sync);

    const std::shared_ptr<ArtworkCache> cache = m_model.artworkCache();
    m_accent = new AlbumDetailAccentChrome(AlbumAccentChrome::artworkSource(cache, m_model.repository()),
                                           ArtworkAccentExtractor::shared(), this);
    m_accent->setAlbum(m_artist, m_album, albumIdentity().storageKey(), m_release);
    m_accent->setArtworkRevision(m_model.indexing.artworkRevision());
    connect(m_accent, &AlbumDetailAccentChrome::chromeChanged, this, &AlbumDetailView::syncChrome);

    buildPage();

    if (m_services.environment) {
        ThemeController& theme = m_services.environment->theme();
        m_accent->setColorScheme(theme.colorScheme());
        m_baseTokens = theme.tokens();
        // The new scheme goes in before the new base tokens, and syncChrome() runs last so that it
        // paints with both.
        connect(&theme, &ThemeController::tokensChanged, this, [this](const ThemeTokens& tokens, ColorScheme scheme) {
            m_baseTokens = tokens;
            m_accent->setColorScheme(scheme);
            m_accent->setBaseTheme(tokens);
            syncChrome();
        });
    } else {
        // With no environment there is no ThemeController to ask or to listen to, so the page uses
        // this fixed light set of colours.
        m_baseTokens = ThemeTokens{QColor(250, 250, 250), QColor(255, 255, 255), QColor(20, 20, 20), QColor(110, 110, 110),
                                   QColor(0, 122, 255), QColor(220, 220, 220), QColor(0, 122, 255, 40),
                                   QColor(0, 122, 255, 30), QColor(220, 40, 40), QColor(220, 40, 40, 30)};
    }
    m_accent->setBaseTheme(m_baseTokens);
    // After the scheme: a scheme change drops the seed, and this one was taken for the current scheme.
    m_accent->setSeed(m_model.albumDetailAccentSeedKey(), m_model.albumDetailAccentSeed());
    m_accent->setTarget(this);

    connect(&m_model.navigation, &MainSurfaceNavigationStore::drillContextChanged, this, &AlbumDetailView::onDrillContextChanged);
    connect(&m_model.navigation, &MainSurfaceNavigationStore::sectionChanged, this, &AlbumDetailView::sync);
    connect(&m_model, &LibraryModel::moreAlbumsByArtistChanged, this, &AlbumDetailView::syncMoreBy);
    connect(&m_model, &LibraryModel::albumsChanged, this, &AlbumDetailView::sync);
    connect(&m_model, &LibraryModel::libraryFoldersChanged, this, &AlbumDetailView::sync);
    // Only the "Add to" menu depends on the playlists, so it alone is replaced and the rest of the
    // page is left as it is.
    connect(&m_model, &LibraryModel::playlistsChanged, this, [this] {
        DetailPageChrome::setPlaylistMenu(m_moreButton, QStringLiteral("AlbumDetailMoreMenu"), m_model.playlistsTakingTracks(),
                                          QStringLiteral("Add to "), playlistMenuActions());
    });
    // The key and the seed have separate change signals. Both lead here and pass the pair as it
    // stands, so after the second signal the accent holds the current key with the current seed,
    // whichever came first.
    auto seed = [this] { m_accent->setSeed(m_model.albumDetailAccentSeedKey(), m_model.albumDetailAccentSeed()); };
    connect(&m_model, &LibraryModel::albumDetailAccentSeedChanged, this, seed);
    connect(&m_model, &LibraryModel::albumDetailAccentSeedKeyChanged, this, seed);
    connect(&m_model.indexing, &IndexingCoordinator::artworkRevisionChanged, this,
            [this] { m_accent->setArtworkRevision(m_model.indexing.artworkRevision()); });
    // sync() works out the format presentation anew, so a changed override or policy reaches the
    // rows, the labels and the cover's play queue together.
    connect(m_services.formatPreferences, &PlaybackFormatPreferencesStore::overridesChanged, this, &AlbumDetailView::sync);
    connect(m_services.formatPreferences, &PlaybackFormatPreferencesStore::variantPolicyChanged, this, &AlbumDetailView::sync);
    connect(m_services.settings, &SettingsStore::valueChanged, this, [this](const QString& key) {
        if (key == kAbbreviateVariousArtistsKey)
            sync();
    });

    // Remembers the tracks the page starts with, so a drill context signal that brings the same
    // ones counts as a plain refresh and not as an arrival.
    m_lastIdentityKey = albumTracksIdentityKey();
    syncChrome();
    sync();
}

AlbumDetailView::~AlbumDetailView() = default;

// Registers how an album route becomes a page. The format preferences are left unset on purpose of
// the fallback in the constructor, which takes the model's store.
void AlbumDetailView::registerDrill(BrowseSurfaceFactories& factories)
{
    factories.setDrillFactory<LibraryNavigation::DrillRoute::Album>(
        [](const LibraryNavigation::DrillRoute& route, BrowseEnvironment* environment) -> QWidget* {
            // The factory returns null when there is no environment or the route does not hold an
            // album, so its caller has to be ready for that.
            const auto* album = route.as<LibraryNavigation::DrillRoute::Album>();
            if (!environment || !album)
                return nullptr;
            Services services;
            services.model = &environment->model();
            services.engine = &environment->engine();
            services.scheduler = &Scheduler::main();
            services.settings = &SettingsStore::standard();
            services.environment = environment;
            return new AlbumDetailView(services, album->key());
        });
}

// ---- Derived values ----

QList<Track> AlbumDetailView::albumTracks() const
{
    // No drill context gives the same empty list as an album whose tracks have yet to load;
    // callers treat the two alike. Returning by value is cheap, since QList shares its data until
    // one copy is changed.
    const auto& context = m_model.navigation.drillContext();
    return context ? context->tracks : QList<Track>{};
}

// Comparing this key with m_lastIdentityKey is how onDrillContextChanged() tells new tracks from a
// signal that leaves them as they were.
QString AlbumDetailView::albumTracksIdentityKey() const
{
    return AlbumDetailFacts::albumTracksIdentityKey(m_artist, m_album, albumTracks());
}

// Built afresh on each call from the current tracks, policy and overrides, so a play or menu
// action uses the formats chosen at that moment. m_formatPresentationCache is a separate copy that
// sync() does not read.
AlbumTrackFormatPresentation AlbumDetailView::formatPresentation() const
{
    const PlaybackFormatPreferencesStore& preferences = *m_services.formatPreferences;
    return AlbumTrackFormatPresentation(albumTracks(), albumIdentity().storageKey(),
                                        preferences.variantPolicy(), preferences.overrides());
}

// Until the model has a loaded summary for this album, a fallback is made from the page's identity
// and the number of tracks, so callers get a summary in either case.
AlbumSummary AlbumDetailView::albumSummary() const
{
    return AlbumDetailFacts::albumSummaryOrFallback(m_model.loadedAlbumSummary(albumIdentity()), albumIdentity(),
                                                    albumTracks().size());
}

std::optional<QString> AlbumDetailView::activeAlbumFormatLabel() const
{
    const AlbumTrackFormatPresentation presentation = formatPresentation();
    // The dominant label wins; without one the first distinct label is used. With no dominant
    // label and the list "FLAC", "MP3" the result is "FLAC"; with an empty list there is no label.
    if (auto dominant = presentation.dominantPlaybackFormatLabel())
        return dominant;
    const QStringList labels = presentation.distinctFormatLabels();
    return labels.isEmpty() ? std::nullopt : std::optional<QString>(labels.constFirst());
}

QString AlbumDetailView::songsSummary() const
{
    const AlbumTrackFormatPresentation presentation = formatPresentation();
    // The count comes from the slots, not the files: ten songs held in two formats each and merged
    // into ten slots pass 10, not 20. The playback queue supplies the tracks for the rest of the
    // text.
    return AlbumDetailFacts::songsSummary(presentation.slots().size(), presentation.playbackQueue());
}

QString AlbumDetailView::tracksSummaryLine() const
{
    const AlbumTrackFormatPresentation presentation = formatPresentation();
    return AlbumDetailFacts::tracksSummaryLine(presentation.slots().size(), presentation.playbackQueue());
}

std::optional<QString> AlbumDetailView::compactAlbumMetadataDashLine() const
{
    const QList<Track> tracks = albumTracks();
    return AlbumDetailFacts::compactMetadataDashLine(activeAlbumFormatLabel(), AlbumDetailMetadata::from(tracks),
                                                     AlbumDetailFacts::libraryFolderLabel(tracks, m_model.libraryFolders()));
}

// Depends on the width last stored by resizeEvent(), so a layout change needs that width to be
// updated before sync() runs.
bool AlbumDetailView::isCompactLayout() const { return AlbumDetailFacts::isCompact(m_viewportWidth); }

// ---- Playing ----

void AlbumDetailView::play(const Track& track)
{
    // The row's track starts within the whole album queue, which is passed along with it, so the
    // player receives the album and not a single song.
    DetailPageChrome::playTrack(m_services.engine, formatPresentation().playbackQueue(), track);
}

// The queue is passed as a function, so the menu action can ask for it when it is chosen and picks
// up tracks or format choices that came after the menu was built.
DetailPageChrome::PlaylistMenuActions AlbumDetailView::playlistMenuActions()
{
    // One copy per song, the one that plays: the page lists songs, not files.
    return PlaylistAddMenu::pageActions(m_model, [this] { return formatPresentation().playbackQueue(); },
                                        QStringLiteral("Create a playlist and add this album."));
}

void AlbumDetailView::playAlbum()
{
    DetailPageChrome::playAll(m_services.engine, formatPresentation().playbackQueue());
}

void AlbumDetailView::shuffleAll()
{
    DetailPageChrome::shuffleAll(m_services.engine, formatPresentation().playbackQueue());
}

// ---- Building ----

void AlbumDetailView::buildPage()
{
    // The canvas comes first because the wash and the column are created on it.
    m_canvas = new DetailPageCanvas(int(AlbumDetailFacts::kHeroWashHeight));
    m_canvas->setObjectName(QStringLiteral("AlbumDetailCanvas"));
    m_wash = new AlbumHeroWash(AlbumHeroWash::artworkCacheLoader(m_model.artworkCache()), *m_services.scheduler,
                               AlbumHeroWashCache::shared(), m_canvas);
    m_wash->setObjectName(QStringLiteral("AlbumDetailHeroWash"));
    m_canvas->setWash(m_wash);
    const DetailPageChrome::Column frame = DetailPageChrome::buildColumn(
        m_canvas, QStringLiteral("AlbumDetail"), int(AlbumDetailFacts::kContentColumnMaxWidth), [this] { m_model.closeDrill(); });
    // Set before the three build functions run, since each of them uses m_column as the parent of
    // its section.
    m_column = frame.widget;
    QVBoxLayout* column = frame.layout;
    m_back = frame.back;

    buildHero();
    column->addWidget(m_hero);
    m_canvas->followHero(m_hero);
    column->addSpacing(32);
    buildTrackSection();
    // Together with the spacing added above this makes 64 pixels between the hero and the track
    // section, before any spacing of the column's own.
    column->addSpacing(32);
    column->addWidget(m_trackSection);
    column->addSpacing(48);
    buildMoreBySection();
    column->addWidget(m_moreBySection);
    column->addSpacing(32);
    // Takes up the spare height on a short page, so the sections stay at the top instead of
    // spreading out.
    column->addStretch(1);

    setWidget(m_canvas);
    // Puts the wash beneath the other children of the canvas, so it lies behind the column's text
    // and controls.
    m_wash->lower();
}

void AlbumDetailView::buildHero()
{
    m_hero = new QWidget(m_column);
    m_hero->setObjectName(QStringLiteral("AlbumDetailHero"));
    // The layout stays empty here. syncHeroLayout() adds the cover and the text column, because
    // their order and alignment depend on the page's width.
    m_heroLayout = new QBoxLayout(QBoxLayout::LeftToRight, m_hero);
    m_heroLayout->setContentsMargins(0, 0, 0, 0);

    m_cover = new AlbumDetailCover(m_services.environment, *m_services.scheduler, m_hero);
    auto* shadow = new QGraphicsDropShadowEffect(m_cover);
    shadow->setBlurRadius(32);
    shadow->setOffset(0, 7);
    shadow->setColor(QColor(0, 0, 0, 40));
    // The cover takes ownership of the effect. The effect applies to the cover with its children,
    // so the shadow stays when the artwork widget takes the placeholder's place.
    m_cover->setGraphicsEffect(shadow);
    // The page's own playback queue (one copy per song); while the tracks load, the menu resolves them.
    AlbumContextMenu::attach(m_cover, m_model, m_services.engine, [this] {
        return AlbumContextMenu::Inputs{albumSummary(), formatPresentation().playbackQueue()};
    });

    m_textColumn = new QWidget(m_hero);
    m_textLayout = new QVBoxLayout(m_textColumn);
    m_textLayout->setContentsMargins(0, 0, 0, 0);
    m_textLayout->setSpacing(12);

    m_title = new ClampedTextLabel(m_textColumn);
    m_title->setFont(ThemeStyles::font(TextStyle::LargeTitle));
    m_title->setObjectName(QStringLiteral("AlbumDetailTitle"));
    m_textLayout->addWidget(m_title);

    // The lines under the title have their own container with a fixed spacing of 12. m_textLayout
    // then holds just the title, this container and a stretch, so the 8 or 12 that
    // syncHeroLayout() sets there changes only the gap below the title.
    auto* below = new QWidget(m_textColumn);
    auto* belowLayout = new QVBoxLayout(below);
    belowLayout->setContentsMargins(0, 0, 0, 0);
    belowLayout->setSpacing(12);

    // A link that wraps in the column (at most three lines), so a long album artist never widens the page.
    auto* artist = new ClampedTextLabel(below);
    artist->setObjectName(QStringLiteral("AlbumDetailArtist"));
    artist->setClickable(true);
    artist->setMaximumLines(3);
    QFont artistFont = ThemeStyles::font(TextStyle::Title2);
    artistFont.setUnderline(true);
    artist->setFont(artistFont);
    // The white comes from this style sheet; applyTokens() sets no palette on the artist label
    // itself.
    artist->setStyleSheet(QStringLiteral("QLabel { color: white; }"));
    // Opens the artist by the page's own m_artist and not by the text on the label, which sync()
    // may have extended or abbreviated.
    connect(artist, &ClampedTextLabel::clicked, this, [this] { m_model.openArtistDetailFromBrowseFacet(m_artist, std::nullopt); });
    m_artistLine = artist;
    belowLayout->addWidget(m_artistLine);

    m_songsSummary = makeLabel(TextStyle::Subheadline, below);
    m_songsSummary->setObjectName(QStringLiteral("AlbumDetailSongsSummary"));
    belowLayout->addWidget(m_songsSummary);

    // The wrapper carries the 4 pixels of space above the fields, so hiding it in the compact
    // layout removes the gap as well.
    m_metadataFields = new QWidget(below);
    m_metadataFields->setObjectName(QStringLiteral("AlbumDetailMetadataFields"));
    auto* fields = new QVBoxLayout(m_metadataFields);
    fields->setContentsMargins(0, 4, 0, 0);
    fields->setSpacing(6);
    m_formatRow = new AlbumDetailMetadataFields(m_metadataFields);
    m_formatRow->setPreferences(m_services.formatPreferences);
    fields->addWidget(m_formatRow);
    belowLayout->addWidget(m_metadataFields);

    // Stands in for the metadata fields in the compact layout; sync() hides it in the wide one.
    m_dashLine = makeLabel(TextStyle::Subheadline, below);
    m_dashLine->setObjectName(QStringLiteral("AlbumDetailDashLine"));
    m_dashLine->setContentsMargins(0, 4, 0, 0);
    belowLayout->addWidget(m_dashLine);

    // The menu is filled with the playlists known now. The playlistsChanged handler fills it again
    // under the same object name and the same "Add to" prefix, so these must stay alike in both
    // places.
    const DetailPageChrome::ActionRow row = DetailPageChrome::buildActionRow(
        below,
        {QStringLiteral("AlbumDetailPlayRow"), QStringLiteral("AlbumDetailPlay"), QStringLiteral("AlbumDetailMore"),
         QStringLiteral("AlbumDetailMoreMenu")},
        m_model.playlistsTakingTracks(), QStringLiteral("Add to "), playlistMenuActions());
    m_playRow = row.widget;
    connect(row.play, &QPushButton::clicked, this, &AlbumDetailView::playAlbum);
    m_play = row.play;
    m_moreButton = row.more;
    belowLayout->addWidget(m_playRow);

    m_textLayout->addWidget(below);
    m_textLayout->addStretch(1);
}

// Creates the header and the spinner but no rows. syncTrackList() adds the track list to the end
// of this layout once the phases allow it.
void AlbumDetailView::buildTrackSection()
{
    m_trackSection = new QWidget(m_column);
    m_trackSection->setObjectName(QStringLiteral("AlbumDetailTrackSection"));
    auto* layout = new QVBoxLayout(m_trackSection);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    m_tracksSummary = makeLabel(TextStyle::Subheadline, m_trackSection);
    m_tracksSummary->setObjectName(QStringLiteral("AlbumDetailTracksSummary"));
    auto* shuffle = new ShuffleAllButton(m_trackSection);
    shuffle->setObjectName(QStringLiteral("AlbumDetailShuffle"));
    shuffle->setFont(ThemeStyles::font(TextStyle::Subheadline, QFont::Medium));
    shuffle->setAction([this] { shuffleAll(); });
    m_shuffle = shuffle;
    header->addWidget(m_tracksSummary);
    header->addStretch(1);
    header->addWidget(m_shuffle);
    layout->addLayout(header);

    auto* spinner = new QProgressBar(m_trackSection);
    spinner->setObjectName(QStringLiteral("AlbumDetailTracksSpinner"));
    // An empty range from 0 to 0 makes QProgressBar show a busy indicator without a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(120, 6);
    // Hiding this wrapper removes the spinner together with its padding: 28 + 6 + 28 = 62 pixels
    // of height.
    m_spinner = new QWidget(m_trackSection);
    auto* spinnerLayout = new QHBoxLayout(m_spinner);
    spinnerLayout->setContentsMargins(0, 28, 0, 28);
    spinnerLayout->addStretch(1);
    spinnerLayout->addWidget(spinner);
    spinnerLayout->addStretch(1);
    layout->addWidget(m_spinner);
}

// m_moreBySection and m_moreBy point to the same widget: the first is used for visibility and tab
// order, the second for the grid's own settings.
void AlbumDetailView::buildMoreBySection()
{
    PagedAlbumGridSection::Services services;
    services.environment = m_services.environment;
    services.scheduler = m_services.scheduler;
    services.settings = m_services.settings;
    m_moreBy = new PagedAlbumGridSection(services, m_column);
    m_moreBy->setObjectName(QStringLiteral("AlbumDetailMoreBy"));
    m_moreBy->setShowCount(true);
    m_moreBy->setTileBounds(128, 164);
    m_moreBy->setSpacing(14);
    m_moreBy->setCaptionHeight(66);
    m_moreBy->setSortKey(AlbumBrowseSortKey::albumTitle);
    const auto open = [this](const AlbumSummary& album) {
        // The page for that album replaces this one; leave the call last.
        QPointer<LibraryModel> model(&m_model);
        // The key is copied and the model is held by a QPointer, so the posted step needs neither
        // this page nor the tapped album's summary, and it does nothing if the model has gone by
        // then.
        const ArtworkKey key = ArtworkKey::from(album);
        m_services.scheduler->post([model, key] { if (model) model->openAlbumDetail(key); }, 0);
    };
    m_moreBy->setOnArtworkTap(open);
    m_moreBy->setOnTitleTap(open);
    m_moreBySection = m_moreBy;
}

// ---- Lifecycle ----

void AlbumDetailView::showEvent(QShowEvent* event)
{
    // Restoring a minimised window sends another show event. m_shown is still true then, so the
    // phases do not start over and the rows stay in place.
    QScrollArea::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        appear();
    }
}

void AlbumDetailView::hideEvent(QHideEvent* event)
{
    QScrollArea::hideEvent(event);
    // A window minimised keeps the page's appearance.
    if (m_shown && !event->spontaneous()) {
        // Clearing the flag lets the next show event start a new appearance from the first phase.
        m_shown = false;
        disappear();
    }
}

// Prepares the cache before the phases start, because the staggering decision reads it. An album
// without tracks leaves the cache empty; onDrillContextChanged() fills it when they arrive.
void AlbumDetailView::appear()
{
    m_accent->appear();
    if (!albumTracks().isEmpty())
        refreshFormatPresentationCache(u"viewAppear");
    m_lastIdentityKey = albumTracksIdentityKey();
    // The phase flags are back at their first state once this returns, so the sync() that follows
    // shows the page without its deferred parts.
    m_phases->schedule();
    sync();
}

void AlbumDetailView::disappear()
{
    // If a phase flag was set, this emits changed() and so runs sync(), which deletes the track
    // list and puts the cover back to its placeholder. Steps still pending are dropped.
    m_phases->reset();
    // An empty cache also makes hadSlots false, so tracks arriving in the next appearance can
    // count as a first arrival.
    m_formatPresentationCache.reset();
    m_accent->disappear();
}

// Stores a presentation made from the same inputs as formatPresentation(). The timer covers the
// build alone and not the logging; 2,500,000 nanoseconds are reported as 2.5 milliseconds.
void AlbumDetailView::refreshFormatPresentationCache(QStringView logContext)
{
    const PlaybackFormatPreferencesStore& preferences = *m_services.formatPreferences;
    QElapsedTimer build;
    build.start();
    m_formatPresentationCache.emplace(albumTracks(), albumIdentity().storageKey(), preferences.variantPolicy(),
                                      preferences.overrides());
    const double buildMs = build.nsecsElapsed() / 1e6;
    // Tested first so that the event name is not put together while logging is off.
    if (AlbumGridLiveDebug::isEnabled())
        AlbumGridLiveDebug::log(QStringLiteral("albumDetail.") + logContext.toString(), [&] {
        const AlbumTrackFormatPresentation& p = *m_formatPresentationCache;
        return LiveDebugEvents::albumDetailFormatPrepared(buildMs, p.slots().size(), albumTracks().size(), p.hasMergedDuplicates(),
                                                          p.distinctFormatLabels(), AlbumGridLiveDebug::albumDetailTimingSuffix(),
                                                          m_artist, m_album);
    });
}

// Separates a plain refresh from a change of tracks. An equal identity key, or a hidden page,
// needs just a sync(); appear() builds the cache later for a page that was hidden.
void AlbumDetailView::onDrillContextChanged()
{
    const QString key = albumTracksIdentityKey();
    if (key == m_lastIdentityKey) {
        sync();
        return;
    }
    m_lastIdentityKey = key;
    if (!m_shown) {
        sync();
        return;
    }
    // Has to be read before the refresh below replaces the cache, or the earlier state would be
    // lost and a first arrival could not be recognised.
    const bool hadSlots = m_formatPresentationCache && !m_formatPresentationCache->slots().isEmpty();
    refreshFormatPresentationCache(u"tracksChanged");
    // The refresh has just filled the cache, so it holds a value here, and wantsStaggeredReveal
    // decides from the new tracks. This precedes sync() so that the slot limit is already set when
    // the rows are built.
    m_phases->tracksChanged(hadSlots, !m_formatPresentationCache->slots().isEmpty());
    sync();
}

void AlbumDetailView::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    // Measures the viewport and not the whole widget, so the space taken by a vertical scroll bar
    // is left out of the layout width.
    if (takeDetailPageWidth(m_viewportWidth, viewport()->width()))
        sync();
}

// ---- Syncing the widgets ----

void AlbumDetailView::sync()
{
    // m_hero is null until buildHero() runs. A signal connected earlier in the constructor could
    // call this before there are widgets to fill.
    if (!m_hero)
        return;
    const QList<Track> tracks = albumTracks();
    const AlbumSummary summary = albumSummary();
    const AlbumTrackFormatPresentation presentation = formatPresentation();
    const bool compact = isCompactLayout();

    // The glyph is drawn, not read: a reader hears the page the button goes back to.
    const QString backTitle = AlbumDetailFacts::backButtonTitle(m_model.navigation.section());
    // The cast is unchecked and relies on buildColumn() making the back button a QToolButton.
    static_cast<QToolButton*>(m_back)->setText(QStringLiteral("\u2039 ") + backTitle);
    m_back->setAccessibleName(backTitle);

    syncHeroLayout();
    m_title->setFullText(summary.album);

    // The summary's compiler and album artist come first; the tracks are searched only for the one
    // that is missing. The abbreviation below is applied to the finished line and is off when the
    // setting has no value.
    QString artistLine = VariousArtistsAlbumFormatting::enrichedBrowseArtistLine(
        summary.artist,
        summary.representativeCompiledBy ? summary.representativeCompiledBy
                                         : VariousArtistsAlbumFormatting::representativeCompiledBy(tracks),
        summary.representativeAlbumArtist ? summary.representativeAlbumArtist
                                          : VariousArtistsAlbumFormatting::representativeAlbumArtist(tracks));
    artistLine = VariousArtistsAlbumFormatting::displayedArtistLine(
        artistLine, m_services.settings->boolValue(kAbbreviateVariousArtistsKey).value_or(false));
    m_artistLine->setFullText(artistLine);

    m_songsSummary->setVisible(!compact);
    m_songsSummary->setText(songsSummary());

    const AlbumDetailMetadata metadata = AlbumDetailMetadata::from(tracks);
    // Wide pages show the song summary and the metadata fields. Compact ones hide both and use the
    // single dash line, which also disappears when it has no value.
    m_metadataFields->setVisible(!compact);
    // The active label is what the page shows as current, the dominant and policy labels are
    // passed beside it, and the slots and album key go along so the row has the data behind its
    // labels.
    AlbumFormatChoices choices;
    choices.labels = presentation.distinctFormatLabels();
    choices.activeLabel = activeAlbumFormatLabel();
    choices.dominantLabel = presentation.dominantPlaybackFormatLabel();
    choices.policyDefaultLabel = presentation.policyDefaultDominantFormatLabel();
    choices.albumKey = presentation.albumKey();
    choices.slots = presentation.slots();
    m_formatRow->setFields(choices, metadata);
    const std::optional<QString> dash = compact ? compactAlbumMetadataDashLine() : std::nullopt;
    m_dashLine->setVisible(dash.has_value());
    m_dashLine->setText(dash.value_or(QString()));

    const bool deferred = m_phases->showsDeferredChrome();
    // The wash gets its album from the first pass on; only the heavy blur waits for the chrome
    // phase.
    m_wash->setAlbum(summary.albumKey, summary.album, m_model.indexing.artworkRevision());
    m_wash->setAllowsHeavyBlur(deferred);
    m_playRow->setVisible(deferred);
    // Without the deferred phase the cover drops its artwork, so an empty queue is enough there.
    // In the later phases an unchanged album and queue leave the existing artwork in place.
    m_cover->setShowsArtwork(deferred, summary, deferred ? presentation.playbackQueue() : QList<Track>{});

    m_trackSection->setVisible(m_phases->showsBelowFoldContent());
    m_tracksSummary->setText(tracksSummaryLine());
    m_shuffle->setEnabled(!tracks.isEmpty());
    // Runs before syncMoreBy(), which uses the track list, if there is one, as its place in the
    // tab order.
    syncTrackList();
    syncMoreBy();
}

// Applies what depends on the page's width: cover size, title size, line limits, alignment and the
// direction of the hero. It can run on each sync(), since the layout is taken apart only when its
// direction changes.
void AlbumDetailView::syncHeroLayout()
{
    const bool compact = isCompactLayout();
    m_cover->setEdge(AlbumDetailFacts::coverEdge(m_viewportWidth));
    QFont titleFont = ThemeStyles::font(AlbumDetailFacts::titlePointSize(m_viewportWidth), QFont::Black);
    m_title->setFont(titleFont);
    // The compact layout allows eight lines, the wide one three, where the title stands beside the
    // cover.
    m_title->setMaximumLines(compact ? 8 : 3);
    const Qt::Alignment text = compact ? Qt::AlignHCenter : Qt::AlignLeft;
    m_title->setAlignment(text | Qt::AlignTop);
    m_songsSummary->setAlignment(text);
    m_dashLine->setAlignment(text);
    m_artistLine->setAlignment(text | Qt::AlignTop);

    const QBoxLayout::Direction direction = compact ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    // The layout starts out left to right, so a wide first pass finds no change of direction. The
    // test for an empty layout makes sure the cover and the text column are still added.
    if (m_heroLayout->direction() != direction || m_heroLayout->count() == 0) {
        // Deletes the layout items, not the widgets they hold; m_cover and m_textColumn stay
        // children of the hero and are added again below.
        while (m_heroLayout->count() > 0)
            delete m_heroLayout->takeAt(0);
        m_heroLayout->setDirection(direction);
        m_heroLayout->setSpacing(compact ? 24 : 32);
        if (compact) {
            m_heroLayout->addWidget(m_cover, 0, Qt::AlignHCenter);
            m_heroLayout->addWidget(m_textColumn, 1);
        } else {
            m_heroLayout->addWidget(m_cover, 0, Qt::AlignTop);
            m_heroLayout->addWidget(m_textColumn, 1, Qt::AlignTop);
        }
    }
    m_textLayout->setSpacing(compact ? 8 : 12);
    // The cast gives null for another kind of layout, and the row's alignment is then left alone.
    if (auto* row = qobject_cast<QHBoxLayout*>(m_playRow->layout())) {
        row->setAlignment(compact ? Qt::AlignHCenter : Qt::AlignLeft);
    }
}

// Creates, updates or removes the rows to match the phases. With the section hidden neither
// spinner nor list shows; with the section but not the rows allowed, the spinner does.
void AlbumDetailView::syncTrackList()
{
    const bool showsBody = m_phases->showsBelowFoldContent() && m_phases->showsTrackListBody();
    m_spinner->setVisible(m_phases->showsBelowFoldContent() && !showsBody);
    if (!showsBody) {
        // Until the rows may show only the spinner exists.
        delete m_trackList;
        // The pointer is cleared with the widget, because applyTokens() and syncMoreBy() test it
        // before they use the list.
        m_trackList = nullptr;
        return;
    }
    if (!m_trackList) {
        m_trackList = new TrackListView(m_model, m_services.engine, *m_services.scheduler, m_trackSection);
        m_trackList->setObjectName(QStringLiteral("AlbumDetailTrackList"));
        // The list may be created long after the last applyTokens(), so it is given the current
        // colours here instead of waiting for the next change.
        m_trackList->setTokens(m_accent->chromeTheme());
        m_trackSection->layout()->addWidget(m_trackList);
    }
    // The inputs are put together in full on each pass, so the rows follow new tracks, overrides
    // and slot limits without separate update calls.
    const QList<Track> tracks = albumTracks();
    TrackListView::Inputs inputs;
    inputs.tracks = tracks;
    inputs.columnCount = 1;
    inputs.highlightsCurrentTrack = true;
    inputs.rowDensity = TrackRowDensity::regular;
    inputs.titleDisplayMode = TrackRowTitleDisplay::forAlbumScope(m_artist, tracks);
    inputs.compilationBrowseHeadliner = m_artist;
    inputs.chromeStyle = TrackRowChromeStyle::standard;
    inputs.showRatingControls = true;
    inputs.useLazyStack = false;
    inputs.albumFormatPresentation = formatPresentation();
    // A limit of 4 holds a long merged list to its first slots for one step; no value lifts the
    // limit.
    inputs.visibleMergedSlotLimit = m_phases->visibleMergedSlotLimit();
    const QString albumKey = albumIdentity().storageKey();
    PlaybackFormatPreferencesStore* preferences = m_services.formatPreferences;
    // Captures the store and the key by value and not the page. The store's overridesChanged
    // signal is connected to sync(), which is how a choice gets back to the rows and the play
    // queue.
    inputs.onSelectFormatVariant = [preferences, albumKey](const AlbumTrackSlot& slot, qint64 trackId) {
        preferences->setFormatVariantOverride(albumKey, slot.id, trackId);
    };
    inputs.onClearFormatVariantOverride = [preferences, albumKey](const AlbumTrackSlot& slot) {
        preferences->clearFormatVariantOverride(albumKey, slot.id);
    };
    inputs.onPlayTrack = [this](const Track& track) { play(track); };
    m_trackList->setInputs(std::move(inputs));
    m_trackList->show();
    // The rows are built after the page below them: Tab reads them in the page's order.
    TabOrder::placeAfter(m_shuffle, m_trackList);
    // With the line above this gives the order shuffle button, rows, "More by" section.
    TabOrder::placeAfter(m_trackList, m_moreBySection);
}

// Also called directly when the artist's other albums change, which may be before the section may
// show. A hidden section is not filled; the sync() of a later phase does that.
void AlbumDetailView::syncMoreBy()
{
    const QList<AlbumSummary>& albums = m_model.moreAlbumsByArtist();
    const bool shows = m_phases->showsBelowFoldContent() && !albums.isEmpty();
    m_moreBySection->setVisible(shows);
    if (!shows)
        return;
    m_moreBy->setTitle(QStringLiteral("More by ") + m_artist);
    m_moreBy->setAvailableWidth(AlbumDetailFacts::moreByAvailableWidth(m_viewportWidth));
    m_moreBy->setAlbums(albums);
    // Without rows the shuffle button is the last control above this section, so it serves as the
    // anchor.
    TabOrder::placeAfter(m_trackList ? static_cast<QWidget*>(m_trackList) : m_shuffle, m_moreBySection);
}

void AlbumDetailView::syncChrome()
{
    // Takes the tokens from the accent and not from m_baseTokens, so the album's own colours are
    // included.
    applyTokens(m_accent->chromeTheme());
}

void AlbumDetailView::applyTokens(const ThemeTokens& tokens)
{
    if (m_canvas)
        m_canvas->setBackground(tokens.background);
    m_cover->setTokens(tokens);
    m_moreBy->setTokens(tokens);
    // The list exists only while the rows show; syncTrackList() gives a new one its colours.
    if (m_trackList)
        m_trackList->setTokens(tokens);
    // The hero's text sits on the wash, which is dark in both schemes: light text there.
    QPalette heroPalette = m_textColumn->palette();
    heroPalette.setColor(QPalette::WindowText, Qt::white);
    heroPalette.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 190));
    m_textColumn->setPalette(heroPalette);
    QPalette links = heroPalette; // the artist line and the format menu read as text on the wash
    links.setColor(QPalette::ButtonText, Qt::white);
    m_formatRow->setPalette(links);
    m_title->setPalette(heroPalette);
    for (QLabel* secondary : {m_songsSummary, m_dashLine}) {
        QPalette p = heroPalette;
        // An alpha of 190 out of 255 is about 75 percent, which sets these lines back from the
        // fully white title.
        p.setColor(QPalette::WindowText, QColor(255, 255, 255, 190));
        secondary->setPalette(p);
    }
    // This label sits below the hero on the page's background, so it takes the theme's muted
    // colour and not the light text used on the wash.
    QPalette below = m_tracksSummary->palette();
    below.setColor(QPalette::WindowText, tokens.muted);
    m_tracksSummary->setPalette(below);
    m_shuffle->setTokens(tokens);
    // "‹ Albums" sits on the wash's brightest corner.
    DetailPageChrome::styleBackOnWash(m_back);
}

} // namespace kavro

namespace kavro {

QWidget* AlbumDetailView::heroSection() const { return m_hero; }
// The artist is a label that buildHero() makes clickable, so callers get a ClampedTextLabel here
// and not a QAbstractButton as from the accessors below.
ClampedTextLabel* AlbumDetailView::artistButton() const { return m_artistLine; }
QAbstractButton* AlbumDetailView::playButton() const { return m_play; }
QAbstractButton* AlbumDetailView::backButton() const { return m_back; }
QAbstractButton* AlbumDetailView::shuffleAllButton() const { return m_shuffle; }

} // namespace kavro
