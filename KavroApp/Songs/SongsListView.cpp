#include "KavroApp/Songs/SongsListView.h"
#include "KavroTheme/ThemeStyles.h"

#include <QPointer>

#include <QTimer>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "KavroApp/Artwork/TrackArtworkThumb.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/BrowseTrackListSkeletonView.h"
#include "KavroApp/Browse/PlaybackBarSurface.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Songs/ConfigurableTrackTable.h"
#include "KavroApp/Songs/TrackTableModel.h"
#include "KavroApp/Theme/ThemeController.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/Engine/PlaybackEngine.h"

namespace kavro {

SongsListView::SongsListView(LibraryModel& model, PlaybackEngine* playback, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), m_model(model), m_playback(playback)
{
    setObjectName(QStringLiteral("songs"));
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
    auto* headline = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    m_headline = new QLabel(QStringLiteral("Songs"), m_listPage);
    m_headline->setFont(ThemeStyles::font(TextStyle::LargeTitle, QFont::Bold));
    m_subtitle = new QLabel(m_listPage);
    titles->addWidget(m_headline);
    titles->addWidget(m_subtitle);
    headline->addLayout(titles);
    headline->addStretch(1);
    m_save = new QPushButton(QStringLiteral("Save as Smart Playlist\u2026"), m_listPage);
    m_play = new QPushButton(QStringLiteral("Play"), m_listPage);
    m_shuffle = new QPushButton(QStringLiteral("Shuffle"), m_listPage);
    for (QPushButton* b : {m_save, m_play, m_shuffle})
        headline->addWidget(b, 0, Qt::AlignVCenter);
    column->addLayout(headline);
    column->addSpacing(18);
    m_list = new ConfigurableTrackListView(model, playback, scheduler, m_listPage);
    column->addWidget(m_list, 1);
    m_stack->addWidget(m_listPage);

    m_skeleton = new BrowseTrackListSkeletonView(16, QStringLiteral("Loading tracks"), this);
    m_stack->addWidget(m_skeleton);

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
    table.rows().setOnLoadMore([this] { m_model.loadSongsPage(false); });
    connect(m_play, &QPushButton::clicked, this, &SongsListView::playAll);
    connect(m_shuffle, &QPushButton::clicked, this, &SongsListView::shuffleAll);
    connect(m_save, &QPushButton::clicked, this, [this] {
        if (onSaveSmartPlaylist)
            onSaveSmartPlaylist(m_model.songsFilterQuery().trimmed());
    });

    SongsBrowseStore& store = m_model.songsBrowse;
    for (auto signal : {&SongsBrowseStore::tracksChanged, &SongsBrowseStore::totalCountChanged,
                        &SongsBrowseStore::hasMoreChanged, &SongsBrowseStore::isLoadingChanged,
                        &SongsBrowseStore::isRefreshingChanged})
        connect(&store, signal, this, &SongsListView::refresh);
    connect(&m_model, &LibraryModel::lastErrorChanged, this, &SongsListView::refresh);
    connect(&m_model, &LibraryModel::songsFilterQueryChanged, this, &SongsListView::refresh);
    refresh();
}

QWidget* SongsListView::make(BrowseEnvironment* environment)
{
    if (!environment)
        return nullptr;
    auto* view = new SongsListView(environment->model(), &environment->engine(), Scheduler::main());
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
    return view;
}

QString SongsListView::title(qint64 totalCount)
{
    return totalCount < 1 ? QStringLiteral("Songs") : QStringLiteral("Songs (%1)").arg(totalCount);
}

QString SongsListView::headlineSubtitle(qint64 totalCount, qint64 loaded)
{
    const qint64 count = totalCount >= 1 ? totalCount : loaded;
    return count == 1 ? QStringLiteral("1 song") : QStringLiteral("%1 songs").arg(count);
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
    QPalette mutedPal = pal;
    mutedPal.setColor(QPalette::WindowText, tokens.muted);
    m_subtitle->setPalette(mutedPal);
    m_emptyDescription->setPalette(mutedPal);
    m_list->setTokens(tokens);
}

void SongsListView::setForceSkeleton(bool force)
{
    m_forceSkeleton = force;
    refresh();
}

void SongsListView::refresh()
{
    const SongsBrowseStore& store = m_model.songsBrowse;
    const QList<Track>& tracks = store.tracks();
    const bool nothingLoaded = tracks.isEmpty();
    const bool filterActive = !m_model.songsFilterQuery().trimmed().isEmpty();
    const bool indexing = false; // the indexing state reaches the surfaces with the indexing overlay

    if (m_forceSkeleton || (store.isRefreshing() && nothingLoaded))
        m_content = Content::skeleton;
    else if (m_model.lastError() && nothingLoaded && !indexing)
        m_content = Content::error;
    else if (nothingLoaded && !indexing)
        m_content = filterActive ? Content::noMatches : Content::empty;
    else
        m_content = Content::list;

    switch (m_content) {
    case Content::skeleton: m_stack->setCurrentWidget(m_skeleton); break;
    case Content::error:
        m_emptyTitle->setText(QStringLiteral("Library empty"));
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

    m_subtitle->setText(headlineSubtitle(store.totalCount(), tracks.size()));
    m_play->setEnabled(!nothingLoaded);
    m_shuffle->setEnabled(!nothingLoaded);
    m_save->setVisible(filterActive);
    TrackTableModel& rows = m_list->table().rows();
    rows.setPaging(store.hasMore(), store.isLoading());
    rows.setTracks(tracks);
    // After the view has laid out the new rows: a reader waiting at the end gets the next page.
    QTimer::singleShot(0, &m_list->table(), [table = QPointer<ConfigurableTrackTable>(&m_list->table())] {
        if (table)
            table->fetchMoreIfAtEnd();
    });
    m_list->setTotalCount(store.totalCount());
    if (isVisible() && window())
        window()->setWindowTitle(title());
}

void SongsListView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    SongsBrowseStore& store = m_model.songsBrowse;
    // Entering Songs: the first page, unless rows of the current order are already here.
    if ((store.tracks().isEmpty() && !store.isLoading()) || m_model.songsBrowseNeedsReload) {
        m_model.songsBrowseNeedsReload = false;
        m_model.loadSongsPage(true);
    }
    refresh();
}

void SongsListView::play(const Track& track)
{
    if (!m_playback)
        return;
    const QList<Track>& tracks = m_model.songsBrowse.tracks();
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        if (tracks.at(i).id == track.id) {
            m_playback->playAlbumTracks(tracks, int(i), false);
            return;
        }
    }
}

void SongsListView::playAll()
{
    if (m_playback && !m_model.songsBrowse.tracks().isEmpty())
        m_playback->playAlbumTracks(m_model.songsBrowse.tracks(), 0, false);
}

void SongsListView::shuffleAll()
{
    if (m_playback && !m_model.songsBrowse.tracks().isEmpty())
        m_playback->shuffleAlbumTracks(m_model.songsBrowse.tracks(), 0);
}

} // namespace kavro
