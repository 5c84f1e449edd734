// The folder picker of "add a music folder": the platform's directory chooser (the desktop portal
// where one runs), directories only. Installed on the model as its picker action. Main thread.
#pragma once

#include <memory>
#include <optional>
#include <QString>

class QFileDialog;
class QWidget;

namespace kavro {

class LibraryModel;

namespace LibraryFolderPicker {

inline constexpr const char* kTitle = "Choose a Folder";

// Where the chooser opens: the user's Music folder when it exists, else the home folder.
QString startFolder();
// The chooser, not yet shown: titled, directories only, opened at startAt, its confirm button the
// prominent one.
std::unique_ptr<QFileDialog> makeFolderDialog(QWidget* parent, const QString& title, const QString& startAt);
// Blocks in the dialog, opened at startFolder(); the chosen directory, or none when the user cancelled.
std::optional<QString> chooseFolder(QWidget* parent);
// A registered folder asked for again (its token no longer reaches it): opens at the folder's place
// or the nearest part of it that still exists, with "Grant Access" as the confirm button.
std::optional<QString> chooseFolderAgain(QWidget* parent, const QString& expectedPath, const QString& label);
// The user's add-folder action: asks first when needed, then the picker, then registers.
void addFolder(LibraryModel& model);

} // namespace LibraryFolderPicker
} // namespace kavro
