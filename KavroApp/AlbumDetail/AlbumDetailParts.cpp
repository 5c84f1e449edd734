/*
 * Shows an album cover as a fixed square that switches between a painted placeholder and a child
 * artwork widget with a play button. The owner drives it through setEdge(), setTokens() and
 * setShowsArtwork(). Whether m_artwork exists decides the mode: paintEvent() draws while it is
 * null, and resizeEvent() keeps it filling the square.
 */
#include "KavroApp/AlbumDetail/AlbumDetailParts.h"

#include "KavroApp/Artwork/AlbumArtworkThumb.h"
#include "KavroApp/Artwork/AlbumArtworkWithPlayOverlay.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroTheme/ThemeStyles.h"
#include "LibraryCore/Support/Scheduler.h"

#include <algorithm>
#include <cmath>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace kavro {

AlbumDetailCover::AlbumDetailCover(BrowseEnvironment* environment, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), m_environment(environment), m_scheduler(scheduler)
{
    setObjectName(QStringLiteral("AlbumDetailCover"));
    setEdge(m_edge);
}

void AlbumDetailCover::setEdge(double edge)
{
    m_edge = edge;
    // The widget size is whole pixels while edge() keeps the exact value: 287.5 gives a 288 by 288
    // widget.
    const int side = int(std::lround(edge));
    setFixedSize(side, side);
}

void AlbumDetailCover::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    update();
}

void AlbumDetailCover::setShowsArtwork(bool shows, const AlbumSummary& album, const QList<Track>& playbackQueue)
{
    // Without the window's artwork services (tests, previews) the placeholder stays.
    if (!shows || !m_environment) {
        // m_artwork is a QPointer, so the delete also makes it null; showsArtwork() then answers
        // false and the placeholder paints again.
        delete m_artwork;
        m_albumKey.clear();
        update();
        return;
    }
    // An unchanged album and queue keep the existing widget, so repeated calls from a page refresh
    // don't rebuild it.
    if (m_artwork && m_albumKey == album.albumKey && m_artwork->inputs().tracks == playbackQueue)
        return;
    delete m_artwork;
    AlbumArtworkWithPlayOverlay::Inputs inputs;
    inputs.album = album;
    inputs.cornerRadius = kCornerRadius;
    inputs.displayTier = AlbumArtworkDisplayTier::fullOnly;
    inputs.displaySize = 0;
    inputs.tracks = playbackQueue;
    inputs.playButtonAlignment = Qt::AlignCenter;
    inputs.playButtonDiameter = 52;
    inputs.showsCornerScrim = false;
    inputs.prefetchOnHover = true;
    m_artwork = new AlbumArtworkWithPlayOverlay(m_environment->artworkLoader(), m_environment->chromeArtwork(),
                                                m_environment->model(),
                                                AlbumArtworkWithPlayOverlay::enginePlayer(m_environment->engine()),
                                                m_scheduler, std::move(inputs), this);
    m_artwork->setObjectName(QStringLiteral("AlbumDetailCoverArtwork"));
    m_artwork->setGeometry(rect());
    m_artwork->show();
    m_albumKey = album.albumKey;
    update();
}

void AlbumDetailCover::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_artwork)
        m_artwork->setGeometry(rect());
}

void AlbumDetailCover::paintEvent(QPaintEvent*)
{
    if (m_artwork)
        return; // the artwork paints itself
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Tokens without a valid foreground, as may be the case before setTokens(), fall back to
    // black.
    painter.setBrush(withOpacity(m_tokens.foreground.isValid() ? m_tokens.foreground : QColor(Qt::black), 0.08));
    painter.drawRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
}

} // namespace kavro
