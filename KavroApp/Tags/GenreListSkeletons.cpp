#include "KavroApp/Tags/GenreListSkeletons.h"

#include "KavroApp/Browse/BrowseSkeleton.h"
#include "KavroApp/Browse/BrowseTrackListSkeletonView.h"

#include <algorithm>
#include <cmath>
#include <QPainter>
#include <QPainterPath>

namespace kavro {

namespace {

constexpr double kRowPaddingVertical = 10;
constexpr double kRowPaddingHorizontal = 12;
constexpr double kRowCornerRadius = 8;
constexpr double kCircleSpacing = 6;
constexpr double kCirclesOpacity = 0.55;
constexpr double kDividerInset = 6;

std::optional<double> shimmerSeconds(const BrowseSkeletonTicker& ticker)
{
    return ticker.reduceMotion() ? std::nullopt : std::optional<double>(ticker.now());
}

void fillRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& color)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter.fillPath(path, color);
}

} // namespace

// ---- The sidebar's placeholder rows ----

GenreListSidebarSkeleton::GenreListSidebarSkeleton(int rowCount, QWidget* parent)
    : GenreListSidebarSkeleton(BrowseSkeletonTicker::shared(), rowCount, parent)
{
}

GenreListSidebarSkeleton::GenreListSidebarSkeleton(BrowseSkeletonTicker& ticker, int rowCount, QWidget* parent)
    : QWidget(parent), m_ticker(ticker), m_rowCount(std::max(rowCount, 0))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QStringLiteral("Searching genres"));
}

GenreListSidebarSkeleton::~GenreListSidebarSkeleton() { m_ticker.detach(this); }

double GenreListSidebarSkeleton::nameBarWidth(int index)
{
    static constexpr double widths[] = {148, 112, 176, 96};
    return widths[std::abs(index) % 4];
}

double GenreListSidebarSkeleton::contentHeight(int rowCount)
{
    const int rows = std::max(rowCount, 0);
    return topPadding + rows * rowHeight + std::max(0, rows - 1) * rowSpacing + bottomPadding;
}

GenreListSidebarSkeleton::Row GenreListSidebarSkeleton::row(int index, double width)
{
    Row row;
    row.strong = index == 0;
    const double top = topPadding + index * (rowHeight + rowSpacing);
    const double rowWidth = std::max(0.0, width - 2 * horizontalPadding);
    row.background = QRectF(horizontalPadding, top, rowWidth, rowHeight);
    const double middle = top + rowHeight / 2;
    const double left = horizontalPadding + kRowPaddingHorizontal;
    const double right = horizontalPadding + rowWidth - kRowPaddingHorizontal;
    row.circles[1] = QRectF(right - circleSide, middle - circleSide / 2, circleSide, circleSide);
    row.circles[0] = row.circles[1].translated(-(circleSide + kCircleSpacing), 0);
    // The bar gives way to the circles on a narrow sidebar (8 points between them).
    const double barRoom = std::max(0.0, row.circles[0].left() - 8 - left);
    row.nameBar = QRectF(left, middle - nameBarHeight / 2, std::min(nameBarWidth(index), barRoom), nameBarHeight);
    row.divider = QRectF(horizontalPadding + kDividerInset, top + rowHeight - 1,
                         std::max(0.0, rowWidth - 2 * kDividerInset), 1);
    return row;
}

QSize GenreListSidebarSkeleton::sizeHint() const { return {280, int(std::ceil(contentHeight(m_rowCount)))}; }

void GenreListSidebarSkeleton::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_ticker.attach(this);
}

void GenreListSidebarSkeleton::hideEvent(QHideEvent* event)
{
    m_ticker.detach(this);
    QWidget::hideEvent(event);
}

void GenreListSidebarSkeleton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const std::optional<double> shimmer = shimmerSeconds(m_ticker);
    const QColor secondary = GenreListSkeletonStyle::barSecondary();
    using P = GenreListSkeletonProminence;
    for (int index = 0; index < m_rowCount; ++index) {
        const Row parts = row(index, width());
        if (parts.background.top() > height())
            break;
        QColor background = secondary;
        if (!parts.strong)
            background.setAlphaF(background.alphaF() * 0.7f);
        fillRounded(painter, parts.background, kRowCornerRadius, background);
        BrowseSkeleton::paintBar(painter, parts.nameBar, parts.strong ? P::primary : P::secondary, 4, shimmer);
        painter.save();
        painter.setOpacity(kCirclesOpacity);
        painter.setPen(Qt::NoPen);
        painter.setBrush(secondary);
        for (const QRectF& circle : parts.circles)
            painter.drawEllipse(circle);
        painter.restore();
        painter.fillRect(parts.divider, BrowseTrackListSkeletonView::dividerColor());
    }
}

// ---- The albums column's placeholder panels ----

GenreListAlbumsSkeleton::GenreListAlbumsSkeleton(int panelCount, int placeholderTrackCount, QWidget* parent)
    : GenreListAlbumsSkeleton(BrowseSkeletonTicker::shared(), panelCount, placeholderTrackCount, parent)
{
}

GenreListAlbumsSkeleton::GenreListAlbumsSkeleton(BrowseSkeletonTicker& ticker, int panelCount, int placeholderTrackCount,
                                                 QWidget* parent)
    : QWidget(parent), m_ticker(ticker), m_panelCount(std::max(panelCount, 0)), m_trackCount(std::max(placeholderTrackCount, 0))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QStringLiteral("Loading albums for this genre"));
}

GenreListAlbumsSkeleton::~GenreListAlbumsSkeleton() { m_ticker.detach(this); }

QRectF GenreListAlbumsSkeleton::titleBar() { return {horizontalPadding, topPadding, 160, 26}; }

QRectF GenreListAlbumsSkeleton::subtitleBar() { return {horizontalPadding, topPadding + 26 + 6, 72, 13}; }

GenreListAlbumsSkeleton::Panel GenreListAlbumsSkeleton::panel(int index, int trackCount, double width)
{
    const double tracksHeight = 34 + std::max(trackCount, 0) * trackRowHeight;
    const double panelHeight = 2 * panelPadding + std::max(artworkSide, tracksHeight);
    // Under the title placeholder and its 10 points.
    const double firstTop = subtitleBar().bottom() + 10 + panelSpacing;
    Panel panel;
    panel.frame = QRectF(horizontalPadding, firstTop + index * (panelHeight + panelSpacing),
                         std::max(0.0, width - 2 * horizontalPadding), panelHeight);
    panel.artwork = QRectF(panel.frame.left() + panelPadding, panel.frame.top() + panelPadding, artworkSide, artworkSide);
    const double textLeft = panel.artwork.right() + 20;
    const double textWidth = std::max(0.0, panel.frame.right() - panelPadding - textLeft);
    panel.title = QRectF(textLeft, panel.artwork.top() + 2, std::min(220.0, textWidth), 18);
    static constexpr double fractions[] = {0.86, 0.7, 0.78, 0.6};
    for (int track = 0; track < trackCount; ++track) {
        const double top = panel.title.bottom() + 16 + track * trackRowHeight;
        panel.trackBars.append(QRectF(textLeft, top + (trackRowHeight - 14) / 2, fractions[track % 4] * textWidth, 14));
    }
    return panel;
}

void GenreListAlbumsSkeleton::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_ticker.attach(this);
}

void GenreListAlbumsSkeleton::hideEvent(QHideEvent* event)
{
    m_ticker.detach(this);
    QWidget::hideEvent(event);
}

void GenreListAlbumsSkeleton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const std::optional<double> shimmer = shimmerSeconds(m_ticker);
    using P = GenreListSkeletonProminence;
    BrowseSkeleton::paintBar(painter, titleBar(), P::primary, 5, shimmer);
    BrowseSkeleton::paintBar(painter, subtitleBar(), P::secondary, 3, shimmer);
    // Panels past the bottom are cut off, never scrolled to.
    for (int index = 0; index < m_panelCount; ++index) {
        const Panel parts = panel(index, m_trackCount, width());
        if (parts.frame.top() > height())
            break;
        fillRounded(painter, parts.frame, 12, GenreListSkeletonStyle::barSecondary());
        fillRounded(painter, parts.artwork, 8, GenreListSkeletonStyle::barPrimary());
        BrowseSkeleton::paintBar(painter, parts.title, P::primary, 4, shimmer);
        for (const QRectF& bar : parts.trackBars)
            BrowseSkeleton::paintBar(painter, bar, P::secondary, 4, shimmer);
    }
}

} // namespace kavro
