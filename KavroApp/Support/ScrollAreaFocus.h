// A scroll area that holds a page is no Tab stop of its own: Tab walks the page's controls and the
// area scrolls to the one focused, and keys a control leaves unused still reach the area and scroll
// it. Left as Qt makes it, every such area was a stop with no name and no ring. An area given a
// name or another focus policy on purpose keeps it. Main thread.
#pragma once

class QWidget;

namespace kavro::ScrollAreaFocus {

// For every scroll area of the process polished from now on; once is enough.
void install();

// The rule for one area (what install applies as each is polished).
void apply(QWidget* widget);

} // namespace kavro::ScrollAreaFocus
