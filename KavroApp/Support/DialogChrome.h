// The one look of Kavro's own prompts and alerts: a card of the theme's own, not a window of the
// window manager (which would give it minimise and maximise buttons and its own title bar), with a
// hairline edge, rounded corners, the theme's body font and its content held clear of its edges. A
// press on the card's background moves it, as a title bar would. Main thread.
#pragma once

#include <QMargins>

class QDialog;
class QWidget;

namespace kavro::DialogChrome {

inline constexpr QMargins kContentMargins{22, 20, 22, 18};
inline constexpr int kSpacing = 10;
inline constexpr int kCornerRadius = 10;

// Before the dialog is shown, and again while it is hidden (a message box made window-modal takes
// the stock flags back): its window flags, font, edge and corners, and, when it has a layout of its
// own, the margins and spacing.
void apply(QDialog* dialog);

// Whether the window is framed by the window manager (its title bar and buttons) rather than drawn
// as the theme's card.
bool framedByWindowManager(const QWidget& window);

} // namespace kavro::DialogChrome
