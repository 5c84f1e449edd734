#include "KavroApp/Browse/BrowseMenuFilledOnShow.h"

#include <QMenu>

namespace kavro {

namespace {

const char* const kContentName = "kavroMenuContent";

} // namespace

void fillMenuOnShow(QMenu* menu, MenuItemsProvider provider)
{
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, provider = std::move(provider)] {
        menu->clear();
        // The actions belong to a hidden content menu (built the one way every item list is built);
        // the shown menu only lists them, and the previous content goes with its actions.
        for (QMenu* old : menu->findChildren<QMenu*>(QLatin1String(kContentName), Qt::FindDirectChildrenOnly))
            delete old;
        QMenu* content = buildTrackListMenu(provider(), menu);
        content->setObjectName(QLatin1String(kContentName));
        menu->addActions(content->actions());
    });
}

QMenu* popupMenuFilledOnShow(MenuItemsProvider provider, QWidget* parent, const QPoint& globalPos,
                             const QString& windowTitle)
{
    auto* menu = new QMenu(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setWindowTitle(windowTitle);
    fillMenuOnShow(menu, std::move(provider));
    menu->popup(globalPos);
    return menu;
}

} // namespace kavro
