// The app's small dialogs over the dimmed main window, in the scheme asked for: the playlist name
// prompt, the library error alert, the folder picker and a tooltip.
#pragma once

class QWidget;

namespace kavro {
class KavroApp;
}

QWidget* showPlaylistNamePrompt(kavro::KavroApp& app, bool dark);
QWidget* showLibraryErrorAlert(kavro::KavroApp& app, bool dark);
QWidget* showFolderPicker(kavro::KavroApp& app, bool dark);
// The window with the tooltip of a toolbar button over it.
QWidget* showToolTip(kavro::KavroApp& app, bool dark);
