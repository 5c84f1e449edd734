/*
 * Draws a device's albums as a scrolling grid of cover tiles and its songs as a list of rows, and
 * turns clicks into callbacks. Neither view changes the data: it reports a position or row through
 * m_actions, and new albums, tracks or selection are set from outside. The grid works out tile
 * rectangles from the scroll position, and painting, hit testing and cover loading share that
 * geometry. The list leaves layout to QListView and paints through a delegate that reads tokens,
 * hover and selection back from the list. Both keep hover and press as indexes, so new content
 * clears them.
 */
#include "KavroApp/Devices/DeviceLibraryShelfContent.h"

#include <cmath>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolTip>

#include "KavroApp/AlbumGrid/AlbumGridArtworkThumb.h"
#include "KavroApp/Artwork/BrowseArtworkLoadMode.h"
#include "KavroApp/AlbumGrid/AlbumGridTilePresentation.h"
#include "KavroApp/Artwork/ArtworkCoverChrome.h"
#include "KavroApp/Artwork/ArtworkHoverPlayButton.h"
#include "KavroApp/Devices/DeviceLibraryShelfWidgets.h"
#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeStyles.h"
#include "LibraryCore/Browse/ArtworkKey.h"

namespace kavro {

namespace {

constexpr double kShelfTileCornerRadius = 6;

// One shadow shared by the grid's tiles: relayout() prepares it for the tile size and paintEvent()
// draws it, so both must use this same object.
const ArtworkCoverSoftLiftShadow& shelfTileLiftShadow()
{
    static const ArtworkCoverSoftLiftShadow shadow{kShelfTileCornerRadius, 0.1, 12, 5, 0.044, 3, 1.5};
    return shadow;
}

// The album as the artwork cache and the Albums grid know it: a tile is one track artist's part of
// an album, its cover that of the album under its browse headliner (a compilation's one cover).
AlbumSummary artworkAlbum(const AlbumSummary& tile)
{
    if (!tile.representativeAlbumArtist || *tile.representativeAlbumArtist == tile.artist)
        return tile;
    // A tile for artist A on a compilation headlined by B gets the key of B's album, so the tiles
    // of its several artists ask for the same cover. The grid's own thumb map still uses the
    // tile's original albumKey.
    AlbumSummary album = tile;
    album.artist = *tile.representativeAlbumArtist;
    album.albumKey = ArtworkKey::storageKey(album.artist, album.album, album.release);
    return album;
}

// Top right corner of the cover, for the selection badge and the remove button alike. With an
// inset of 6 and a side of 22, a cover whose right edge is at 200 gets a square from 172 to 194.
QRectF shelfTileAccessoryRect(const QRectF& cover, double side)
{
    const double inset = DeviceLibraryAlbumTile::kAccessoryInset;
    return {cover.right() - inset - side, cover.top() + inset, side, side};
}

const QFont& shelfRowTitleFont()
{
    static const QFont font = ThemeStyles::font(TextStyle::Body);
    return font;
}

const QFont& shelfRowCaptionFont()
{
    static const QFont font = ThemeStyles::font(TextStyle::Caption);
    return font;
}

const QFont& shelfRowDurationFont()
{
    static const QFont font = [] {
        QFont made = ThemeStyles::font(TextStyle::Caption);
        return made;
    }();
    return font;
}

// Paints one song row: fill, selection mark, the two lines, and the remove button or duration.
class ShelfTrackRowDelegate final : public QStyledItemDelegate {
public:
    // The list is the delegate's parent and so deletes it; setItemDelegate() takes no ownership.
    explicit ShelfTrackRowDelegate(DeviceLibrarySongList& list) : QStyledItemDelegate(&list), m_list(list) {}

    // Insets above and below, then the title line, a gap of 2 and the caption line. paint()
    // centres the same two lines and gap, so a change to the gap has to be made in both.
    static int rowHeight()
    {
        return 2 * DeviceLibrarySongList::kRowVerticalInset + 2 * DeviceLibrarySongList::kContentInset
               + QFontMetrics(shelfRowTitleFont()).height() + 2 + QFontMetrics(shelfRowCaptionFont()).height();
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        // The last row is blank room under the songs. Its height comes from the model's
        // "spacerHeight" property, and a negative value counts as 0.
        if (index.data(DeviceLibraryTrackListModel::kSpacerRole).toBool())
            return {1, std::max(0, m_list.model()->property("spacerHeight").toInt())};
        return {1, rowHeight()};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // This test must come first: the spacer's row number is one past the last track, so
        // tracks().at() would fail on it.
        if (index.data(DeviceLibraryTrackListModel::kSpacerRole).toBool())
            return;
        const Track& track = m_list.tracks().at(index.row());
        const ThemeTokens& theme = m_list.tokens();
        const bool selected = m_list.isTrackSelected(track.id);
        const bool hovered = m_list.hoveredRow() == index.row();
        const bool selecting = m_list.isSelecting();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect row = option.rect.adjusted(DeviceLibrarySongList::kRowHorizontalInset, DeviceLibrarySongList::kRowVerticalInset,
                                               -DeviceLibrarySongList::kRowHorizontalInset, -DeviceLibrarySongList::kRowVerticalInset);
        const QColor fill = DeviceLibraryTrackRow::rowBackground(selected, hovered, theme);
        if (fill.alpha() > 0) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(fill);
            painter->drawRoundedRect(QRectF(row), 8, 8);
        }
        QRect content = row.adjusted(DeviceLibrarySongList::kContentInset, DeviceLibrarySongList::kContentInset,
                                     -DeviceLibrarySongList::kContentInset, -DeviceLibrarySongList::kContentInset);
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        if (selecting) {
            const int side = QFontMetrics(shelfRowTitleFont()).height();
            const QRect mark(content.left(), content.center().y() - side / 2, side, side);
            painter->drawPixmap(mark, ThemeAssets::symbolPixmap(selected ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                                                                side, selected ? theme.accent : theme.muted, dpr));
            content.setLeft(mark.right() + 1 + 12);
        }
        // The trailing item: the remove button on hover, else the duration; nothing while selecting.
        int trailing = 0;
        if (!selecting) {
            if (hovered) {
                // The same rectangle is used for the click test in mouseReleaseEvent(), so what is
                // drawn is what can be hit.
                DeviceLibraryRemoveButton::paint(*painter, QRectF(m_list.removeButtonRect(index.row())));
                trailing = int(DeviceLibraryRemoveButton::kDiameter);
            } else {
                const QString duration = DeviceLibraryTrackRow::formatDuration(track.durationSeconds);
                painter->setFont(shelfRowDurationFont());
                painter->setPen(theme.muted);
                trailing = QFontMetrics(shelfRowDurationFont()).horizontalAdvance(duration);
                painter->drawText(content, Qt::AlignRight | Qt::AlignVCenter, duration);
            }
            // Keeps 20 pixels between the text and the trailing item: with content 300 wide and a
            // duration 30 wide, 50 are held back and the text gets 250. While selecting nothing is
            // held back.
            trailing += 12 + 8;
        }
        const int textWidth = std::max(0, content.width() - trailing);
        const QFontMetrics titleMetrics(shelfRowTitleFont());
        const QFontMetrics captionMetrics(shelfRowCaptionFont());
        const int top = content.center().y() - (titleMetrics.height() + 2 + captionMetrics.height()) / 2;
        painter->setFont(shelfRowTitleFont());
        painter->setPen(theme.foreground);
        painter->drawText(QRect(content.left(), top, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          titleMetrics.elidedText(track.title, Qt::ElideRight, textWidth));
        painter->setFont(shelfRowCaptionFont());
        painter->setPen(theme.muted);
        painter->drawText(QRect(content.left(), top + titleMetrics.height() + 2, textWidth, captionMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          captionMetrics.elidedText(DeviceLibraryTrackRow::secondLine(track.artist, track.album), Qt::ElideRight, textWidth));
        painter->restore();
    }

private:
    DeviceLibrarySongList& m_list;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Album grid

DeviceLibraryAlbumGrid::DeviceLibraryAlbumGrid(ArtworkBrowseLoader* loader, BrowseArtworkEnvironment* artwork, QWidget* parent)
    : QAbstractScrollArea(parent), m_loader(loader), m_artwork(artwork)
{
    setObjectName(QStringLiteral("deviceLibraryAlbumGrid"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(40);
}

// Defined here, where AlbumGridArtworkThumb is a complete type, which destroying the unique_ptrs
// in m_thumbs needs.
DeviceLibraryAlbumGrid::~DeviceLibraryAlbumGrid() = default;

void DeviceLibraryAlbumGrid::setAlbums(const QList<AlbumSummary>& albums)
{
    m_albums = albums;
    // Old positions may name other albums now, so hover and press are dropped; a press begun on
    // the old albums cannot end as a click on the new ones. relayout() then keeps the thumbs whose
    // album key is still in view.
    m_hovered = -1;
    m_pressed = -1;
    relayout();
}

void DeviceLibraryAlbumGrid::setSelection(bool isSelecting, const QSet<QString>& selectedKeys)
{
    if (isSelecting == m_isSelecting && selectedKeys == m_selected)
        return;
    m_isSelecting = isSelecting;
    m_selected = selectedKeys;
    viewport()->update();
}

void DeviceLibraryAlbumGrid::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    viewport()->update();
}

void DeviceLibraryAlbumGrid::setBottomPadding(double padding)
{
    if (padding == m_bottomPadding)
        return;
    m_bottomPadding = padding;
    relayout();
}

// Works out the tile metrics from the width, then the scroll range, then the thumbs. The order
// matters: tile rectangles are computed from m_metrics, and which tiles are in view depends on the
// scroll value as well.
void DeviceLibraryAlbumGrid::relayout()
{
    const double measured = viewport()->width();
    // m_packingWidth is optional and may replace the measured width; an answer of 0 or less is
    // ignored. The floor of 1 below covers a viewport that has no width yet.
    double packing = m_packingWidth ? m_packingWidth(measured) : measured;
    if (packing <= 0)
        packing = measured;
    m_metrics = AlbumGridMetrics::compute({.availableWidth = std::max(1.0, packing), .preferredTileSize = kPreferredTileSize});
    // Rounds up: 13 albums in 5 columns give (13 + 4) / 5 = 3 rows, with 2 gaps between them. No
    // albums give 0 rows, and the max below keeps the gap count from becoming -1.
    const int rows = int((m_albums.size() + columns() - 1) / columns());
    const double content = 2 * kVerticalInset + m_bottomPadding + rows * rowHeight()
                           + std::max(0, rows - 1) * AlbumGridMetrics::rowVerticalSpacing;
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    // The range is the content less one viewport: content of 1000.2 in a viewport of 400 scrolls
    // to 601, rounded up so that the last fraction can be reached. Content that fits gives 0 and
    // no scrolling.
    bar->setRange(0, std::max(0, int(std::ceil(content)) - viewport()->height()));
    if (!m_albums.isEmpty())
        shelfTileLiftShadow().prepare(QSizeF(m_metrics.tileSize, m_metrics.tileSize));
    syncThumbs();
    viewport()->update();
}

// In viewport coordinates: the scroll value is taken off, so a tile scrolled out above has a
// negative y. Position 7 in 5 columns is column 2 of row 1. The rectangle is rowHeight() tall,
// while coverRect() is the square at its top.
QRectF DeviceLibraryAlbumGrid::tileRect(int position) const
{
    const int column = position % columns();
    const int row = position / columns();
    const double x = m_metrics.leadingPadding() + column * (m_metrics.tileSize + m_metrics.spacing);
    const double y = kVerticalInset + row * (rowHeight() + AlbumGridMetrics::rowVerticalSpacing) - verticalScrollBar()->value();
    return {x, y, m_metrics.tileSize, rowHeight()};
}

QRectF DeviceLibraryAlbumGrid::coverRect(int position) const
{
    const QRectF tile = tileRect(position);
    return {tile.topLeft(), QSizeF(m_metrics.tileSize, m_metrics.tileSize)};
}

QRectF DeviceLibraryAlbumGrid::removeButtonRect(int position) const
{
    return shelfTileAccessoryRect(coverRect(position), DeviceLibraryRemoveButton::kDiameter);
}

QRectF DeviceLibraryAlbumGrid::playButtonRect(int position) const
{
    const QRectF cover = coverRect(position);
    const double diameter = DeviceLibraryAlbumTile::playButtonDiameter(m_metrics.tileSize);
    const double inset = AlbumGridMetrics::hoverPlayButtonPadding(m_metrics.tileSize);
    return {cover.left() + inset, cover.bottom() - inset - diameter, diameter, diameter};
}

// The inverse of tileRect(): the scroll value is added back and the point divided by tile plus
// gap. With tiles of 150 and gaps of 20, x = 175 falls 5 into column 1, while x = 160 lies in the
// gap after column 0 and gives -1.
int DeviceLibraryAlbumGrid::tileAt(const QPoint& point) const
{
    const double y = point.y() + verticalScrollBar()->value() - kVerticalInset;
    const double x = point.x() - m_metrics.leadingPadding();
    // Needed before the division: int() cuts toward zero, so a point just left of the first column
    // would count as column 0.
    if (x < 0 || y < 0)
        return -1;
    const double columnStride = m_metrics.tileSize + m_metrics.spacing;
    const double rowStride = rowHeight() + AlbumGridMetrics::rowVerticalSpacing;
    const int column = int(x / columnStride);
    const int row = int(y / rowStride);
    // The tile's whole rectangle counts; the gaps between tiles do not.
    if (column >= columns() || x - column * columnStride > m_metrics.tileSize || y - row * rowStride > rowHeight())
        return -1;
    // The column test above matters here: a point right of the last column would otherwise name a
    // tile of the next row. The last row may be short, hence the check against the list's size.
    const int position = row * columns() + column;
    return position < m_albums.size() ? position : -1;
}

// Positions in ascending order, whole rows at a time, for the rows that touch the viewport. With a
// row stride of 200, a top of 450 and a viewport 300 high, the rows run from floor(2.25) = 2 to
// floor(3.75) = 3.
QList<int> DeviceLibraryAlbumGrid::visibleTiles() const
{
    QList<int> positions;
    if (m_albums.isEmpty())
        return positions;
    const double rowStride = rowHeight() + AlbumGridMetrics::rowVerticalSpacing;
    const double top = verticalScrollBar()->value() - kVerticalInset;
    const int firstRow = std::max(0, int(std::floor(top / rowStride)));
    const int lastRow = int(std::floor((top + viewport()->height()) / rowStride));
    for (int row = firstRow; row <= lastRow; ++row)
        for (int column = 0; column < columns(); ++column) {
            const int position = row * columns() + column;
            if (position >= m_albums.size())
                return positions;
            positions.append(position);
        }
    return positions;
}

// Keeps a thumb for each album in view by moving the survivors from m_thumbs into a new map. What
// is left in m_thumbs has gone out of view: it gets disappear() first and is destroyed when the
// new map takes over. Thumbs go by album key, not position, so one survives a new list or column
// count.
void DeviceLibraryAlbumGrid::syncThumbs()
{
    std::unordered_map<QString, std::unique_ptr<AlbumGridArtworkThumb>> kept;
    for (int position : visibleTiles()) {
        const AlbumSummary& album = m_albums[position];
        // Two tiles with one key share a thumb; a second lookup would find it already moved out of
        // m_thumbs and make another.
        if (kept.count(album.albumKey))
            continue;
        auto found = m_thumbs.find(album.albumKey);
        std::unique_ptr<AlbumGridArtworkThumb> thumb;
        if (found != m_thumbs.end()) {
            thumb = std::move(found->second);
            m_thumbs.erase(found);
            thumb->setDisplaySize(m_metrics.tileSize);
        } else {
            thumb = std::make_unique<AlbumGridArtworkThumb>(m_loader, m_artwork, artworkAlbum(album), kShelfTileCornerRadius,
                                                            m_metrics.tileSize);
            // Connected before appear(), so that a change signalled during that call still brings
            // a repaint.
            connect(thumb.get(), &AlbumGridArtworkThumb::changed, viewport(), qOverload<>(&QWidget::update));
            thumb->appear();
        }
        kept.emplace(album.albumKey, std::move(thumb));
    }
    for (auto& [key, thumb] : m_thumbs)
        thumb->disappear();
    m_thumbs = std::move(kept);
}

void DeviceLibraryAlbumGrid::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF dirty(event->rect());
    const qreal dpr = viewport()->devicePixelRatioF();
    // A screen of new covers (the shelf opening, a jump) is scaled side by side, not one by one.
    std::vector<const AlbumGridArtworkThumb*> thumbs;
    thumbs.reserve(m_thumbs.size());
    for (const auto& [key, thumb] : m_thumbs)
        thumbs.push_back(thumb.get());
    AlbumGridArtworkThumb::scaleCovers(thumbs, QSizeF(m_metrics.tileSize, m_metrics.tileSize), dpr);
    for (int position : visibleTiles()) {
        const QRectF tile = tileRect(position);
        // The 16 extra pixels allow for what a tile draws outside itself, such as the shadow, when
        // only a strip beside it is repainted.
        if (!tile.adjusted(-16, -16, 16, 16).intersects(dirty))
            continue;
        const AlbumSummary& album = m_albums[position];
        const QRectF cover = coverRect(position);
        const bool selected = m_selected.contains(album.albumKey);
        const bool hovered = m_hovered == position;
        if (!m_isSelecting)
            shelfTileLiftShadow().paint(painter, cover);
        const auto thumb = m_thumbs.find(album.albumKey);
        if (thumb != m_thumbs.end()) {
            if (thumb->second->needsCoverScaled(cover.size(), dpr))
                thumb->second->scaleCover(cover.size(), dpr);
            thumb->second->paint(painter, cover, m_tokens);
        }
        if (!m_isSelecting && hovered) {
            ArtworkHoverCornerScrim{true, 0.54, 0.5}.paint(painter, cover);
            ArtworkHoverPlayButton::paint(painter, playButtonRect(position), 0, m_tokens);
            DeviceLibraryRemoveButton::paint(painter, removeButtonRect(position));
        }
        if (m_isSelecting)
            paintDeviceLibrarySelectionBadge(painter, shelfTileAccessoryRect(cover, 22), selected, m_tokens);
        if (selected) {
            // A stroke is centred on its path, so the path is moved in by half the ring's width
            // and the ring stays inside the cover. The corner radius shrinks by the same half, so
            // the ring's outer edge still follows the cover's corners.
            const double half = DeviceLibraryAlbumTile::kRingWidth / 2;
            painter.setPen(QPen(withOpacity(m_tokens.accent, 0.92), DeviceLibraryAlbumTile::kRingWidth));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(cover.adjusted(half, half, -half, -half), kShelfTileCornerRadius - half, kShelfTileCornerRadius - half);
        }
        const int width = int(m_metrics.tileSize);
        const int captionTop = int(cover.bottom() + AlbumGridMetrics::tileArtToCaptionSpacing);
        using Style = AlbumGridCaptionText::Style;
        AlbumGridCaptionText::paint(painter, int(tile.left()), captionTop, width, album.album, Style::albumTitle, m_tokens.foreground);
        AlbumGridCaptionText::paint(painter, int(tile.left()), captionTop + AlbumGridCaptionText::lineHeight(Style::albumTitle) + 1,
                                    width, album.artist, Style::artist, m_tokens.muted);
    }
}

void DeviceLibraryAlbumGrid::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

// Tiles are placed from the scroll value when painted, so a scroll needs just the thumbs for the
// new range and a repaint. paintEvent() draws no cover for an album without a thumb.
void DeviceLibraryAlbumGrid::scrollContentsBy(int, int)
{
    syncThumbs();
    viewport()->update();
}

void DeviceLibraryAlbumGrid::setHovered(int position)
{
    if (position == m_hovered)
        return;
    const int old = m_hovered;
    m_hovered = position;
    for (int changed : {old, position})
        if (changed >= 0 && changed < m_albums.size())
            viewport()->update(tileRect(changed).adjusted(-2, -2, 2, 2).toAlignedRect());
    viewport()->setCursor(position >= 0 && m_isSelecting ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void DeviceLibraryAlbumGrid::mouseMoveEvent(QMouseEvent* event)
{
    setHovered(tileAt(event->position().toPoint()));
    QAbstractScrollArea::mouseMoveEvent(event);
}

void DeviceLibraryAlbumGrid::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton ? tileAt(event->position().toPoint()) : -1;
    event->accept();
}

void DeviceLibraryAlbumGrid::mouseReleaseEvent(QMouseEvent* event)
{
    const int position = tileAt(event->position().toPoint());
    // Press and release must fall on the same tile. A press in a gap stored -1, and the test for
    // position >= 0 keeps a release in a gap from matching it.
    const bool click = event->button() == Qt::LeftButton && position >= 0 && position == m_pressed;
    m_pressed = -1;
    if (!click)
        return;
    const QPointF point = event->position();
    // While selecting, the whole tile toggles. Otherwise the remove button is tested first, then
    // the play button, and a click elsewhere on the tile does nothing.
    if (m_isSelecting) {
        if (m_actions.onToggleSelection)
            m_actions.onToggleSelection(position, event->modifiers());
    } else if (DeviceLibraryRemoveButton::hitTest(removeButtonRect(position), point)) {
        if (m_actions.onRemove)
            m_actions.onRemove(position);
    } else if (ArtworkHoverPlayButton::hitTest(playButtonRect(position), point)) {
        if (m_actions.onPlay)
            m_actions.onPlay(position);
    }
    event->accept();
}

void DeviceLibraryAlbumGrid::leaveEvent(QEvent* event)
{
    setHovered(-1);
    QAbstractScrollArea::leaveEvent(event);
}

// The viewport's own events arrive here, so this Leave also catches the pointer moving onto the
// scroll bar, when the area as a whole has not been left.
bool DeviceLibraryAlbumGrid::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Leave)
        setHovered(-1);
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int position = tileAt(help->pos());
        if (position >= 0 && !m_isSelecting && DeviceLibraryRemoveButton::hitTest(removeButtonRect(position), help->pos()))
            QToolTip::showText(help->globalPos(), DeviceLibraryRemoveButton::toolTip, viewport());
        else
            QToolTip::hideText();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void DeviceLibraryAlbumGrid::contextMenuEvent(QContextMenuEvent* event)
{
    const int position = tileAt(viewport()->mapFrom(this, event->pos()));
    if (position < 0 || !m_actions.onContextMenu) {
        event->ignore();
        return;
    }
    m_actions.onContextMenu(position, event->globalPos());
    event->accept();
}

// ---------------------------------------------------------------------------------------------
// Song list

void DeviceLibraryTrackListModel::setTracks(const QList<Track>& tracks)
{
    beginResetModel();
    m_tracks = tracks;
    endResetModel();
}

void DeviceLibraryTrackListModel::setSpacerHeight(int height)
{
    if (height == m_spacerHeight)
        return;
    m_spacerHeight = height;
    // The delegate reads the height by this property name, so the name must match the one in its
    // sizeHint().
    setProperty("spacerHeight", height);
    const QModelIndex spacer = index(int(m_tracks.size()));
    Q_EMIT dataChanged(spacer, spacer);
    Q_EMIT layoutChanged();
}

// One row more than there are tracks: 3 tracks give rows 0 to 2 and the spacer at row 3, and an
// empty list still has the spacer at row 0. A valid parent has no rows, as the list is flat.
int DeviceLibraryTrackListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_tracks.size()) + 1;
}

QVariant DeviceLibraryTrackListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const bool spacer = index.row() >= m_tracks.size();
    if (role == kSpacerRole)
        return spacer;
    if (spacer)
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return m_tracks[index.row()].title;
    return {};
}

DeviceLibrarySongList::DeviceLibrarySongList(QWidget* parent) : QListView(parent), m_model(new DeviceLibraryTrackListModel(this))
{
    setObjectName(QStringLiteral("deviceLibrarySongList"));
    m_model->setProperty("spacerHeight", m_model->spacerHeight());
    setModel(m_model);
    setItemDelegate(new ShelfTrackRowDelegate(*this));
    setFrameShape(QFrame::NoFrame);
    // The view's own selection is off: chosen songs are kept as track ids in m_selected, which
    // still hold when the rows change.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(false); // the spacer row is taller
    // A device's few thousand rows are measured a batch per turn, not all in one frame.
    setLayoutMode(QListView::Batched);
    setBatchSize(200);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
}

void DeviceLibrarySongList::setTracks(const QList<Track>& tracks)
{
    m_hovered = -1;
    m_pressed = -1;
    m_model->setTracks(tracks);
}

void DeviceLibrarySongList::setSelection(bool isSelecting, const QSet<qint64>& selectedIds)
{
    if (isSelecting == m_isSelecting && selectedIds == m_selected)
        return;
    m_isSelecting = isSelecting;
    m_selected = selectedIds;
    viewport()->update();
}

void DeviceLibrarySongList::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    viewport()->update();
}

void DeviceLibrarySongList::setBottomPadding(int padding) { m_model->setSpacerHeight(padding); }

QRect DeviceLibrarySongList::rowContentRect(int row) const
{
    return visualRect(m_model->index(row)).adjusted(kRowHorizontalInset + kContentInset, kRowVerticalInset + kContentInset,
                                                    -kRowHorizontalInset - kContentInset, -kRowVerticalInset - kContentInset);
}

// QRect::right() is the last pixel inside, one less than the edge: content from 0 to 99 and a side
// of 20 give x = 80, filling 80 to 99.
QRect DeviceLibrarySongList::removeButtonRect(int row) const
{
    const QRect content = rowContentRect(row);
    const int side = int(DeviceLibraryRemoveButton::kDiameter);
    return {content.right() + 1 - side, content.center().y() - side / 2, side, side};
}

void DeviceLibrarySongList::setHovered(int row)
{
    if (row >= m_model->tracks().size())
        row = -1;
    if (row == m_hovered)
        return;
    const int old = m_hovered;
    m_hovered = row;
    for (int changed : {old, row})
        if (changed >= 0)
            viewport()->update(visualRect(m_model->index(changed)));
}

void DeviceLibrarySongList::mouseMoveEvent(QMouseEvent* event)
{
    setHovered(indexAt(event->position().toPoint()).row());
}

void DeviceLibrarySongList::mousePressEvent(QMouseEvent* event)
{
    const int row = indexAt(event->position().toPoint()).row();
    // A press on the spacer row is stored as -1, so a release there cannot match it and no
    // callback gets a row without a track.
    m_pressed = event->button() == Qt::LeftButton && row >= 0 && row < m_model->tracks().size() ? row : -1;
    event->accept();
}

void DeviceLibrarySongList::mouseReleaseEvent(QMouseEvent* event)
{
    const int row = indexAt(event->position().toPoint()).row();
    const bool click = event->button() == Qt::LeftButton && row >= 0 && row == m_pressed;
    m_pressed = -1;
    event->accept();
    if (!click)
        return;
    // Outside selection only the remove button acts, and only on the hovered row, since it is
    // drawn there alone.
    if (m_isSelecting) {
        if (m_actions.onToggleSelection)
            m_actions.onToggleSelection(row, event->modifiers());
    } else if (m_hovered == row && DeviceLibraryRemoveButton::hitTest(QRectF(removeButtonRect(row)), event->position())) {
        if (m_actions.onRemove)
            m_actions.onRemove(row);
    }
}

void DeviceLibrarySongList::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A second press is one more click: selection toggles again; outside it rows have no play action.
    mousePressEvent(event);
}

void DeviceLibrarySongList::leaveEvent(QEvent* event)
{
    setHovered(-1);
    QListView::leaveEvent(event);
}

void DeviceLibrarySongList::contextMenuEvent(QContextMenuEvent* event)
{
    const int row = indexAt(viewport()->mapFrom(this, event->pos())).row();
    // Unlike the grid, the list offers no menu while selecting, and the spacer row has no track to
    // act on. An ignored event goes on to the parent widget.
    if (row < 0 || row >= m_model->tracks().size() || m_isSelecting || !m_actions.onContextMenu) {
        event->ignore();
        return;
    }
    m_actions.onContextMenu(row, event->globalPos());
    event->accept();
}

} // namespace kavro
