/*
 * Gives Qt's accessibility layer its own interface for combo boxes that are not editable.
 * install() registers factory(), which Qt calls with a class name and an object; it answers with a
 * ComboBox, or with null to leave the object to Qt's other factories. The ComboBox reads name,
 * choice and popup state from the widget at each question, so it has nothing to keep up to date.
 */
#include "KavroApp/Support/LabelledComboBoxAccessible.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QComboBox>
#include <QLabel>

namespace kavro::LabelledComboBoxAccessible {
namespace {

// Climbs from the box's parent towards its window and searches all labels below each ancestor, so
// a buddy label in another container is found as well. The shortcut mark is dropped: "&Format"
// gives "Format".
QString labelOf(const QComboBox* box)
{
    if (!box->accessibleName().isEmpty())
        return box->accessibleName();
    for (QWidget* up = box->parentWidget(); up; up = up->parentWidget()) {
        for (QLabel* label : up->findChildren<QLabel*>())
            if (label->buddy() == box)
                return QString(label->text()).remove(u'&');
        // Tested after the search, so the window's own labels still count but those of a window
        // owning it do not.
        if (up->isWindow())
            break;
    }
    return {};
}

class ComboBox final : public QAccessibleWidget {
public:
    explicit ComboBox(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}
    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            if (const QString label = labelOf(box()); !label.isEmpty())
                return label;
            // Without any label the choice serves as the name, so the box is not left unnamed.
            return box()->currentText();
        case QAccessible::Value: return box()->currentText();
        case QAccessible::Description:
            return box()->accessibleDescription().isEmpty() ? box()->currentText() : box()->accessibleDescription();
        default: return QAccessibleWidget::text(t);
        }
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = box()->view() && box()->view()->isVisible();
        // Kept the exact opposite of expanded, so a reader never hears both.
        s.collapsed = !s.expanded;
        return s;
    }
    // The choices: the popup's list, as Qt's own combo box gives it.
    int childCount() const override { return box()->view() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override
    {
        return index == 0 && box()->view() ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // Mirrors child(): the popup's view is index 0, and anything else is no child.
        return child && box()->view() && child->object() == box()->view() ? 0 : -1;
    }
    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString& name) override
    {
        // Both actions toggle: they close an open popup and open a closed one.
        if (name == showMenuAction() || name == pressAction())
            box()->view() && box()->view()->isVisible() ? box()->hidePopup() : box()->showPopup();
    }
};

QAccessibleInterface* factory(const QString& className, QObject* object)
{
    // An editable box keeps Qt's own interface, which reads its text field.
    if (className != QLatin1String("QComboBox"))
        return nullptr;
    auto* box = qobject_cast<QComboBox*>(object);
    return box && !box->isEditable() ? new ComboBox(box) : nullptr;
}

} // namespace

void install()
{
    // A local static is initialised once, so further calls do not register the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace kavro::LabelledComboBoxAccessible
