#include "KavroApp/Tags/GenreListSkeletons.h"
#include "KavroApp/Tags/GenreListRowChrome.h"

#include "KavroApp/Browse/BrowseSkeleton.h"

#include <algorithm>
#include <cmath>
#include <QPainter>
#include <QPainterPath>

namespace kavro {

namespace {

constexpr double kRowPaddingVertical = 10;
constexpr double kRowPaddingHorizontal = 12;
constexpr double kCircleSpacing = 6;
constexpr double kCirclesOpacity = 0.55;
constexpr double kDividerInset = 6;

// An empty result means no shimmer at all, which differs from 0.0, a valid time. The painting code
// passes the optional on unchanged, so reduced motion is decided here alone.
std::optional<double> shimmerSecondsOf(const BrowseSkeletonTicker& ticker)
{
    return ticker.reduceMotion() ? std::nullopt : std::optional<double>(ticker.now());
}

} // namespace

// ---- The sidebar's placeholder rows ----

GenreListSidebarSkeleton::GenreListSidebarSkeleton(int rowCount, QWidget* parent)
    : GenreListSidebarSkeleton(BrowseSkeletonTicker::shared(), rowCount, parent)
{
}

// A negative row count becomes 0, which leaves an empty skeleton that still has its paddings. The
// ticker is kept by reference and not owned.
GenreListSidebarSkeleton::GenreListSidebarSkeleton(BrowseSkeletonTicker& ticker, int rowCount, QWidget* parent)
    : QWidget(parent), m_ticker(ticker), m_rowCount(std::max(rowCount, 0))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QStringLiteral("Searching genres"));
}

// Detaching here is needed as well as in hideEvent: once this destructor has run, a hide event
// sent by the QWidget base no longer reaches this class's override, and the ticker would keep a
// dangling pointer. It also runs for a skeleton that was never shown.
GenreListSidebarSkeleton::~GenreListSidebarSkeleton() { m_ticker.detach(this); }

double GenreListSidebarSkeleton::nameBarWidth(int index)
{
    static constexpr double widths[] = {148, 112, 176, 96};
    // The absolute value keeps a negative index inside the table, as % alone would give a negative
    // remainder. Index 6 gives 6 % 4 = 2, so 176.
    return widths[std::abs(index) % 4];
}

// Spacing lies between rows only, hence rows - 1, held at 0 for an empty list. Eight rows give 28
// + 400 + 28 + 28 = 484; none gives 56, the two paddings.
double GenreListSidebarSkeleton::contentHeight(int rowCount)
{
    const int rows = std::max(rowCount, 0);
    return topPadding + rows * rowHeight + std::max(0, rows - 1) * rowSpacing + bottomPadding;
}

// Lays out one row from its index and the widget width, without checking that the row exists or is
// visible. Positions are worked out from the right edge inwards: second circle, first circle, then
// the room left for the name bar. For index 1 at width 280 the row starts at 28 + 54 = 82 and is
// 232 wide, its content runs from 36 to 244, and the circles start at 194 and 222.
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
    // At width 280 the room is 194 - 8 - 36 = 150, so a 148 bar keeps its width and the 176 one is
    // cut to 150. With no room the bar has zero width, never a negative one.
    row.nameBar = QRectF(left, middle - nameBarHeight / 2, std::min(nameBarWidth(index), barRoom), nameBarHeight);
    row.divider = QRectF(horizontalPadding + kDividerInset, top + rowHeight - 1,
                         std::max(0.0, rowWidth - 2 * kDividerInset), 1);
    return row;
}

// Rounded up so that a fractional height would not cut off the bottom padding.
QSize GenreListSidebarSkeleton::sizeHint() const { return {280, int(std::ceil(contentHeight(m_rowCount)))}; }

void GenreListSidebarSkeleton::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Attached only between show and hide, so a hidden skeleton does not stay registered with the
    // ticker.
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
    const std::optional<double> shimmer = shimmerSecondsOf(m_ticker);
    const QColor secondary = GenreListSkeletonStyle::barSecondary();
    using P = GenreListSkeletonProminence;
    for (int index = 0; index < m_rowCount; ++index) {
        const Row parts = row(index, width());
        // Rows are laid out downwards, so the first one starting below the widget ends the loop; a
        // row that is partly visible is still painted.
        if (parts.background.top() > height())
            break;
        // Rows after the first scale the colour's own alpha by 0.7, so a translucent theme colour
        // stays proportionally lighter.
        QColor background = secondary;
        if (!parts.strong)
            background.setAlphaF(background.alphaF() * 0.7f);
        GenreListRowChrome::fillRounded(painter, parts.background, GenreListRowChrome::kCornerRadius, background);
        BrowseSkeleton::paintBar(painter, parts.nameBar, parts.strong ? P::primary : P::secondary, 4, shimmer);
        // The opacity must not leak: without the save and restore, the divider and the next rows
        // would also be drawn at 0.55.
        painter.save();
        painter.setOpacity(kCirclesOpacity);
        painter.setPen(Qt::NoPen);
        painter.setBrush(secondary);
        for (const QRectF& circle : parts.circles)
            painter.drawEllipse(circle);
        painter.restore();
        painter.fillRect(parts.divider, GenreListSkeletonStyle::divider());
    }
}

// ---- The placeholder album panel ----

double GenreListAlbumPanelSkeleton::titleBarWidth(int index, double layoutWidth)
{
    // Even and odd panels differ so that neighbours do not look identical. The cap wins on wide
    // layouts: at 600, index 0 gives 330 cut to 280, and index 1 gives 288 cut to 220.
    return index % 2 == 0 ? std::min(layoutWidth * 0.55, 280.0) : std::min(layoutWidth * 0.48, 220.0);
}

double GenreListAlbumPanelSkeleton::subtitleBarWidth(int index, double layoutWidth)
{
    // The period is three here and two for titles, so a pair of title and subtitle widths repeats
    // only after six panels.
    return index % 3 == 0 ? std::min(layoutWidth * 0.38, 180.0) : std::min(layoutWidth * 0.32, 140.0);
}

// Chooses one of three arrangements from the metrics, then places the bars relative to the two
// origins that the arrangement set. The index affects only the title and subtitle bar widths; the
// panel height comes from the metrics alone.
GenreListAlbumPanelSkeleton::Parts GenreListAlbumPanelSkeleton::parts(int index,
                                                                      const GenreListAlbumPanelLayout::Metrics& metrics)
{
    namespace L = GenreListAlbumPanelLayout;
    Parts p;
    const double width = metrics.layoutWidth + 2 * L::kSidePadding;
    const double art = metrics.artSize;
    const double bodyLeft = L::kSidePadding;
    const double bodyTop = L::kOuterVerticalPadding + L::kTopPadding;
    const double layoutWidth = metrics.layoutWidth;
    // One column is the default; only the large layout takes the column count from the metrics.
    p.tracks = {metrics.skeletonRowCount, 1, TrackRowDensity::readable, false};

    QPointF metadataOrigin;
    QPointF tracksTop;
    double bodyHeight = 0;
    // Reads p.tracks by reference when called, so the column count must be set before the call or
    // the height would be that of a single column.
    const auto tracksHeight = [&](double tracksWidth) {
        return GenreListAlbumTrackSkeleton::kHeaderBarHeight + GenreListAlbumTrackSkeleton::kHeaderSpacing
            + GenreListAlbumTrackSkeleton::geometry(p.tracks, tracksWidth).height;
    };
    if (metrics.usesLargeLayout) {
        p.artwork = QRectF(bodyLeft, bodyTop, art, art);
        const double textLeft = bodyLeft + art + L::kLargeArtworkSpacing;
        p.tracksWidth = std::max(0.0, layoutWidth - art - L::kLargeArtworkSpacing);
        p.tracks.columnCount = metrics.columnCount;
        metadataOrigin = QPointF(textLeft, bodyTop);
        tracksTop = QPointF(textLeft, bodyTop + kMetadataHeight + L::kSectionSpacing);
        // Text and tracks stand beside the artwork, so the taller side decides the body height.
        bodyHeight = std::max(art, kMetadataHeight + L::kSectionSpacing + tracksHeight(p.tracksWidth));
    } else if (metrics.usesMediumLayout) {
        p.artwork = QRectF(bodyLeft, bodyTop, art, art);
        metadataOrigin = QPointF(bodyLeft + art + L::kMediumArtworkSpacing, bodyTop);
        p.tracksWidth = layoutWidth;
        // The tracks run under both artwork and metadata and must clear the taller: with art of 96
        // and metadata of 111 the row is 111 high.
        const double topRow = std::max(art, kMetadataHeight);
        tracksTop = QPointF(bodyLeft, bodyTop + topRow + L::kSectionSpacing);
        bodyHeight = topRow + L::kSectionSpacing + tracksHeight(p.tracksWidth);
    } else {
        // The narrow layout stacks everything: centred artwork, metadata, then tracks, so the body
        // height is a plain sum.
        p.artwork = QRectF(bodyLeft + (layoutWidth - art) / 2, bodyTop, art, art);
        metadataOrigin = QPointF(bodyLeft, bodyTop + art + L::kSectionSpacing);
        p.tracksWidth = layoutWidth;
        tracksTop = QPointF(bodyLeft, metadataOrigin.y() + kMetadataHeight + L::kSectionSpacing);
        bodyHeight = art + L::kSectionSpacing + kMetadataHeight + L::kSectionSpacing + tracksHeight(p.tracksWidth);
    }
    const double t = titleBarWidth(index, layoutWidth);
    const double x = metadataOrigin.x();
    double y = metadataOrigin.y();
    // The bars start 0, 37, 64 and 97 below the origin and the last ends at 111, which is
    // kMetadataHeight. Change a step here and that constant must change too, or the tracks overlap
    // the text.
    p.metadataBars[0] = QRectF(x, y, t, 30);
    y += 30 + 3 + 4;
    p.metadataBars[1] = QRectF(x, y, t * 0.72, 22);
    y += 22 + 3 + 2;
    p.metadataBars[2] = QRectF(x, y, subtitleBarWidth(index, layoutWidth), 18);
    y += 18 + 3 + 12;
    p.metadataBars[3] = QRectF(x, y, 96, 14);
    p.trackHeaderBars[0] = QRectF(tracksTop.x(), tracksTop.y(), 120, 14);
    // Right-aligned to the tracks; when they are narrower than 72 it starts at their left edge
    // instead.
    p.trackHeaderBars[1] = QRectF(tracksTop.x() + std::max(0.0, p.tracksWidth - 72), tracksTop.y(), 72, 14);
    p.tracksOrigin = QPointF(tracksTop.x(), tracksTop.y() + 14 + GenreListAlbumTrackSkeleton::kHeaderSpacing);
    // The body starts at kTopPadding inside the card. The outer padding lies outside the card but
    // counts in p.height, which is what callers advance by.
    const double cardHeight = L::kTopPadding + bodyHeight + L::kBottomPadding;
    p.card = QRectF(0, L::kOuterVerticalPadding, width, cardHeight);
    p.height = cardHeight + 2 * L::kOuterVerticalPadding;
    return p;
}

// Draws back to front, moving each part by origin: card, artwork, bars, track rows. Without a
// shimmer time the artwork keeps its plain fill.
void GenreListAlbumPanelSkeleton::paint(QPainter& painter, QPointF origin, int index,
                                        const GenreListAlbumPanelLayout::Metrics& metrics, const ThemeTokens& theme,
                                        std::optional<double> shimmerSeconds)
{
    using P = GenreListSkeletonProminence;
    const Parts p = parts(index, metrics);
    const auto at = [origin](const QRectF& rect) { return rect.translated(origin); };
    GenreListRowChrome::paintPanelCard(painter, at(p.card), theme);
    GenreListRowChrome::fillRounded(painter, at(p.artwork), 10, GenreListSkeletonStyle::barPrimary());
    if (shimmerSeconds)
        GenreListSkeletonShimmer::paint(painter, at(p.artwork), 10, *shimmerSeconds);
    // Both tables run parallel to metadataBars, so a fifth bar needs an entry in each and a new
    // loop bound.
    static constexpr P tones[] = {P::primary, P::primary, P::secondary, P::secondary};
    static constexpr double radii[] = {5, 4, 3, 3};
    for (int bar = 0; bar < 4; ++bar)
        BrowseSkeleton::paintBar(painter, at(p.metadataBars[bar]), tones[bar], radii[bar], shimmerSeconds);
    for (const QRectF& bar : p.trackHeaderBars)
        BrowseSkeleton::paintBar(painter, at(bar), P::secondary, 3, shimmerSeconds);
    GenreListAlbumTrackSkeleton::paint(painter, origin + p.tracksOrigin, p.tracks, p.tracksWidth, shimmerSeconds);
}

// ---- The albums column's placeholder ----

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

// Until tokens with a valid background arrive, paintEvent leaves the widget's background unfilled.
void GenreListAlbumsSkeleton::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    update();
}

std::optional<double> GenreListAlbumsSkeleton::shimmerSeconds() const { return shimmerSecondsOf(m_ticker); }

QRectF GenreListAlbumsSkeleton::titleBar() { return {horizontalPadding, topPadding, 160, 26}; }

QRectF GenreListAlbumsSkeleton::subtitleBar() { return {horizontalPadding, topPadding + 26 + 6, 72, 13}; }

GenreListAlbumPanelLayout::Metrics GenreListAlbumsSkeleton::panelMetrics(double width, int placeholderTrackCount)
{
    return GenreListAlbumPanelLayout::metrics(std::max(width - 2 * horizontalPadding, 0.0), placeholderTrackCount);
}

// Repeats the walk of paintEvent, so a change to spacing or start belongs in both. The subtitle
// bar ends at 28 + 26 + 6 + 13 = 73, which puts panel 0 at 73 + 10 + 8 = 91.
QPointF GenreListAlbumsSkeleton::panelOrigin(int index, double width, int placeholderTrackCount)
{
    const GenreListAlbumPanelLayout::Metrics metrics = panelMetrics(width, placeholderTrackCount);
    double top = subtitleBar().bottom() + titleBottomPadding + panelSpacing;
    for (int i = 0; i < index; ++i)
        top += GenreListAlbumPanelSkeleton::parts(i, metrics).height + panelSpacing;
    return {horizontalPadding, top};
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
    if (m_tokens.background.isValid())
        painter.fillRect(rect(), m_tokens.background);
    const std::optional<double> shimmer = shimmerSeconds();
    using P = GenreListSkeletonProminence;
    BrowseSkeleton::paintBar(painter, titleBar(), P::primary, 5, shimmer);
    BrowseSkeleton::paintBar(painter, subtitleBar(), P::secondary, 3, shimmer);
    // Computed once, since all panels share the same width and track count.
    const GenreListAlbumPanelLayout::Metrics metrics = panelMetrics(width(), m_trackCount);
    double top = subtitleBar().bottom() + titleBottomPadding + panelSpacing;
    // Panels past the bottom are cut off, never scrolled to.
    for (int index = 0; index < m_panelCount && top < height(); ++index) {
        GenreListAlbumPanelSkeleton::paint(painter, QPointF(horizontalPadding, top), index, metrics, m_tokens, shimmer);
        top += GenreListAlbumPanelSkeleton::parts(index, metrics).height + panelSpacing;
    }
}

} // namespace kavro
