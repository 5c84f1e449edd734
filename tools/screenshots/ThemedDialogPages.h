// The app's small dialogs over the dimmed main window, in the scheme asked for: the playlist name
// prompt, the library error alert and the folder picker.
#pragma once

class QWidget;

namespace kavro {
class KavroApp;
}

QWidget* showPlaylistNamePrompt(kavro::KavroApp& app, bool dark);
QWidget* showLibraryErrorAlert(kavro::KavroApp& app, bool dark);
QWidget* showFolderPicker(kavro::KavroApp& app, bool dark);
