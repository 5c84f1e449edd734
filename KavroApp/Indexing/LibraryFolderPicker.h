// The folder picker of "add a music folder": the platform's directory chooser (the desktop portal
// where one runs), directories only. Installed on the model as its picker action. Main thread.
#pragma once

#include <optional>
#include <QString>

class QWidget;

namespace kavro {

class LibraryModel;

namespace LibraryFolderPicker {

// Blocks in the dialog; the chosen directory, or none when the user cancelled.
std::optional<QString> chooseFolder(QWidget* parent);
// The user's add-folder action: asks first when needed, then the picker, then registers.
void addFolder(LibraryModel& model);

} // namespace LibraryFolderPicker
} // namespace kavro
