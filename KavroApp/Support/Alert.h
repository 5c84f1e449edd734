// The app's alert: a message box whose default button (Return) is drawn prominent and whose Escape
// button is the box's way out (the default itself when the box has one button), opened centred on
// its window and inside the available area; its texts are plain text, never markup. Qt's own placement guesses the title bar from other
// windows and lands a frame's height off centre. Main thread.
#pragma once

#include <QMessageBox>

namespace kavro {

class Alert : public QMessageBox {
public:
    Alert(Icon icon, const QString& title, const QString& text, QWidget* parent);

    // Return's button; for a destructive question, the safe one. Escape takes the reject-role
    // button when there is one, else an OK or Close beside an action default (Escape never acts),
    // else this one.
    void setDefault(QAbstractButton* button);
    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace kavro
