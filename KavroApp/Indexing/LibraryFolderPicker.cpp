#include "KavroApp/Indexing/LibraryFolderPicker.h"

#include "KavroApp/Model/LibraryModel.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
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

std::optional<QString> chooseFolderAgain(QWidget* parent, const QString& expectedPath, const QString& label)
{
    QFileDialog dialog(parent, QStringLiteral("Kavro needs permission to read \u201C%1\u201D again. Select the same library "
                                              "folder (your music files are not moved or copied).")
                                   .arg(label));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Grant Access"));
    QString near = QDir::cleanPath(expectedPath);
    while (!near.isEmpty() && !QFileInfo(near).isDir()) {
        const QString up = QFileInfo(near).path();
        near = up == near ? QString() : up;
    }
    dialog.setDirectory(near.isEmpty() ? QDir::homePath() : near);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

void addFolder(LibraryModel& model)
{
    model.addLibraryFolder();
}

} // namespace kavro::LibraryFolderPicker
