/*
 * Keeps the item list behind QLayout's add, count and take calls, leaving geometry to subclasses.
 */
#include "KavroApp/Support/OwnedItemsLayout.h"

namespace kavro {

OwnedItemsLayout::~OwnedItemsLayout()
{
    // Deleting a layout item does not delete the widget it manages.
    qDeleteAll(m_items);
}

void OwnedItemsLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
    invalidate();
}

int OwnedItemsLayout::count() const { return int(m_items.size()); }

QLayoutItem* OwnedItemsLayout::itemAt(int index) const
{
    // Null past the end is how Qt's own loops over a layout know to stop.
    return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

QLayoutItem* OwnedItemsLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    // The item leaves the list, so the caller now owns it.
    QLayoutItem* item = m_items.takeAt(index);
    invalidate();
    return item;
}

QList<QLayoutItem*> OwnedItemsLayout::visibleItems() const
{
    QList<QLayoutItem*> items;
    for (QLayoutItem* item : m_items)
        if (!item->isEmpty())
            items.append(item);
    return items;
}

} // namespace kavro
