#include "KavroApp/Indexing/LibraryFolderPicker.h"

#include "KavroApp/Model/LibraryModel.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

namespace kavro::LibraryFolderPicker {

QString startFolder()
{
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (!music.isEmpty() && QDir(music).exists())
        return music;
    return QDir::homePath();
}

std::optional<QString> chooseFolder(QWidget* parent)
{
    const QString folder = QFileDialog::getExistingDirectory(parent, QString(), startFolder(), QFileDialog::ShowDirsOnly);
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

void addFolder(LibraryModel& model)
{
    model.addLibraryFolder();
}

} // namespace kavro::LibraryFolderPicker
