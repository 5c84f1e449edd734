// Screenshot pages of the window's loading states: a section's placeholder shell (Artists,
// Composers, Playlists, Search) and the boot placeholder over the detail column of the real window.
#pragma once

#include "LibraryCore/Browse/LibraryNavigation.h"

class QWidget;

namespace kavro {

class KavroApp;

QWidget* showSectionShell(KavroApp& app, LibraryNavigation::Section section);
QWidget* showBootPlaceholder(KavroApp& app);

} // namespace kavro
