/*
 * Builds the artist page once and then refills its widgets from the navigation store and the
 * library model. The constructor runs buildPage, applies the theme, connects the change signals
 * and ends with a first sync, in that order, because the later steps write to widgets the earlier
 * ones made. Drill, section and width changes go through sync, which refreshes everything; album
 * changes go through the lighter syncAlbums. User actions leave by way of m_playback, the model's
 * closeDrill and openAlbumDetail, and the avatar's context menu, and what they change in the model
 * comes back through the signals.
 */
#include "KavroApp/Artists/ArtistDetailView.h"
#include "KavroApp/Support/ClampedTextLabel.h"

#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>

#include "KavroApp/AlbumGrid/PagedAlbumGridSection.h"
#include "KavroApp/Artists/ArtistBrowseAvatar.h"
#include "KavroApp/Artists/ArtistHeroWash.h"
#include "KavroApp/Browse/ArtistContextMenu.h"
#include "KavroApp/Chrome/DetailPageCanvas.h"
#include "KavroApp/Chrome/DetailPageChrome.h"
#include "KavroApp/TrackList/PlaylistAddMenu.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/BrowseSurfaceFactories.h"
#include "KavroApp/Browse/DetailTrackSection.h"
#include "KavroApp/Browse/ShuffleAllButton.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/VariousArtistsAlbumFormatting.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroApp/Model/TrackListHelpers.h"
#include "KavroApp/TrackList/TrackListView.h"
#include "KavroTheme/ThemeStyles.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/Engine/PlaybackEngine.h"

namespace kavro {

namespace {

using DrillRoute = LibraryNavigation::DrillRoute;

QLabel* makeLabel(TextStyle style, QWidget* parent, std::optional<QFont::Weight> weight = std::nullopt)
{
    auto* label = new QLabel(parent);
    label->setFont(ThemeStyles::font(style, weight));
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

// In the order of the enumerators, because albumSectionFrame and albumSection use the enum's value
// as an index into the arrays that syncSections walks with this one.
constexpr ArtistDetailFacts::AlbumSection kSections[] = {ArtistDetailFacts::AlbumSection::albums,
                                                         ArtistDetailFacts::AlbumSection::compilations,
                                                         ArtistDetailFacts::AlbumSection::appearances};

} // namespace

// services.model is dereferenced at once and must not be null. m_playback is given a function
// instead of a list, so it can ask for the tracks of the current drill; that function reads
// m_model, which is declared, and so initialised, before m_playback.
ArtistDetailView::ArtistDetailView(Services services, QWidget* parent)
    : QScrollArea(parent), m_services(services), m_model(*services.model),
      m_playback(m_model, services.engine, [this] { return drillTracks(); })
{
    Q_ASSERT(m_services.environment);
    // Filled in before buildPage, since buildSections passes the scheduler on and buildSongs
    // dereferences it.
    if (!m_services.scheduler)
        m_services.scheduler = &Scheduler::main();
    setObjectName(QStringLiteral("ArtistDetailView"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    buildPage();

    ThemeController& theme = m_services.environment->theme();
    // Needs the finished page: applyTheme writes to the canvas, the labels and the headline's
    // shadow without checking that they exist.
    applyTheme(theme.tokens(), theme.colorScheme());
    connect(&theme, &ThemeController::tokensChanged, this,
            [this](const ThemeTokens& tokens, ColorScheme scheme) { applyTheme(tokens, scheme); });

    MainSurfaceNavigationStore& navigation = m_model.navigation;
    // The headline, the tracks and the back title each hang on one or more of these four signals,
    // so each runs the full sync. A drill change that fires several of them syncs several times,
    // which is harmless as sync only writes current values.
    connect(&navigation, &MainSurfaceNavigationStore::drillChanged, this, &ArtistDetailView::sync);
    connect(&navigation, &MainSurfaceNavigationStore::drillContextChanged, this, &ArtistDetailView::sync);
    connect(&navigation, &MainSurfaceNavigationStore::browseArtistDrillHeadlineChanged, this, &ArtistDetailView::sync);
    connect(&navigation, &MainSurfaceNavigationStore::sectionChanged, this, &ArtistDetailView::sync);
    // The album reads land as four changes in a row: they touch the counts and the sections only,
    // not the song rows (hundreds, prepared afresh on every sync).
    connect(&m_model, &LibraryModel::artistAlbumsChanged, this, &ArtistDetailView::syncAlbums);
    connect(&m_model, &LibraryModel::artistCompilationsAlbumsChanged, this, &ArtistDetailView::syncAlbums);
    connect(&m_model, &LibraryModel::artistAppearancesAlbumsChanged, this, &ArtistDetailView::syncAlbums);
    connect(&m_model, &LibraryModel::artistBrowseAlbumBucketCountChanged, this, &ArtistDetailView::syncAlbums);
    // Only the button's menu is filled again; the hero, the sections and the song rows do not
    // depend on the playlists.
    connect(&m_model, &LibraryModel::playlistsChanged, this, [this] {
        DetailPageChrome::setPlaylistMenu(m_playlistButton, QStringLiteral("ArtistDetailPlaylistMenu"), m_model.playlistsTakingTracks(),
                                          QStringLiteral("Add all to "), m_playback.playlistMenuActions());
    });
    // The signals report changes only, so state that was already in the model when the page was
    // made is picked up here.
    sync();
}

ArtistDetailView::~ArtistDetailView() = default;

// One maker serves both routes and ignores the route it is handed, because the page reads the
// drill from the navigation store. The scheduler is left null for the constructor to fill in, and
// the page is made without a parent.
void ArtistDetailView::registerDrill(BrowseSurfaceFactories& factories)
{
    auto make = [](const DrillRoute&, BrowseEnvironment* environment) -> QWidget* {
        if (!environment)
            return nullptr;
        Services services;
        services.model = &environment->model();
        services.engine = &environment->engine();
        services.environment = environment;
        return new ArtistDetailView(services);
    };
    factories.setDrillFactory<DrillRoute::Artist>(make);
    factories.setDrillFactory<DrillRoute::BrowseArtist>(make);
}

// ---- Derived values ----

QList<Track> ArtistDetailView::drillTracks() const
{
    // Without a context the page works with an empty list, which gives "0 songs" and a disabled
    // shuffle button instead of a special case. Returning the QList by value is cheap, since its
    // copies share their data until one is changed.
    const auto& context = m_model.navigation.drillContext();
    return context ? context->tracks : QList<Track>{};
}

QString ArtistDetailView::artistHeadline() const
{
    return ArtistDetailFacts::artistHeadline(m_model.navigation.drill(), m_model.navigation.browseArtistDrillHeadline());
}

std::optional<qint64> ArtistDetailView::browseArtistId() const
{
    return ArtistDetailFacts::browseArtistId(m_model.navigation.drill());
}

std::optional<QString> ArtistDetailView::distinctGenresLine() const
{
    return ArtistDetailFacts::distinctGenresLine(drillTracks());
}

QString ArtistDetailView::countsLine() const
{
    // Only the artist's own albums go into the count; compilations and appearances are left out.
    return ArtistDetailFacts::countsLine(m_model.artistBrowseAlbumBucketCount(), m_model.artistAlbums().size(),
                                         drillTracks());
}

QString ArtistDetailView::tracksSummaryLine() const
{
    const QList<Track> tracks = drillTracks();
    return TrackListHelpers::albumTracksSummary(tracks.size(), ArtistDetailFacts::totalSeconds(tracks));
}

// ---- Opening an album ----

void ArtistDetailView::openAlbum(const AlbumSummary& album)
{
    // The album's page replaces this one; leave the call last.
    QPointer<LibraryModel> model(&m_model);
    // Made before posting and captured by value, so the task needs neither the album reference nor
    // this page.
    const ArtworkKey key = ArtworkKey::from(album);
    // The QPointer turns null if the model is destroyed first, and the task then does nothing. It
    // captures no this, so it can still run once the page is gone.
    m_services.scheduler->post([model, key] { if (model) model->openAlbumDetail(key); }, 0);
}

// ---- Building ----

void ArtistDetailView::buildPage()
{
    // Made without a parent; setWidget at the end of buildPage hands it to the scroll area, which
    // then owns it and the widgets below it.
    m_canvas = new DetailPageCanvas(int(ArtistDetailFacts::kHeroWashHeight));
    m_canvas->setObjectName(QStringLiteral("ArtistDetailCanvas"));
    m_wash = new ArtistHeroWash(m_canvas);
    m_wash->setObjectName(QStringLiteral("ArtistDetailHeroWash"));
    m_canvas->setWash(m_wash);

    const DetailPageChrome::Column frame = DetailPageChrome::buildColumn(
        m_canvas, QStringLiteral("ArtistDetail"), int(ArtistDetailFacts::kContentColumnMaxWidth), [this] { m_model.closeDrill(); });
    m_column = frame.widget;
    QVBoxLayout* column = frame.layout;
    m_back = frame.back;

    buildHero();
    column->addWidget(m_hero);
    column->addSpacing(40);
    buildSections();
    // All three frames join the column for good. A hidden widget takes no room in a layout, so
    // syncSections can show and hide them without moving anything.
    for (QWidget* frame : m_sectionFrames)
        column->addWidget(frame);
    buildSongs();
    column->addWidget(m_songs);
    column->addStretch(1);

    setWidget(m_canvas);
    // Puts the wash at the bottom of the canvas's children, so that the column is painted over it.
    m_wash->lower();
}

// Makes the avatar row and the text column but does not add them to m_heroLayout; syncHeroLayout
// arranges them there, as their placing depends on the page width.
void ArtistDetailView::buildHero()
{
    m_hero = new QWidget(m_column);
    m_hero->setObjectName(QStringLiteral("ArtistDetailHero"));
    m_heroLayout = new QBoxLayout(QBoxLayout::LeftToRight, m_hero);
    m_heroLayout->setContentsMargins(0, 0, 0, 0);

    m_avatarRow = new QWidget(m_hero);
    auto* avatarRow = new QHBoxLayout(m_avatarRow);
    avatarRow->setContentsMargins(0, 0, 0, 0);
    ArtistBrowseAvatar::Inputs inputs;
    // A starting size only, 252 for the initial width of 900; syncHeroLayout sets it again on each
    // sync.
    inputs.size = ArtistDetailFacts::avatarSide(m_viewportWidth);
    inputs.layout = ArtistAvatarLayout::standard;
    inputs.showsStrokeBorder = true;
    inputs.acceptsImageDrop = true;
    m_avatar = new ArtistBrowseAvatar(*m_services.environment, inputs, m_avatarRow);
    m_avatar->setObjectName(QStringLiteral("ArtistDetailAvatar"));
    // Lets eventFilter see the avatar's context menu requests before the avatar does.
    m_avatar->installEventFilter(this);
    DetailPageChrome::addArtworkShadow(m_avatar);
    // Equal stretches on both sides keep the avatar in the middle when the row is wider than it
    // is.
    avatarRow->addStretch(1);
    avatarRow->addWidget(m_avatar);
    avatarRow->addStretch(1);

    m_textColumn = new QWidget(m_hero);
    m_textLayout = new QVBoxLayout(m_textColumn);
    m_textLayout->setContentsMargins(0, 0, 0, 0);
    m_textLayout->setSpacing(12);

    // A long name ends its last line in "…" rather than losing the lines past the cap.
    m_headline = new ClampedTextLabel(m_textColumn);
    m_headline->setTextInteractionFlags(Qt::NoTextInteraction);
    m_headline->setObjectName(QStringLiteral("ArtistDetailHeadline"));
    // The label owns the effect once it is set. applyTheme fetches it back and casts it to this
    // type, so another kind of effect here needs a change there too.
    auto* headlineShadow = new QGraphicsDropShadowEffect(m_headline);
    headlineShadow->setOffset(0, 1);
    m_headline->setGraphicsEffect(headlineShadow);
    m_textLayout->addWidget(m_headline);

    // These lines and the buttons have a layout of their own, so their spacing stays at 10 while
    // syncHeroLayout switches that of m_textLayout between 8 and 12.
    m_metadata = new QWidget(m_textColumn);
    auto* metadata = new QVBoxLayout(m_metadata);
    metadata->setContentsMargins(0, 0, 0, 0);
    metadata->setSpacing(10);
    m_genres = makeLabel(TextStyle::Subheadline, m_metadata);
    m_genres->setObjectName(QStringLiteral("ArtistDetailGenres"));
    m_genres->setWordWrap(true);
    m_counts = makeLabel(TextStyle::Subheadline, m_metadata);
    m_counts->setObjectName(QStringLiteral("ArtistDetailCounts"));
    m_counts->setWordWrap(true);
    metadata->addWidget(m_genres);
    metadata->addWidget(m_counts);

    const DetailPageChrome::ActionRow row = DetailPageChrome::buildActionRow(
        m_metadata,
        {QStringLiteral("ArtistDetailActions"), QStringLiteral("ArtistDetailPlay"),
         QStringLiteral("ArtistDetailPlaylistMenu"), QStringLiteral("ArtistDetailPlaylistMenu")},
        m_model.playlistsTakingTracks(), QStringLiteral("Add all to "), m_playback.playlistMenuActions());
    m_actionRow = row.widget;
    connect(row.play, &QPushButton::clicked, this, [this] { m_playback.playAll(); });
    m_play = row.play;
    m_playlistButton = row.more;
    metadata->addWidget(m_actionRow);

    m_textLayout->addWidget(m_metadata);
    // Takes up spare height, so the text stays at the top when the avatar beside it is taller.
    m_textLayout->addStretch(1);
}

void ArtistDetailView::buildSections()
{
    const QString titles[] = {QStringLiteral("Albums"), QStringLiteral("Compilations"), QStringLiteral("Appears in")};
    const char* names[] = {"ArtistDetailAlbums", "ArtistDetailCompilations", "ArtistDetailAppearances"};
    PagedAlbumGridSection::Services services;
    services.environment = m_services.environment;
    services.scheduler = m_services.scheduler;
    // Artwork and title share this one handler, so both open the album the same way.
    const auto open = [this](const AlbumSummary& album) { openAlbum(album); };
    for (int i = 0; i < 3; ++i) {
        auto* frame = new QWidget(m_column);
        frame->setObjectName(QString::fromLatin1(names[i]));
        auto* layout = new QVBoxLayout(frame);
        layout->setContentsMargins(0, 0, 0, 32);
        auto* section = new PagedAlbumGridSection(services, frame);
        section->setTitle(titles[i]);
        section->setShowCount(true);
        // The same bounds, spacing and caption height stand as constants in
        // ArtistDetailAlbumSection; nothing links the two, so a change to one does not reach the
        // other.
        section->setTileBounds(128, 164);
        section->setSpacing(14);
        section->setCaptionHeight(66);
        section->setSortKey(AlbumBrowseSortKey::albumTitle);
        section->setOnArtworkTap(open);
        section->setOnTitleTap(open);
        layout->addWidget(section);
        // Stays hidden until syncSections finds albums for it, and the bottom margin of 32 is
        // replaced there before it is first shown with content.
        frame->hide();
        m_sectionFrames[i] = frame;
        m_sections[i] = section;
    }
}

void ArtistDetailView::buildSongs()
{
    // The lambda goes through m_playback at the click, so a shuffle takes the tracks of the drill
    // open at that moment.
    const DetailTrackSection::Parts section = DetailTrackSection::build(
        m_column, QStringLiteral("ArtistDetailSongs"), QStringLiteral("ArtistDetail"), 32, m_model, m_services.engine,
        *m_services.scheduler, [this] { m_playback.shuffleAll(); });
    m_songs = section.widget;
    m_tracksSummary = section.summary;
    m_shuffle = section.shuffle;
    m_trackList = section.list;
}

QWidget* ArtistDetailView::albumSectionFrame(AlbumSection section) const { return m_sectionFrames[int(section)]; }

PagedAlbumGridSection* ArtistDetailView::albumSection(AlbumSection section) const { return m_sections[int(section)]; }

// ---- Width and lifecycle ----

void ArtistDetailView::resizeEvent(QResizeEvent* event)
{
    // The viewport's width is read after the base class has handled the resize. It is used instead
    // of the page's own width because the vertical scroll bar can take room from it.
    QScrollArea::resizeEvent(event);
    if (takeDetailPageWidth(m_viewportWidth, viewport()->width()))
        sync();
}

bool ArtistDetailView::eventFilter(QObject* watched, QEvent* event)
{
    // The event type makes the later cast to QContextMenuEvent valid. Returning true ends the
    // event here, so neither the avatar nor its parents handle it as well.
    if (watched == m_avatar && event->type() == QEvent::ContextMenu) {
        const QList<Track> tracks = drillTracks();
        ArtistContextMenu::popup(m_model, m_services.engine,
                                 ArtistContextMenu::Inputs{artistHeadline(), browseArtistId(), int(tracks.size())},
                                 m_avatar, static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    return QScrollArea::eventFilter(watched, event);
}

// ---- Syncing the widgets ----

void ArtistDetailView::sync()
{
    // The widgets filled below come from buildPage, so a call before the hero exists has nothing
    // to write to.
    if (!m_hero)
        return;
    const QString headline = artistHeadline();
    const QList<Track> tracks = drillTracks();

    // The glyph is drawn, not read: a reader hears the page the button goes back to.
    const QString backTitle = ArtistDetailFacts::backButtonTitle(m_model.navigation.section());
    static_cast<QToolButton*>(m_back)->setText(QStringLiteral("\u2039 ") + backTitle);
    m_back->setAccessibleName(backTitle);
    syncHeroLayout();
    m_headline->setFullText(headline);
    const std::optional<QString> genres = ArtistDetailFacts::distinctGenresLine(tracks);
    // Hidden instead of left blank when no track has a genre, so the column keeps no empty line
    // and no extra gap of 10.
    m_genres->setVisible(genres.has_value());
    m_genres->setText(genres.value_or(QString()));
    m_counts->setText(countsLine());

    m_avatar->setArtist(headline, browseArtistId());

    syncSections();
    syncSongs();
}

void ArtistDetailView::syncAlbums()
{
    if (!m_hero)
        return;
    // The line is built from the bucket count and the number of loaded albums, both of which
    // arrive by the signals that lead here.
    m_counts->setText(countsLine());
    syncSections();
}

void ArtistDetailView::syncHeroLayout()
{
    // The switch falls at 640: a width of 639 gives 34 points, up to 8 lines, centred text and a
    // spacing of 8, while 640 gives 40 points, 3 lines, left alignment and 12. The avatar follows
    // the width itself and barely changes there, from about 178.9 to 179.2.
    const bool compact = isCompactLayout();
    m_avatar->setAvatarSize(ArtistDetailFacts::avatarSide(m_viewportWidth));

    const QFont font = ThemeStyles::font(ArtistDetailFacts::headlinePointSize(m_viewportWidth), QFont::ExtraBold);
    m_headline->setFont(font);
    m_headline->setMaximumLines(compact ? 8 : 3);
    const Qt::Alignment text = compact ? Qt::AlignHCenter : Qt::AlignLeft;
    m_headline->setAlignment(text | Qt::AlignTop);
    m_genres->setAlignment(text);
    m_counts->setAlignment(text);
    static_cast<QHBoxLayout*>(m_actionRow->layout())->setAlignment(compact ? Qt::AlignHCenter : Qt::AlignLeft);

    DetailPageChrome::layOutHero(m_heroLayout, m_avatarRow, m_textColumn, !compact);
    m_textLayout->setSpacing(compact ? 8 : 12);
}

void ArtistDetailView::syncSections()
{
    using namespace ArtistDetailFacts;
    const QString headline = artistHeadline();
    // Pointers to the model's own lists, used only within this call. Lists, subtitles, frames and
    // sections share one index, in the order of kSections.
    const QList<AlbumSummary>* lists[] = {&m_model.artistAlbums(), &m_model.artistCompilationsAlbums(),
                                          &m_model.artistAppearancesAlbums()};
    const std::optional<QString> subtitles[] = {std::nullopt, compilationsSubtitle(headline), appearancesSubtitle(headline)};
    // Worked out before the loop, because the padding under an earlier section depends on whether
    // a later one has albums. With albums and appearances but no compilations, the first gets 36
    // and the last 32.
    const bool hasCompilations = !lists[1]->isEmpty();
    const bool hasAppearances = !lists[2]->isEmpty();
    const double width = sectionGridWidth(m_viewportWidth);
    for (int i = 0; i < 3; ++i) {
        const bool shows = !lists[i]->isEmpty();
        m_sectionFrames[i]->setVisible(shows);
        // A hidden section keeps its former albums and width; both are written again once its list
        // has entries.
        if (!shows)
            continue;
        m_sectionFrames[i]->layout()->setContentsMargins(0, 0, 0, sectionBottomPadding(kSections[i], hasCompilations, hasAppearances));
        m_sections[i]->setSubtitle(subtitles[i]);
        m_sections[i]->setAvailableWidth(width);
        m_sections[i]->setAlbums(*lists[i]);
    }
}

void ArtistDetailView::syncSongs()
{
    const QList<Track> tracks = drillTracks();
    const QString headline = artistHeadline();
    m_tracksSummary->setText(tracksSummaryLine());
    m_shuffle->setEnabled(!tracks.isEmpty());

    // Made anew on every call with the current tracks. The play callback holds this page, which
    // owns the list through its widget tree.
    TrackListView::Inputs inputs = DetailTrackSection::inputs(tracks, [this](const Track& track) { m_playback.play(track); });
    // The headline decides the title mode of all rows: one that reads as a various-artists name
    // selects the mode with the performer in parentheses.
    inputs.titleDisplayMode = VariousArtistsAlbumFormatting::isVariousArtistsStyleBrowseHeadliner(headline)
        ? TrackRowTitleDisplayMode::compilationParentheticalPerformer
        : TrackRowTitleDisplayMode::standard;
    inputs.compilationBrowseHeadliner = headline;
    // inputs is moved from here and must not be read afterwards.
    m_trackList->setInputs(std::move(inputs));
}

void ArtistDetailView::applyTheme(const ThemeTokens& tokens, ColorScheme scheme)
{
    m_tokens = tokens;
    m_scheme = scheme;
    const bool dark = scheme == ColorScheme::Dark;
    m_canvas->setBackground(tokens.background);
    m_wash->setColorScheme(scheme);

    // The headline's palette is the base for the secondary one, which replaces just the text
    // colour, so the two lines under the headline differ from it in that alone.
    QPalette hero = m_textColumn->palette();
    hero.setColor(QPalette::WindowText, dark ? Qt::white : Qt::black);
    m_headline->setPalette(hero);
    auto* shadow = static_cast<QGraphicsDropShadowEffect*>(m_headline->graphicsEffect());
    shadow->setBlurRadius(dark ? 4 : 2);
    // The fraction is scaled to an alpha of 0 to 255: 0.45 gives 115 in the dark scheme and 0.08
    // gives 20 in the light one.
    shadow->setColor(QColor(0, 0, 0, qRound((dark ? 0.45 : 0.08) * 255)));
    QPalette secondary = hero;
    secondary.setColor(QPalette::WindowText, dark ? QColor(255, 255, 255, 190) : tokens.muted);
    m_genres->setPalette(secondary);
    m_counts->setPalette(secondary);
    QPalette back = m_back->palette();
    back.setColor(QPalette::ButtonText, dark ? Qt::white : tokens.foreground);
    m_back->setPalette(back);

    QPalette below = m_tracksSummary->palette();
    below.setColor(QPalette::WindowText, tokens.muted);
    m_tracksSummary->setPalette(below);
    m_shuffle->setTokens(tokens);
    m_shuffle->setAccentColor(std::nullopt);
    // Hidden sections get the tokens too, so one that is shown later already has the current
    // colours.
    for (PagedAlbumGridSection* section : m_sections)
        section->setTokens(tokens);
    if (m_trackList)
        m_trackList->setTokens(tokens);
}

} // namespace kavro
