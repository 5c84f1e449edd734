/*
 * Lays the tiles left to right in a horizontal box layout whose last entry is a stretch, which
 * keeps them at the leading edge.
 */
#include "KavroApp/Home/HomePagedFixedTileRow.h"

#include <QHBoxLayout>

namespace kavro {

HomePagedFixedTileRow::HomePagedFixedTileRow(double, double rowHeight, double spacing, double, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(int(spacing));
    row->addStretch(1);
    setFixedHeight(int(rowHeight));
}

void HomePagedFixedTileRow::setItems(int count, Cell cell)
{
    auto* row = static_cast<QHBoxLayout*>(layout());
    // Stops at one entry, the stretch. Deleting a layout item leaves its widget alive, so both are
    // deleted.
    while (row->count() > 1) {
        QLayoutItem* item = row->takeAt(0);
        delete item->widget();
        delete item;
    }
    for (int i = 0; i < count; ++i) {
        QWidget* tile = cell(i);
        tile->setParent(this);
        row->insertWidget(i, tile);
    }
}

void HomePagedFixedTileRow::setAvailableWidth(double) {}

} // namespace kavro
