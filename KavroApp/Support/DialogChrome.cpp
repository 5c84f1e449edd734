#include "KavroApp/Support/DialogChrome.h"

#include <QDialog>
#include <QLayout>
#include <QMessageBox>

#include <algorithm>

#include "KavroTheme/ThemeStyles.h"

namespace kavro::DialogChrome {

void apply(QDialog* dialog)
{
    if (!dialog)
        return;
    // Without the customise hint the window manager is left to choose the buttons, and gives a
    // dialog all of them.
    // Set only when they differ: new flags hide a window that shows. A message box made window-modal
    // turns itself into a sheet with the stock flags, so an alert sets them again as it shows.
    const Qt::WindowFlags flags =
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (dialog->isWindow() && dialog->windowFlags() != flags) // a dialog placed inside a page stays there
        dialog->setWindowFlags(flags);
    dialog->setFont(ThemeStyles::font(TextStyle::Body));
    QLayout* layout = dialog->layout();
    if (qobject_cast<QMessageBox*>(dialog)) {
        // A message box makes its layout again, with the style's margins, whenever its text, icon or
        // buttons change: the rest of the room is the box's own margin, which stays.
        const QMargins inner = layout ? layout->contentsMargins() : QMargins();
        dialog->setContentsMargins(std::max(0, kContentMargins.left() - inner.left()), std::max(0, kContentMargins.top() - inner.top()),
                                   std::max(0, kContentMargins.right() - inner.right()),
                                   std::max(0, kContentMargins.bottom() - inner.bottom()));
    } else if (layout) {
        layout->setContentsMargins(kContentMargins);
        layout->setSpacing(kSpacing);
    }
}

bool offersMinimiseOrMaximise(const QWidget& window)
{
    const Qt::WindowFlags flags = window.windowFlags();
    if (!flags.testFlag(Qt::CustomizeWindowHint))
        return true; // the window manager's default: every button
    return flags.testFlag(Qt::WindowMinimizeButtonHint) || flags.testFlag(Qt::WindowMaximizeButtonHint);
}

} // namespace kavro::DialogChrome
