// Screenshot pages of the library files: the Library tab of the settings, a folder's details sheet,
// and the removal confirmation over the main window, idle and while it works.
#pragma once

class QWidget;

namespace kavro {

class KavroApp;

// The settings stage at the Library tab, with the first linked folder's details over it.
QWidget* showFolderDetails(KavroApp& app, QWidget* stage);
// An album of the demo library asked to be removed, with two managed copies and three linked files.
QWidget* showRemovalSheet(KavroApp& app, bool working);

} // namespace kavro
