// Where the focus goes when a page or window opens on the keys' behalf: its first control Tab would
// reach from its start, never the page itself (a nameless stop a screen reader reads as nothing).
// Whether a ring is drawn follows the focus ring's rule for the reason given. Main thread.
#pragma once

#include <Qt>

class QWidget;

namespace kavro::PageFocus {

// The page itself when it takes Tab, else its first control in the focus chain that takes Tab, shows
// within the page and is enabled; null when it has none.
QWidget* firstStop(QWidget* page);

// Focuses the page's first stop; a page with none yet holds the focus until its first stop shows.
// False when it had none yet.
bool enter(QWidget* page, Qt::FocusReason reason = Qt::OtherFocusReason);

// For a control hidden with the page it stood on (a card closing over a page that was replaced):
// enters the page shown in that page's place. False when no stacked page took its place.
bool enterInPlaceOf(QWidget* gone, Qt::FocusReason reason = Qt::OtherFocusReason);

// For a window about to open: once it is activated, the control it chose (its focus widget), else
// its first stop, takes the focus for the reason given, not for the activation, which draws no ring.
void enterWhenActivated(QWidget* window, Qt::FocusReason reason = Qt::OtherFocusReason);

} // namespace kavro::PageFocus
