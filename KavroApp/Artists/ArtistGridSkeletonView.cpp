#include "KavroApp/Artists/ArtistGridSkeletonView.h"

#include "KavroApp/Artists/ArtistGridCell.h"
#include "KavroApp/Browse/BrowseSkeleton.h"

#include <cmath>
#include <QPainter>

namespace kavro {

namespace {

double artistSkeletonRowPitch(const ArtistGridMetrics::Layout& layout)
{
    return ArtistGridCell::tileHeight(layout.tileSize) + layout.rowSpacing;
}

} // namespace

ArtistGridSkeletonView::ArtistGridSkeletonView(QWidget* parent)
    : ArtistGridSkeletonView(BrowseSkeletonTicker::shared(), parent)
{
}

ArtistGridSkeletonView::ArtistGridSkeletonView(BrowseSkeletonTicker& ticker, QWidget* parent)
    : QWidget(parent), m_ticker(ticker)
{
    setObjectName(QStringLiteral("artistGridSkeleton"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QStringLiteral("Loading artists"));
}

ArtistGridSkeletonView::~ArtistGridSkeletonView() { m_ticker.detach(this); }

void ArtistGridSkeletonView::setGridLayout(const ArtistGridMetrics::Layout& layout)
{
    if (layout == m_layout)
        return;
    m_layout = layout;
    update();
}

void ArtistGridSkeletonView::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    update();
}

qint64 ArtistGridSkeletonView::rowCount(const ArtistGridMetrics::Layout& layout, double viewportHeight) noexcept
{
    const double rows = std::ceil(std::max(viewportHeight - BrowseSkeleton::scrollTopInset, 1.0) / artistSkeletonRowPitch(layout));
    return std::max<qint64>(qint64(rows), 2);
}

QRectF ArtistGridSkeletonView::discRect(const ArtistGridMetrics::Layout& layout, qint64 index) noexcept
{
    const qint64 columns = std::max<qint64>(layout.columnCount, 1);
    const qint64 row = index / columns, column = index % columns;
    return {layout.horizontalPadding + double(column) * (layout.tileSize + layout.spacing),
            BrowseSkeleton::scrollTopInset + double(row) * artistSkeletonRowPitch(layout), layout.tileSize, layout.tileSize};
}

void ArtistGridSkeletonView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_appearedAt = m_ticker.now();
    m_ticker.attach(this);
}

void ArtistGridSkeletonView::hideEvent(QHideEvent* event)
{
    m_ticker.detach(this);
    QWidget::hideEvent(event);
}

void ArtistGridSkeletonView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool reduceMotion = m_ticker.reduceMotion();
    const double elapsed = m_ticker.now() - m_appearedAt;
    const std::optional<double> shimmer = reduceMotion ? std::nullopt : std::optional<double>(m_ticker.now());
    const qint64 columns = std::max<qint64>(m_layout.columnCount, 1);
    const qint64 count = columns * rowCount(m_layout, height());
    const QColor fill = GenreListSkeletonStyle::barPrimary();
    const double captionHeight = ArtistGridCell::captionLineHeight();
    for (qint64 index = 0; index < count; ++index) {
        const QRectF disc = discRect(m_layout, index);
        if (disc.top() > height())
            break;
        painter.setOpacity(BrowseSkeleton::restingOpacity(index)
                           * BrowseSkeleton::breathFactor(elapsed, BrowseSkeleton::breathingDelay(index, columns),
                                                          !reduceMotion));
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(disc);
        painter.setOpacity(1);
        // The name: a bar half the disc wide, centred under it.
        const double barHeight = std::min(12.0, captionHeight);
        const QRectF bar(disc.center().x() - disc.width() / 4, disc.bottom() + ArtistGridCell::kAvatarToName
                                                                    + (captionHeight - barHeight) / 2,
                         disc.width() / 2, barHeight);
        BrowseSkeleton::paintBar(painter, bar, GenreListSkeletonProminence::secondary, barHeight / 2, shimmer);
    }
    painter.setOpacity(1);
    BrowseSkeleton::paintCenterSpinner(painter, QRectF(rect()), m_tokens,
                                       BrowseSkeleton::spinnerAppearance(elapsed, reduceMotion), shimmer);
}

} // namespace kavro
