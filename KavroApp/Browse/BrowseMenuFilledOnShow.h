// Menus whose items are read anew each time they open: the item list comes from a provider (pure
// TrackListMenuItem data) and fills the QMenu on aboutToShow, so a menu reopened after a change of
// the model shows the new state. Main thread.
#pragma once

#include <functional>
#include <QList>

#include "KavroApp/TrackList/TrackListMenuItem.h"

class QMenu;
class QPoint;
class QWidget;

namespace kavro {

using MenuItemsProvider = std::function<QList<TrackListMenuItem>()>;

// Refills the menu from the provider whenever it is about to show.
void fillMenuOnShow(QMenu* menu, MenuItemsProvider provider);
// A menu that fills itself on show, opens at the screen point and deletes itself once closed. The
// window title names the popup for the desktop and for scripts.
QMenu* popupMenuFilledOnShow(MenuItemsProvider provider, QWidget* parent, const QPoint& globalPos,
                             const QString& windowTitle);

} // namespace kavro
