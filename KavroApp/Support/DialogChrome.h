// The one look of Kavro's own prompts and alerts: a dialog of the window manager with a title and a
// close button only (no minimise or maximise: it belongs to the window it opened over), the theme's
// body font, and its content held clear of the window's edges. Main thread.
#pragma once

#include <QMargins>

class QDialog;
class QWidget;

namespace kavro::DialogChrome {

inline constexpr QMargins kContentMargins{20, 18, 20, 16};
inline constexpr int kSpacing = 10;

// Before the dialog is first shown: its window flags and font, and, when it has a layout, the margins
// and spacing.
void apply(QDialog* dialog);

// Whether the window asks the window manager for a minimise or a maximise button.
bool offersMinimiseOrMaximise(const QWidget& window);

} // namespace kavro::DialogChrome
