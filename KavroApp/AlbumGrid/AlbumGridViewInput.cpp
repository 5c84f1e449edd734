// Pointer, keyboard and accessibility: hits on the tiles in view go to their cells.

#include "KavroApp/AlbumGrid/AlbumGridView.h"

#include "KavroApp/AlbumGrid/AlbumGridCell.h"
#include "KavroApp/AlbumGrid/AlbumGridContentTitleHeader.h"
#include "KavroApp/AlbumGrid/AlbumGridInlineExpansionPanel.h"
#include "KavroApp/AlbumGrid/AlbumGridMarquee.h"
#include "KavroApp/AlbumGrid/AlbumGridYearSectionsHost.h"
#include "KavroApp/Browse/AlbumContextMenu.h"

#include <utility>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDrag>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSet>

namespace kavro {

namespace {

const char* const kViewportProperty = "kavroAlbumGridViewport";

// The viewport as the accessibility tree sees it: a list whose children are the tiles in view.
class AlbumGridViewportAccessible final : public QAccessibleWidget {
public:
    explicit AlbumGridViewportAccessible(QWidget* viewport) : QAccessibleWidget(viewport, QAccessible::List) {}

    AlbumGridView* view() const { return qobject_cast<AlbumGridView*>(widget()->parentWidget()); }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? QStringLiteral("Albums") : QAccessibleWidget::text(t);
    }
    int childCount() const override { return view() ? int(view()->accessibleChildren().size()) : 0; }
    QAccessibleInterface* child(int index) const override
    {
        if (!view())
            return nullptr;
        const QList<QAccessibleInterface*> tiles = view()->accessibleChildren();
        return index >= 0 && index < tiles.size() ? tiles[index] : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return view() ? int(view()->accessibleChildren().indexOf(const_cast<QAccessibleInterface*>(child))) : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        if (!view())
            return nullptr;
        for (QAccessibleInterface* tile : view()->accessibleChildren())
            if (tile->rect().contains(x, y))
                return tile;
        return nullptr;
    }
};

// The view itself: it is the Tab stop that holds the focus while a tile shows it, so it is named
// as its list is, never a nameless stop.
class AlbumGridViewAccessible final : public QAccessibleWidget {
public:
    explicit AlbumGridViewAccessible(QWidget* view) : QAccessibleWidget(view, QAccessible::Client) {}
    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name)
            return QAccessibleWidget::text(t);
        const QString own = widget()->accessibleName();
        return own.isEmpty() ? QStringLiteral("Albums") : own;
    }
};

QAccessibleInterface* albumGridAccessibleFactory(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget && widget->property(kViewportProperty).toBool())
        return new AlbumGridViewportAccessible(widget);
    // The stock scroll-area interface lists only the viewport and the scroll bars, which would
    // leave the skeleton and the empty state (children of the view, shown while the viewport is
    // hidden) out of the tree; this one lists every child widget.
    if (qobject_cast<AlbumGridView*>(object))
        return new AlbumGridViewAccessible(widget);
    return nullptr;
}

void installAccessibleFactory()
{
    static const bool installed = [] {
        QAccessible::installFactory(albumGridAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

void AlbumGridView::installAccessibility()
{
    viewport()->setProperty(kViewportProperty, true);
    installAccessibleFactory();
}

std::optional<AlbumGridView::TileHit> AlbumGridView::tileAt(const QPointF& position) const
{
    if (m_contentCase != ContentCase::grid)
        return std::nullopt;
    const double y = position.y() + verticalScrollBar()->value();
    const auto [first, last] = m_geometry.rowsMeeting(y, y + 1);
    if (first > last)
        return std::nullopt;
    AlbumGridTilesRow* row = liveRow(first);
    if (!row)
        return std::nullopt;
    const auto hit = row->cellAt(m_geometry, QPointF(position.x(), y - m_geometry.rowTop(first)));
    if (!hit)
        return std::nullopt;
    return TileHit{first, hit->first, hit->second};
}

AlbumGridCell* AlbumGridView::cellOf(const std::optional<TileHit>& hit) const
{
    if (!hit)
        return nullptr;
    AlbumGridTilesRow* row = liveRow(hit->row);
    return row && hit->index < row->cellCount() ? &row->cell(hit->index) : nullptr;
}

void AlbumGridView::hoverAt(const std::optional<TileHit>& hit)
{
    const bool sameTile = hit && m_hovered && hit->row == m_hovered->row && hit->index == m_hovered->index;
    if (!sameTile)
        if (AlbumGridCell* left = cellOf(m_hovered))
            left->pointerLeft();
    m_hovered = hit;
    if (AlbumGridCell* cell = cellOf(hit))
        cell->pointerMoved(hit->local);
}

void AlbumGridView::pressAt(const QPointF& position, Qt::MouseButton button)
{
    const std::optional<TileHit> hit = tileAt(position);
    AlbumGridCell* cell = cellOf(hit);
    if (!cell) {
        // Where no tile is, a left press is a background click or the start of a rubber band.
        if (button == Qt::LeftButton && m_contentCase == ContentCase::grid)
            m_marquee->press(position + QPointF(0, verticalScrollBar()->value()));
        return;
    }
    m_keyAlbumKey = cell->inputs().album.albumKey;
    viewport()->update();
    if (cell->mousePress(hit->local, button)) {
        m_pressed = hit;
        m_pressPosition = position;
    }
}

void AlbumGridView::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    pressAt(event->position(), event->button());
}

// Qt reports the second press of a double click here; the cell counts it as a press.
void AlbumGridView::mouseDoubleClickEvent(QMouseEvent* event)
{
    pressAt(event->position(), event->button());
}

void AlbumGridView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_marquee->isPressed() && event->button() == Qt::LeftButton) {
        if (!m_marquee->release(event->position() + QPointF(0, verticalScrollBar()->value())))
            backgroundTapped();
        return;
    }
    const std::optional<TileHit> pressed = std::exchange(m_pressed, std::nullopt);
    AlbumGridCell* cell = cellOf(pressed);
    if (!cell)
        return;
    // The release in the pressed tile's coordinates: outside it the cell finds no region and does nothing.
    const QPointF local = event->position() - tileRect(pressed->row, pressed->index).topLeft();
    cell->mouseRelease(local, event->button());
}

void AlbumGridView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_marquee->isPressed() && (event->buttons() & Qt::LeftButton)) {
        m_marquee->move(event->position() + QPointF(0, verticalScrollBar()->value()), event->modifiers());
        return;
    }
    if (m_pressed && (event->buttons() & Qt::LeftButton)) {
        AlbumGridCell* cell = cellOf(m_pressed);
        const bool onCover = cell && cell->hitTest(m_pressed->local) == AlbumGridCell::Region::cover;
        if (onCover
            && (event->position() - m_pressPosition).manhattanLength() >= QApplication::startDragDistance()) {
            m_pressed.reset();
            if (QDrag* drag = cell->beginDrag(this))
                drag->exec(Qt::CopyAction);
            return;
        }
    }
    hoverAt(tileAt(event->position()));
}

void AlbumGridView::contextMenuEvent(QContextMenuEvent* event)
{
    if (event->reason() == QContextMenuEvent::Keyboard) {
        if (hasFocus())
            openKeyTileMenu();
        event->accept();
        return;
    }
    const std::optional<TileHit> hit = tileAt(event->pos());
    if (AlbumGridCell* cell = cellOf(hit)) {
        cell->contextMenu(event->globalPos());
        event->accept();
        return;
    }
    event->ignore();
}

bool AlbumGridView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Leave)
        hoverAt(std::nullopt);
    return QAbstractScrollArea::viewportEvent(event);
}

void AlbumGridView::setContextMenuHook(ContextMenuHook hook)
{
    m_contextMenuHook = std::move(hook);
}

void AlbumGridView::openTileMenu(const AlbumSummary& album, const std::optional<QList<AlbumSummary>>& bulkAlbums,
                                 const QPoint& globalPos)
{
    if (openBulkMenu(globalPos))
        return;
    // The grid holds no tracks of the album: the menu resolves them when an item needs them.
    AlbumContextMenu::popup(m_model, m_engine, {album, {}}, this, globalPos);
}

QList<QAccessibleInterface*> AlbumGridView::accessibleTiles()
{
    QList<QAccessibleInterface*> out;
    for (const auto& [index, row] : m_rows)
        for (qsizetype i = 0; i < row->cellCount(); ++i)
            out.append(row->accessibleTile(i, viewport(), [this, rowIndex = index, i] {
                return tileRect(rowIndex, i).toAlignedRect();
            }));
    return out;
}

QList<QAccessibleInterface*> AlbumGridView::accessibleChildren()
{
    // The title over the tiles and its Play and Shuffle buttons first, as they stand on screen.
    QList<QAccessibleInterface*> out;
    if (m_titleHeader && m_titleHeader->isVisible())
        if (QAccessibleInterface* header = QAccessible::queryAccessibleInterface(m_titleHeader))
            out.append(header);
    // The open album's panel after the tiles of the row it opened under, where it stands: left out,
    // a screen reader never met its title, artist, Shuffle or tracks.
    QAccessibleInterface* panel = m_panel && m_panel->isVisible() ? QAccessible::queryAccessibleInterface(m_panel) : nullptr;
    for (const auto& [index, row] : m_rows) {
        for (qsizetype i = 0; i < row->cellCount(); ++i)
            out.append(row->accessibleTile(i, viewport(), [this, rowIndex = index, i] { return tileRect(rowIndex, i).toAlignedRect(); }));
        if (panel && index == m_panel->anchoredRowIndex())
            out.append(std::exchange(panel, nullptr));
    }
    if (panel)
        out.append(panel);
    return out + m_years->accessibleChildren();
}

void AlbumGridView::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    if (key == Qt::Key_Escape && modifiers == Qt::NoModifier) {
        if (handleEscape())
            event->accept();
        else
            event->ignore();
        return;
    }
    // Keys the header's buttons or the open panel pass up are not the tiles': the Menu key on the
    // header's Play opened the first tile's menu, Remove in it.
    const bool gridHasKeys = hasFocus() && m_contentCase == ContentCase::grid;
    if (gridHasKeys && !keyTilePosition())
        takeKeyTile();
    const bool onTile = gridHasKeys && keyTilePosition().has_value();
    if (onTile && (modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier)) {
        const bool extend = modifiers == Qt::ShiftModifier;
        switch (key) {
        case Qt::Key_Up: moveKeyTile(-1, 0, extend); return;
        case Qt::Key_Down: moveKeyTile(1, 0, extend); return;
        case Qt::Key_Left: moveKeyTile(0, -1, extend); return;
        case Qt::Key_Right: moveKeyTile(0, 1, extend); return;
        case Qt::Key_Home: moveKeyTileTo(0, extend); return;
        case Qt::Key_End: moveKeyTileTo(m_state->gridAlbums().size() - 1, extend); return;
        default: break;
        }
    }
    if (onTile && modifiers == Qt::NoModifier && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        if (const std::optional<TilePosition> at = keyTilePosition())
            if (AlbumGridCell* cell = revealKeyTile(*at))
                cell->activate();
        return;
    }
    // Ctrl+Space adds the focused album to the selection or takes it out (Space plays and pauses).
    if (onTile && key == Qt::Key_Space && modifiers == Qt::ControlModifier) {
        const QList<AlbumSummary>& albums = m_state->gridAlbums();
        const qint64 index = keyAlbumIndex();
        if (index >= 0)
            m_model.albumGridSelectionState.toggleBulkSelection(albums.at(index), index);
        return;
    }
    if (m_contentCase == ContentCase::grid && event->matches(QKeySequence::SelectAll)) {
        const QList<AlbumSummary>& albums = m_state->gridAlbums();
        QSet<QString> keys;
        for (const AlbumSummary& album : albums)
            keys.insert(album.albumKey);
        m_model.albumGridSelectionState.applyMarqueeSelection(keys, false, {}, albums, false);
        return;
    }
    if (key == Qt::Key_F10 && modifiers == Qt::ShiftModifier && onTile) {
        openKeyTileMenu();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void AlbumGridView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    // Focus that arrives with no tile ringed stands on one, so the keys and the ring have a start.
    if (m_contentCase == ContentCase::grid && !keyTilePosition())
        takeKeyTile();
    noteKeyTileFocused();
    viewport()->update();
}

void AlbumGridView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    // A menu opened over the grid keeps its album: the Controls items act on it.
    const Qt::FocusReason reason = event->reason();
    if (reason != Qt::PopupFocusReason && reason != Qt::MenuBarFocusReason && reason != Qt::ActiveWindowFocusReason)
        releaseFocusedAlbum();
    viewport()->update();
}

void AlbumGridView::releaseFocusedAlbum()
{
    AlbumGridSelectionState& selection = m_model.albumGridSelectionState;
    if (m_keyAlbumKey && selection.focusedAlbumKey() == m_keyAlbumKey)
        selection.setFocusedAlbumKey(std::nullopt);
}

void AlbumGridView::takeKeyTile()
{
    const QList<AlbumSummary>& albums = m_state->gridAlbums();
    if (albums.isEmpty())
        return;
    // The open album, else the first tile of the first row in view.
    if (const auto& expanded = m_model.albumGridSelectionState.expandedAlbumKey())
        for (const AlbumSummary& album : albums)
            if (album.albumKey == *expanded) {
                m_keyAlbumKey = album.albumKey;
                return;
            }
    const double top = verticalScrollBar()->value();
    for (qint64 row = 0; row < m_geometry.rowCount(); ++row) {
        if (m_geometry.rowTop(row) + m_geometry.rowHeight() <= top)
            continue;
        const QList<AlbumSummary> inRow = m_geometry.albumsForRow(row, albums);
        if (!inRow.isEmpty()) {
            m_keyAlbumKey = inRow.first().albumKey;
            return;
        }
    }
    m_keyAlbumKey = albums.first().albumKey;
}

qint64 AlbumGridView::keyAlbumIndex() const
{
    if (!m_keyAlbumKey)
        return -1;
    const QList<AlbumSummary>& albums = m_state->gridAlbums();
    for (qsizetype i = 0; i < albums.size(); ++i)
        if (albums[i].albumKey == *m_keyAlbumKey)
            return i;
    return -1;
}

void AlbumGridView::noteKeyTileFocused()
{
    if (!hasFocus() || !m_keyAlbumKey)
        return;
    m_keyAlbumIndexSeen = keyAlbumIndex();
    // The tiles around it, in order: a removal hands the keys to the first of them after it left.
    m_keyAlbumNeighbours.clear();
    if (const QList<AlbumSummary>& albums = m_state->gridAlbums(); m_keyAlbumIndexSeen >= 0)
        for (qint64 i = std::max<qint64>(0, m_keyAlbumIndexSeen - kKeyAlbumNeighbours);
             i <= std::min<qint64>(albums.size() - 1, m_keyAlbumIndexSeen + kKeyAlbumNeighbours); ++i)
            m_keyAlbumNeighbours.append(albums.at(i).albumKey);
    m_model.albumGridSelectionState.setFocusedAlbumKey(m_keyAlbumKey);
    // Assistive technology hears the tile, not the scroll area.
    const QList<QAccessibleInterface*> tiles = accessibleTiles();
    for (QAccessibleInterface* tile : tiles)
        if (auto* cell = qobject_cast<AlbumGridCell*>(tile->object()); cell && cell->inputs().album.albumKey == *m_keyAlbumKey) {
            QAccessibleEvent focus(tile, QAccessible::Focus);
            QAccessible::updateAccessibility(&focus);
            break;
        }
}

bool AlbumGridView::isKeyTile(const QString& albumKey) const
{
    return hasFocus() && m_keyAlbumKey == albumKey;
}

void AlbumGridView::moveKeyTileTo(qint64 index, bool extend)
{
    const QList<AlbumSummary>& albums = m_state->gridAlbums();
    if (index < 0 || index >= albums.size())
        return;
    const QString key = albums.at(index).albumKey;
    for (qint64 row = 0; row < m_geometry.rowCount(); ++row) {
        const QList<AlbumSummary> inRow = m_geometry.albumsForRow(row, albums);
        for (qsizetype i = 0; i < inRow.size(); ++i)
            if (inRow[i].albumKey == key) {
                landKeyTile(TilePosition{row, i}, extend);
                return;
            }
    }
}

void AlbumGridView::landKeyTile(const TilePosition& to, bool extend)
{
    const QList<AlbumSummary>& albums = m_state->gridAlbums();
    AlbumGridSelectionState& selection = m_model.albumGridSelectionState;
    // Shift extends from where the keys stood: that album starts the selection when none is made.
    if (extend && !selection.hasSelection())
        if (const qint64 from = keyAlbumIndex(); from >= 0)
            selection.toggleBulkSelection(albums.at(from), from);
    m_keyAlbumKey = m_geometry.albumsForRow(to.row, albums).at(to.index).albumKey;
    if (extend)
        if (const qint64 target = keyAlbumIndex(); target >= 0)
            selection.extendBulkSelection(target, albums);
    revealKeyTile(to);
    noteKeyTileFocused();
    viewport()->update();
}

std::optional<AlbumGridView::TilePosition> AlbumGridView::keyTilePosition() const
{
    if (!m_keyAlbumKey || m_contentCase != ContentCase::grid)
        return std::nullopt;
    const QList<AlbumSummary>& albums = m_state->gridAlbums();
    for (qint64 row = 0; row < m_geometry.rowCount(); ++row) {
        const QList<AlbumSummary> inRow = m_geometry.albumsForRow(row, albums);
        for (qsizetype i = 0; i < inRow.size(); ++i)
            if (inRow[i].albumKey == *m_keyAlbumKey)
                return TilePosition{row, i};
    }
    return std::nullopt;
}

void AlbumGridView::moveKeyTile(int rowStep, int step, bool extend)
{
    const QList<AlbumSummary>& albums = m_state->gridAlbums();
    const qint64 rows = m_geometry.rowCount();
    const auto tilesOf = [&](qint64 row) { return m_geometry.albumsForRow(row, albums); };
    const std::optional<TilePosition> from = keyTilePosition();
    if (!from)
        return;
    TilePosition to = *from;
    if (rowStep != 0) {
        // Year headers hold no tiles: skipped. At the first or last row the ring stays.
        qint64 row = from->row + rowStep;
        while (row >= 0 && row < rows && tilesOf(row).isEmpty())
            row += rowStep;
        if (row >= 0 && row < rows)
            to = TilePosition{row, std::min(from->index, tilesOf(row).size() - 1)};
    } else if (step != 0) {
        qint64 row = from->row;
        qsizetype index = from->index + step;
        QList<AlbumSummary> inRow = tilesOf(row);
        while (index < 0 || index >= inRow.size()) {
            row += step;
            if (row < 0 || row >= rows)
                break;
            inRow = tilesOf(row);
            index = step > 0 ? 0 : inRow.size() - 1;
        }
        if (row >= 0 && row < rows)
            to = TilePosition{row, index};
    }
    landKeyTile(to, extend);
}

AlbumGridCell* AlbumGridView::revealKeyTile(const TilePosition& at)
{
    const double top = m_geometry.rowTop(at.row);
    const double bottom = top + m_geometry.rowHeight();
    QScrollBar* bar = verticalScrollBar();
    if (bottom > bar->value() + viewport()->height())
        bar->setValue(qRound(bottom - viewport()->height()));
    if (top < bar->value())
        bar->setValue(qRound(top));
    return cellOf(TileHit{at.row, at.index, {}});
}

void AlbumGridView::openKeyTileMenu()
{
    const std::optional<TilePosition> at = keyTilePosition();
    if (!at)
        return;
    if (AlbumGridCell* cell = revealKeyTile(*at)) {
        const QRectF cover = cell->coverRect().translated(tileRect(at->row, at->index).topLeft());
        cell->contextMenu(viewport()->mapToGlobal(cover.center().toPoint()));
    }
}

void AlbumGridView::paintKeyTileRing(QPainter& painter) const
{
    if (!hasFocus() || !m_keyAlbumKey)
        return;
    // Only the rows in view can hold it: a paint looks through their cells, not the whole list.
    std::optional<QRectF> cover;
    for (const auto& [index, row] : m_rows)
        for (qsizetype i = 0; i < row->cellCount() && !cover; ++i)
            if (row->cell(i).inputs().album.albumKey == *m_keyAlbumKey)
                cover = row->cell(i).coverRect().translated(tileRect(index, i).topLeft());
    if (!cover)
        return;
    painter.save();
    painter.setBrush(Qt::NoBrush);
    const double width = 2;
    painter.setPen(QPen(m_tokens.accent.isValid() ? m_tokens.accent : palette().color(QPalette::Highlight), width));
    const double out = width / 2 + 2;
    painter.drawRoundedRect(cover->adjusted(-out, -out, out, out), AlbumGridCell::kCornerRadius + out,
                            AlbumGridCell::kCornerRadius + out);
    painter.restore();
}

} // namespace kavro
