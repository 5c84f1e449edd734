// A checkable button that assistive technology reads in a role of its own (a tab, an option) rather
// than as a check box: its text is its name and a press clicks it; the role's own state is the
// subclass's. Main thread.
#pragma once

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QString>

namespace kavro {

class CheckableButtonAccessible : public QAccessibleWidget {
public:
    CheckableButtonAccessible(QAbstractButton* button, QAccessible::Role role) : QAccessibleWidget(button, role) {}
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && button()->accessibleName().isEmpty())
            return QString(button()->text()).remove(u'&');
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (name == pressAction() && button()->isEnabled())
            button()->click();
    }
};

} // namespace kavro
