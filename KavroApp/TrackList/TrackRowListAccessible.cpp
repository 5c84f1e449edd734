/*
 * Gives a list that is painted as one widget a tree of accessible items. A List stands for the
 * widget and makes a Row the first time a child is asked for, registers it with Qt and keeps it by
 * index until the List itself goes. A Row holds no song data; it asks the surface anew on each
 * query, so it follows a rebuild. announceRow fetches its item through the same child call, so the
 * focus event names a registered item.
 */
#include "KavroApp/TrackList/TrackRowListAccessible.h"

#include "KavroApp/TrackList/TrackRowListSurface.h"
#include "KavroApp/Support/LeafAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

namespace kavro::TrackRowListAccessible {

namespace {

// Stands for a position, not a song: after a rebuild the same object describes whatever track is
// now at that index. If twelve rows shrink to eight, the item for index 9 turns invalid and must
// not reach rowAt.
class Row final : public LeafAccessible {
public:
    Row(TrackRowListSurface* list, int row) : LeafAccessible(list), m_list(list), m_row(row) {}

    bool isValid() const override { return m_list && m_row < m_list->rowCount(); }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        const TrackRowListSurface::Row& row = m_list->rowAt(m_row);
        if (t == QAccessible::Name)
            return row.title.isEmpty() ? row.track.title : row.title;
        if (t == QAccessible::Description)
            return row.isCurrentRow ? (row.transportIsPlaying ? QStringLiteral("Playing") : QStringLiteral("Paused")) : QString();
        if (t == QAccessible::Value)
            return row.durationText;
        return {};
    }
    QRect rect() const override
    {
        if (!isValid())
            return {};
        // Row rects are in the list's coordinates, while accessibility asks for screen
        // coordinates.
        const QRect local = m_list->rowAt(m_row).rect.toAlignedRect();
        return QRect(m_list->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        // An invalid item returns before the lines below, which read the list and its row.
        QAccessible::State s = itemState();
        if (s.invalid)
            return s;
        // The key row stays selected when the focus leaves the list; focused needs both.
        const bool key = m_list->keyRow() == m_row;
        s.selected = key;
        s.focused = key && m_list->hasFocus();
        // visibleRegion is clipped by parent widgets, so a row scrolled out of view counts as
        // offscreen although the list itself is visible.
        if (!m_list->isVisible() || m_list->visibleRegion().intersected(m_list->rowAt(m_row).rect.toAlignedRect()).isEmpty())
            s.offscreen = true;
        return s;
    }

private:
    QPointer<TrackRowListSurface> m_list;
    int m_row;
};

class List final : public QAccessibleWidget {
public:
    explicit List(TrackRowListSurface* list) : QAccessibleWidget(list, QAccessible::List) {}
    // The rows belong to no QObject that would take them along, so they are removed from Qt's
    // registry here.
    ~List() override
    {
        for (QAccessibleInterface* row : std::as_const(m_rows))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(row));
    }
    TrackRowListSurface* list() const { return static_cast<TrackRowListSurface*>(widget()); }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return QStringLiteral("Tracks");
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return list()->rowCount(); }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= list()->rowCount())
            return nullptr;
        // A reference into the hash: a missing index inserts null, and the assignment below fills
        // that same entry.
        QAccessibleInterface*& row = m_rows[index];
        if (!row) {
            row = new Row(list(), index);
            QAccessible::registerAccessibleInterface(row);
        }
        return row;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it)
            if (it.value() == child)
                return it.key();
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const int row = list()->rowIndexAt(QPointF(list()->mapFromGlobal(QPoint(x, y))));
        return row >= 0 ? child(row) : nullptr;
    }

private:
    mutable QHash<int, QAccessibleInterface*> m_rows;
};

QAccessibleInterface* factory(const QString&, QObject* object)
{
    if (auto* list = qobject_cast<TrackRowListSurface*>(object))
        return new List(list);
    return nullptr;
}

} // namespace

void install()
{
    LeafAccessible::installOnce<factory>();
}

void announceRow(QWidget* list, int row)
{
    // The interface is null when Qt has none for the widget; the range check covers a row that has
    // since gone.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(list);
    if (!iface || row < 0 || row >= iface->childCount())
        return;
    QAccessibleEvent focus(iface->child(row), QAccessible::Focus);
    QAccessible::updateAccessibility(&focus);
}

} // namespace kavro::TrackRowListAccessible
