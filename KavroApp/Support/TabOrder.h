// Tab order that follows the page: a part built after the parts below it (a list filled once its
// rows arrive, a panel opened in place) would otherwise come last in the window's chain, after what
// the page shows beneath it. Main thread.
#pragma once

class QWidget;

namespace kavro::TabOrder {

// Puts every Tab stop of the part (itself and its descendants, in their present order) right after
// the anchor (after its last control where it takes no focus itself), so Tab goes from the anchor
// into the part and on to what followed it. The part may stand inside the anchor (a panel opened
// in a grid that takes the keys for its tiles).
void placeAfter(QWidget* anchor, QWidget* part);

// Puts every Tab stop of the part right before the anchor, so Tab comes to the part first and goes
// on to the anchor. The part may stand inside the anchor (a header drawn above a grid's tiles, in
// the grid that takes the keys for them).
void placeBefore(QWidget* part, QWidget* anchor);

} // namespace kavro::TabOrder
