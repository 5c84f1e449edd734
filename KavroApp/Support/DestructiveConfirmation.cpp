/*
 * Builds a window-modal alert, opens it without blocking and returns it while it still shows. The
 * answer arrives later, through the callbacks run from the box's finished signal.
 */
#include "KavroApp/Support/DestructiveConfirmation.h"
#include "KavroApp/Support/Alert.h"

#include <QMessageBox>
#include <QPushButton>

namespace kavro {

QMessageBox* openDestructiveConfirmation(QWidget* parent, const QString& title, const QString& message,
                                         const QString& destructiveTitle, std::function<void()> onConfirm,
                                         std::function<void()> onClosed)
{
    auto* box = new Alert(QMessageBox::Warning, title, title, parent);
    box->setObjectName(QStringLiteral("destructiveConfirmation"));
    if (!message.isEmpty())
        box->setInformativeText(message);
    QPushButton* destructive = box->addButton(destructiveTitle, QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setDefault(cancel);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, box, [box, destructive, onConfirm = std::move(onConfirm), onClosed = std::move(onClosed)] {
        // Escape or the window's close leaves a different button here, or none, so either counts
        // as a refusal.
        const bool confirmed = box->clickedButton() == destructive;
        // Runs first and for either answer, so whatever the host holds for the open box can be
        // released before the action starts.
        if (onClosed)
            onClosed();
        if (confirmed && onConfirm)
            onConfirm();
    });
    box->open();
    return box;
}

} // namespace kavro
