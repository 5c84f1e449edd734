/*
 * Computes the placeholder rows from fixed measurements and paints them straight onto the widget,
 * so no row holds state of its own. rowBars is the source of the geometry: painting asks it for
 * one row at a time, and sizeHint repeats its row spacing to reserve the height. The view attaches
 * to its ticker when shown and detaches when hidden, and painting reads the ticker's time for the
 * shimmer.
 */
#include "KavroApp/Browse/BrowseTrackListSkeletonView.h"

#include "KavroApp/Browse/BrowseSkeleton.h"

#include <algorithm>
#include <cmath>
#include <QPainter>

namespace kavro {

namespace {

constexpr double kNumberBarWidth = 18;
constexpr double kDurationBarWidth = 40;
constexpr double kBottomPadding = 20;

} // namespace

BrowseTrackListSkeletonView::BrowseTrackListSkeletonView(int rowCount, const QString& accessibilityLabelText,
                                                         QWidget* parent)
    : BrowseTrackListSkeletonView(BrowseSkeletonTicker::shared(), rowCount, accessibilityLabelText, parent)
{
}

// The ticker is kept by reference and must outlive the view, since the destructor still calls it.
// A negative row count becomes 0, which paints no rows.
BrowseTrackListSkeletonView::BrowseTrackListSkeletonView(BrowseSkeletonTicker& ticker, int rowCount,
                                                         const QString& accessibilityLabelText, QWidget* parent)
    : QWidget(parent), m_ticker(ticker), m_rowCount(std::max(rowCount, 0))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(accessibilityLabelText);
}

// A view destroyed while shown no longer gets its own hideEvent once the base destructor runs, so
// it has to detach here.
BrowseTrackListSkeletonView::~BrowseTrackListSkeletonView() { m_ticker.detach(this); }

QColor BrowseTrackListSkeletonView::dividerColor() { return GenreListSkeletonStyle::divider(); }

BrowseTrackListSkeletonView::RowBars BrowseTrackListSkeletonView::rowBars(int index, int rowCount, double width,
                                                                         double topInset)
{
    static constexpr double fractions[] = {0.88, 0.72, 0.80, 0.58};
    // Rows repeat every 35 units, 34 of height plus 1 for the divider, so row 2 starts 70 below
    // the inset.
    const double top = topInset + index * (rowHeight + 1);
    const double left = horizontalInset + rowPaddingHorizontal;
    const double right = std::max(left, width - horizontalInset - rowPaddingHorizontal);
    const double middle = top + rowHeight / 2;

    RowBars bars;
    bars.strong = index == 0;
    bars.number = QRectF(left, middle - smallBarHeight / 2, kNumberBarWidth, smallBarHeight);
    const double titleLeft = left + numberColumnWidth + partSpacing;
    // At width 600, left is 32 and right is 568, so the title starts at 82 and its slot is 568 -
    // 52 - 12 - 82 = 422. Row 0 fills 0.88 of that, about 371. The minimum of 48 keeps a bar
    // visible even when the slot shrinks to 0.
    const double titleSlot = std::max(0.0, right - durationColumnWidth - partSpacing - titleLeft);
    bars.title = QRectF(titleLeft, middle - titleBarHeight / 2, std::max(48.0, fractions[index % 4] * titleSlot),
                        titleBarHeight);
    bars.duration = QRectF(right - kDurationBarWidth, middle - smallBarHeight / 2, kDurationBarWidth, smallBarHeight);
    if (index + 1 < rowCount)
        bars.divider = QRectF(horizontalInset + dividerInset, top + rowHeight,
                              std::max(0.0, width - 2 * (horizontalInset + dividerInset)), 1);
    return bars;
}

QSize BrowseTrackListSkeletonView::sizeHint() const
{
    // Dividers lie only between rows: three rows take 3 * 34 + 2 = 104, and zero rows take 0.
    const double rows = m_rowCount * rowHeight + std::max(0, m_rowCount - 1);
    return {480, int(std::ceil(m_topInset + rows + kBottomPadding))};
}

void BrowseTrackListSkeletonView::setTopInset(double inset)
{
    m_topInset = inset;
    // The inset is part of the size hint as well as the row positions, so the layout and the
    // picture both need refreshing.
    updateGeometry();
    update();
}

void BrowseTrackListSkeletonView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_ticker.attach(this);
}

void BrowseTrackListSkeletonView::hideEvent(QHideEvent* event)
{
    m_ticker.detach(this);
    QWidget::hideEvent(event);
}

void BrowseTrackListSkeletonView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // One time is read for the whole pass, so the bars of every row shimmer in step; no value
    // means no shimmer.
    const std::optional<double> shimmer = m_ticker.reduceMotion() ? std::nullopt : std::optional<double>(m_ticker.now());
    using P = GenreListSkeletonProminence;
    // Rows past the bottom are clipped, never scrolled to.
    for (int index = 0; index < m_rowCount; ++index) {
        const RowBars bars = rowBars(index, m_rowCount, width(), m_topInset);
        if (bars.number.top() > height())
            break;
        const P tone = bars.strong ? P::primary : P::secondary;
        BrowseSkeleton::paintBar(painter, bars.number, tone, barCornerRadius, shimmer);
        BrowseSkeleton::paintBar(painter, bars.title, tone, barCornerRadius, shimmer);
        BrowseSkeleton::paintBar(painter, bars.duration, P::secondary, barCornerRadius, shimmer);
        if (!bars.divider.isEmpty())
            painter.fillRect(bars.divider, dividerColor());
    }
}

} // namespace kavro
