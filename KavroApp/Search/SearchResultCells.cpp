/*
 * Lays out and draws the tiles of a search: a grid that deals widgets into equal columns, and an
 * artist and an album tile that paint their own text below a square. Grid and tiles are tied by
 * heightForWidth: the grid picks a column width, asks the tiles for their heights at that width
 * and then sets their geometry, so a tile must measure and paint with the same fonts, gaps and
 * wrapping. Clicks and keys end in the callbacks given to the constructors. Avatars and covers
 * arrive as ready widgets and become children of their tile, which sizes them to its width.
 */
#include "KavroApp/Search/SearchResultCells.h"

#include "KavroApp/Artists/ArtistBrowseAvatar.h"
#include "KavroApp/Support/ActivateButtonAccessible.h"
#include "KavroApp/Support/AnswersSpace.h"
#include "KavroTheme/ThemeStyles.h"

#include <cmath>
#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace kavro {

namespace {

// A result tile reads as a button that opens what it shows, as a click on it does.
QAccessibleInterface* resultTileFactory(const QString&, QObject* object)
{
    // Null for any other object lets Qt go on to its other factories, so only these two classes
    // are described here.
    if (qobject_cast<SearchArtistGridCell*>(object) || qobject_cast<SearchAlbumGridCell*>(object))
        return new ActivateButtonAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

// Tab reaches a tile, and Return or Space opens it; the window's focus ring shows which.
void makeKeyboardTile(QWidget* tile)
{
    // The static's initialiser runs when the first tile is built and not again, so the factory is
    // installed once however many tiles follow.
    static const bool installed = [] {
        QAccessible::installFactory(resultTileFactory);
        return true;
    }();
    Q_UNUSED(installed);
    // TabFocus leaves out click focus: a mouse press on a tile does not pull the keyboard focus
    // away from where it was.
    tile->setFocusPolicy(Qt::TabFocus);
    answersSpace(tile);
}

bool opensTile(const QKeyEvent* event)
{
    // The keypad modifier is masked out because the keypad's Enter carries it. Shift+Return or
    // Ctrl+Space gives false, and the tiles pass such keys to the base class.
    const int key = event->key();
    return (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier
        && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space);
}

} // namespace

namespace {

constexpr double kTextSpacing = 6; // artwork to text block
constexpr double kLineGap = 2;
constexpr double kCornerRadius = 6;

// Only the weight is replaced. Size and family come from the widget's own font, so a font set on a
// tile changes its measured height as well as its text.
QFont nameFont(const QFont& base)
{
    QFont font = base;
    font.setWeight(QFont::Medium);
    return font;
}

// The reverse of nameFont: the size comes from the theme's style and the weight from the widget.
QFont captionFont(const QFont& base)
{
    QFont font = ThemeStyles::font(TextStyle::Subheadline);
    font.setWeight(base.weight());
    return font;
}

// Up to two lines of text wrapped at width, the second elided.
QStringList wrapTwoLines(const QString& text, const QFont& font, double width)
{
    const QFontMetricsF metrics(font);
    // An empty text fits as well and returns one empty line, so a tile without a name still keeps
    // the height of one line.
    if (metrics.horizontalAdvance(text) <= width)
        return {text};
    QTextLayout layout(text, font);
    QTextOption option;
    // A single word wider than the tile may break inside; wrapping at word boundaries alone would
    // let it run past the edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    // Just one line is laid out, because its length is all that is needed. If "Kind of Blue
    // Sessions" breaks after "Kind of ", the cut is 8 and the lines are "Kind of" and "Blue
    // Sessions", the second elided if it is still too wide.
    QTextLine first = layout.createLine();
    first.setLineWidth(width);
    layout.endLayout();
    const int cut = first.textLength();
    const QString rest = text.mid(cut).trimmed();
    QStringList lines{text.left(cut).trimmed()};
    if (!rest.isEmpty())
        lines.append(metrics.elidedText(rest, Qt::ElideRight, width));
    return lines;
}

QString countLabel(qint64 count)
{
    return count == 1 ? QStringLiteral("1 track") : QStringLiteral("%1 tracks").arg(count);
}

} // namespace

// ---- Grid ----

SearchResultGrid::SearchResultGrid(QWidget* parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void SearchResultGrid::setTiles(const QList<QWidget*>& tiles)
{
    // The old tiles are destroyed at once, so the new list must not contain any of them, and
    // pointers a caller kept to them are dead from here on.
    qDeleteAll(m_tiles);
    m_tiles = tiles;
    for (QWidget* tile : m_tiles) {
        // Setting a parent hides a widget, hence the show that follows.
        tile->setParent(this);
        tile->show();
    }
    // New tiles do not by themselves resize the grid, so no resize event can be relied on to place
    // them. updateGeometry then makes the parent layout ask for the height again.
    place(width());
    updateGeometry();
}

// One spacing is added to the width because n columns have n - 1 gaps. At 600: 612 / 152 = 4.03,
// so 4 columns (596 needed); at 595: 607 / 152 = 3.99, so 3. Below 140 the quotient floors to 0
// and is raised to 1, which also keeps the callers from dividing by zero.
int SearchResultGrid::columnCount(double width)
{
    return std::max(1, int(std::floor((width + kColumnSpacing) / (kMinimumColumnWidth + kColumnSpacing))));
}

// Repeats the row walk of place without moving anything; the two must agree on columns, tile width
// and row height or the last row is cut off. A row is as tall as its tallest tile, and the gap is
// added before each row but the first: 9 tiles in 4 columns make 3 rows and 2 gaps, 40 in all.
int SearchResultGrid::heightForWidth(int width) const
{
    if (m_tiles.isEmpty())
        return 0;
    const int columns = columnCount(width);
    const double tileWidth = (width - kColumnSpacing * (columns - 1)) / columns;
    double height = 0;
    for (qsizetype start = 0; start < m_tiles.size(); start += columns) {
        int rowHeight = 0;
        for (qsizetype i = start; i < std::min<qsizetype>(start + columns, m_tiles.size()); ++i)
            rowHeight = std::max(rowHeight, m_tiles[i]->heightForWidth(int(tileWidth)));
        height += rowHeight + (start > 0 ? kRowSpacing : 0);
    }
    return int(std::ceil(height));
}

QSize SearchResultGrid::sizeHint() const
{
    return QSize(600, heightForWidth(600));
}

void SearchResultGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place(width());
}

void SearchResultGrid::place(int width)
{
    if (m_tiles.isEmpty() || width <= 0)
        return;
    const int columns = columnCount(width);
    const double tileWidth = (width - kColumnSpacing * (columns - 1)) / columns;
    double y = 0;
    for (qsizetype start = 0; start < m_tiles.size(); start += columns) {
        int rowHeight = 0;
        const qsizetype end = std::min<qsizetype>(start + columns, m_tiles.size());
        for (qsizetype i = start; i < end; ++i)
            rowHeight = std::max(rowHeight, m_tiles[i]->heightForWidth(int(tileWidth)));
        for (qsizetype i = start; i < end; ++i) {
            // Positions are rounded from the exact fractional width, so the error does not add up
            // along a row. At 500 there are 3 columns of 158.67: the tiles start at 0, 171 and
            // 341, are 158 wide, and the last ends at 499.
            const double x = (i - start) * (tileWidth + kColumnSpacing);
            m_tiles[i]->setGeometry(int(std::round(x)), int(std::round(y)), int(tileWidth), rowHeight);
        }
        y += rowHeight + kRowSpacing;
    }
}

// ---- Artist tile ----

SearchArtistGridCell::SearchArtistGridCell(ArtistSummary artist, std::function<void()> onTap, ArtistBrowseAvatar* avatar,
                                           QWidget* parent)
    : QWidget(parent), m_artist(std::move(artist)), m_onTap(std::move(onTap)), m_avatar(avatar)
{
    setObjectName(QStringLiteral("searchArtistCell"));
    // Without tracking, move events arrive only while a button is held, and the hover test in
    // mouseMoveEvent would miss a plain pass of the pointer.
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(m_artist.artist);
    // What the card's caption says: a reader hears how many of the artist's tracks match.
    setAccessibleDescription(trackCountLabel(m_artist));
    makeKeyboardTile(this);
    if (m_avatar) {
        m_avatar->setParent(this);
        m_avatar->move(0, 0);
    }
}

QString SearchArtistGridCell::trackCountLabel(const ArtistSummary& artist)
{
    // The count is of the artist's tracks that match, not of all their tracks.
    QString label = QStringLiteral("%1 matching").arg(artist.trackCount);
    // With 3 matches, a performer without a browse id reads "3 matching · compilations &
    // appearances"; one with an id reads "3 matching".
    if (artist.matchesAsTrackPerformer && !artist.browseArtistId)
        label += QStringLiteral(" \u00b7 compilations & appearances");
    return label;
}

void SearchArtistGridCell::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    update();
}

// Adds up what paintEvent draws, top to bottom. At 140 wide with two name lines of 16 and a
// caption of 14: 140 + 6 + 32 + 2 + 14 = 194.
int SearchArtistGridCell::heightForWidth(int width) const
{
    const QFontMetricsF name(nameFont(font()));
    const QFontMetricsF caption(captionFont(font()));
    const int lines = int(wrapTwoLines(m_artist.artist, nameFont(font()), width).size());
    return int(std::ceil(width + kTextSpacing + lines * name.height() + kLineGap + caption.height()));
}

void SearchArtistGridCell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = width();
    const QRectF square(0, 0, side, side);
    QPainterPath clip;
    clip.addRoundedRect(square, kCornerRadius, kCornerRadius);
    if (!m_avatar) {
        // Without a browse environment there are no covers to load: a tinted square with the initial.
        painter.fillPath(clip, withOpacity(m_tokens.accent, 0.16));
        // The initial scales with the square, 36.4 at a side of 140, and stops shrinking at 12. A
        // blank name has no initial and shows "?".
        painter.setFont(ThemeStyles::font(std::max(12.0, side * 0.26), QFont::DemiBold));
        painter.setPen(withOpacity(m_tokens.foreground, 0.7));
        const QString initial = m_artist.artist.trimmed().left(1).toUpper();
        painter.drawText(square, Qt::AlignCenter, initial.isEmpty() ? QStringLiteral("?") : initial);
    }
    if (m_artworkHovered && !m_avatar) {
        // The gradient runs from the bottom edge up 54% of the side and is clear above that. With
        // an avatar the cell draws no scrim, since setArtworkHovered hands the hover to the
        // avatar.
        QLinearGradient scrim(square.bottomLeft(), square.bottomLeft() + QPointF(0, -side * 0.54));
        scrim.setColorAt(0, QColor(0, 0, 0, int(255 * 0.5)));
        scrim.setColorAt(1, QColor(0, 0, 0, 0));
        painter.fillPath(clip, scrim);
    }

    double y = side + kTextSpacing;
    const QFont name = nameFont(font());
    const QFontMetricsF nameMetrics(name);
    painter.setFont(name);
    painter.setPen(m_tokens.foreground);
    for (const QString& line : wrapTwoLines(m_artist.artist, name, side)) {
        painter.drawText(QRectF(0, y, side, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += nameMetrics.height();
    }
    y += kLineGap;
    const QFont caption = captionFont(font());
    const QFontMetricsF captionMetrics(caption);
    painter.setFont(caption);
    painter.setPen(m_tokens.muted);
    painter.drawText(QRectF(0, y, side, captionMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     captionMetrics.elidedText(trackCountLabel(m_artist), Qt::ElideRight, side));
}

void SearchArtistGridCell::mouseReleaseEvent(QMouseEvent* event)
{
    // The whole rectangle is the button, the gaps between artwork and text too.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
        event->accept();
        m_onTap();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void SearchArtistGridCell::activate()
{
    if (m_onTap)
        m_onTap();
}

void SearchArtistGridCell::keyPressEvent(QKeyEvent* event)
{
    if (!opensTile(event))
        return QWidget::keyPressEvent(event);
    event->accept();
    activate();
}

// The early return matters because mouseMoveEvent calls this for each move; without it each one
// would repaint the tile.
void SearchArtistGridCell::setArtworkHovered(bool hovered)
{
    if (hovered == m_artworkHovered)
        return;
    m_artworkHovered = hovered;
    if (m_avatar)
        m_avatar->setHoverScrimVisible(hovered);
    update();
}

void SearchArtistGridCell::mouseMoveEvent(QMouseEvent* event)
{
    // The hover area is width by width, not the whole tile: at 140 wide a pointer at y = 150 is
    // over the text and does not count.
    setArtworkHovered(QRectF(0, 0, width(), width()).contains(event->position()));
    QWidget::mouseMoveEvent(event);
}

void SearchArtistGridCell::leaveEvent(QEvent* event)
{
    setArtworkHovered(false);
    QWidget::leaveEvent(event);
}

void SearchArtistGridCell::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_avatar)
        m_avatar->setAvatarSize(width());
}

// ---- Album tile ----

SearchAlbumGridCell::SearchAlbumGridCell(AlbumSummary album, QString albumTitle, QString albumArtist, QWidget* artwork,
                                         std::function<void()> onOpenAlbum, std::function<void()> onOpenArtist,
                                         QWidget* parent)
    : QWidget(parent)
    , m_album(std::move(album))
    , m_title(std::move(albumTitle))
    , m_artistLine(std::move(albumArtist))
    , m_artwork(artwork)
    , m_onOpenAlbum(std::move(onOpenAlbum))
    , m_onOpenArtist(std::move(onOpenArtist))
{
    setObjectName(QStringLiteral("searchAlbumCell"));
    setAccessibleName(m_title);
    makeKeyboardTile(this);
    // Called for the accessible description it builds from the artist line and the count. The
    // owner calls it again when the count is of matches alone.
    setCountsWholeAlbum(true);
    if (m_artwork)
        m_artwork->setParent(this);
}

QString SearchAlbumGridCell::trackCountLabel(qint64 trackCount, bool wholeAlbum)
{
    return wholeAlbum ? countLabel(trackCount) : QStringLiteral("%1 matching").arg(trackCount);
}

void SearchAlbumGridCell::setCountsWholeAlbum(bool whole)
{
    m_countsWholeAlbum = whole;
    // The lines under the title as a screen reader says them.
    setAccessibleDescription(m_artistLine + QStringLiteral(" \u00B7 ") + trackCountLabel(m_album.trackCount, whole));
    update();
}

void SearchAlbumGridCell::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    update();
}

double SearchAlbumGridCell::titleHeight(double width) const
{
    return wrapTwoLines(m_title, nameFont(font()), width).size() * QFontMetricsF(nameFont(font())).height();
}

// This and the next two rectangles form a chain, each starting from the bottom of the one before.
// Painting and click tests both read them, so a change here moves the text and its click area
// together.
QRectF SearchAlbumGridCell::titleRect() const
{
    return QRectF(0, width() + kTextSpacing, width(), titleHeight(width()));
}

QRectF SearchAlbumGridCell::artistRect() const
{
    const QRectF title = titleRect();
    return QRectF(0, title.bottom() + kLineGap, width(), QFontMetricsF(captionFont(font())).height());
}

QRectF SearchAlbumGridCell::countRect() const
{
    const QRectF artist = artistRect();
    return QRectF(0, artist.bottom(), width(), artist.height());
}

int SearchAlbumGridCell::heightForWidth(int width) const
{
    const double caption = QFontMetricsF(captionFont(font())).height();
    // One line gap, not two: countRect starts right at the bottom of artistRect.
    return int(std::ceil(width + kTextSpacing + titleHeight(width) + kLineGap + 2 * caption));
}

void SearchAlbumGridCell::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_artwork)
        m_artwork->setGeometry(0, 0, width(), width());
}

void SearchAlbumGridCell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double w = width();
    const QFont name = nameFont(font());
    const QFontMetricsF nameMetrics(name);
    painter.setFont(name);
    painter.setPen(m_tokens.foreground);
    double y = titleRect().top();
    for (const QString& line : wrapTwoLines(m_title, name, w)) {
        painter.drawText(QRectF(0, y, w, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += nameMetrics.height();
    }
    const QFont caption = captionFont(font());
    const QFontMetricsF captionMetrics(caption);
    painter.setFont(caption);
    painter.setPen(m_tokens.muted);
    painter.drawText(artistRect(), Qt::AlignLeft | Qt::AlignVCenter, captionMetrics.elidedText(m_artistLine, Qt::ElideRight, w));
    painter.drawText(countRect(), Qt::AlignLeft | Qt::AlignVCenter,
                     captionMetrics.elidedText(trackCountLabel(m_album.trackCount, m_countsWholeAlbum), Qt::ElideRight, w));
}

void SearchAlbumGridCell::activate()
{
    if (m_onOpenAlbum)
        m_onOpenAlbum();
}

void SearchAlbumGridCell::keyPressEvent(QKeyEvent* event)
{
    if (!opensTile(event))
        return QWidget::keyPressEvent(event);
    event->accept();
    activate();
}

void SearchAlbumGridCell::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    const QPointF point = event->position();
    // The count line takes no clicks.
    if (titleRect().contains(point) && m_onOpenAlbum) {
        event->accept();
        m_onOpenAlbum();
    } else if (artistRect().contains(point) && m_onOpenArtist) {
        event->accept();
        m_onOpenArtist();
    } else {
        QWidget::mouseReleaseEvent(event);
    }
}

} // namespace kavro
