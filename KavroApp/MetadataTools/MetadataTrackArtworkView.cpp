/*
 * Shows one track's artwork in a fixed square by hosting a TrackArtworkThumb, which does the
 * painting. The widget passes its show and hide events on to the thumb, and repaints when the
 * thumb, the theme or, if asked for, the set of successfully applied tracks changes.
 */
#include "KavroApp/MetadataTools/MetadataTrackArtworkView.h"

#include <QPainter>

#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Theme/ThemeController.h"

namespace kavro {

MetadataTrackArtworkView::MetadataTrackArtworkView(BrowseEnvironment& environment, const Track& track, double side,
                                                   double cornerRadius, bool tiePresenceGreenToMetadataApplySuccess, QWidget* parent)
    : QWidget(parent), m_environment(environment)
{
    setObjectName(QStringLiteral("metadataTrackArtwork"));
    setFixedSize(qRound(side), qRound(side));
    TrackArtworkThumb::Inputs inputs;
    inputs.track = track;
    inputs.artworkAlbumForCache = environment.model().browseAlignedArtworkAlbum(track);
    inputs.cornerRadius = cornerRadius;
    inputs.showsResolvedPresenceBorder = true;
    inputs.tiePresenceGreenToMetadataApplySuccess = tiePresenceGreenToMetadataApplySuccess;
    inputs.displayTier = AlbumArtworkDisplayTier::fullOnly;
    inputs.displaySize = 0;
    m_thumb = new TrackArtworkThumb(environment.artworkLoader(), environment.chromeArtwork(), std::move(inputs), this);
    // The accessible name comes from the thumb's current state, so it is refreshed with each
    // change; the call after this connection sets the first one, before any signal.
    connect(m_thumb, &TrackArtworkThumb::changed, this, [this] {
        setAccessibleName(m_thumb->albumThumb().accessibleLabel());
        update();
    });
    setAccessibleName(m_thumb->albumThumb().accessibleLabel());
    // The border turns green when this track's apply succeeds.
    if (tiePresenceGreenToMetadataApplySuccess)
        connect(&environment.model(), &LibraryModel::metadataPatchApplySucceededTrackIdsChanged, this, qOverload<>(&QWidget::update));
    // paintEvent reads the tokens afresh, so a repaint is enough to take on a new theme.
    connect(&environment.theme(), &ThemeController::tokensChanged, this, qOverload<>(&QWidget::update));
}

void MetadataTrackArtworkView::setShowsPresenceBorder(bool shows)
{
    // An unchanged value returns early, so the thumb is not handed the same inputs again.
    if (m_thumb->inputs().showsResolvedPresenceBorder == shows)
        return;
    // Works on a copy with one field changed, which keeps the track, album and radius given at
    // construction.
    TrackArtworkThumb::Inputs inputs = m_thumb->inputs();
    inputs.showsResolvedPresenceBorder = shows;
    m_thumb->setInputs(std::move(inputs));
    update();
}

void MetadataTrackArtworkView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    m_thumb->paint(painter, QRectF(rect()), m_environment.theme().tokens());
}

void MetadataTrackArtworkView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_thumb->appear();
}

void MetadataTrackArtworkView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Pairs with appear in showEvent, so the thumb is told each time the widget goes out of view.
    m_thumb->disappear();
}

} // namespace kavro
