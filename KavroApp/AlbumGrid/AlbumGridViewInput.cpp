// Pointer, keyboard and accessibility: hits on the tiles in view go to their cells.

#include "KavroApp/AlbumGrid/AlbumGridView.h"

#include "KavroApp/AlbumGrid/AlbumGridCell.h"
#include "KavroApp/AlbumGrid/AlbumGridMarquee.h"
#include "KavroApp/AlbumGrid/AlbumGridYearSectionsHost.h"
#include "KavroApp/Browse/AlbumContextMenu.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDrag>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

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

QAccessibleInterface* albumGridAccessibleFactory(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget && widget->property(kViewportProperty).toBool())
        return new AlbumGridViewportAccessible(widget);
    // The stock scroll-area interface lists only the viewport and the scroll bars, which would
    // leave the skeleton and the empty state (children of the view, shown while the viewport is
    // hidden) out of the tree; this one lists every child widget.
    if (qobject_cast<AlbumGridView*>(object))
        return new QAccessibleWidget(widget, QAccessible::Client);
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
    return accessibleTiles() + m_years->accessibleChildren();
}

void AlbumGridView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (handleEscape())
            event->accept();
        else
            event->ignore();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

} // namespace kavro
