#include "KavroApp/Support/AccessibleLink.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include "KavroApp/Support/LeafAccessible.h"

namespace kavro::AccessibleLink {

namespace {

QHash<const QObject*, std::function<void()>>& follows()
{
    static QHash<const QObject*, std::function<void()>> all;
    return all;
}

class LinkAccessible final : public QAccessibleWidget {
public:
    explicit LinkAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Link) {}
    // Once no longer a link (a label made plain), it reads as plain text.
    QAccessible::Role role() const override { return installed(widget()) ? QAccessible::Link : QAccessible::StaticText; }
    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (installed(widget()) && widget()->isEnabled())
            names.prepend(pressAction());
        return names;
    }
    void doAction(const QString& name) override
    {
        if (name != pressAction()) {
            QAccessibleWidget::doAction(name);
            return;
        }
        const auto found = follows().constFind(widget());
        if (found == follows().cend() || !widget()->isEnabled())
            return;
        const std::function<void()> follow = *found; // the follow may make the widget plain
        follow();
    }
};

QAccessibleInterface* linkFactory(const QString&, QObject* object)
{
    if (object && object->isWidgetType() && follows().contains(object))
        return new LinkAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

void install(QWidget* widget, std::function<void()> follow)
{
    if (!widget)
        return;
    LeafAccessible::installOnce<linkFactory>();
    const bool first = !follows().contains(widget);
    follows().insert(widget, std::move(follow));
    if (first)
        QObject::connect(widget, &QObject::destroyed, [widget] { follows().remove(widget); });
    // A text set before had it read as what it is (a label): drop that reading, so the next one is
    // the link's.
    if (QAccessibleInterface* read = QAccessible::queryAccessibleInterface(widget); read && !dynamic_cast<LinkAccessible*>(read))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(read));
}

void remove(QWidget* widget) { follows().remove(widget); }

bool installed(const QWidget* widget) { return widget && follows().contains(widget); }

} // namespace kavro::AccessibleLink
