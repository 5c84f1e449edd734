/*
 * Shows an album cover with a play button and a favourite heart over it, by painting an
 * AlbumArtworkThumb inside the hover overlay base class. The thumb's change signal repaints the
 * widget, and the widget's show and hide events start and cancel the thumb's load. A play press
 * uses the tracks in the inputs or has the model resolve them, then passes them to the play
 * function given at construction.
 */
#include "KavroApp/Artwork/AlbumArtworkWithPlayOverlay.h"

#include "KavroApp/Artwork/ArtworkHoverPlayButton.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/RunOnPool.h"
#include "LibraryCore/Support/MainThreadContext.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace kavro {

namespace {

ArtworkHoverPlayOverlay::Options albumOverlayOptions(const AlbumArtworkWithPlayOverlay::Inputs& inputs)
{
    ArtworkHoverPlayOverlay::Options options;
    options.playButtonDiameter = inputs.playButtonDiameter;
    options.playButtonAlignment = inputs.playButtonAlignment;
    options.showsCornerScrim = inputs.showsCornerScrim;
    options.animatesPlayOverlay = true;
    return options;
}

// Fields not copied here keep their defaults, so the thumb draws no presence border and has no
// preferred source track.
AlbumArtworkThumb::Inputs albumOverlayThumbInputs(const AlbumArtworkWithPlayOverlay::Inputs& inputs)
{
    AlbumArtworkThumb::Inputs thumb;
    thumb.album = inputs.album;
    thumb.cornerRadius = inputs.cornerRadius;
    thumb.displayTier = inputs.displayTier;
    thumb.displaySize = inputs.displaySize;
    return thumb;
}

} // namespace

// The returned function may outlive the engine; the guarded pointer then reads null and the call
// does nothing.
AlbumArtworkWithPlayOverlay::PlayTracks AlbumArtworkWithPlayOverlay::enginePlayer(PlaybackEngine& playback)
{
    QPointer<PlaybackEngine> engine(&playback);
    return [engine](const QList<Track>& tracks) {
        if (engine)
            engine->playAlbumTracks(tracks, 0, true);
    };
}

// The base reads the inputs parameter before it is moved from; the thumb must read m_inputs, which
// therefore has to be initialised first.
AlbumArtworkWithPlayOverlay::AlbumArtworkWithPlayOverlay(ArtworkBrowseLoader& loader, BrowseArtworkEnvironment& environment,
                                                         LibraryModel& model, PlayTracks play, Scheduler& scheduler,
                                                         Inputs inputs, QWidget* parent)
    : ArtworkHoverPlayOverlay(scheduler, albumOverlayOptions(inputs), [this] { playAlbum(); }, {}, parent)
    , m_model(model)
    , m_play(std::move(play))
    , m_inputs(std::move(inputs))
    , m_thumb(loader, environment, albumOverlayThumbInputs(m_inputs), this)
{
    setArtworkPainter([this](QPainter& painter, const QRectF& rect) { m_thumb.paint(painter, rect, tokens()); });
    connect(&m_thumb, &AlbumArtworkThumb::changed, this, qOverload<>(&QWidget::update));
    setOnArtworkTap(m_inputs.onArtworkTap);

    const QString key = m_inputs.album.albumKey;
    addFavouriteButton(new ArtworkHoverFavouriteButton(
        scheduler, model.favouriteAlbumKeys().contains(key), [this, key] { m_model.toggleFavouriteAlbum(key); },
        m_inputs.playButtonDiameter, this));
    // The heart follows the model's set, wherever it changes.
    connect(&model, &LibraryModel::favouriteAlbumKeysChanged, this,
            [this, key] { favouriteButton().setFavourited(m_model.favouriteAlbumKeys().contains(key)); });
    // A supplied list, even an empty one, turns prefetching off, while playAlbum still resolves an
    // empty one.
    connect(&hoverState(), &ArtworkHoverState::artworkEntered, this, [this] {
        if (m_inputs.prefetchOnHover && !m_inputs.tracks)
            m_model.prefetchExpandedAlbumTracks(ArtworkKey::from(m_inputs.album));
    });
}

AlbumArtworkWithPlayOverlay::~AlbumArtworkWithPlayOverlay() = default;

// isHidden reads the button's own hidden state, so the answer holds even while a parent is off
// screen, where isVisible would be false.
bool AlbumArtworkWithPlayOverlay::isFavouriteButtonShown() const { return !favouriteButtonWidget()->isHidden(); }

void AlbumArtworkWithPlayOverlay::playAlbum()
{
    if (m_inputs.tracks && !m_inputs.tracks->isEmpty()) {
        m_play(*m_inputs.tracks);
        return;
    }
    // The widget may be destroyed before the tracks arrive, so the guard is checked before m_play;
    // an empty result plays nothing.
    landWhenFinished(m_model.resolveTracksForAlbumPlayback(ArtworkKey::from(m_inputs.album)), mainThreadContext(),
        [this, alive = QPointer(this)](const QList<Track>& tracks) {
            if (alive && !tracks.isEmpty())
                m_play(tracks);
        });
}

void AlbumArtworkWithPlayOverlay::showEvent(QShowEvent* event)
{
    m_thumb.appear();
    ArtworkHoverPlayOverlay::showEvent(event);
}

void AlbumArtworkWithPlayOverlay::hideEvent(QHideEvent* event)
{
    m_thumb.disappear();
    ArtworkHoverPlayOverlay::hideEvent(event);
}

} // namespace kavro
