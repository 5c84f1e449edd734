// The folder picker of "add a music folder": the platform's directory chooser (the desktop portal
// where one runs), directories only. Installed on the model as its picker action. Main thread.
#pragma once

#include <optional>
#include <QString>

class QWidget;

namespace kavro {

class LibraryModel;

namespace LibraryFolderPicker {

// Where the chooser opens: the user's Music folder when it exists, else the home folder.
QString startFolder();
// Blocks in the dialog, opened at startFolder(); the chosen directory, or none when the user cancelled.
std::optional<QString> chooseFolder(QWidget* parent);
// The user's add-folder action: asks first when needed, then the picker, then registers.
void addFolder(LibraryModel& model);

} // namespace LibraryFolderPicker
} // namespace kavro
