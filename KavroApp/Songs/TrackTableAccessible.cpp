/*
 * Presents a ConfigurableTrackTable to Qt's accessibility layer as one Table with header and body
 * cells beneath it. Table creates a cell the first time it is asked for, registers it and keeps it
 * by position until its own destruction; a cell holds just the widget and its coordinates and
 * reads everything else from the table on demand. When a cell is queried while its words are
 * pending, it leaves its key with Table, and the table's cellWordsArrived signal later makes Table
 * announce the cells that have settled. The factory at the end is what ties the widget class to
 * Table, and the casts in Cell depend on it.
 */
#include "KavroApp/Songs/TrackTableAccessible.h"

#include "KavroApp/Songs/ConfigurableTrackTable.h"
#include "KavroApp/Songs/TrackTableModel.h"
#include "KavroApp/Support/LeafAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QHeaderView>
#include <QPointer>
#include <QSet>

namespace kavro::TrackTableAccessible {

namespace {

// Declared early because Cell has to reach its Table, while Table creates Cells; the Cell members
// that need the full type are defined after Table.
class Table;

// Stands for a position, not for a track: after a sort or an insertion the same object speaks for
// whichever row now sits at m_row.
class Cell final : public LeafAccessible, public QAccessibleTableCellInterface {
public:
    Cell(ConfigurableTrackTable* table, int row, int column) : LeafAccessible(table), m_table(table), m_row(row), m_column(column) {}

    bool isValid() const override
    {
        // The guarded pointer covers a destroyed widget and the counts cover a list that has
        // shrunk. Negative positions need no test because cellAt() refuses them before a Cell is
        // made.
        return m_table && m_row < m_table->rows().rowCount() && m_column < m_table->rows().columnCount();
    }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        if (t == QAccessible::Name) {
            // Called for its side effect: asking for a name that is not there yet is what books
            // the later announcement.
            notePending();
            // The focused cell speaks for its whole row, so moving through the list reads each
            // track in full; the other cells give their own column alone.
            return isFocusedCell() ? m_table->accessibleRowText(m_row) : m_table->accessibleCellText(m_row, m_column);
        }
        if (t == QAccessible::Description)
            return m_table->accessibleRowState(m_row);
        return {};
    }
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect local = localRect();
        return QRect(m_table->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override
    {
        QAccessible::State s = itemState();
        // An invalid cell may have lost its widget, and everything below dereferences it.
        if (s.invalid)
            return s;
        // Selection goes by row, so all cells of the current row report it, while focus belongs to
        // the single cell at the current column.
        s.selected = m_table->currentIndex().row() == m_row;
        s.focused = isFocusedCell();
        const QRect shown = m_table->viewport()->rect();
        const QRect local = localRect();
        // Only what is on screen shows: a row scrolled away or a table on a page not shown does not.
        if (!m_table->isVisible() || !shown.intersects(local))
            s.invisible = true;
        if (!shown.intersects(local))
            s.offscreen = true;
        // Empty words of a row still being read are no answer: the reader waits for the change.
        s.busy = notePending();
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast matters because the function returns void*: the table-cell base sits at another
        // address within the object than the first base, and a plain this would hand out the wrong
        // one.
        return type == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface*>(this) : nullptr;
    }

    bool isSelected() const override { return m_table && m_table->currentIndex().row() == m_row; }
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return m_column; }
    int rowIndex() const override { return m_row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

private:
    // Whether the cell's words are still being read; a pending cell is announced once they come.
    bool notePending() const;
    bool isFocusedCell() const
    {
        const QModelIndex current = m_table->currentIndex();
        return m_table->hasFocus() && current.row() == m_row && current.column() == m_column;
    }
    // In the viewport's coordinates.
    QRect localRect() const { return m_table->visualRect(m_table->rows().index(m_row, m_column)); }

    // Turns null by itself when the widget is destroyed, which the validity checks rely on.
    QPointer<ConfigurableTrackTable> m_table;
    int m_row;
    int m_column;
};

// A column's header as a cell of its own (its name read by the header's accessible text).
class HeaderCell final : public LeafAccessible {
public:
    HeaderCell(ConfigurableTrackTable* table, int column) : LeafAccessible(table), m_table(table), m_column(column) {}
    bool isValid() const override { return m_table && m_column < m_table->rows().columnCount(); }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid() || t != QAccessible::Name)
            return {};
        return m_table->rows().headerData(m_column, Qt::Horizontal, Qt::AccessibleTextRole).toString();
    }
    QRect rect() const override
    {
        if (!isValid())
            return {};
        QHeaderView* header = m_table->horizontalHeader();
        // Section positions already include the horizontal scroll and are relative to the header's
        // viewport, so that is the widget to map from, not the table's viewport.
        const QRect local(header->sectionViewportPosition(m_column), 0, header->sectionSize(m_column), header->height());
        return QRect(header->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::ColumnHeader; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.invalid = !isValid();
        s.invisible = !m_table || !m_table->isVisible();
        return s;
    }

private:
    QPointer<ConfigurableTrackTable> m_table;
    int m_column;
};

class Table final : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit Table(ConfigurableTrackTable* table) : QAccessibleWidget(table, QAccessible::Table)
    {
        // The widget is the connection's context, so the connection ends with the widget, but the
        // lambda captures this Table, which can go first. The handle is kept so that the
        // destructor can cut it.
        m_arrivals = QObject::connect(table, &ConfigurableTrackTable::cellWordsArrived, table, [this] { announceArrived(); });
    }
    ~Table() override
    {
        // Disconnected before anything else, so that a later signal cannot call into a destroyed
        // Table. The cells were handed to Qt's accessibility cache on registration, so they are
        // removed through it by id instead of being deleted directly.
        QObject::disconnect(m_arrivals);
        for (QAccessibleInterface* cell : std::as_const(m_cells))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(cell));
        for (QAccessibleInterface* cell : std::as_const(m_headers))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(cell));
    }

    // The cast holds because factory() builds a Table for this widget class alone.
    ConfigurableTrackTable* view() const { return static_cast<ConfigurableTrackTable*>(widget()); }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return QStringLiteral("Songs");
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.focusable = true;
        return s;
    }

    // Children: the column headers, then the cells row by row, for every row of the list.
    int childCount() const override { return columnCount() * (view()->rows().rowCount() + 1); }
    QAccessibleInterface* child(int index) const override
    {
        const int columns = columnCount();
        if (index < 0 || columns == 0 || index >= childCount())
            return nullptr;
        if (index < columns)
            return header(index);
        // Undoes childIndex(). With 5 columns, child 13 is row 13 / 5 - 1 = 1, column 13 % 5 = 3,
        // and childIndex(1, 3, 5) gives (1 + 1) * 5 + 3 = 13 again.
        return cellAt(index / columns - 1, index % columns);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child)
            return -1;
        // Body cells know their position, so their index is computed; headers are looked up by
        // identity, their key being both column and child index. The const_cast is needed because
        // tableCellInterface() is not a const member.
        if (QAccessibleTableCellInterface* cell = const_cast<QAccessibleInterface*>(child)->tableCellInterface())
            return childIndex(cell->rowIndex(), cell->columnIndex(), columnCount());
        for (auto it = m_headers.cbegin(); it != m_headers.cend(); ++it)
            if (it.value() == child)
                return it.key();
        return -1;
    }
    // Takes screen coordinates and answers with body cells only; a point where the view has no
    // index gives null.
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QPoint local = view()->viewport()->mapFromGlobal(QPoint(x, y));
        const QModelIndex index = view()->indexAt(local);
        return index.isValid() ? cellAt(index.row(), index.column()) : nullptr;
    }

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override
    {
        // A cell of a row not loaded yet has the list read the row when its words are asked for.
        if (row < 0 || column < 0 || row >= view()->rows().rowCount() || column >= columnCount())
            return nullptr;
        // The reference points into the hash and is void after another insertion, so nothing
        // between here and the return may ask for a different cell. A new slot starts as null,
        // which is what marks the cell as not yet made.
        QAccessibleInterface*& cell = m_cells[cellKey(row, column)];
        if (!cell) {
            cell = new Cell(view(), row, column);
            QAccessible::registerAccessibleInterface(cell);
        }
        return cell;
    }
    QAccessibleInterface* header(int column) const
    {
        QAccessibleInterface*& cell = m_headers[column];
        if (!cell) {
            cell = new HeaderCell(view(), column);
            QAccessible::registerAccessibleInterface(cell);
        }
        return cell;
    }
    int selectedCellCount() const override { return selectedRowCount() * columnCount(); }
    QList<QAccessibleInterface*> selectedCells() const override
    {
        QList<QAccessibleInterface*> out;
        for (int row : selectedRows())
            for (int column = 0; column < columnCount(); ++column)
                out.append(cellAt(row, column));
        return out;
    }
    QString columnDescription(int column) const override
    {
        return view()->rows().headerData(column, Qt::Horizontal, Qt::AccessibleTextRole).toString();
    }
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return int(selectedRows().size()); }
    int columnCount() const override { return view()->rows().columnCount(); }
    int rowCount() const override
    {
        // The whole list: a bound table counts every row of it, loaded or not.
        return view()->rows().rowCount();
    }
    QList<int> selectedColumns() const override { return {}; }
    // The current row is the whole selection, so the list holds one row or none. Without a current
    // index the row is -1 and the list is empty, which also brings the count of selected cells to
    // 0.
    QList<int> selectedRows() const override
    {
        const int row = view()->currentIndex().row();
        return row >= 0 && row < view()->rows().rowCount() ? QList<int>{row} : QList<int>{};
    }
    bool isColumnSelected(int) const override { return false; }
    // The lower bound is needed because a missing current index also has row -1, and a query for
    // row -1 would otherwise match it.
    bool isRowSelected(int row) const override { return row >= 0 && view()->currentIndex().row() == row; }
    bool selectRow(int row) override
    {
        if (row < 0 || row >= view()->rows().rowCount())
            return false;
        // Keeps the current column, so selecting a row does not move the reader sideways. With no
        // current index the column is -1 and becomes 0.
        view()->setCurrentIndex(view()->rows().index(row, std::max(0, view()->currentIndex().column())));
        return true;
    }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent*) override
    {
        // Cells read the table on every call: rows that went simply stop being valid.
    }

    void notePending(int row, int column) const { m_pending.insert(cellKey(row, column)); }
    // Each pending cell whose words came: its new name and its end of busy, as a reader expects
    // of a cell that changes.
    void announceArrived()
    {
        for (auto it = m_pending.begin(); it != m_pending.end();) {
            // Unpacks cellKey(): the high half is the row, and the cut to 32 bits leaves the
            // column.
            const int row = int(*it >> 32);
            const int column = int(quint32(*it));
            if (view()->accessibleCellPending(row, column)) {
                ++it;
                continue;
            }
            // The key is dropped even if the cell no longer exists, as a position beyond the list
            // has nothing left to announce. Erasing yields the next iterator, which is why the
            // loop header does not advance.
            it = m_pending.erase(it);
            if (row >= view()->rows().rowCount() || column >= columnCount())
                continue;
            QAccessibleInterface* cell = cellAt(row, column);
            QAccessibleEvent named(cell, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&named);
            QAccessible::State busy;
            // In a state change event a set flag means that this state changed, not that it is now
            // on. The reader then asks state(), which no longer reports busy.
            busy.busy = true;
            QAccessibleStateChangeEvent settled(cell, busy);
            QAccessible::updateAccessibility(&settled);
        }
    }

private:
    // Row in the high 32 bits, column in the low: row 2, column 3 gives 2 * 4294967296 + 3 =
    // 8589934595. Going through quint32 keeps a sign from spreading into the other half.
    static quint64 cellKey(int row, int column) { return (quint64(quint32(row)) << 32) | quint32(column); }

    QMetaObject::Connection m_arrivals;
    // These three are mutable because const queries fill them. As a set, m_pending books a cell
    // once however often it is asked.
    mutable QSet<quint64> m_pending;
    mutable QHash<quint64, QAccessibleInterface*> m_cells;
    mutable QHash<int, QAccessibleInterface*> m_headers;
};

bool Cell::notePending() const
{
    if (!m_table || !m_table->accessibleCellPending(m_row, m_column))
        return false;
    // Qt returns the interface registered for the widget, which is the Table that factory() made;
    // with a different interface for this class the cast would be wrong.
    static_cast<Table*>(QAccessible::queryAccessibleInterface(m_table.data()))->notePending(m_row, m_column);
    return true;
}

QList<QAccessibleInterface*> Cell::columnHeaderCells() const
{
    if (!m_table)
        return {};
    auto* table = static_cast<Table*>(QAccessible::queryAccessibleInterface(m_table.data()));
    return {table->header(m_column)};
}

QAccessibleInterface* factory(const QString& className, QObject* object)
{
    // Qt tries the factories with the object's class name and then with those of its base classes.
    // The name is compared as text with its namespace, so renaming the class compiles but quietly
    // brings Qt's own item-view interface back. Null tells Qt to go on looking.
    if (className == u"kavro::ConfigurableTrackTable" && object && object->isWidgetType())
        return new Table(static_cast<ConfigurableTrackTable*>(object));
    return nullptr;
}

} // namespace

void install()
{
    LeafAccessible::installOnce<factory>();
}

} // namespace kavro::TrackTableAccessible
