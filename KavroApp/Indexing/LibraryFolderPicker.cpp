/*
 * Builds and runs the folder choosers. Both choosing functions get their dialog from
 * makeFolderDialog(), differ in its title and starting place, and take the answer from
 * ModelFileDialogs::chosenPath(). A unique_ptr holds the dialog, so it is gone on return instead
 * of staying behind as a child of the parent. addFolder() opens nothing itself and hands the
 * action to the model.
 */
#include "KavroApp/Indexing/LibraryFolderPicker.h"

#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/ModelFileDialogs.h"

#include "KavroApp/Support/ThemedFileDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace kavro::LibraryFolderPicker {

QString startFolder()
{
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    // A QDir made from an empty path means the working directory, which would pass exists(), so
    // emptiness is tested first.
    if (!music.isEmpty() && QDir(music).exists())
        return music;
    return QDir::homePath();
}

std::unique_ptr<QFileDialog> makeFolderDialog(QWidget* parent, const QString& title, const QString& startAt)
{
    auto dialog = std::make_unique<QFileDialog>(parent, title, startAt);
    dialog->setObjectName(QStringLiteral("libraryFolderPicker"));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    ThemedFileDialog::dress(dialog.get());
    return dialog;
}

std::optional<QString> chooseFolder(QWidget* parent)
{
    const std::unique_ptr<QFileDialog> dialog = makeFolderDialog(parent, QString::fromLatin1(kTitle), startFolder());
    return ModelFileDialogs::chosenPath(*dialog);
}

std::optional<QString> chooseFolderAgain(QWidget* parent, const QString& expectedPath, const QString& label)
{
    QString near = QDir::cleanPath(expectedPath);
    // Climbs by text to the nearest existing directory: with /mnt/usb/Jazz gone and /mnt present
    // it tries /mnt/usb, then stops at /mnt. A root is its own parent, which ends the climb with
    // an empty path, and the dialog opens at home.
    while (!near.isEmpty() && !QFileInfo(near).isDir()) {
        const QString up = QFileInfo(near).path();
        near = up == near ? QString() : up;
    }
    const std::unique_ptr<QFileDialog> dialog =
        makeFolderDialog(parent,
                         QStringLiteral("Kavro needs permission to read \u201C%1\u201D again. Select the same library "
                                        "folder (your music files are not moved or copied).")
                             .arg(label),
                         near.isEmpty() ? QDir::homePath() : near);
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Grant Access"));
    return ModelFileDialogs::chosenPath(*dialog);
}

void addFolder(LibraryModel& model)
{
    model.addLibraryFolder();
}

} // namespace kavro::LibraryFolderPicker
