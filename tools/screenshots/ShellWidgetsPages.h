// Screenshot pages of the window's loading states: a section's placeholder shell (Artists,
// Composers, Playlists, Search) and the boot placeholder over the detail column of the real window,
// and the strip above it that names writes owed to files.
#pragma once

#include "LibraryCore/Browse/LibraryNavigation.h"

class QWidget;

namespace kavro {

class KavroApp;

QWidget* showSectionShell(KavroApp& app, LibraryNavigation::Section section);
QWidget* showBootPlaceholder(KavroApp& app);
// Home with the strip that names tag writes an earlier run still owes its files, and its Retry.
QWidget* showPendingFileTagWritesNotice(KavroApp& app);

} // namespace kavro
