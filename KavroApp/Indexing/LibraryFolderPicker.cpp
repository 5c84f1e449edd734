#include "KavroApp/Indexing/LibraryFolderPicker.h"

#include "KavroApp/Model/LibraryModel.h"

#include <QFileDialog>

namespace kavro::LibraryFolderPicker {

std::optional<QUrl> chooseFolder(QWidget* parent)
{
    const QString folder = QFileDialog::getExistingDirectory(parent, QString(), QString(), QFileDialog::ShowDirsOnly);
    if (folder.isEmpty())
        return std::nullopt;
    return QUrl::fromLocalFile(folder);
}

void addFolder(LibraryModel& model)
{
    LibraryModel* target = &model;
    target->beginCancellableLibraryWork([target] { return target->addLibraryFolder(); });
}

} // namespace kavro::LibraryFolderPicker
