/*
 * Turns input changes and pager clicks into a page index, the geometry of the header, strip and
 * empty message, and the section's own fixed height. Changes take one of three routes:
 * layoutSection() alone when the tiles stay as they are, refresh() when they must be laid out too,
 * and capacityChanged() when a page may hold a different number. Page moves and new lists share an
 * order: set the index, stop the slide, lay out, emit pageIndexChanged() if the index moved, then
 * call visiblePageChanged(). The index has to be in range before layoutPageTiles() runs, because
 * the page's items follow from it.
 */
#include "KavroApp/AlbumGrid/PagedGridSection.h"

#include "KavroApp/AlbumGrid/AlbumPagerButton.h"
#include "KavroApp/AlbumGrid/PagedGridLayout.h"
#include "KavroApp/AlbumGrid/PagerStripSlide.h"
#include "KavroApp/Browse/MotionPreference.h"
#include "KavroTheme/ThemeStyles.h"

#include <algorithm>
#include <cmath>
#include <QFontMetricsF>
#include <QLabel>
#include <QShowEvent>
#include <QVariantAnimation>

namespace kavro {

namespace {

constexpr double kPagerWidth = 2 * AlbumPagerButton::kDiameter + PagedGridSection::kPagerButtonSpacing;

QLabel* makeLabel(QWidget* parent, TextStyle style, std::optional<QFont::Weight> weight, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(ThemeStyles::font(style, weight));
    // QLabel otherwise detects rich text by itself; plain text makes a title containing markup
    // characters show as typed.
    label->setTextFormat(Qt::PlainText);
    return label;
}

void setTextColour(QLabel* label, const QColor& colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// Widths of a row of items `gap` apart.
double rowWidth(std::initializer_list<std::optional<double>> items, double gap)
{
    double width = 0;
    int count = 0;
    for (const auto& item : items)
        if (item) {
            width += *item;
            ++count;
        }
    // Absent items add neither width nor a gap: {200, none, 8, 60} with a gap of 8 gives 268 + 2 *
    // 8 = 284.
    return width + gap * std::max(0, count - 1);
}

} // namespace

// No layout may run in here: layoutSection() calls displayCount(), which is still pure virtual
// until the subclass is constructed. The labels and buttons start hidden or unplaced, and the
// first setter or resize places them.
PagedGridSection::PagedGridSection(QWidget* strip, const QString& emptyMessage, const QString& previousLabel,
                                   const QString& nextLabel, QWidget* parent)
    : QWidget(parent)
    , m_titleLabel(makeLabel(this, TextStyle::Title2, QFont::DemiBold, "PagedGridSectionTitle"))
    , m_countLabel(makeLabel(this, TextStyle::Caption, QFont::DemiBold, "PagedGridSectionCount"))
    , m_subtitleLabel(makeLabel(this, TextStyle::Subheadline, std::nullopt, "PagedGridSectionSubtitle"))
    , m_emptyLabel(makeLabel(this, TextStyle::Callout, std::nullopt, "PagedGridSectionEmpty"))
    , m_strip(strip)
    , m_previous(new AlbumPagerButton(QStringLiteral("chevron.left"), previousLabel, this))
    , m_next(new AlbumPagerButton(QStringLiteral("chevron.right"), nextLabel, this))
{
    m_strip->setParent(this);
    m_subtitleLabel->setWordWrap(true);
    m_subtitleLabel->hide();
    m_emptyLabel->setText(emptyMessage);
    m_countLabel->hide();
    m_previous->hide();
    m_next->hide();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(m_previous, &QAbstractButton::clicked, this, &PagedGridSection::showPreviousPage);
    connect(m_next, &QAbstractButton::clicked, this, &PagedGridSection::showNextPage);
}

PagedGridSection::~PagedGridSection() = default;

void PagedGridSection::setTitle(const QString& title)
{
    if (title == m_title)
        return;
    m_title = title;
    layoutSection();
}

void PagedGridSection::setShowCount(bool show)
{
    if (show == m_showCount)
        return;
    m_showCount = show;
    layoutSection();
}

void PagedGridSection::setTileBounds(double minimumTileSize, double maximumTileSize)
{
    if (minimumTileSize == m_minimumTileSize && maximumTileSize == m_maximumTileSize)
        return;
    m_minimumTileSize = minimumTileSize;
    m_maximumTileSize = maximumTileSize;
    capacityChanged();
}

void PagedGridSection::setSpacing(double spacing)
{
    if (spacing == m_spacing)
        return;
    m_spacing = spacing;
    capacityChanged();
}

void PagedGridSection::setCaptionHeight(double captionHeight)
{
    if (captionHeight == m_captionHeight)
        return;
    m_captionHeight = captionHeight;
    refresh();
}

void PagedGridSection::setAvailableWidth(double width)
{
    if (width == m_availableWidth)
        return;
    // Must be read before m_availableWidth is stored, since usableWidth() derives from it. Going
    // from 803 to 806 stays at 800 usable; going on to 809 moves to 808 and takes the full route.
    const double usableBefore = usableWidth();
    m_availableWidth = width;
    if (usableWidth() == usableBefore) {
        // Below one 8-point step: the tiles stay, only the header may need another layout.
        layoutSection();
        return;
    }
    capacityChanged();
}

void PagedGridSection::capacityChanged()
{
    // The page index stays where it still exists.
    const bool moved = clampPageIndexChanged();
    // The clamp comes first so that the tiles are built for a page that exists: 12 items on page
    // index 2 at 5 a page drop to index 1 once 6 fit. The hook below runs even when the index
    // stays, because the same page can now hold other items.
    refresh();
    if (moved)
        Q_EMIT pageIndexChanged();
    visiblePageChanged();
}

void PagedGridSection::setHeaderAccessory(QWidget* accessory)
{
    if (accessory == m_accessory)
        return;
    // Deletion waits for the event loop, so the accessory can be swapped from one of its own
    // signal handlers. A host must not keep using the replaced widget.
    if (m_accessory)
        m_accessory->deleteLater();
    m_accessory = accessory;
    if (accessory) {
        // setParent() hides a widget, so show() has to follow it. That also reveals an accessory
        // hidden beforehand; to keep it hidden, hide it after this call.
        accessory->setParent(this);
        accessory->show();
    }
    layoutSection();
}

void PagedGridSection::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    setTextColour(m_titleLabel, tokens.foreground);
    setTextColour(m_countLabel, tokens.muted);
    setTextColour(m_subtitleLabel, tokens.muted);
    setTextColour(m_emptyLabel, tokens.muted);
    m_previous->setTokens(tokens);
    m_next->setTokens(tokens);
    refresh();
}

// The pointer is not owned and is read at the next page move, so it must stay valid until it is
// replaced. Nothing needs laying out, and a slide already running is left alone.
void PagedGridSection::setMotionPreference(MotionPreference* motion)
{
    m_motion = motion;
}

MotionPreference& PagedGridSection::motion() const
{
    return m_motion ? *m_motion : MotionPreference::system();
}

double PagedGridSection::usableWidth() const
{
    return PagedGridLayout::usableWidth(m_availableWidth);
}

int PagedGridSection::itemsPerPage() const
{
    return PagedGridLayout::itemsPerPage(usableWidth(), m_minimumTileSize, m_spacing);
}

double PagedGridSection::tileSize() const
{
    return PagedGridLayout::tileSize(usableWidth(), displayCount(), itemsPerPage(), m_minimumTileSize,
                                     m_maximumTileSize, m_spacing);
}

int PagedGridSection::pageCount() const
{
    return PagedGridLayout::pageCount(displayCount(), itemsPerPage());
}

std::pair<int, int> PagedGridSection::pageRange() const
{
    return PagedGridLayout::pageRange(displayCount(), itemsPerPage(), m_pageIndex);
}

void PagedGridSection::showPreviousPage()
{
    setPageIndex(std::max(0, m_pageIndex - 1), -1);
}

void PagedGridSection::showNextPage()
{
    // On the last page this yields the current index, and on an empty list -1; setPageIndex()
    // ignores both.
    setPageIndex(std::min(m_pageIndex + 1, pageCount() - 1), 1);
}

QVariantAnimation* PagedGridSection::pageSlide() const
{
    // The state is tested as well as the pointer, because a stopped animation may still exist.
    return m_slide && m_slide->state() == QAbstractAnimation::Running ? m_slide.data() : nullptr;
}

void PagedGridSection::setSubtitle(const std::optional<QString>& subtitle)
{
    if (subtitle == m_subtitle)
        return;
    m_subtitle = subtitle;
    m_subtitleLabel->setText(subtitle.value_or(QString()));
    // Visibility follows the optional, not the text, so a subtitle that is set but blank still
    // takes its spacing in layoutSection().
    m_subtitleLabel->setVisible(subtitle.has_value());
    layoutSection();
}

// The subclass must have its new list in place before calling this, since displayCount() is read
// during the layout. The signal is emitted only when the index was not already 0, but
// visiblePageChanged() always runs because page 0 now shows other items.
void PagedGridSection::orderedListReplaced()
{
    const bool moved = m_pageIndex != 0;
    m_pageIndex = 0;
    clampPageIndexChanged();
    if (m_slide)
        m_slide->stop();
    m_slideOffset = 0;
    refresh();
    if (moved)
        Q_EMIT pageIndexChanged();
    visiblePageChanged();
}

void PagedGridSection::refresh()
{
    layoutPageTiles();
    layoutSection();
    // A page move can leave the strip's geometry unchanged, in which case setGeometry() alone
    // would not repaint it.
    m_strip->update();
}

void PagedGridSection::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // layoutSection() sets a fixed height, which can bring another resize event. This settles
    // because the layout depends on m_availableWidth rather than on the widget's size, so the
    // second pass asks for the same height.
    layoutSection();
}

void PagedGridSection::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, such as a window being restored, and
    // are not a new appearance of the section.
    if (!event->spontaneous()) {
        if (clampPageIndexChanged()) {
            refresh();
            Q_EMIT pageIndexChanged();
        }
        visiblePageChanged();
    }
}

// There is no upper bound check here, so callers must pass an index below pageCount(). The
// direction, -1 or 1, matters only to the slide.
void PagedGridSection::setPageIndex(int pageIndex, int direction)
{
    if (pageIndex == m_pageIndex || pageIndex < 0)
        return;
    m_pageIndex = pageIndex;
    if (m_slide)
        m_slide->stop();
    // Zeroed after the old slide stops and before refresh(), so the new page is laid out at its
    // resting place. Under reduced motion that is already the final state.
    m_slideOffset = 0;
    refresh();
    Q_EMIT pageIndexChanged();
    visiblePageChanged();
    if (motion().reduceMotion())
        return;
    m_slide = startPagerStripSlide(this, m_strip, m_slideOffset, direction, kPageSlideDistance, kPageSlideSeconds);
}

// Changes only the index; the caller has to refresh and emit pageIndexChanged() when this returns
// true.
bool PagedGridSection::clampPageIndexChanged()
{
    const int clamped = PagedGridLayout::clampPageIndex(m_pageIndex, pageCount());
    if (clamped == m_pageIndex)
        return false;
    m_pageIndex = clamped;
    return true;
}

// Works from the top down, with y as the running bottom edge that finally becomes the section's
// height. The header uses the full available width, while the tiles use the quantised one, so the
// row can end a few points short of the pager's right edge.
void PagedGridSection::layoutSection()
{
    const double width = std::max(0.0, m_availableWidth);

    // The title block: the title, and the count when asked for and there is something to count.
    const bool countShown = m_showCount && displayCount() > 0;
    m_countLabel->setVisible(countShown);
    if (countShown)
        m_countLabel->setText(QString::number(displayCount()));
    const QSizeF countSize = countShown ? QSizeF(m_countLabel->sizeHint()) : QSizeF();
    const double countPart = countShown ? countSize.width() + kHeaderSpacing : 0;
    const QFontMetricsF titleMetrics(m_titleLabel->font());
    const double fullTitleWidth = std::ceil(titleMetrics.horizontalAdvance(m_title)) + 1;
    const double titleRoom = std::max(0.0, width - countPart);
    const bool elide = fullTitleWidth > titleRoom;
    m_titleLabel->setText(elide ? titleMetrics.elidedText(m_title, Qt::ElideRight, titleRoom) : m_title);
    const double titleWidth = elide ? titleRoom : fullTitleWidth;
    const double titleHeight = std::ceil(titleMetrics.height());
    // Uses the full title width, not the elided one, so a long title moves the controls to other
    // lines before it is cut. A title that needs eliding is therefore wider than the section with
    // its count, which leads to stackedPagerOwnLine.
    const double blockWidth = fullTitleWidth + countPart;
    const double blockHeight = std::max(titleHeight, countShown ? countSize.height() : 0.0);

    // isHidden() is true only for an accessory that was itself hidden; isVisible() would also be
    // false while the section is not yet on screen.
    const bool accessoryShown = m_accessory && !m_accessory->isHidden();
    // A default QSizeF is -1 by -1, not 0 by 0. The max() calls below discard that, but adding
    // these sizes needs the accessoryShown test first.
    const QSizeF accessorySize = accessoryShown ? QSizeF(m_accessory->sizeHint()) : QSizeF();
    const std::optional<double> accessoryWidth = accessoryShown ? std::optional(accessorySize.width()) : std::nullopt;
    const bool pager = showsPager();
    const std::optional<double> pagerWidth = pager ? std::optional(kPagerWidth) : std::nullopt;

    // The flexible space counts even without controls, so a lone 200-point title needs 200 + 8 + 8
    // = 216. At 210 it falls to stackedWithControls, which adds no second line without an
    // accessory or pager and so looks the same.
    const double inlineWidth = rowWidth({blockWidth, accessoryWidth, kMinimumFlexibleSpace, pagerWidth}, kHeaderSpacing);
    const double controlsWidth = rowWidth({accessoryWidth, kMinimumFlexibleSpace, pagerWidth}, kHeaderSpacing);
    if (inlineWidth <= width)
        m_headerLayout = HeaderLayout::inlineRow;
    else if (std::max(blockWidth, controlsWidth) <= width)
        m_headerLayout = HeaderLayout::stackedWithControls;
    else
        m_headerLayout = HeaderLayout::stackedPagerOwnLine;

    const auto placeTitleBlock = [&](double top, double lineHeight) {
        const double centre = top + lineHeight / 2;
        m_titleLabel->setGeometry(0, int(std::lround(centre - titleHeight / 2)), int(std::ceil(titleWidth)),
                                  int(titleHeight));
        if (countShown)
            m_countLabel->setGeometry(int(std::ceil(titleWidth + kHeaderSpacing)),
                                      int(std::lround(centre - countSize.height() / 2)), int(countSize.width()),
                                      int(countSize.height()));
    };
    const auto placeAccessory = [&](double x, double top, double lineHeight) {
        if (accessoryShown)
            m_accessory->setGeometry(int(std::lround(x)), int(std::lround(top + (lineHeight - accessorySize.height()) / 2)),
                                     int(accessorySize.width()), int(accessorySize.height()));
    };
    const auto placePager = [&](double x, double top, double lineHeight) {
        const int y = int(std::lround(top + (lineHeight - AlbumPagerButton::kDiameter) / 2));
        // The buttons are moved even when there is no pager; setVisible() further down decides
        // whether they show.
        m_previous->move(int(std::lround(x)), y);
        m_next->move(int(std::lround(x + AlbumPagerButton::kDiameter + kPagerButtonSpacing)), y);
    };

    double y = 0;
    const double pagerHeight = pager ? AlbumPagerButton::kDiameter : 0;
    switch (m_headerLayout) {
    case HeaderLayout::inlineRow: {
        const double line = std::max({blockHeight, accessorySize.height(), pagerHeight});
        placeTitleBlock(0, line);
        placeAccessory(blockWidth + kHeaderSpacing, 0, line);
        placePager(width - kPagerWidth, 0, line);
        y = line;
        break;
    }
    case HeaderLayout::stackedWithControls: {
        placeTitleBlock(0, blockHeight);
        y = blockHeight;
        const double line = std::max(accessorySize.height(), pagerHeight);
        if (accessoryShown || pager) {
            y += kHeaderSpacing;
            placeAccessory(0, y, line);
            placePager(width - kPagerWidth, y, line);
            y += line;
        }
        break;
    }
    case HeaderLayout::stackedPagerOwnLine:
        placeTitleBlock(0, blockHeight);
        y = blockHeight;
        if (accessoryShown) {
            y += kHeaderSpacing;
            placeAccessory(0, y, accessorySize.height());
            y += accessorySize.height();
        }
        if (pager) {
            y += kHeaderSpacing;
            placePager(0, y, pagerHeight);
            y += pagerHeight;
        }
        break;
    }
    m_previous->setVisible(pager);
    m_next->setVisible(pager);
    m_previous->setEnabled(m_pageIndex > 0);
    m_next->setEnabled(m_pageIndex < pageCount() - 1);

    if (m_subtitle) {
        y += kStackSpacing;
        // heightForWidth() returns -1 when a widget has no width-dependent height, hence the floor
        // of 0 wherever it is used.
        const int height = m_subtitleLabel->heightForWidth(int(width));
        m_subtitleLabel->setGeometry(0, int(std::lround(y)), int(width), std::max(0, height));
        y += std::max(0, height);
    }

    y += kStackSpacing;
    if (displayCount() > 0) {
        m_emptyLabel->hide();
        // With an edge of 147.2 and the default caption of 51 the row is 198.2 high: the strip
        // gets 199 whole points, while y keeps the fraction until the final rounding.
        const double rowHeight = tileSize() + m_captionHeight;
        // The x position is m_slideOffset rather than 0 because the layout can run again while a
        // page slide is in progress.
        m_strip->setGeometry(int(std::lround(m_slideOffset)), int(std::lround(y)), int(std::ceil(width)),
                             int(std::ceil(rowHeight)));
        m_strip->show();
        y += rowHeight;
    } else {
        m_strip->hide();
        const double height = std::ceil(QFontMetricsF(m_emptyLabel->font()).height());
        m_emptyLabel->setGeometry(0, int(std::lround(y + kEmptyMessagePadding)), int(width), int(height));
        // While an order is pending the message is hidden but its height is still reserved below,
        // so the section does not jump if the list turns out to be empty.
        m_emptyLabel->setVisible(!orderPending());
        y += height + 2 * kEmptyMessagePadding;
    }
    // Rounded up so the fractional row height is not cut off at the bottom.
    setFixedHeight(int(std::ceil(y)));
    update();
}

} // namespace kavro
