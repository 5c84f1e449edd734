#include "KavroApp/Support/ScrollAreaFocus.h"

#include <QApplication>
#include <QEvent>
#include <QScrollArea>

namespace kavro::ScrollAreaFocus {

namespace {

class Filter final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Polish && watched->isWidgetType())
            apply(static_cast<QWidget*>(watched));
        return false;
    }
};

} // namespace

void apply(QWidget* widget)
{
    // Item views, grids and text edits are abstract scroll areas that use the keys themselves: only
    // the holder of a page is meant here. Qt gives it StrongFocus.
    auto* area = qobject_cast<QScrollArea*>(widget);
    if (area && area->focusPolicy() == Qt::StrongFocus && area->accessibleName().isEmpty())
        area->setFocusPolicy(Qt::NoFocus);
}

void install()
{
    static const bool installed = [] {
        qApp->installEventFilter(new Filter(qApp));
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace kavro::ScrollAreaFocus
