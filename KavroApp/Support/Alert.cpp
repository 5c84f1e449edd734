#include "KavroApp/Support/Alert.h"

#include <QLabel>
#include <QPushButton>

#include "KavroApp/Support/DialogChrome.h"
#include "KavroApp/Support/PaletteRedraw.h"
#include "KavroApp/Support/ProminentButton.h"
#include "KavroApp/Support/WindowPlacement.h"

namespace kavro {

Alert::Alert(Icon icon, const QString& title, const QString& text, QWidget* parent)
    : QMessageBox(icon, title, text, NoButton, parent)
{
    // Alerts quote names from the library and from tags: a "<" in one must never become markup
    // that hides the sentence around it or loads a file.
    setTextFormat(Qt::PlainText);
    DialogChrome::apply(this);
    // The symbol is a picture in the accent of the palette it was drawn with: a scheme switch while
    // the alert shows draws it again.
    PaletteRedraw::set(this, [this] {
        if (this->icon() != NoIcon)
            setIcon(this->icon());
    });
}

void Alert::setDefault(QAbstractButton* button)
{
    auto* push = qobject_cast<QPushButton*>(button);
    if (!push)
        return;
    setDefaultButton(push);
    QAbstractButton* escape = push;
    for (QAbstractButton* other : buttons())
        if (other != push && buttonRole(other) == RejectRole)
            escape = other;
    if (escape == push)
        for (const StandardButton plain : {Ok, Close})
            if (QAbstractButton* other = QMessageBox::button(plain); other && other != push)
                escape = other;
    setEscapeButton(escape);
    ProminentButton::style(push);
}

void Alert::setVisible(bool visible)
{
    // Window-modal, the box took the stock flags of a sheet; they are set again while it is hidden.
    if (visible && !isVisible())
        DialogChrome::apply(this);
    QMessageBox::setVisible(visible);
}

void Alert::showEvent(QShowEvent* event)
{
    // The informative text's label takes Qt's automatic format whenever it is set.
    if (auto* informative = findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    // Sizes the box; the placement then holds before the window maps.
    QMessageBox::showEvent(event);
    WindowPlacement::placeOver(this, parentWidget() ? parentWidget()->window() : nullptr);
}

} // namespace kavro
