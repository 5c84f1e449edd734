// How assistive technology sees a plain scroll area (one Qt gives its own scroll-area interface):
// the viewport, then each shown scroll bar's container and the corner widget, as Qt lists them. A
// child asked for by an index the area no longer has is none. Qt 6.4's interface reads past its
// list there, and a screen reader's walk asks by the indexes of a count it read a moment before,
// while a scroll bar shows or hides (the sidebar hides its bar during a window resize). Main thread.
#pragma once

namespace kavro::ScrollAreaAccessible {

// For every scroll area of the process from now on; once is enough.
void install();

} // namespace kavro::ScrollAreaAccessible
