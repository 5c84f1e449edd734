/*
 * Keeps one album's tracks in step with the model's cache and hands the panel a fresh snapshot
 * after a change. Coming on screen, or getting a new album key while there, leads to the load
 * step, which takes cached tracks, settles an album of zero tracks at once, or starts a fetch. A
 * generation number ties that fetch to the visit that began it, so a late result cannot land in
 * another visit or album.
 */
#include "KavroApp/Tags/GenreListAlbumBlock.h"

#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/RunOnPool.h"
#include "LibraryCore/Support/MainThreadContext.h"

#include <QPointer>
#include <QResizeEvent>

namespace kavro {

GenreListAlbumBlock::GenreListAlbumBlock(GenreListAlbumPanelServices services, AlbumSummary album, QWidget* parent)
    : QWidget(parent), m_services(services), m_album(std::move(album)), m_panel(new GenreListAlbumPanel(services, this))
{
    setObjectName(QStringLiteral("genreListAlbumBlock"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // A warm-up that filled the cache can show tracks this block has not fetched.
    connect(m_services.model, &LibraryModel::genreListTracksCacheRevisionChanged, this, &GenreListAlbumBlock::refreshPanel);
    // What the panel shows reads the cache, so a fetch that stored this album shows through.
    connect(m_services.model, &LibraryModel::genreListAlbumTracksStored, this, [this](const QString& albumKey) {
        if (albumKey == m_album.albumKey)
            refreshPanel();
    });
    refreshPanel();
}

GenreListAlbumBlock::~GenreListAlbumBlock() = default;

void GenreListAlbumBlock::setAlbum(const AlbumSummary& album)
{
    if (album == m_album)
        return;
    // With the same key, changed details such as the track count reach the panel while the loaded
    // tracks stay.
    const bool newKey = album.albumKey != m_album.albumKey;
    m_album = album;
    if (newKey) {
        ++m_taskGeneration;
        m_tracks.clear();
        m_isLoadingTracks = false;
        m_tracksResolved = false;
        if (m_onScreen)
            loadTracksForAlbumIfNeeded();
    }
    refreshPanel();
}

QList<Track> GenreListAlbumBlock::displayTracks() const
{
    if (!m_tracks.isEmpty())
        return m_tracks;
    // Cached tracks are shown here without being stored in the block, so a block that has not
    // appeared can already show them.
    return m_services.model->instantGenreListAlbumTracks(m_album).value_or(QList<Track>{});
}

bool GenreListAlbumBlock::panelTracksLoading() const
{
    return m_isLoadingTracks && displayTracks().isEmpty() && m_album.trackCount >= 1;
}

bool GenreListAlbumBlock::panelTracksResolved() const
{
    return m_tracksResolved || m_services.model->instantGenreListAlbumTracks(m_album).has_value() || m_album.trackCount == 0;
}

void GenreListAlbumBlock::appear()
{
    if (m_onScreen)
        return;
    m_onScreen = true;
    adoptCachedTracksIfNeeded();
    m_services.model->scheduleGenreListAlbumPrewarm(m_album);
    loadTracksForAlbumIfNeeded();
    refreshPanel();
}

void GenreListAlbumBlock::disappear()
{
    if (!m_onScreen)
        return;
    m_onScreen = false;
    ++m_taskGeneration;
    if (m_isLoadingTracks) {
        // The dropped fetch's callback returns before it clears this flag, so it has to be cleared
        // here.
        m_isLoadingTracks = false;
        refreshPanel();
    }
}

void GenreListAlbumBlock::adoptCachedTracksIfNeeded()
{
    if (m_tracksResolved)
        return;
    std::optional<QList<Track>> cached = m_services.model->instantGenreListAlbumTracks(m_album);
    if (!cached) {
        // No cache entry settles nothing unless the album counts zero tracks; then the empty list
        // is the final answer.
        if (m_album.trackCount != 0)
            return;
        cached = QList<Track>{};
    }
    m_tracks = *cached;
    m_tracksResolved = true;
    m_isLoadingTracks = false;
}

void GenreListAlbumBlock::loadTracksForAlbumIfNeeded()
{
    LibraryModel& model = *m_services.model;
    // The cache is asked before the resolved flag, so a resolved block still takes newer cached
    // tracks.
    if (const std::optional<QList<Track>> cached = model.instantGenreListAlbumTracks(m_album)) {
        m_tracks = *cached;
        m_tracksResolved = true;
        m_isLoadingTracks = false;
        return;
    }
    if (m_tracksResolved)
        return;
    if (m_album.trackCount == 0) {
        m_tracks.clear();
        m_tracksResolved = true;
        return;
    }
    m_isLoadingTracks = true;
    const quint64 generation = m_taskGeneration;
    // The block may be deleted before the fetch ends; the guarded pointer is then null and the
    // callback stops.
    const QPointer<GenreListAlbumBlock> self(this);
    landWhenFinished(model.fetchGenreListAlbumTracks(m_album), mainThreadContext(), [self, generation](QFuture<QList<Track>> fetched) {
        if (!self)
            return;
        // A block that left the screen (or changed album) meanwhile takes nothing; its next run
        // finds the cache the finished fetch filled.
        if (generation != self->m_taskGeneration)
            return;
        self->m_isLoadingTracks = false;
        // A future that ends without a result leaves the block unresolved, so the next appear()
        // tries again.
        if (fetched.resultCount() > 0) {
            self->m_tracks = fetched.result();
            self->m_tracksResolved = true;
        }
        self->refreshPanel();
    });
}

void GenreListAlbumBlock::refreshPanel()
{
    // Both heights are taken at the same width, so the signal reports a change of content and not
    // a resize.
    const int before = m_panel->heightForWidth(width());
    m_panel->setInputs({m_album, displayTracks(), panelTracksLoading(), panelTracksResolved()});
    if (m_panel->heightForWidth(width()) != before)
        Q_EMIT contentHeightChanged();
}

void GenreListAlbumBlock::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_panel->setGeometry(rect());
}

} // namespace kavro
