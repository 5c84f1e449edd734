#include "KavroApp/Indexing/LibraryFolderPicker.h"

#include "KavroApp/Model/LibraryModel.h"

#include <QFileDialog>

namespace kavro::LibraryFolderPicker {

std::optional<QString> chooseFolder(QWidget* parent)
{
    const QString folder = QFileDialog::getExistingDirectory(parent, QString(), QString(), QFileDialog::ShowDirsOnly);
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

void addFolder(LibraryModel& model)
{
    model.addLibraryFolder();
}

} // namespace kavro::LibraryFolderPicker
