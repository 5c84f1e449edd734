/*
 * Shows one page of tiles at a time. The shared base turns the item ids, the published width and
 * the page index into a range, has the factory build those tiles on a strip, and leaves geometry
 * to each subclass's layoutRow. Changes of items, width or page all go through refresh. Page size,
 * tile extent and spacing are virtual, so the base constructor cannot lay out; each subclass does
 * it once its inputs are stored. A page move slides the strip sideways, so layoutRow sets its y
 * and size but keeps its x while there are tiles.
 */
#include "KavroApp/Home/HomePagedRows.h"

#include "KavroApp/AlbumGrid/PagerStripSlide.h"
#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/Home/HomeHighlightTiles.h"
#include "KavroApp/Home/HomePagedRowLayout.h"
#include "KavroApp/Home/ListeningContextTiles.h"
#include "KavroApp/Support/ActivateButtonAccessible.h"
#include "KavroApp/Support/AnswersSpace.h"
#include "KavroTheme/ThemeStyles.h"

#include <QAccessible>
#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace kavro {

namespace Layout = HomePagedRowLayout;

namespace {

// How far a new page starts from its place before it slides in.
constexpr double kSlideDistance = 40;
constexpr double kPagerButtonSpacing = 4;

// By kind: a tile's interface may be asked for (its name set) before any row holds it.
QAccessibleInterface* pagedTileFactory(const QString&, QObject* object)
{
    if (qobject_cast<HomeTrackCarouselCell*>(object) || qobject_cast<HomeAlbumTile*>(object)
        || qobject_cast<HomeArtistTile*>(object) || qobject_cast<ListeningContextMoodTileView*>(object))
        return new ActivateButtonAccessible(static_cast<QWidget*>(object));
    // Null lets Qt go on to the other installed factories.
    return nullptr;
}

} // namespace

// ---- HomePagedRow ----

HomePagedRow::HomePagedRow(TileFactory tileFactory, double pagerButtonWidth, const QString& previousLabel,
                           const QString& nextLabel, MotionPreference& motion, QWidget* parent)
    : QWidget(parent)
    , m_tileFactory(std::move(tileFactory))
    , m_pagerButtonWidth(pagerButtonWidth)
    , m_motion(motion)
    , m_strip(new QWidget(this))
    , m_previous(new AlbumPagerButton(QStringLiteral("chevron.left"), previousLabel, this))
    , m_next(new AlbumPagerButton(QStringLiteral("chevron.right"), nextLabel, this))
{
    // Before any tile is made: a tile's interface may be asked for as its name is set.
    static const bool accessible = [] {
        // The static initialiser runs once per process, so further rows do not install the factory
        // again.
        QAccessible::installFactory(pagedTileFactory);
        return true;
    }();
    Q_UNUSED(accessible);
    connect(m_previous, &QAbstractButton::clicked, this, &HomePagedRow::showPreviousPage);
    connect(m_next, &QAbstractButton::clicked, this, &HomePagedRow::showNextPage);
}

void HomePagedRow::setItemIds(const QStringList& ids)
{
    if (ids == m_itemIds) {
        // The same items again: the tiles may show new values, the page stays.
        refresh();
        return;
    }
    m_itemIds = ids;
    m_pageIndex = 0;
    clampPageIndex();
    refresh();
}

void HomePagedRow::setAvailableWidth(double width)
{
    if (width == m_availableWidth)
        return;
    m_availableWidth = width;
    // A wider row can hold more per page and so have fewer pages: with 11 items on page index 2,
    // going from 5 to 6 per page leaves 2 pages and the index drops to 1.
    clampPageIndex();
    refresh();
}

void HomePagedRow::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    m_previous->setTokens(tokens);
    m_next->setTokens(tokens);
    // No layoutRow reads a token, so a repaint is enough and the tiles are kept.
    update();
}

int HomePagedRow::pageCount() const
{
    return Layout::pageCount(itemCount(), itemsPerPage());
}

std::pair<int, int> HomePagedRow::pageItems() const
{
    return Layout::pageRange(itemCount(), itemsPerPage(), m_pageIndex);
}

double HomePagedRow::rowWidth() const
{
    const auto [start, end] = pageItems();
    return Layout::rowWidth(end - start, tileExtent(), tileSpacing());
}

void HomePagedRow::showPreviousPage()
{
    movePage(std::max(m_pageIndex - 1, 0), -1);
}

void HomePagedRow::showNextPage()
{
    // Without items the target is -1, and on the last page it is the current index; movePage
    // ignores both.
    movePage(std::min(m_pageIndex + 1, pageCount() - 1), 1);
}

QVariantAnimation* HomePagedRow::pagerAnimation() const
{
    // The QPointer turns null if the animation is destroyed, so a finished slide can be asked
    // about here.
    return m_slide && m_slide->state() == QAbstractAnimation::Running ? m_slide.data() : nullptr;
}

void HomePagedRow::movePage(int pageIndex, int direction)
{
    if (pageIndex == m_pageIndex || pageIndex < 0)
        return;
    m_pageIndex = pageIndex;
    // The old slide must end before the new page is built, or two animations would drive the same
    // strip.
    if (m_slide)
        m_slide->stop();
    m_slideOffset = 0;
    refresh();
    // The new page is already in place; reduced motion skips just the slide.
    if (m_motion.reduceMotion())
        return;
    m_slide = startPagerStripSlide(this, m_strip, m_slideOffset, direction, kSlideDistance, kPagerSlideSeconds);
}

void HomePagedRow::clampPageIndex()
{
    m_pageIndex = Layout::clampPageIndex(m_pageIndex, pageCount());
}

void HomePagedRow::rebuildTiles()
{
    // A reload (a play recorded, a rating) under the keys keeps the focus at its place on the page.
    int focusedAt = -1;
    if (QWidget* focus = QApplication::focusWidget())
        for (qsizetype i = 0; i < m_tiles.size(); ++i)
            if (m_tiles.at(i) == focus || m_tiles.at(i)->isAncestorOf(focus))
                focusedAt = int(i);
    if (focusedAt >= 0)
        setFocus(Qt::OtherFocusReason); // held here while the tiles go, so it moves nowhere else
    qDeleteAll(m_tiles);
    m_tiles.clear();
    const auto [start, end] = pageItems();
    const double extent = tileExtent();
    double x = 0;
    // A tile made now would take the end of the window's Tab order: the page's follow its pager.
    QWidget* before = m_next;
    for (int index = start; index < end; ++index) {
        QWidget* tile = m_tileFactory ? m_tileFactory(index, extent, m_strip) : nullptr;
        // A skipped item leaves no gap, as x moves on only after a tile is placed.
        if (!tile)
            continue;
        tile->setParent(m_strip);
        // Tab reaches each tile of the page, Return or Space does what a click does; the pager pages.
        tile->setFocusPolicy(Qt::TabFocus);
        answersSpace(tile);
        tile->installEventFilter(this);
        QWidget::setTabOrder(before, tile);
        before = tile;
        // x stays fractional and each place is rounded by itself, so rounding errors do not add up
        // along the row.
        tile->move(int(std::lround(x)), 0);
        // setParent hides a widget, so each tile has to be shown explicitly.
        tile->show();
        m_tiles.append(tile);
        x += extent + tileSpacing();
    }
    // If the page got shorter, the last tile takes the focus: place 4 on a page of 3 tiles becomes
    // index 2. With no tiles left, the row itself keeps it.
    if (focusedAt >= 0 && !m_tiles.isEmpty())
        m_tiles.at(std::min<qsizetype>(focusedAt, m_tiles.size() - 1))->setFocus(Qt::OtherFocusReason);
}

bool HomePagedRow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && m_tiles.contains(qobject_cast<QWidget*>(watched))) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Enter on the keypad carries KeypadModifier, so that one is masked out; combinations with
        // Shift, Ctrl or Alt pass through.
        if ((key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier
            && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space)) {
            // Called by name because the tile types share no interface here: a tile needs an
            // activate without arguments that the meta-object system can see.
            QMetaObject::invokeMethod(watched, "activate");
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void HomePagedRow::placePager(double right, double centreY)
{
    const bool shown = showsPager();
    m_previous->setVisible(shown);
    m_next->setVisible(shown);
    // At either end a button is disabled rather than hidden, so the pair does not shift while
    // paging. Of three pages, the first enables next, the middle both, the last previous.
    m_previous->setEnabled(m_pageIndex > 0);
    m_next->setEnabled(m_pageIndex < pageCount() - 1);
    // The pair sits at the trailing edge of a group pagerButtonWidth wide.
    const int top = int(std::lround(centreY - AlbumPagerButton::kDiameter / 2.0));
    const int nextLeft = int(std::lround(right)) - AlbumPagerButton::kDiameter;
    m_next->move(nextLeft, top);
    m_previous->move(nextLeft - int(kPagerButtonSpacing) - AlbumPagerButton::kDiameter, top);
}

void HomePagedRow::refresh()
{
    rebuildTiles();
    layoutRow();
    // The carousel paints its own title and empty message, which depend on the item count and on
    // whether the pager shows.
    update();
}

void HomePagedRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // layoutRow fixes the height and may cause another resize; this settles because the height
    // does not depend on the widget's current size. Tiles are not rebuilt, as their size follows
    // the published width.
    layoutRow();
}

// ---- HomeRankedCarousel ----

HomeRankedCarousel::HomeRankedCarousel(Inputs inputs, TileFactory tileFactory, MotionPreference& motion, QWidget* parent)
    : HomePagedRow(std::move(tileFactory), inputs.pagerButtonWidth, QStringLiteral("Previous page"),
                   QStringLiteral("Next page"), motion, parent)
    , m_inputs(std::move(inputs))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Gives the row a height before any items arrive, here that of the empty message.
    layoutRow();
}

int HomeRankedCarousel::itemsPerPage() const
{
    return Layout::carouselItemsPerPage(availableWidth(), m_inputs.minTileSize, m_inputs.maxTileSize);
}

double HomeRankedCarousel::tileSize() const
{
    const auto [start, end] = pageItems();
    // The edge follows the items actually on the page: at 720 with the default limits, a full page
    // of five gets 130, while a last page with one item gets 188.
    return Layout::carouselTileSize(availableWidth(), m_inputs.minTileSize, m_inputs.maxTileSize, end - start);
}

double HomeRankedCarousel::tileSpacing() const
{
    return Layout::kCarouselSpacing;
}

double HomeRankedCarousel::headerHeight() const
{
    // Counting the buttons even while they are hidden keeps the header height the same when the
    // pager appears.
    return std::max<double>(QFontMetricsF(ThemeStyles::font(TextStyle::Title3, QFont::DemiBold)).height(),
                            AlbumPagerButton::kDiameter);
}

void HomeRankedCarousel::layoutRow()
{
    const double header = headerHeight();
    const double bodyTop = header + kHeaderToBodySpacing;
    placePager(width(), header / 2);
    double bodyHeight = 0;
    if (showsEmptyMessage()) {
        // The extra 8 is 4 above and 4 below the line; paintEvent starts the text 4 down to match.
        bodyHeight = QFontMetricsF(ThemeStyles::font(TextStyle::Subheadline)).height() + 8;
        tileStrip().setGeometry(0, int(bodyTop), 0, 0);
    } else {
        // The height can change between pages: with a 56 caption, 130 tiles give 186 and a lone
        // 188 tile gives 244.
        bodyHeight = tileSize() + m_inputs.captionHeight;
        tileStrip().setGeometry(tileStrip().x(), int(bodyTop), int(std::ceil(rowWidth())), int(std::ceil(bodyHeight)));
    }
    setFixedHeight(int(std::ceil(bodyTop + bodyHeight)));
}

void HomeRankedCarousel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double header = headerHeight();
    // The title is elided before it reaches the pager: at a width of 672 with the default 64, it
    // gets 600.
    const double pagerSpace = showsPager() ? pagerButtonWidth() + 8 : 0;
    painter.setFont(ThemeStyles::font(TextStyle::Title3, QFont::DemiBold));
    painter.setPen(tokens().foreground);
    const QRectF titleRect(0, 0, std::max(0.0, width() - pagerSpace), header);
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(painter.font()).elidedText(m_inputs.title, Qt::ElideRight, titleRect.width()));
    if (showsEmptyMessage()) {
        const QFont font = ThemeStyles::font(TextStyle::Subheadline);
        painter.setFont(font);
        painter.setPen(tokens().muted);
        const QRectF line(0, header + kHeaderToBodySpacing + 4, width(), QFontMetricsF(font).height());
        painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(font).elidedText(m_inputs.emptyMessage, Qt::ElideRight, line.width()));
    }
}

// ---- HomePagedFixedTileRow ----

HomePagedFixedTileRow::HomePagedFixedTileRow(Inputs inputs, TileFactory tileFactory, MotionPreference& motion,
                                             QWidget* parent)
    : HomePagedRow(std::move(tileFactory), inputs.pagerButtonWidth, QStringLiteral("Previous presets"),
                   QStringLiteral("Next presets"), motion, parent)
    , m_inputs(inputs)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layoutRow();
}

int HomePagedFixedTileRow::itemsPerPage() const
{
    // With the defaults at 720, the estimate is floor(731 / 160) = 4, and four tiles take 628 of
    // the 719 usable.
    return Layout::fittingFixedItemCount(availableWidth(), m_inputs.tileWidth, m_inputs.spacing);
}

void HomePagedFixedTileRow::layoutRow()
{
    // The pager has a line of its own above the tiles, so the row grows taller once there are two
    // pages and shrinks back when one is enough.
    const double pagerLine = showsPager() ? AlbumPagerButton::kDiameter + kPagerToTilesSpacing : 0;
    placePager(std::max<double>(width(), rowWidth()), AlbumPagerButton::kDiameter / 2.0);
    tileStrip().setGeometry(tileStrip().x(), int(pagerLine), int(std::ceil(rowWidth())), int(std::ceil(m_inputs.rowHeight)));
    setFixedHeight(int(std::ceil(pagerLine + m_inputs.rowHeight)));
}

} // namespace kavro
