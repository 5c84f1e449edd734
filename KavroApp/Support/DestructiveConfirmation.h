// A window-modal confirmation with a destructive button and "Cancel" (the default and Escape
// button: a destructive action is never the default). Closing it by any means ends it; only the
// destructive button runs the action. Deletes itself when closed. Main thread.
#pragma once

#include <functional>
#include <QString>

class QMessageBox;
class QWidget;

namespace kavro {

QMessageBox* openDestructiveConfirmation(QWidget* parent, const QString& title, const QString& message,
                                         const QString& destructiveTitle, std::function<void()> onConfirm,
                                         std::function<void()> onClosed = {});

} // namespace kavro
