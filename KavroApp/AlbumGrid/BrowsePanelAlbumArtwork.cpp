/*
 * Paints an album cover with its shadow and lays a hover play overlay over it. coverRect is the
 * shared source of position for the painting and the overlay; placeCover changes its origin. The
 * thumb supplies the image and asks for a repaint through its changed signal, and the widget
 * passes its own show and hide events on to it as appear and disappear. While there is no thumb or
 * its image is null, a placeholder is drawn.
 */
#include "KavroApp/AlbumGrid/BrowsePanelAlbumArtwork.h"

#include "KavroApp/Artwork/ArtworkCoverChrome.h"
#include "KavroApp/Artwork/AlbumArtworkThumb.h"
#include "KavroApp/Artwork/BrowseArtworkLoadMode.h"

#include <cmath>
#include <QPainter>
#include <QPainterPath>

namespace kavro {

namespace {

const ArtworkCoverSoftLiftShadow kLiftShadow{BrowsePanelAlbumArtwork::kCornerRadius, 0.08, 16, 7, 0.035, 4, 2};

ArtworkHoverPlayOverlay::Options overlayOptions(const BrowsePanelAlbumArtwork::Inputs& inputs)
{
    ArtworkHoverPlayOverlay::Options options;
    options.playButtonDiameter = inputs.playButtonDiameter;
    options.playButtonAlignment = Qt::AlignCenter;
    options.showsCornerScrim = false;
    options.animatesPlayOverlay = true;
    return options;
}

// The plate in the border colour and a small picture glyph: the cover of an album without artwork.
void paintPlaceholder(QPainter& painter, const QRectF& rect, const ThemeTokens& tokens)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The tokens may hold no valid colour, so a mid grey steps in; setAlphaF then replaces
    // whatever alpha the colour had.
    QColor plate = tokens.border.isValid() ? tokens.border : QColor(128, 128, 128);
    plate.setAlphaF(0.28);
    painter.setPen(Qt::NoPen);
    painter.setBrush(plate);
    painter.drawRoundedRect(rect, BrowsePanelAlbumArtwork::kCornerRadius, BrowsePanelAlbumArtwork::kCornerRadius);
    // The floor of 28 governs small covers: a width of 120 gives 21.6 and so 28, while 240 gives
    // 43.2.
    const double glyph = std::max(rect.width() * 0.18, 28.0);
    const QRectF frame(rect.center().x() - glyph / 2, rect.center().y() - glyph * 0.4, glyph, glyph * 0.8);
    QColor ink = tokens.muted.isValid() ? tokens.muted : QColor(128, 128, 128);
    ink.setAlphaF(0.6);
    painter.setPen(QPen(ink, std::max(1.5, glyph / 16)));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(frame, glyph / 8, glyph / 8);
    QPainterPath hills;
    hills.moveTo(frame.left() + glyph * 0.12, frame.bottom() - glyph * 0.12);
    hills.lineTo(frame.left() + glyph * 0.4, frame.top() + glyph * 0.4);
    hills.lineTo(frame.left() + glyph * 0.6, frame.bottom() - glyph * 0.28);
    hills.lineTo(frame.left() + glyph * 0.72, frame.top() + glyph * 0.5);
    hills.lineTo(frame.right() - glyph * 0.1, frame.bottom() - glyph * 0.12);
    painter.drawPath(hills);
    painter.drawEllipse(QPointF(frame.right() - glyph * 0.26, frame.top() + glyph * 0.22), glyph * 0.07, glyph * 0.07);
    painter.restore();
}

} // namespace

// m_inputs is declared before m_cover, so it is already filled when overlayOptions reads it; the
// parameter has been moved from by then. Inside the lambda the class name is needed because the
// parameter play hides the method.
BrowsePanelAlbumArtwork::BrowsePanelAlbumArtwork(ArtworkBrowseLoader* loader, BrowseArtworkEnvironment* environment,
                                                 Scheduler& scheduler, PlayTracks play, Inputs inputs, QWidget* parent)
    : QWidget(parent),
      m_inputs(std::move(inputs)),
      m_play(std::move(play)),
      m_cover(new ArtworkHoverPlayOverlay(scheduler, overlayOptions(m_inputs), [this] { BrowsePanelAlbumArtwork::play(); },
                                          {}, this))
{
    if (loader && environment && !BrowseArtworkPolicy::isBrowseArtworkDisabled()) {
        AlbumArtworkThumb::Inputs thumb;
        thumb.album = m_inputs.album;
        thumb.cornerRadius = kCornerRadius;
        thumb.displayTier = AlbumArtworkDisplayTier::browsePreviewFirst;
        thumb.displaySize = m_inputs.artSize;
        m_thumb = std::make_unique<AlbumArtworkThumb>(*loader, *environment, thumb);
        connect(m_thumb.get(), &AlbumArtworkThumb::changed, this, qOverload<>(&QWidget::update));
    }
    // The cover is painted here, beneath the overlay, which draws only its play button.
    m_cover->setAttribute(Qt::WA_TranslucentBackground);
    m_cover->setAccessibleName(QStringLiteral("No artwork"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Defined here because the header only forward-declares AlbumArtworkThumb, and unique_ptr needs
// the full type to delete it.
BrowsePanelAlbumArtwork::~BrowsePanelAlbumArtwork() = default;

double BrowsePanelAlbumArtwork::outerMargin(bool liftChrome) { return liftChrome ? kLiftShadow.margin() : 0; }

QSize BrowsePanelAlbumArtwork::sizeHint() const
{
    const int side = qRound(m_inputs.artSize + 2 * outerMargin(m_inputs.showsLiftChrome));
    return {side, side};
}

QRectF BrowsePanelAlbumArtwork::coverRect() const
{
    const double margin = outerMargin(m_inputs.showsLiftChrome);
    return {m_coverOrigin.value_or(QPointF(margin, margin)), QSizeF(m_inputs.artSize, m_inputs.artSize)};
}

void BrowsePanelAlbumArtwork::placeCover(const QRectF& cover, const QRect& bounds)
{
    const double margin = outerMargin(m_inputs.showsLiftChrome);
    const QRect room = cover.adjusted(-margin, -margin, margin, margin).toAlignedRect() & bounds;
    // With a margin of 39, a cover at (20, 50) and bounds starting at (0, 0), room starts at (0,
    // 11) and the origin becomes (20, 39). It must be set before setGeometry, whose resize event
    // reads coverRect.
    m_coverOrigin = QPointF(std::round(cover.x()) - room.x(), std::round(cover.y()) - room.y());
    setGeometry(room);
    // A move without a change of size sends no resize event, so the overlay is placed here too.
    m_cover->setGeometry(coverRect().toAlignedRect());
    update();
}

void BrowsePanelAlbumArtwork::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    m_cover->setTokens(tokens);
    update();
}

void BrowsePanelAlbumArtwork::play()
{
    // The tracks are read when play runs, so setTracks takes effect without rebuilding the
    // overlay.
    if (!m_inputs.tracks.isEmpty() && m_play)
        m_play(m_inputs.tracks);
}

void BrowsePanelAlbumArtwork::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF cover = coverRect();
    // The shadow goes first because it also lies beneath the cover, which must paint over it.
    if (m_inputs.showsLiftChrome)
        kLiftShadow.paint(painter, cover);
    if (m_thumb && !m_thumb->image().isNull()) {
        m_thumb->paint(painter, cover, m_tokens);
        // The name follows what was last painted, so it is cleared by the repaint that first shows
        // an image.
        m_cover->setAccessibleName(QString());
    } else {
        paintPlaceholder(painter, cover, m_tokens);
        m_cover->setAccessibleName(QStringLiteral("No artwork"));
    }
}

void BrowsePanelAlbumArtwork::resizeEvent(QResizeEvent*)
{
    m_cover->setGeometry(coverRect().toAlignedRect());
}

void BrowsePanelAlbumArtwork::showEvent(QShowEvent* event)
{
    if (m_thumb)
        m_thumb->appear();
    QWidget::showEvent(event);
}

void BrowsePanelAlbumArtwork::hideEvent(QHideEvent* event)
{
    if (m_thumb)
        m_thumb->disappear();
    QWidget::hideEvent(event);
}

} // namespace kavro
