#include "KavroApp/Support/Alert.h"

#include <QPushButton>

#include "KavroApp/Support/ProminentButton.h"
#include "KavroApp/Support/WindowPlacement.h"

namespace kavro {

Alert::Alert(Icon icon, const QString& title, const QString& text, QWidget* parent)
    : QMessageBox(icon, title, text, NoButton, parent)
{
}

void Alert::setDefault(QAbstractButton* button)
{
    auto* push = qobject_cast<QPushButton*>(button);
    if (!push)
        return;
    setDefaultButton(push);
    QAbstractButton* escape = push;
    for (QAbstractButton* other : buttons())
        if (other != push && (buttonRole(other) == RejectRole))
            escape = other;
    setEscapeButton(escape);
    ProminentButton::style(push);
}

void Alert::showEvent(QShowEvent* event)
{
    // Sizes the box; the placement then holds before the window maps.
    QMessageBox::showEvent(event);
    WindowPlacement::placeOver(this, parentWidget() ? parentWidget()->window() : nullptr);
}

} // namespace kavro
