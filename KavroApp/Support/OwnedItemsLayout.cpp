#include "KavroApp/Playlists/SmartPlaylistItemsLayout.h"

namespace kavro {

SmartPlaylistItemsLayout::~SmartPlaylistItemsLayout()
{
    qDeleteAll(m_items);
}

void SmartPlaylistItemsLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
    invalidate();
}

int SmartPlaylistItemsLayout::count() const { return int(m_items.size()); }

QLayoutItem* SmartPlaylistItemsLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

QLayoutItem* SmartPlaylistItemsLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem* item = m_items.takeAt(index);
    invalidate();
    return item;
}

QList<QLayoutItem*> SmartPlaylistItemsLayout::visibleItems() const
{
    QList<QLayoutItem*> items;
    for (QLayoutItem* item : m_items)
        if (!item->isEmpty())
            items.append(item);
    return items;
}

} // namespace kavro
