// A tile that assistive technology reads as a button whose press does what a click on it does: the
// widget's invokable activate(). Main thread.
#pragma once

#include <QAccessibleWidget>

namespace kavro {

class ActivateButtonAccessible final : public QAccessibleWidget {
public:
    explicit ActivateButtonAccessible(QWidget* tile) : QAccessibleWidget(tile, QAccessible::Button) {}
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (name == pressAction())
            QMetaObject::invokeMethod(widget(), "activate");
    }
};

} // namespace kavro
