#include "KavroApp/Home/HomeBrowseSkeletonView.h"

#include <algorithm>
#include <QPainter>

#include "KavroApp/Browse/BrowseSkeleton.h"

namespace kavro {

HomeBrowseSkeletonView::HomeBrowseSkeletonView(QWidget* parent)
    : HomeBrowseSkeletonView(BrowseSkeletonTicker::shared(), parent)
{
}

HomeBrowseSkeletonView::HomeBrowseSkeletonView(BrowseSkeletonTicker& ticker, QWidget* parent)
    : QWidget(parent), m_ticker(ticker)
{
    setObjectName(QStringLiteral("homeSkeleton"));
    setAccessibleName(QStringLiteral("Loading Home"));
}

HomeBrowseSkeletonView::~HomeBrowseSkeletonView()
{
    m_ticker.detach(this);
}

void HomeBrowseSkeletonView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_ticker.attach(this);
}

void HomeBrowseSkeletonView::hideEvent(QHideEvent* event)
{
    m_ticker.detach(this);
    QWidget::hideEvent(event);
}

void HomeBrowseSkeletonView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // An empty value stands for reduced motion, so the bars get no time to shimmer by.
    const std::optional<double> shimmer = m_ticker.reduceMotion() ? std::nullopt : std::optional<double>(m_ticker.now());
    using P = GenreListSkeletonProminence;
    const double left = 24;
    const double width = std::clamp(double(this->width()) - 48, 0.0, 1280.0);
    double y = BrowseSkeleton::scrollTopInset;
    BrowseSkeleton::paintBar(painter, QRectF(left, y, std::min(260.0, width), 30), P::primary, 8, shimmer);
    y += 42;
    BrowseSkeleton::paintBar(painter, QRectF(left, y, std::min(420.0, width), 14), P::secondary, 6, shimmer);
    y += 48;
    BrowseSkeleton::paintBar(painter, QRectF(left, y, width, 108), P::primary, 18, shimmer);
    y += 126;
    // Counting one extra gap makes n tiles and n - 1 gaps fit: at width 1280, 1298 / 266 gives 4
    // columns of (1280 - 54) / 4 = 306.5 each.
    const int columns = std::max(1, int((width + 18) / (248 + 18)));
    const double tile = (width - 18 * (columns - 1)) / columns;
    for (int i = 0; i < columns; ++i)
        BrowseSkeleton::paintBar(painter, QRectF(left + i * (tile + 18), y, tile, 220), P::secondary, 18, shimmer);
}

} // namespace kavro
