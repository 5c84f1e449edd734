/*
 * Builds the menu that controls a track table's artwork size, sort order and visible columns,
 * along with the titles of its submenus. The sort has two possible owners: the model's saved
 * profile, or a caller's LocalSort when one is passed, in which case sort picks leave the profile
 * alone. A LocalSort without a value stands for the caller's own order, "Recently favourited".
 * Check marks and titles are a snapshot taken while building, so the menu has to be built again
 * after a change. The actions keep pointers to the model and the LocalSort, and both must outlive
 * the menu.
 */
#include "KavroApp/TrackList/TrackListViewOptionsMenu.h"

#include "KavroApp/Model/LibraryModel.h"

namespace kavro::TrackListViewOptionsMenu {
namespace {

using C = TrackListColumnID;
using Item = TrackListMenuItem;

Item action(const QString& title, bool checked, std::function<void()> run)
{
    Item item;
    item.title = title;
    item.checked = checked;
    item.action = std::move(run);
    return item;
}

Item submenu(const QString& title, QList<Item> children)
{
    Item item;
    item.kind = Item::Kind::submenu;
    item.title = title;
    item.children = std::move(children);
    return item;
}

} // namespace

// Keeps the order of allColumns, which is therefore also the order of the sort menu.
QList<TrackListColumnID> sortableColumns()
{
    QList<C> columns;
    for (const C column : TrackListColumns::allColumns())
        if (TrackListColumns::isSortable(column))
            columns.append(column);
    return columns;
}

QString artworkModeTitle(TrackListArtworkMode mode)
{
    switch (mode) {
    case TrackListArtworkMode::off: return QStringLiteral("Off");
    case TrackListArtworkMode::small: return QStringLiteral("Small");
    case TrackListArtworkMode::large: return QStringLiteral("Large");
    }
    return {};
}


QString sortMenuTitle(const LibraryModel& model, const LocalSort* localSort)
{
    // Must come first: the lines below dereference the local value, which is empty in the caller's
    // own order.
    if (localSort && !localSort->value)
        return QStringLiteral("Sort: Recently favourited");
    const TrackListViewOptionsProfile profile = model.trackListViewOptions().normalized();
    const C column = localSort ? localSort->value->column : profile.sortColumn;
    const bool ascending = localSort ? localSort->value->ascending : profile.sortAscending;
    // The down arrow needs a sortable column as well as a descending flag. An unsortable column
    // gets the up arrow whatever its flag says.
    const bool descending = TrackListColumns::isSortable(column) && !ascending;
    return QStringLiteral("Sort: ") + TrackListColumns::title(column) + u' ' + (descending ? QChar(0x2193) : QChar(0x2191));
}

QString artworkMenuTitle(const LibraryModel& model)
{
    return QStringLiteral("Artwork: ") + artworkModeTitle(model.trackListViewOptions().artworkMode);
}

QList<TrackListMenuItem> items(LibraryModel& model, LocalSort* localSort)
{
    // Check marks are read from the normalized profile, the same form that the sort actions read
    // again when they run.
    const TrackListViewOptionsProfile profile = model.trackListViewOptions().normalized();
    const QList<C> sortable = sortableColumns();
    // Stays empty in the caller's own order, so no column is checked and the direction items are
    // disabled.
    std::optional<C> activeColumn;
    if (!localSort)
        activeColumn = profile.sortColumn;
    else if (localSort->value)
        activeColumn = localSort->value->column;
    // The caller's own order counts as ascending, which leaves "Ascending" checked although it is
    // disabled.
    const bool activeAscending = localSort ? (!localSort->value || localSort->value->ascending) : profile.sortAscending;
    LibraryModel* m = &model;

    QList<Item> artwork;
    for (const TrackListArtworkMode mode : TrackListColumns::allArtworkModes())
        artwork.append(action(artworkModeTitle(mode), mode == profile.artworkMode, [m, mode] { m->setTrackListArtworkMode(mode); }));

    QList<Item> sort;
    if (localSort) {
        // Offered only with a LocalSort, as the profile has no such order. Clearing the value is
        // what selects it.
        sort.append(action(QStringLiteral("Recently favourited"), !localSort->value, [localSort] { localSort->value.reset(); }));
        sort.append(Item::divider());
    }
    for (const C column : sortable) {
        // The direction is looked up when the item runs, not when the menu is built. With a local
        // sort of title descending, picking artist gives artist descending.
        sort.append(action(TrackListColumns::title(column), activeColumn == column, [m, localSort, column] {
            // Picking a column keeps the direction in force; leaving the caller's order starts
            // from the profile's.
            const bool direction = localSort && localSort->value ? localSort->value->ascending
                                                                 : m->trackListViewOptions().normalized().sortAscending;
            if (localSort)
                localSort->value = TrackListColumnSort{column, direction};
            else
                m->setTrackListSort(column, direction);
        }));
    }
    sort.append(Item::divider());
    // A direction means something only for a sortable active column; otherwise both items are
    // shown but disabled.
    const bool directionEnabled = activeColumn && sortable.contains(*activeColumn);
    for (const bool ascending : {true, false}) {
        Item direction = action(ascending ? QStringLiteral("Ascending") : QStringLiteral("Descending"), activeAscending == ascending,
                                [m, localSort, ascending] {
                                    if (localSort) {
                                        // Checked again at run time, because the local sort may
                                        // have changed since the menu was built. When the test
                                        // fails nothing happens, and the return keeps the profile
                                        // untouched either way.
                                        if (localSort->value && TrackListColumns::isSortable(localSort->value->column))
                                            localSort->value->ascending = ascending;
                                        return;
                                    }
                                    // Changes only the direction: the profile's current column is
                                    // read back and passed in again.
                                    m->setTrackListSort(m->trackListViewOptions().normalized().sortColumn, ascending);
                                });
        direction.enabled = directionEnabled;
        sort.append(direction);
    }

    QList<Item> groups;
    for (const TrackListFieldGroup group : TrackListColumns::allGroups()) {
        QList<Item> columns;
        // Each group scans the full column list, so columns keep their overall order within their
        // group.
        for (const C column : TrackListColumns::allColumns()) {
            if (TrackListColumns::group(column) != group)
                continue;
            const bool visible = profile.visibleColumns.contains(column);
            // The action sets the opposite of the visibility seen at build time rather than
            // toggling the current one, so running the same item twice has the effect of running
            // it once.
            Item item = action(TrackListColumns::title(column), visible, [m, column, visible] { m->setTrackListColumn(column, !visible); });
            // The title column is listed but disabled, so this menu cannot hide it.
            item.enabled = column != C::title;
            columns.append(item);
        }
        groups.append(submenu(TrackListColumns::rawValue(group), columns));
    }

    Item reset = action(QStringLiteral("Reset Defaults"), false, [m] { m->resetTrackListViewOptionsToDefault(); });
    reset.symbol = QStringLiteral("arrow.counterclockwise");
    Item sheet = action(QStringLiteral("View Options\u2026"), false, [m] { m->setTrackListViewOptionsPresented(true); });
    sheet.symbol = QStringLiteral("slider.horizontal.3");

    return {
        submenu(artworkMenuTitle(model), artwork),
        submenu(sortMenuTitle(model, localSort), sort),
        submenu(QStringLiteral("Columns"), groups),
        Item::divider(),
        reset,
        Item::divider(),
        sheet,
    };
}

} // namespace kavro::TrackListViewOptionsMenu
