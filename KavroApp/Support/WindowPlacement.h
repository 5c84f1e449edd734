// Where a window opens: centred on the window it was opened from (or on its screen), shrunk to fit
// the screen's available area and kept inside it, so no window opens off the screen or under a
// panel. Main thread.
#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace kavro::WindowPlacement {

// The content rectangle for a window of size (frame not included) whose frame adds frame: centred
// on over's centre, shrunk to available less the frame, then moved inside available. Pure.
QRect centredInside(QSize size, QSize minimum, const QRect& over, const QRect& available, const QMargins& frame);

// Places window, not yet shown, over parent (else centred on the screen parent or the cursor is on):
// its minimum and its size shrink to the available area. The frame is estimated from parent's.
void placeOver(QWidget* window, const QWidget* parent);

// Places a dialog laid out by its layout over its parent's window each time it shows (Qt's own
// placement guesses the title bar and lands off centre). A message box sizes itself later, in its
// own showEvent: it places itself there (Alert).
void placeOverParentWhenShown(QWidget* dialog);

} // namespace kavro::WindowPlacement
