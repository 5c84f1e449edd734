// A part of a painted widget that assistive technology reads as an element of its own (a table's
// cell, a list's row): no object and no children, its window and parent the widget's. Subclasses
// say what it is (role, texts, rect, state). Main thread.
#pragma once

#include <QAccessible>
#include <QAccessibleInterface>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace kavro {

class LeafAccessible : public QAccessibleInterface {
public:
    explicit LeafAccessible(QWidget* owner) : m_owner(owner) {}

    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_owner ? m_owner->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return m_owner ? QAccessible::queryAccessibleInterface(m_owner) : nullptr; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    void setText(QAccessible::Text, const QString&) override {}

    // Registers a factory once for the process (a function's static flag per factory).
    template <QAccessible::InterfaceFactory Factory>
    static void installOnce()
    {
        static const bool installed = [] {
            QAccessible::installFactory(Factory);
            return true;
        }();
        Q_UNUSED(installed);
    }

protected:
    // An element the keys can stand on: invalid once gone, else selectable and focusable.
    QAccessible::State itemState() const
    {
        QAccessible::State s;
        if (!isValid())
            s.invalid = true;
        else
            s.selectable = s.focusable = true;
        return s;
    }

    QPointer<QWidget> m_owner;
};

} // namespace kavro
