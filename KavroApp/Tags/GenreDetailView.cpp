/*
 * Shows the albums of one genre in an album grid under a back button. The constructor fills in
 * missing services and builds an empty grid; the reading starts in showEvent(), which calls
 * reloadDrillAlbums(). The answer arrives in applyAlbums(), which updates the grid, publishes the
 * dock offer and emits drillAlbumsLoaded. m_loadGeneration marks the newest read, so that an
 * earlier one can tell it is no longer wanted. The toolbar and the dock share play() and
 * shuffle(), and hiding the page withdraws the offer.
 */
#include "KavroApp/Tags/GenreDetailView.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "KavroApp/AlbumGrid/AlbumGridBrowseToolbarItems.h"
#include "KavroApp/AlbumGrid/AlbumGridView.h"
#include "KavroApp/Browse/BrowseDockPlaybackSync.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/BrowseSurfaceFactories.h"
#include "KavroApp/Browse/ContextPlaybackActions.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroTheme/ThemeStyles.h"
#include "LibraryCore/Support/Scheduler.h"
#include "LibraryCore/Support/SettingsStore.h"
#include "Playback/Engine/PlaybackEngine.h"

Q_LOGGING_CATEGORY(lcGenreDetail, "kavro.genreBrowse.drill")

namespace kavro {

using DrillRoute = LibraryNavigation::DrillRoute;

// The model and the environment must be given. Scheduler, settings and the album reader are
// optional and are filled in before the grid is built from them.
GenreDetailView::GenreDetailView(QString tagName, Services services, QWidget* parent)
    : QWidget(parent)
    , m_tagName(std::move(tagName))
    , m_services(services)
    , m_model(*services.model)
    , m_dock(std::make_unique<BrowseDockPlaybackSync>(QStringLiteral("genre-detail")))
{
    Q_ASSERT(m_services.environment);
    if (!m_services.scheduler)
        m_services.scheduler = &Scheduler::main();
    if (!m_services.settings)
        m_services.settings = &SettingsStore::standard();
    if (!m_services.readAlbums) {
        // The reader holds the model weakly, since it may be called after the model is gone. It
        // then does nothing, and done is not called.
        const QPointer<LibraryModel> model(&m_model);
        m_services.readAlbums = [model](const QString& genre, std::function<bool()> stillWanted,
                                        std::function<void(const QList<AlbumSummary>&)> done) {
            if (model)
                model->readGenreAlbumsForPlayback(genre, std::move(stillWanted), std::move(done));
        };
    }
    setObjectName(QStringLiteral("GenreDetailView"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_back = new QToolButton(this);
    m_back->setObjectName(QStringLiteral("GenreDetailBack"));
    m_back->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_back->setAutoRaise(true);
    m_back->setCursor(Qt::PointingHandCursor);
    m_back->setFont(ThemeStyles::font(TextStyle::Body, QFont::Medium));
    m_back->setText(QStringLiteral("\u2039 Genres"));
    m_back->setAccessibleName(QStringLiteral("Genres"));
    connect(m_back, &QToolButton::clicked, this, [this] { m_model.closeDrill(); });
    // A page kept open reads its albums again after a library change; a hidden one reads at its entry.
    connect(&m_model, &LibraryModel::shownPagesReloadGenerationChanged, this, [this] {
        if (isVisible())
            reloadDrillAlbums();
    });
    auto* backRow = new QHBoxLayout;
    backRow->setContentsMargins(20, 12, 20, 4);
    backRow->addWidget(m_back);
    backRow->addStretch(1);
    layout->addLayout(backRow);

    AlbumGridStateOptions options;
    // The grid starts with no albums and the subtitle "0 albums"; applyAlbums() replaces both
    // through the grid's state once a read is answered.
    options.albums = QList<AlbumSummary>{};
    options.navigationTitle = m_tagName;
    options.contentHeadline = m_tagName;
    options.contentSubtitle = albumCountSubtitle(0);
    options.contentHeadlineMenu = BrowseHeadlineMenuSubject{m_tagName};
    options.closesDrillOnEscape = true;
    options.skipsBrowseReorder = false;
    // Both actions capture the page itself, which is the parent of the grid they are given to.
    options.toolbarPlayAction = [this] { play(); };
    options.toolbarShuffleAction = [this] { shuffle(); };

    AlbumGridView::Services grid;
    grid.model = &m_model;
    grid.settings = m_services.settings;
    grid.scheduler = m_services.scheduler;
    grid.artworkLoader = &m_services.environment->artworkLoader();
    grid.engine = m_services.engine;
    grid.environment = m_services.environment;
    m_grid = new AlbumGridView(std::move(grid), std::move(options), this);
    m_grid->setObjectName(QStringLiteral("GenreDetailAlbums"));
    layout->addWidget(m_grid, 1);
    AlbumGridBrowseToolbarItems::attach(*m_grid, *m_services.environment);

    ThemeController& theme = m_services.environment->theme();
    // tokensChanged reports later changes only, so the current tokens are applied here. The back
    // button has to exist by now, as applyTokens() edits its palette.
    applyTokens(theme.tokens());
    connect(&theme, &ThemeController::tokensChanged, this, [this](const ThemeTokens& tokens) { applyTokens(tokens); });
}

GenreDetailView::~GenreDetailView() = default;

void GenreDetailView::registerDrill(BrowseSurfaceFactories& factories)
{
    // Gives null without an environment or for a route that is not a genre. The services left
    // unset here get their defaults in the constructor, and the page is returned without a parent.
    factories.setDrillFactory<DrillRoute::Genre>([](const DrillRoute& route, BrowseEnvironment* environment) -> QWidget* {
        const auto* genre = route.as<DrillRoute::Genre>();
        if (!environment || !genre)
            return nullptr;
        Services services;
        services.model = &environment->model();
        services.engine = &environment->engine();
        services.environment = environment;
        return new GenreDetailView(genre->name, services);
    });
}

// Zero takes the plural: 0 gives "0 albums", 1 gives "1 album", 12 gives "12 albums".
QString GenreDetailView::albumCountSubtitle(qsizetype count)
{
    return count == 1 ? QStringLiteral("1 album") : QString::number(count) + QStringLiteral(" albums");
}

QAbstractButton* GenreDetailView::backButton() const { return m_back; }

bool GenreDetailView::ownsDockOffer() const { return m_dock->ownsOffer(); }

// Starts a read and returns; the list on show stays until the answer comes.
void GenreDetailView::reloadDrillAlbums()
{
    // Each read keeps its own number. If read 4 is still running when read 5 starts, its
    // stillWanted compares 4 with 5 and answers false.
    const quint64 generation = ++m_loadGeneration;
    m_loading = true;
    // Skeletons appear when there is nothing to show yet. A repeated read keeps the present tiles,
    // so the grid does not flash.
    if (m_drillAlbums.isEmpty())
        m_grid->setForceBrowseSkeletons(true); // tiles to come, not "No albums"
    // Shared because the callback outlives this function, and because a std::function has to be
    // copyable.
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    // The page may be closed while the read runs; the pointer is then null and both callbacks test
    // it first.
    const QPointer<GenreDetailView> self(this);
    // The done callback checks that the page is alive but not the generation. A reader passed in
    // through Services therefore has to ask stillWanted before it calls done, or an older list
    // could replace a newer one.
    m_services.readAlbums(
        m_tagName, [self, generation] { return self && self->m_loadGeneration == generation; },
        [self, timer](const QList<AlbumSummary>& albums) {
            if (self)
                self->applyAlbums(albums, double(timer->nsecsElapsed()) / 1e6);
        });
}

void GenreDetailView::applyAlbums(const QList<AlbumSummary>& albums, double queryMs)
{
    m_loading = false;
    // Stored before publishDockOffer() below, which tests whether this list is empty.
    m_drillAlbums = albums;
    AlbumGridState& state = m_grid->state();
    state.setContentSubtitle(albumCountSubtitle(albums.size()));
    state.setCustomAlbums(albums);
    // Goes back to the environment's setting and not simply to false, so skeletons forced for the
    // whole environment stay on.
    m_grid->setForceBrowseSkeletons(m_services.environment->forceBrowseSkeletons());
    // The time runs from the request to the delivery, waiting included. It is nanoseconds divided
    // by 1e6, with one decimal: 12345678 ns is logged as 12.3.
    qCDebug(lcGenreDetail).noquote() << QStringLiteral("Genres.drill albums=%1 genre=%2 queryMs=%3")
                                            .arg(albums.size())
                                            .arg(m_tagName)
                                            .arg(queryMs, 0, 'f', 1);
    // The offer made in showEvent() may have been based on an empty list, so it is published again
    // with the albums known.
    publishDockOffer();
    // Emitted last, so a listener finds the grid, the album list and the dock offer already
    // updated.
    Q_EMIT drillAlbumsLoaded();
}

// Passes the genre's name and not m_drillAlbums, so it does not depend on the page's own read
// having finished. Without an engine it does nothing, and the same holds for shuffle().
void GenreDetailView::play()
{
    if (m_services.engine)
        ContextPlaybackActions::playGenre(m_tagName, m_model, *m_services.engine);
}

void GenreDetailView::shuffle()
{
    if (m_services.engine)
        m_model.startShuffledGenrePlaybackInBackground(m_tagName, *m_services.engine, {});
}

void GenreDetailView::publishDockOffer()
{
    // Visibility is passed along because a read can be answered after the page was hidden.
    m_dock->publish(isVisible(), !m_drillAlbums.isEmpty(), m_tagName, [this] { play(); }, [this] { shuffle(); });
}

void GenreDetailView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return; // a window restored keeps what it showed
    // Each entry to the page reads again, which also picks up library changes that came while it
    // was hidden.
    reloadDrillAlbums();
    // Albums kept from an earlier visit allow an offer right away, before the new read is
    // answered.
    publishDockOffer();
}

void GenreDetailView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A minimised window sends a spontaneous hide and keeps its offer. A read still running is not
    // cancelled here, since stillWanted looks at the generation and not at visibility.
    if (!event->spontaneous())
        m_dock->withdraw();
}

void GenreDetailView::applyTokens(const ThemeTokens& tokens)
{
    // Kept because paintEvent() takes the background from it; update() at the end schedules that
    // repaint.
    m_tokens = tokens;
    QPalette back = m_back->palette();
    back.setColor(QPalette::ButtonText, tokens.foreground);
    m_back->setPalette(back);
    update();
}

// Fills the whole page with the theme's background, which shows around the back button, where no
// other widget paints.
void GenreDetailView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_tokens.background);
}

} // namespace kavro
