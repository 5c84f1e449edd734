/*
 * Paints a loading skeleton in layers: backdrop, content, then the spinner if wanted. Showing the
 * widget notes the start time and attaches it to the ticker, whose repaints move the animation;
 * hiding or destroying it detaches it. Each paint gathers its times and backdrop into one Frame
 * for the tile and bar helpers.
 */
#include "KavroApp/Browse/BrowseSurfaceSkeleton.h"

#include "KavroApp/Browse/BrowseSkeleton.h"

#include <algorithm>
#include <QPainter>

namespace kavro {

BrowseSurfaceSkeleton::BrowseSurfaceSkeleton(BrowseSkeletonTicker& ticker, const QString& accessibilityLabel,
                                             bool showsSpinner, QWidget* parent)
    : QWidget(parent), m_ticker(ticker), m_showsSpinner(showsSpinner)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(accessibilityLabel);
}

// The ticker must outlive this widget, since it is still called here.
BrowseSurfaceSkeleton::~BrowseSurfaceSkeleton() { m_ticker.detach(this); }

void BrowseSurfaceSkeleton::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    // Qt does not clear an opaque-painting widget first, so this is set only when paintBackdrop
    // fills the area; otherwise stale pixels would remain.
    setAttribute(Qt::WA_OpaquePaintEvent, BrowseSkeleton::paintsOwnBackdrop(m_tokens));
    update();
}

void BrowseSurfaceSkeleton::setViewportHeight(double height)
{
    m_viewportHeight = height;
    update();
}

double BrowseSurfaceSkeleton::Frame::tileOpacity(qint64 index, qint64 columns) const
{
    // A resting opacity of 0.5 would swing between 0.36 and 0.5, as the factor runs from 0.72 to
    // 1.0.
    return BrowseSkeleton::restingOpacity(index)
           * BrowseSkeleton::breathFactor(secondsSinceAppear, BrowseSkeleton::breathingDelay(index, columns), !reduceMotion);
}

void BrowseSurfaceSkeleton::Frame::useTileFill(QPainter& painter, qint64 index, qint64 columns) const
{
    BrowseSkeleton::useTileFill(painter, backdrop, tileOpacity(index, columns));
}

QRectF BrowseSurfaceSkeleton::limitedBlock(double width, double maxWidth, bool centred)
{
    // Width 1000 with a maximum of 600 gives x = 200 when centred, else 0. The height is left at
    // 0.
    const double w = std::min(width, maxWidth);
    return {centred ? (width - w) / 2 : 0, 0, w, 0};
}

void BrowseSurfaceSkeleton::paintCarouselStrip(QPainter& painter, QPointF origin, double tileSize, int count,
                                               const Frame& frame)
{
    BrowseSkeleton::paintBar(painter, QRectF(origin, QSizeF(160, carouselTitleHeight)), GenreListSkeletonProminence::primary,
                             3, frame.shimmerSeconds);
    const double top = origin.y() + carouselTitleHeight + carouselSpacing;
    painter.save();
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < count; ++i) {
        // With the count as column count the strip is a single row, so tile 3 starts breathing 3 x
        // 0.04 = 0.12 s after tile 0.
        frame.useTileFill(painter, i, count);
        painter.drawRoundedRect(QRectF(origin.x() + i * (tileSize + carouselTileSpacing), top, tileSize, tileSize), 8, 8);
    }
    painter.restore();
}

void BrowseSurfaceSkeleton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Frame frame;
    frame.reduceMotion = m_ticker.reduceMotion();
    frame.secondsSinceAppear = m_ticker.now() - m_appearedAt;
    // The ticker's own time, not the time since appearing, keeps bars of different skeletons in
    // step.
    if (!frame.reduceMotion)
        frame.shimmerSeconds = m_ticker.now();
    frame.backdrop = BrowseSkeleton::paintBackdrop(painter, rect(), m_tokens);
    painter.save();
    paintContent(painter, frame);
    painter.restore();
    if (m_showsSpinner)
        BrowseSkeleton::paintCenterSpinner(painter, QRectF(rect()), m_tokens,
                                           BrowseSkeleton::spinnerAppearance(frame.secondsSinceAppear, frame.reduceMotion),
                                           frame.shimmerSeconds);
}

void BrowseSurfaceSkeleton::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Taken anew at each show, so the breathing and the spinner's fade start over.
    m_appearedAt = m_ticker.now();
    m_ticker.attach(this);
}

void BrowseSurfaceSkeleton::hideEvent(QHideEvent* event)
{
    m_ticker.detach(this);
    QWidget::hideEvent(event);
}

} // namespace kavro
