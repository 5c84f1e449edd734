/*
 * Tracks the keyboard's tile by name rather than by widget, since only live rows have cells. A key
 * press turns the name into an index, works out the target, and moveTo scrolls its row in before
 * sync marks the cell, announces it and places the ring. Focus, list, layout and scroll changes
 * also end in sync, which first lets followChange replace a name that left the list and then notes
 * the neighbours the next such change will need. Two dynamic properties on the cells carry the
 * state to the accessible interface.
 */
#include "KavroApp/Artists/RoundGridKeys.h"

#include "KavroApp/Model/ListKeys.h"

#include <algorithm>
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

namespace kavro {

namespace {

constexpr int kRingGap = 2;
constexpr int kRingWidth = 2;
constexpr double kRoundedArtRadius = 8;
// Tiles kept either side of the keys' own: enough for any removal made around them at once.
constexpr qint64 kNeighbours = 64;
// On every cell of a round grid; true on the one the keys stand on while the grid has the focus.
constexpr const char* kCellProperty = "kavroRoundGridCell";
constexpr const char* kKeyProperty = "kavroRoundGridKeyTile";

// The stock button interface, focusable and focused as the grid says.
class CellAccessible final : public QAccessibleWidget {
public:
    explicit CellAccessible(QAbstractButton* cell) : QAccessibleWidget(cell, QAccessible::Button) {}

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.focusable = true;
        // The grid holds the real focus, so the cell's own says nothing; sync sets this property
        // on the one cell the keys stand on.
        s.focused = widget()->property(kKeyProperty).toBool();
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (name == pressAction())
            static_cast<QAbstractButton*>(widget())->click();
    }
};

QAccessibleInterface* cellFactory(const QString&, QObject* object)
{
    // Null lets Qt go on to its other factories, so buttons that are not marked keep their usual
    // interface.
    auto* cell = qobject_cast<QAbstractButton*>(object);
    return cell && cell->property(kCellProperty).toBool() ? new CellAccessible(cell) : nullptr;
}

} // namespace

class RoundGridKeys::Ring final : public QWidget {
public:
    Ring(QWidget* parent, Art art) : QWidget(parent), m_art(art)
    {
        // The ring is raised above the cell it surrounds, so clicks have to pass through it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setObjectName(QStringLiteral("roundGridKeyRing"));
        // Hidden explicitly, or showing the viewport would also show the ring before sync has
        // placed it.
        hide();
    }
    QColor color;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(color.isValid() ? color : palette().color(QPalette::Highlight), kRingWidth));
        // A pen is centred on its path, so the rectangle is pulled in by half the width, 1, to
        // keep the stroke inside the widget. The rounded ring's centre line then has the radius 8
        // + 2 + 1 = 11, concentric with the artwork's corner.
        const qreal half = kRingWidth / 2.0;
        const QRectF ring = QRectF(rect()).adjusted(half, half, -half, -half);
        if (m_art == Art::round)
            painter.drawEllipse(ring);
        else
            painter.drawRoundedRect(ring, kRoundedArtRadius + kRingGap + half, kRoundedArtRadius + kRingGap + half);
    }

private:
    Art m_art;
};

RoundGridKeys::RoundGridKeys(QAbstractScrollArea& grid, Tiles tiles, Art art)
    : QObject(&grid), m_grid(grid), m_tiles(std::move(tiles)), m_art(art), m_ring(new Ring(grid.viewport(), art))
{
    installAccessibility();
}

RoundGridKeys::~RoundGridKeys() = default;

void RoundGridKeys::installAccessibility()
{
    // A function-local static runs its lambda once, so the factory is installed a single time
    // however many grids and cells call this.
    static const bool installed = [] {
        QAccessible::installFactory(cellFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void RoundGridKeys::setAccent(const QColor& accent)
{
    m_ring->color = accent;
    m_ring->update();
}

std::optional<QString> RoundGridKeys::keyTile() const
{
    return m_grid.hasFocus() ? m_key : std::nullopt;
}

qint64 RoundGridKeys::keyIndex() const
{
    if (!m_key)
        return -1;
    const qint64 count = m_tiles.count();
    // The hint is checked by name because a new list can put another tile at that index. A match
    // costs one lookup, a miss walks the list. With repeated names the hint keeps the tile stood
    // on, while the walk finds the first.
    if (m_keyIndexHint >= 0 && m_keyIndexHint < count && m_tiles.name(m_keyIndexHint) == *m_key)
        return m_keyIndexHint;
    for (qint64 i = 0; i < count; ++i)
        if (m_tiles.name(i) == *m_key)
            return m_keyIndexHint = i;
    return m_keyIndexHint = -1;
}

void RoundGridKeys::followChange()
{
    if (!m_key || m_keyNeighbours.isEmpty() || keyIndex() >= 0)
        return;
    const qint64 count = m_tiles.count();
    // An empty list leaves the key and its neighbours untouched, so they can still be matched once
    // the list fills again.
    if (count <= 0)
        return;
    QHash<QString, qsizetype> listed;
    listed.reserve(count);
    // Runs backwards so that the first of any repeated names wins: A, B, A leaves A at 0.
    for (qint64 i = count - 1; i >= 0; --i)
        listed.insert(m_tiles.name(i), i);
    const std::optional<qsizetype> next =
        ListKeys::indexAfterChangeWith(m_keyNeighbours, *m_key, [&listed](const QString& name) { return listed.value(name, -1); });
    if (next) {
        // The key is replaced before the scroll: if scrolling calls sync, the nested followChange
        // finds a listed tile and returns at once.
        m_key = m_tiles.name(m_keyIndexHint = *next);
        m_tiles.revealRow(m_tiles.rowOf(*next));
    }
}

void RoundGridKeys::noteNeighbours(qint64 at)
{
    const qint64 count = m_tiles.count();
    // A negative index keeps the last neighbours noted, which followChange needs precisely when
    // the tile is gone.
    if (at < 0 || (at == m_neighboursAt && count == m_neighboursCount))
        return;
    m_neighboursAt = at;
    m_neighboursCount = count;
    m_keyNeighbours.clear();
    // The window is cut at both ends of the list and includes the tile itself: 36 to 164 for tile
    // 100 of 1000, 0 to 49 for tile 10 of 50.
    for (qint64 i = std::max<qint64>(0, at - kNeighbours); i <= std::min(count - 1, at + kNeighbours); ++i)
        m_keyNeighbours.append(m_tiles.name(i));
}

void RoundGridKeys::focusIn()
{
    // Goes first so that a tile removed while the focus was elsewhere hands over to a neighbour;
    // the first in view is only the fallback.
    followChange();
    // Focus that finds no tile to stand on stands on the first in view, so the keys have a start.
    if (keyIndex() < 0)
        if (const qint64 first = m_tiles.firstInView(); first >= 0)
            m_key = m_tiles.name(m_keyIndexHint = first);
    sync();
}

// With hasFocus now false, sync clears the mark and hides the ring but leaves m_key, so returning
// focus finds the same tile.
void RoundGridKeys::focusOut() { sync(); }

bool RoundGridKeys::keyPress(QKeyEvent* event)
{
    // Only keys on the grid or a tile: the header's Play passes its Menu key up here too.
    const QWidget* focus = QApplication::focusWidget();
    if (focus != &m_grid && !(focus && focus->property(kCellProperty).toBool()))
        return false;
    const qint64 count = m_tiles.count();
    if (count <= 0)
        return false;
    // With no listed tile, the press picks one as focus would and then acts from it: with tile 0
    // first in view, Right lands on tile 1.
    if (keyIndex() < 0)
        focusIn();
    const qint64 at = keyIndex();
    if (at < 0)
        return false;
    // Qt sets KeypadModifier on number pad keys, and on macOS on the arrows too, so it must not
    // count as a modifier here.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    const bool menu = (key == Qt::Key_F10 && modifiers == Qt::ShiftModifier) || (key == Qt::Key_Menu && modifiers == Qt::NoModifier);
    if (!menu && modifiers != Qt::NoModifier)
        return false;
    // The row above or below, at the same column or the row's last tile.
    const auto stepRow = [&](int step) -> qint64 {
        const qint64 row = m_tiles.rowOf(at) + step;
        const qint64 lastRow = m_tiles.rowOf(count - 1);
        if (row < 0 || row > lastRow)
            return at;
        const qint64 start = m_tiles.rowStart(row);
        const qint64 end = row == lastRow ? count : m_tiles.rowStart(row + 1);
        // With 12 tiles in rows of 5, Down from tile 8 (column 3) aims at 13 and is held to 11.
        // The column is not remembered: Up from 11 goes to 6.
        return std::min(start + (at - m_tiles.rowStart(m_tiles.rowOf(at))), end - 1);
    };
    switch (key) {
    // Left and Right follow reading order across row ends and stop at the first and last tile,
    // where the press still counts as used.
    case Qt::Key_Left: moveTo(std::max<qint64>(0, at - 1)); return true;
    case Qt::Key_Right: moveTo(std::min(count - 1, at + 1)); return true;
    case Qt::Key_Up: moveTo(stepRow(-1)); return true;
    case Qt::Key_Down: moveTo(stepRow(1)); return true;
    case Qt::Key_Home: moveTo(0); return true;
    case Qt::Key_End: moveTo(count - 1); return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: break;
    default:
        if (!menu)
            return false;
    }
    moveTo(at); // on screen first: a page opens from it, a menu beside it
    QAbstractButton* cell = m_tiles.liveCell(at);
    if (!cell)
        return true;
    if (menu) {
        // The event goes straight to the cell, which does not hold the focus, with its centre
        // standing in for the pointer's position.
        const QPoint centre = cell->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Keyboard, centre, cell->mapToGlobal(centre));
        QCoreApplication::sendEvent(cell, &event);
    } else {
        cell->click();
    }
    return true;
}

void RoundGridKeys::markCell(QAbstractButton* cell)
{
    installAccessibility();
    // Set before the interface is queried, because the query may create one and cellFactory checks
    // this property.
    cell->setProperty(kCellProperty, true);
    // An interface made while the cell was built (its name set) is the stock one: made again, it is ours.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(cell); made && !dynamic_cast<CellAccessible*>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

void RoundGridKeys::moveTo(qint64 index)
{
    m_key = m_tiles.name(m_keyIndexHint = index);
    // Scrolls before sync, so that the row is live and there is a cell to mark.
    m_tiles.revealRow(m_tiles.rowOf(index));
    sync();
}

void RoundGridKeys::sync()
{
    const bool focused = m_grid.hasFocus();
    if (focused)
        followChange();
    // Without the focus the index is -1, which leads to no cell, no mark and no ring.
    const qint64 at = focused ? keyIndex() : -1;
    if (focused)
        noteNeighbours(at);
    QAbstractButton* cell = at >= 0 ? m_tiles.liveCell(at) : nullptr;
    if (m_marked != cell) {
        if (m_marked)
            m_marked->setProperty(kKeyProperty, false);
        m_marked = cell;
        if (cell) {
            // Set before announcing, since a client that answers by asking for the state is told
            // what this property holds.
            cell->setProperty(kKeyProperty, true);
            announce(cell);
        }
    }
    // A tile whose row is not live has no cell: the ring hides but m_key stays, so a later sync
    // can draw it again.
    if (!cell || !cell->isVisible()) {
        m_ring->hide();
        return;
    }
    // Around the artwork: the square at the top of the cell, as wide as it.
    const int out = kRingGap + kRingWidth;
    const QRect art(cell->geometry().topLeft(), QSize(cell->width(), cell->width()));
    // A cell at (100, 50) and 160 wide gets a ring widget at (96, 46), 168 square.
    m_ring->setGeometry(art.adjusted(-out, -out, out, out));
    // Cells created after the ring stack above it, so it is raised on each placement.
    m_ring->raise();
    m_ring->show();
    m_ring->update();
}

void revealGridRow(QScrollBar& bar, double top, double height, double margin, int viewHeight)
{
    // The margin shrinks when the view is tight: a row of 200 in a view of 220 leaves 10 a side,
    // so a margin of 24 becomes 10, and 0 once the row is taller than the view.
    const double room = std::max(0.0, (viewHeight - height) / 2);
    const double clear = std::min(margin, room);
    if (top - clear < bar.value())
        bar.setValue(int(std::floor(top - clear)));
    else if (top + height + clear > bar.value() + viewHeight)
        bar.setValue(int(std::ceil(top + height + clear - viewHeight)));
}

void RoundGridKeys::announce(QAbstractButton* cell)
{
    QAccessibleEvent focus(cell, QAccessible::Focus);
    QAccessible::updateAccessibility(&focus);
}

} // namespace kavro
