// Screenshot pages of the Library section: the main window on all libraries, and the three source
// guides side by side.
#pragma once

class QWidget;

namespace kavro {

class KavroApp;

QWidget* showLibrarySource(KavroApp& app);
QWidget* makeLibrarySourceGuidesPage(KavroApp& app);

} // namespace kavro
