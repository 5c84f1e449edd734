/*
 * Turns a track's inputs into those of one album thumbnail and lets that thumbnail do the loading
 * and painting. The caller's inputs are kept as given: withStoredAlbum fills in a missing album on
 * a copy, and albumThumbInputs maps that copy. This runs at construction, on setInputs and when
 * the loader's track keys change, so a better album found later can still take over.
 */
#include "KavroApp/Artwork/TrackArtworkThumb.h"

#include "LibraryCore/Browse/ArtworkKey.h"

#include <QWidget>

namespace kavro {

// The old thumb is told to disappear at once but deleted through the event loop, so a call made
// from one of its own signals does not destroy it mid-emission. The caller must drop its old
// pointer and keep the returned one, which is null without a track.
TrackArtworkThumb* TrackArtworkThumb::replace(TrackArtworkThumb* old, ArtworkBrowseLoader& loader,
                                              BrowseArtworkEnvironment& environment, const Track* track,
                                              double cornerRadius, double displaySize, QWidget* repaint, QObject* parent)
{
    if (old) {
        old->disappear();
        old->deleteLater();
    }
    if (!track)
        return nullptr;
    Inputs inputs;
    inputs.track = *track;
    inputs.cornerRadius = cornerRadius;
    inputs.displayTier = AlbumArtworkDisplayTier::fullOnly;
    inputs.displaySize = displaySize;
    auto* thumb = new TrackArtworkThumb(loader, environment, std::move(inputs), parent);
    connect(thumb, &TrackArtworkThumb::changed, repaint, qOverload<>(&QWidget::update));
    thumb->appear();
    return thumb;
}

// m_inputs is declared before m_albumThumb and so is ready when the album inputs are derived from
// it.
TrackArtworkThumb::TrackArtworkThumb(ArtworkBrowseLoader& loader, BrowseArtworkEnvironment& environment, Inputs inputs,
                                     QObject* parent)
    : QObject(parent), m_inputs(std::move(inputs)), m_loader(loader),
      m_albumThumb(loader, environment, albumThumbInputs(withStoredAlbum(loader, m_inputs)), this)
{
    connect(&m_albumThumb, &AlbumArtworkThumb::changed, this, &TrackArtworkThumb::changed);
    connect(&loader, &ArtworkBrowseLoader::trackArtworkKeysChanged, this, &TrackArtworkThumb::followStoredAlbum);
}

TrackArtworkThumb::Inputs TrackArtworkThumb::withStoredAlbum(const ArtworkBrowseLoader& loader, Inputs inputs)
{
    // An album given by the caller wins over whatever the loader knows, so such a thumb keeps its
    // album when the loader's keys change.
    if (inputs.artworkAlbumForCache)
        return inputs;
    const ArtworkKey stored = loader.trackArtworkKey(inputs.track);
    AlbumSummary album;
    album.albumKey = stored.storageKey();
    album.album = stored.album;
    album.artist = stored.artist;
    album.trackCount = 1;
    inputs.artworkAlbumForCache = std::move(album);
    return inputs;
}

void TrackArtworkThumb::followStoredAlbum()
{
    // Derived again from the untouched m_inputs; a previously filled-in album stored there would
    // block the lookup. The key comparison keeps a change that concerns other tracks from
    // resetting this thumbnail.
    AlbumArtworkThumb::Inputs now = albumThumbInputs(withStoredAlbum(m_loader, m_inputs));
    if (now.album.albumKey != m_albumThumb.inputs().album.albumKey)
        m_albumThumb.setInputs(std::move(now));
}

AlbumSummary TrackArtworkThumb::artworkAlbum(const Inputs& inputs)
{
    if (inputs.artworkAlbumForCache)
        return *inputs.artworkAlbumForCache;
    // Reached when the static helpers are used without a given album; the instance's own calls go
    // through withStoredAlbum first and have one by now.
    AlbumSummary album;
    album.albumKey = ArtworkKey::storageKey(inputs.track.artist, inputs.track.album);
    album.album = inputs.track.album;
    album.artist = inputs.track.artist;
    album.trackCount = 1;
    return album;
}

AlbumArtworkThumb::Inputs TrackArtworkThumb::albumThumbInputs(const Inputs& inputs)
{
    AlbumArtworkThumb::Inputs album;
    album.album = artworkAlbum(inputs);
    album.cornerRadius = inputs.cornerRadius;
    album.showsResolvedPresenceBorder = inputs.showsResolvedPresenceBorder;
    album.preferredArtworkSourceTrackPath = inputs.track.path;
    if (inputs.tiePresenceGreenToMetadataApplySuccess)
        album.metadataApplySuccessTrackId = inputs.track.id;
    album.displayTier = inputs.displayTier;
    album.displaySize = inputs.displaySize;
    album.decodesFullOffMain = false;
    return album;
}

QRectF TrackArtworkThumb::squareRect(const QRectF& rect)
{
    // A rectangle of 120 by 80 at the origin gives side 80 and centre (60, 40), so the square
    // starts at (20, 0).
    const double side = std::min(rect.width(), rect.height());
    return QRectF(rect.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
}

void TrackArtworkThumb::setInputs(Inputs inputs)
{
    m_inputs = std::move(inputs);
    m_albumThumb.setInputs(albumThumbInputs(withStoredAlbum(m_loader, m_inputs)));
}

void TrackArtworkThumb::paint(QPainter& painter, const QRectF& rect, const ThemeTokens& tokens) const
{
    m_albumThumb.paint(painter, squareRect(rect), tokens);
}

} // namespace kavro
