/*
 * Builds one composer's page once and then keeps it current from signals. The constructor creates
 * the widgets, connects navigation, indexing, library and theme signals, and ends with sync() and
 * applyTokens() to fill and colour the page. sync() takes the tracks from the navigation store,
 * hands them to the texts, buttons, cover and list, then goes on to syncHeroLayout() for the width
 * and syncAccentSource() for the wash and accent. The key in m_accentAlbumKey links the last
 * steps: it tells whether the colours come from the artwork accent or from the window's theme.
 * Showing the page starts the accent and hiding it stops it.
 */
#include "KavroApp/Tags/ComposerDetailView.h"

#include <algorithm>
#include <QBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QShowEvent>
#include <QToolButton>

#include "KavroApp/AlbumDetail/AlbumAccentChrome.h"
#include "KavroApp/AlbumDetail/AlbumHeroWash.h"
#include "KavroApp/Artists/ArtistDetailFacts.h"
#include "KavroApp/Artwork/AlbumArtworkWithPlayOverlay.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/BrowseSurfaceFactories.h"
#include "KavroApp/Browse/DetailTrackSection.h"
#include "KavroApp/Browse/ShuffleAllButton.h"
#include "KavroApp/Chrome/DetailPageCanvas.h"
#include "KavroApp/Support/ClampedTextLabel.h"
#include "KavroApp/Chrome/DetailPageChrome.h"
#include "KavroApp/TrackList/PlaylistAddMenu.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroApp/Model/TrackListHelpers.h"
#include "KavroApp/TrackList/TrackListView.h"
#include "KavroApp/TrackList/TrackRowValues.h"
#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeStyles.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/Engine/PlaybackEngine.h"

namespace kavro {

using DrillRoute = LibraryNavigation::DrillRoute;
using Section = LibraryNavigation::Section;

// ---- Facts ----

namespace ComposerDetailFacts {

// The cover follows the width between about 500 and 1250. A width of 900 gives 288, 400 would give
// 128 and is raised to 160, and 1400 would give 448 and is cut to 400.
double coverSize(double viewportWidth) { return std::min(std::max(viewportWidth * 0.32, 160.0), 400.0); }

bool isWide(double viewportWidth) { return viewportWidth >= 640; }

// Shares its threshold with the hero layout, so the larger title goes with the side by side form:
// 640 gives 40 points, 639 gives 34.
double titlePointSize(double viewportWidth) { return isWide(viewportWidth) ? 40 : 34; }

QString songsSummary(const QList<Track>& tracks) { return ArtistDetailFacts::songsSummary(tracks); }

QString tracksSummaryLine(const QList<Track>& tracks)
{
    return TrackListHelpers::albumTracksSummary(tracks.size(), ArtistDetailFacts::totalSeconds(tracks));
}

// Fills in just the key, the names and a track count of 1, enough to look up artwork. The result
// stands for one album of the composer and its count says nothing about how many tracks the page
// lists.
std::optional<AlbumSummary> accentSourceAlbum(const QList<Track>& tracks, const std::function<ArtworkKey(const Track&)>& artworkKey)
{
    // Has to come before first(), which must not be called on an empty list.
    if (tracks.isEmpty())
        return std::nullopt;
    const Track& first = tracks.first();
    // The function may be empty, and calling an empty std::function throws, so the track's own
    // artist and album stand in. Key, album and artist below are all taken from this one value, so
    // they stay in step even where it differs from the track's tags.
    const ArtworkKey stored = artworkKey ? artworkKey(first) : ArtworkKey{first.artist, first.album};
    AlbumSummary album;
    album.albumKey = stored.storageKey();
    album.album = stored.album;
    album.artist = stored.artist;
    album.trackCount = 1;
    return album;
}

// Sections without a case of their own fall to the neutral title, so a new section works here
// without a change.
QString backButtonTitle(Section section)
{
    switch (section) {
    case Section::composers:
        return QStringLiteral("Composers");
    case Section::home:
        return QStringLiteral("Home");
    case Section::search:
        return QStringLiteral("Search");
    default:
        return QStringLiteral("Back");
    }
}

} // namespace ComposerDetailFacts

namespace {

// One radius for the artwork, the placeholder and the edge line, so their corners coincide.
constexpr double kCoverCornerRadius = 8;

// The square cover: the first track's album artwork with its hover Play (the composer's tracks from
// the first), or without tracks a placeholder with the note symbol; a thin edge either way.
class ComposerDetailCover final : public QWidget {
public:
    // The environment may be null, in which case setAlbum() keeps the placeholder. The scheduler
    // is held by reference and has to outlive the cover.
    ComposerDetailCover(BrowseEnvironment* environment, Scheduler& scheduler, QWidget* parent)
        : QWidget(parent), m_environment(environment), m_scheduler(scheduler)
    {
        setObjectName(QStringLiteral("ComposerDetailCover"));
    }

    // The rounded edge is fixed in both directions, so the layout cannot stretch the cover out of
    // square. For an edge of 288.32 the side is 288. A change of size reaches the artwork through
    // resizeEvent().
    void setEdge(double edge)
    {
        const int side = qRound(edge);
        setFixedSize(side, side);
    }
    // Replaces the artwork child as a whole when its inputs change, and keeps it when they do not,
    // so repeated calls from sync() do not restart the artwork or its hover state.
    void setAlbum(const std::optional<AlbumSummary>& album, const QList<Track>& tracks)
    {
        // Deleting the child clears the QPointer by itself, and paintEvent() draws the placeholder
        // while that is null. Deleting when there is no child does nothing.
        if (!album || !m_environment) {
            delete m_artwork;
            update();
            return;
        }
        // The tracks count as well as the album key, because the overlay's Play uses the list it
        // was built with. A composer whose second track changed keeps the same cover album but
        // still needs a new overlay.
        if (m_artwork && m_artwork->inputs().album.albumKey == album->albumKey && m_artwork->inputs().tracks == tracks)
            return;
        // The old overlay is a child of this widget and would stay beneath the new one if it were
        // not deleted here.
        delete m_artwork;
        AlbumArtworkWithPlayOverlay::Inputs inputs;
        inputs.album = *album;
        inputs.cornerRadius = kCoverCornerRadius;
        inputs.displayTier = AlbumArtworkDisplayTier::fullOnly;
        inputs.displaySize = 0;
        inputs.tracks = tracks;
        inputs.playButtonAlignment = Qt::AlignLeft | Qt::AlignBottom;
        inputs.playButtonDiameter = 40;
        inputs.showsCornerScrim = true;
        inputs.prefetchOnHover = true;
        m_artwork = new AlbumArtworkWithPlayOverlay(m_environment->artworkLoader(), m_environment->chromeArtwork(),
                                                    m_environment->model(),
                                                    AlbumArtworkWithPlayOverlay::enginePlayer(m_environment->engine()),
                                                    m_scheduler, std::move(inputs), this);
        m_artwork->setObjectName(QStringLiteral("ComposerDetailCoverArtwork"));
        // setTokens() reaches just the overlay that exists at the time, so a new one is given the
        // stored tokens. During the page's construction these are still the defaults, and
        // applyTokens() replaces them right after.
        m_artwork->setTokens(m_tokens);
        // No layout manages this child. resizeEvent() will not run unless the cover's size
        // changes, so a new overlay needs its geometry at once.
        m_artwork->setGeometry(rect());
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        m_artwork->show();
        update();
    }
    AlbumArtworkWithPlayOverlay* artwork() const { return m_artwork; }
    void setTokens(const ThemeTokens& tokens)
    {
        m_tokens = tokens;
        if (m_artwork)
            m_artwork->setTokens(tokens);
        update();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        if (m_artwork)
            m_artwork->setGeometry(rect());
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A pen of width 1 is centred on its path, so the half pixel inset keeps the whole line
        // inside the widget. A side of 288 runs from 0.5 to 287.5.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // The cover sits on the hero's dark wash in both schemes: light tones read there.
        const QColor ink(Qt::white);
        if (!m_artwork) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(withOpacity(ink, 0.08));
            painter.drawRoundedRect(box, kCoverCornerRadius, kCoverCornerRadius);
            // The symbol takes 28 percent of the side and is centred: at 288 that is 80.64,
            // rounded to 81, drawn 103.5 from the left and top.
            const int side = qRound(width() * 0.28);
            const QPixmap note = ThemeAssets::symbolPixmap(QStringLiteral("music.quarternote.3"), side,
                                                           withOpacity(ink, 0.55), devicePixelRatioF());
            painter.drawPixmap(QPointF((width() - side) / 2.0, (height() - side) / 2.0), note);
        }
        painter.setPen(QPen(withOpacity(ink, 0.12), 1));
        // Drops the placeholder's fill brush, which would otherwise tint the box a second time
        // along with the line.
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, kCoverCornerRadius, kCoverCornerRadius);
    }

private:
    BrowseEnvironment* m_environment;
    Scheduler& m_scheduler;
    ThemeTokens m_tokens;
    // Null means the placeholder is shown. The widget itself is owned through its Qt parent; the
    // QPointer just notices its deletion.
    QPointer<AlbumArtworkWithPlayOverlay> m_artwork;
};

QLabel* makeLabel(TextStyle style, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFont(ThemeStyles::font(style));
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

} // namespace

// The model must not be null, since it is dereferenced in the initialiser list. The playback gets
// a function rather than a list, so it asks composerTracks() for the tracks when it needs them;
// that function relies on m_tagName and m_model, which are declared before m_playback and so are
// ready first.
ComposerDetailView::ComposerDetailView(QString tagName, Services services, QWidget* parent)
    : QScrollArea(parent), m_tagName(std::move(tagName)), m_services(services), m_model(*services.model),
      m_playback(m_model, services.engine, [this] { return composerTracks(); })
{
    Q_ASSERT(m_services.environment);
    // Must happen before buildPage(), which dereferences the scheduler for the wash, the cover and
    // the track section.
    if (!m_services.scheduler)
        m_services.scheduler = &Scheduler::main();
    setObjectName(QStringLiteral("ComposerDetailView"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWindowTitle(m_tagName);

    m_accent = new AlbumDetailAccentChrome(AlbumAccentChrome::artworkSource(m_model.artworkCache(), m_model.repository()),
                                           ArtworkAccentExtractor::shared(), this);
    // Set ahead of the connection below: a chromeChanged at this point would enter applyTokens()
    // while the widget pointers are still null.
    m_accent->setArtworkRevision(m_model.indexing.artworkRevision());
    connect(m_accent, &AlbumDetailAccentChrome::chromeChanged, this, &ComposerDetailView::applyTokens);

    // Has to precede the scheme and base theme given to m_accent further down, since any
    // chromeChanged they cause runs applyTokens(), which dereferences the canvas, the cover, the
    // labels and the list.
    buildPage();

    ThemeController& theme = m_services.environment->theme();
    m_baseTokens = theme.tokens();
    m_scheme = theme.colorScheme();
    m_accent->setColorScheme(m_scheme);
    m_accent->setBaseTheme(m_baseTokens);
    connect(&theme, &ThemeController::tokensChanged, this, [this](const ThemeTokens& tokens, ColorScheme scheme) {
        // Stored before applyTokens(), which reads m_baseTokens when the page has no accent album.
        // The explicit call covers that case, without counting on a signal from m_accent.
        m_baseTokens = tokens;
        m_scheme = scheme;
        m_accent->setColorScheme(scheme);
        m_accent->setBaseTheme(tokens);
        applyTokens();
    });

    MainSurfaceNavigationStore& navigation = m_model.navigation;
    connect(&navigation, &MainSurfaceNavigationStore::drillContextChanged, this, &ComposerDetailView::sync);
    // The section affects just the back button's title, but it goes through the same full sync.
    connect(&navigation, &MainSurfaceNavigationStore::sectionChanged, this, &ComposerDetailView::sync);
    connect(&m_model.indexing, &IndexingCoordinator::artworkRevisionChanged, this, [this] {
        // The accent takes the new revision here and the wash takes it inside syncAccentSource(),
        // which passes it on even when the album is unchanged.
        m_accent->setArtworkRevision(m_model.indexing.artworkRevision());
        syncAccentSource();
    });
    // The first track's album became known: the cover and the wash follow.
    connect(&m_model, &LibraryModel::trackArtworkKeysChanged, this, [this] {
        // The cast holds because buildHero() puts nothing but a ComposerDetailCover into m_cover.
        // The header keeps it as a QWidget since the class is local to this source.
        static_cast<ComposerDetailCover*>(m_cover)->setAlbum(accentSourceAlbum(), composerTracks());
        syncAccentSource();
    });
    connect(&m_model, &LibraryModel::playlistsChanged, this, [this] {
        // Uses the same menu name and prefix as the row built in buildHero(); a change to one has
        // to be made in the other.
        DetailPageChrome::setPlaylistMenu(m_actions, QStringLiteral("ComposerDetailActionsMenu"), m_model.playlistsTakingTracks(),
                                          QStringLiteral("Add all to "), m_playback.playlistMenuActions());
    });
    // The order matters: sync() settles m_accentAlbumKey, which decides the theme applyTokens()
    // uses. The second call is needed for a page without tracks, where syncAccentSource() finds no
    // key before and none after and returns without colouring anything.
    sync();
    applyTokens();
}

ComposerDetailView::~ComposerDetailView() = default;

void ComposerDetailView::registerDrill(BrowseSurfaceFactories& factories)
{
    // Gives null for a missing environment or a route of another kind. The scheduler stays null
    // here and the constructor fills it in. The page is created without a parent, so the receiver
    // has to give it one or delete it.
    factories.setDrillFactory<DrillRoute::Composer>([](const DrillRoute& route, BrowseEnvironment* environment) -> QWidget* {
        const auto* composer = route.as<DrillRoute::Composer>();
        if (!environment || !composer)
            return nullptr;
        Services services;
        services.model = &environment->model();
        services.engine = &environment->engine();
        services.environment = environment;
        return new ComposerDetailView(composer->name, services);
    });
}

// ---- Derived values ----

QList<Track> ComposerDetailView::composerTracks() const
{
    // Looked up on each call and not cached, so a play or shuffle started later works on the drill
    // context of that moment.
    return LibraryModel::composerDrillTracks(m_model.navigation.drillContext(), m_tagName);
}

std::optional<AlbumSummary> ComposerDetailView::accentSourceAlbum() const
{
    // The model's key for a track can become known later, so the result may change while the
    // tracks stay the same. The trackArtworkKeysChanged handler exists for that.
    return ComposerDetailFacts::accentSourceAlbum(composerTracks(), [this](const Track& track) { return m_model.trackArtworkKey(track); });
}

ThemeTokens ComposerDetailView::composerChromeTheme() const
{
    // No artwork to take a colour from: the window's theme as it is.
    return m_accentAlbumKey ? m_accent->chromeTheme() : m_baseTokens;
}

// ---- Building ----

void ComposerDetailView::buildPage()
{
    // Has no parent until setWidget() at the end hands it to the scroll area, which owns it from
    // then on.
    m_canvas = new DetailPageCanvas(ComposerDetailFacts::kHeroWashHeight);
    m_canvas->setObjectName(QStringLiteral("ComposerDetailCanvas"));
    m_wash = new AlbumHeroWash(AlbumHeroWash::artworkCacheLoader(m_model.artworkCache()), *m_services.scheduler,
                               AlbumHeroWashCache::shared(), m_canvas);
    m_wash->setObjectName(QStringLiteral("ComposerDetailHeroWash"));
    m_wash->setAllowsHeavyBlur(true);
    m_canvas->setWash(m_wash);

    const DetailPageChrome::Column frame = DetailPageChrome::buildColumn(
        m_canvas, QStringLiteral("ComposerDetail"), int(ComposerDetailFacts::kContentColumnMaxWidth),
        [this] { m_model.closeDrill(); });
    // Set before buildHero() and buildTracks(), which both use m_column as the parent of what they
    // create. followHero() in turn needs the hero that buildHero() makes.
    m_column = frame.widget;
    m_back = frame.back;

    buildHero();
    m_canvas->followHero(m_hero);
    frame.layout->addWidget(m_hero);
    frame.layout->addSpacing(32);
    buildTracks();
    frame.layout->addWidget(m_tracks);
    frame.layout->addStretch(1);

    setWidget(m_canvas);
    // The wash is a child of the canvas like the column, so it goes to the bottom of the stacking
    // order to keep the text and buttons above it.
    m_wash->lower();
}

// Creates the cover row and the text column without placing them in m_heroLayout. syncHeroLayout()
// does that, because their arrangement depends on the width.
void ComposerDetailView::buildHero()
{
    m_hero = new QWidget(m_column);
    m_hero->setObjectName(QStringLiteral("ComposerDetailHero"));
    m_heroLayout = new QBoxLayout(QBoxLayout::LeftToRight, m_hero);
    m_heroLayout->setContentsMargins(0, 0, 0, 0);

    m_coverRow = new QWidget(m_hero);
    auto* coverRow = new QHBoxLayout(m_coverRow);
    auto* cover = new ComposerDetailCover(m_services.environment, *m_services.scheduler, m_coverRow);
    m_cover = cover;
    DetailPageChrome::addArtworkShadow(m_cover);
    // The cover has a fixed size, so the equal stretches on either side share the spare width and
    // centre it.
    coverRow->addStretch(0);
    coverRow->addWidget(m_cover);
    coverRow->addStretch(0);

    m_textColumn = new QWidget(m_hero);
    auto* text = new QVBoxLayout(m_textColumn);
    text->setContentsMargins(0, 0, 0, 0);
    text->setSpacing(12);
    // A long name ends its last line in "…" rather than losing the lines past the cap.
    m_title = new ClampedTextLabel(m_textColumn);
    m_title->setTextInteractionFlags(Qt::NoTextInteraction);
    m_title->setObjectName(QStringLiteral("ComposerDetailTitle"));
    m_title->setMaximumLines(3);
    m_title->setFullText(m_tagName);
    m_songsSummary = makeLabel(TextStyle::Subheadline, m_textColumn);
    m_songsSummary->setObjectName(QStringLiteral("ComposerDetailSongsSummary"));

    const DetailPageChrome::ActionRow row = DetailPageChrome::buildActionRow(
        m_textColumn,
        {QStringLiteral("ComposerDetailActions"), QStringLiteral("ComposerDetailPlay"),
         QStringLiteral("ComposerDetailActionsMenu"), QStringLiteral("ComposerDetailActionsMenu")},
        m_model.playlistsTakingTracks(), QStringLiteral("Add all to "), m_playback.playlistMenuActions());
    m_actionRow = row.widget;
    // The trailing stretch takes the spare width, which keeps the buttons together at the leading
    // edge. The cast relies on the action row having a horizontal layout.
    static_cast<QHBoxLayout*>(m_actionRow->layout())->addStretch(1);
    connect(row.play, &QPushButton::clicked, this, [this] { m_playback.playAll(); });
    m_play = row.play;
    m_actions = row.more;

    text->addWidget(m_title);
    text->addWidget(m_songsSummary);
    text->addWidget(m_actionRow);
    text->addStretch(1);
}

// Keeps the section's summary, shuffle button and list, which sync() and applyTokens() use without
// a null check, so this has to run before either of them.
void ComposerDetailView::buildTracks()
{
    const DetailTrackSection::Parts section = DetailTrackSection::build(
        m_column, QStringLiteral("ComposerDetailTracks"), QStringLiteral("ComposerDetail"), 0, m_model, m_services.engine,
        *m_services.scheduler, [this] { m_playback.shuffleAll(); });
    m_tracks = section.widget;
    m_tracksSummary = section.summary;
    m_shuffle = section.shuffle;
    m_trackList = section.list;
}

// Defined here because turning a QToolButton pointer into its base class needs the full class,
// which the header just forward-declares.
QAbstractButton* ComposerDetailView::backButton() const { return m_back; }

QAbstractButton* ComposerDetailView::playButton() const { return m_play; }

// ---- Width and lifecycle ----

void ComposerDetailView::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    // Measures the viewport and not the page, so the width taken by a scroll bar is left out. The
    // hero is laid out again when takeDetailPageWidth() reports true, and then reads
    // m_viewportWidth.
    if (takeDetailPageWidth(m_viewportWidth, viewport()->width()))
        syncHeroLayout();
}

void ComposerDetailView::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    // Spontaneous events come from the window system, such as a window being restored. m_shown
    // keeps the start and stop of the accent in pairs.
    if (m_shown || event->spontaneous())
        return;
    m_shown = true;
    syncAccentSource();
    // The constructor set the key while m_shown was still false and so did not start the accent.
    // This call does it, also when the sync above finds the key unchanged.
    if (m_accentAlbumKey)
        m_accent->appear();
}

void ComposerDetailView::hideEvent(QHideEvent* event)
{
    QScrollArea::hideEvent(event);
    // A window minimised keeps the page's accent.
    if (!m_shown || event->spontaneous())
        return;
    // From here on a change of album is still given to the accent but does not start it; the next
    // showEvent() does.
    m_shown = false;
    m_accent->disappear();
}

// ---- Syncing the widgets ----

void ComposerDetailView::sync()
{
    // When the drill context is not this composer's, the list is empty: the summaries count zero,
    // Play and Shuffle are disabled, and the cover and wash fall back to their neutral forms.
    const QList<Track> tracks = composerTracks();
    // The glyph is drawn, not read: a reader hears the page the button goes back to.
    const QString backTitle = ComposerDetailFacts::backButtonTitle(m_model.navigation.section());
    m_back->setText(QStringLiteral("\u2039 ") + backTitle);
    m_back->setAccessibleName(backTitle);
    m_songsSummary->setText(ComposerDetailFacts::songsSummary(tracks));
    m_tracksSummary->setText(ComposerDetailFacts::tracksSummaryLine(tracks));
    m_play->setEnabled(!tracks.isEmpty());
    m_shuffle->setEnabled(!tracks.isEmpty());
    static_cast<ComposerDetailCover*>(m_cover)->setAlbum(accentSourceAlbum(), tracks);

    TrackListView::Inputs inputs = DetailTrackSection::inputs(tracks, [this](const Track& track) { m_playback.play(track); });
    // The mode is chosen from the whole list, so it is worked out again with each new set of
    // tracks.
    inputs.titleDisplayMode = TrackRowTitleDisplay::forComposerDetailTracks(tracks);
    m_trackList->setInputs(std::move(inputs));

    // Called here as well as on resize so that the page has a layout before its first resize
    // event: with the initial width of 900 it is side by side with a cover of 288.
    syncHeroLayout();
    syncAccentSource();
}

// Points the wash and the accent at the first track's album. The wash is told on each call, since
// the artwork revision may have moved under the same album; the accent is touched when the key
// changes.
void ComposerDetailView::syncAccentSource()
{
    const std::optional<AlbumSummary> source = accentSourceAlbum();
    const qint64 revision = m_model.indexing.artworkRevision();
    if (source) {
        m_wash->setAlbum(source->albumKey, source->album, revision);
    } else {
        // Nothing to blur: the wash's neutral layer under the composer's name.
        m_wash->setAlbum(QStringLiteral("__composer_empty__"), m_tagName, revision);
    }
    const std::optional<QString> key = source ? std::optional<QString>(source->albumKey) : std::nullopt;
    // Two empty keys compare equal too, so a page that had no tracks and still has none stops
    // here.
    if (key == m_accentAlbumKey)
        return;
    // Stored before the accent is changed, because composerChromeTheme() tests it and a
    // chromeChanged may lead there during the calls below.
    m_accentAlbumKey = key;
    if (source) {
        m_accent->setAlbum(source->artist, source->album, source->albumKey);
        // A hidden page gets the album without starting the accent; showEvent() starts it later.
        if (m_shown)
            m_accent->appear();
    } else {
        m_accent->disappear();
    }
    // Gaining or losing an album switches between the accent's theme and the window's, so the page
    // is recoloured without waiting for chromeChanged.
    applyTokens();
}

// Depends on m_viewportWidth alone and can be run repeatedly. At 700 the hero is side by side with
// a cover of 224 and a 40 point title; at 600 it is stacked with a cover of 192 and 34 points.
void ComposerDetailView::syncHeroLayout()
{
    const bool wide = ComposerDetailFacts::isWide(m_viewportWidth);
    static_cast<ComposerDetailCover*>(m_cover)->setEdge(ComposerDetailFacts::coverSize(m_viewportWidth));
    QFont title = ThemeStyles::font(ComposerDetailFacts::titlePointSize(m_viewportWidth), QFont::Bold);
    m_title->setFont(title);

    DetailPageChrome::layOutHero(m_heroLayout, m_coverRow, m_textColumn, wide);
}

// Recolours the page from one theme value. It runs after an accent change, a window theme change
// or a change of accent album, and needs all the widgets built.
void ComposerDetailView::applyTokens()
{
    const ThemeTokens tokens = composerChromeTheme();
    m_canvas->setBackground(tokens.background);
    static_cast<ComposerDetailCover*>(m_cover)->setTokens(tokens);
    m_trackList->setTokens(tokens);

    // The hero's text sits on the wash, which is dark in both schemes: light text there.
    QPalette hero = m_textColumn->palette();
    hero.setColor(QPalette::WindowText, Qt::white);
    m_title->setPalette(hero);
    QPalette secondary = hero;
    // An alpha of 190 out of 255 is about three quarters opaque, which sets the summary back from
    // the title.
    secondary.setColor(QPalette::WindowText, QColor(255, 255, 255, 190));
    m_songsSummary->setPalette(secondary);
    DetailPageChrome::styleBackOnWash(m_back);
    // Starts from the page's own palette and not from the white hero one, so Play differs from it
    // in just the two accent roles.
    QPalette tinted = palette();
    tinted.setColor(QPalette::Highlight, tokens.accent);
    tinted.setColor(QPalette::Button, tokens.accent);
    m_play->setPalette(tinted);

    // This label lies below the hero on the themed background, so it takes the theme's muted
    // colour instead of white.
    QPalette below = m_tracksSummary->palette();
    below.setColor(QPalette::WindowText, tokens.muted);
    m_tracksSummary->setPalette(below);
    m_shuffle->setTokens(tokens);
    m_shuffle->setAccentColor(tokens.accent);
}

} // namespace kavro
