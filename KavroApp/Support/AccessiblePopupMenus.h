// Open popup menus among the application's accessible children. Qt leaves popup windows out of
// the application's children, so a screen reader (or a script) walking down from the application
// never meets an open context menu; listed there, it does. Main thread.
#pragma once

namespace kavro::AccessiblePopupMenus {

// Once, right after the application object is made (before anything asks for its accessibility).
void install();

} // namespace kavro::AccessiblePopupMenus
