/*
 * Gives plain scroll areas an accessible interface that stores no child list: the count, the
 * lookup by index and the reverse lookup each rebuild it from what the area shows at that moment.
 * A factory hands the interface out, and install registers that factory once per process.
 */
#include "KavroApp/Support/ScrollAreaAccessible.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QScrollBar>

namespace kavro::ScrollAreaAccessible {

namespace {

class Interface final : public QAccessibleWidget {
public:
    explicit Interface(QAbstractScrollArea* area) : QAccessibleWidget(area, QAccessible::Client) {}

    int childCount() const override { return int(shownChildren().size()); }
    QAccessibleInterface* child(int index) const override
    {
        // One snapshot serves both the range check and the access, so a bar hidden since an
        // earlier childCount cannot push the index past the list: with two children left, index 2
        // gives null.
        const QWidgetList children = shownChildren();
        return index >= 0 && index < children.size() ? QAccessible::queryAccessibleInterface(children.at(index)) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child ? int(shownChildren().indexOf(qobject_cast<QWidget*>(child->object()))) : -1;
    }

private:
    QWidgetList shownChildren() const
    {
        const auto* area = static_cast<const QAbstractScrollArea*>(widget());
        QWidgetList children;
        if (QWidget* viewport = area->viewport())
            children.append(viewport);
        for (const QScrollBar* bar : {area->horizontalScrollBar(), area->verticalScrollBar()})
            if (bar && bar->isVisible())
                children.append(bar->parentWidget());
        if (QWidget* corner = area->cornerWidget(); corner && corner->isVisible())
            children.append(corner);
        return children;
    }
};

// By class name, at the step of the class walk where Qt would answer with its own scroll-area
// interface: item views, text edits and other subclasses keep theirs.
QAccessibleInterface* factory(const QString& className, QObject* object)
{
    // Exact names, because Qt asks the factory again for each base class on its walk.
    if (object && object->isWidgetType() && (className == u"QAbstractScrollArea" || className == u"QScrollArea"))
        return new Interface(static_cast<QAbstractScrollArea*>(object));
    return nullptr;
}

} // namespace

void install()
{
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace kavro::ScrollAreaAccessible
