#include "KavroApp/Tags/GenreListAlbumsColumn.h"

#include "KavroApp/AlbumGrid/AlbumGridView.h"
#include "KavroApp/Artwork/ArtworkBrowseLoader.h"
#include "KavroApp/Artwork/ArtworkCacheBrowseSource.h"
#include "KavroApp/Browse/BrowseEmptyState.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Tags/GenreListSkeletons.h"
#include "LibraryCore/Support/Text.h"

#include <QResizeEvent>

namespace kavro {

GenreListAlbumsColumn::GenreListAlbumsColumn(BrowseTagsServices services, BrowseTagsConfig config, QWidget* parent)
    : QWidget(parent), m_services(services), m_config(std::move(config))
{
    setObjectName(QStringLiteral("genreListAlbumsColumn"));
    MotionPreference& motion = m_services.motion ? *m_services.motion : MotionPreference::system();
    m_empty = new BrowseEmptyStateView(motion, this);
    m_skeleton = new GenreListAlbumsSkeleton(skeletonPanelCount, skeletonTrackCount, this);
    m_skeleton->hide();
    LibraryModel& model = *m_services.model;
    connect(&model, &LibraryModel::genreListSelectionChanged, this, &GenreListAlbumsColumn::refresh);
    connect(&model, &LibraryModel::genreListAlbumsLoadingChanged, this, &GenreListAlbumsColumn::refresh);
    if (m_services.environment) {
        m_forceSkeletons = m_services.environment->forceBrowseSkeletons();
        m_services.environment->followThemeAndSkeletons(
            this, [this](const ThemeTokens& tokens) { setTokens(tokens); },
            [this](bool force) { setForceBrowseSkeletons(force); });
    }
    refresh();
}

GenreListAlbumsColumn::~GenreListAlbumsColumn()
{
    // The grid reads the loader until it goes.
    delete m_grid;
    m_grid = nullptr;
}

BrowseEmptyStateContent GenreListAlbumsColumn::noSelectionContent()
{
    return {QStringLiteral("No genre selected"), QStringLiteral("Choose a genre from the list."),
            BrowseLayeredIconStyle::matching(QStringLiteral("tag")), 280};
}

BrowseEmptyStateContent GenreListAlbumsColumn::searchMissContent()
{
    return {QStringLiteral("No matching search"), QStringLiteral("Try another spelling or clear the search."),
            BrowseLayeredIconStyle::matching(QStringLiteral("magnifyingglass")), 280};
}

void GenreListAlbumsColumn::setAlbums(const QList<AlbumSummary>& albums, const QString& searchQuery)
{
    const bool albumsChanged = albums != m_albums;
    m_albums = albums;
    m_searchQuery = searchQuery;
    if (albumsChanged && m_grid)
        m_grid->state().setCustomAlbums(m_albums);
    refresh();
}

void GenreListAlbumsColumn::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    m_empty->setTokens(tokens);
    if (m_grid)
        m_grid->setTokens(tokens);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, tokens.background);
    setPalette(palette);
    setAutoFillBackground(true);
}

void GenreListAlbumsColumn::setForceBrowseSkeletons(bool force)
{
    if (force == m_forceSkeletons)
        return;
    m_forceSkeletons = force;
    refresh();
}

void GenreListAlbumsColumn::ensureGrid()
{
    if (m_grid)
        return;
    AlbumGridView::Services services;
    services.model = m_services.model;
    services.settings = m_services.settings;
    services.scheduler = m_services.scheduler;
    services.engine = m_services.engine;
    services.environment = m_services.environment;
    services.motion = m_services.motion;
    if (m_services.environment) {
        services.artworkLoader = &m_services.environment->artworkLoader();
    } else {
        m_ownLoader = std::make_unique<ArtworkBrowseLoader>(ArtworkCacheBrowseSource::libraryOf(*m_services.model),
                                                            nullptr, m_services.scheduler);
        services.artworkLoader = m_ownLoader.get();
    }
    AlbumGridStateOptions options;
    options.albums = m_albums;
    options.navigationTitle = QStringLiteral("Genres");
    options.skipsBrowseReorder = true; // the surface sorted them
    m_grid = new AlbumGridView(std::move(services), std::move(options), this);
    m_grid->setObjectName(QStringLiteral("genreListAlbumsGrid"));
    if (m_tokens.background.isValid())
        m_grid->setTokens(m_tokens);
    m_grid->setGeometry(rect());
}

void GenreListAlbumsColumn::refresh()
{
    const LibraryModel& model = *m_services.model;
    if (!model.genreListSelection())
        m_contentCase = Text::isBlank(m_searchQuery) ? ContentCase::noSelection : ContentCase::searchMiss;
    else if (model.genreListAlbumsLoading() || m_forceSkeletons)
        m_contentCase = ContentCase::loading;
    else
        m_contentCase = ContentCase::albums;

    const bool empty = m_contentCase == ContentCase::noSelection || m_contentCase == ContentCase::searchMiss;
    if (empty) {
        const BrowseEmptyStateContent content =
            m_contentCase == ContentCase::noSelection ? noSelectionContent() : searchMissContent();
        if (!(m_empty->content() == content))
            m_empty->setContent(content);
    }
    m_empty->setVisible(empty);
    m_skeleton->setVisible(m_contentCase == ContentCase::loading);
    if (m_contentCase == ContentCase::albums)
        ensureGrid();
    if (m_grid)
        m_grid->setVisible(m_contentCase == ContentCase::albums);
}

void GenreListAlbumsColumn::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_empty->setGeometry(rect());
    m_skeleton->setGeometry(rect());
    if (m_grid)
        m_grid->setGeometry(rect());
}

} // namespace kavro
