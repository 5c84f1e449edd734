// What the resize stress strips from the window before it measures (the minimal shell, the playback
// chrome, the sidebar column), through the root view's bus, and one live-resize start and end to
// warm the split's handling of them. Either build; the lines go to the live log. Main thread.
#pragma once

#include "LibraryCore/Support/MainTask.h"

class QWidget;

namespace kavro::BrowseGridResizeStress {

void setMinimalShell(bool on);
void setChromeHidden(bool on);
void setDetailOnlySidebar(bool on);
MainTask<void> warmDetachSplit(QWidget* window);

} // namespace kavro::BrowseGridResizeStress
