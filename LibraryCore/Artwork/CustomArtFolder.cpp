/*
 * Keeps picture files in a named folder under the application support directory, with
 * directoryPath as the one place that builds and checks the folder path. Because each operation
 * goes through it, even a lookup can create the folder. fileExists and readFile turn a folder
 * failure into “not there”, while writeFile and removeFile let the StorageError reach their
 * caller.
 */
#include "LibraryCore/Artwork/CustomArtFolder.h"

#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/StorageError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace kavro::CustomArtFolder {

QString directoryPath(const QString& folderName)
{
    const QString folder = QDir(KavroAppStorage::applicationSupportDirectory(true)).filePath(folderName);
    // mkpath succeeds on an existing folder; a file squatting on the name is caught by the check.
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        throw StorageError(StorageError::Kind::CannotCreateFolder,
                           QStringLiteral("The folder “%1” couldn’t be created.").arg(folder));
    return folder;
}

bool fileExists(const QString& folderName, const QString& fileName)
{
    try {
        return QFileInfo(QDir(directoryPath(folderName)).filePath(fileName)).isFile();
    } catch (const StorageError&) {
        return false;
    }
}

std::optional<QByteArray> readFile(const QString& folderName, const QString& fileName)
{
    QString path;
    try {
        path = QDir(directoryPath(folderName)).filePath(fileName);
    } catch (const StorageError&) {
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // An empty file yields an optional that holds zero bytes, not nullopt.
    return file.readAll();
}

void writeFile(const QString& folderName, const QString& fileName, const QByteArray& bytes)
{
    const QString path = QDir(directoryPath(folderName)).filePath(fileName);
    QSaveFile file(path);
    // The steps short-circuit: commit, which puts the new file in place, runs only once every byte
    // was accepted. A short write counts as a failure.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        // Read before cancelWriting, so that the message gives the reason of the step that failed.
        const QString reason = file.errorString();
        file.cancelWriting();
        throw CustomArtFileError(CustomArtFileError::Kind::CannotWrite,
                                 QStringLiteral("The image couldn’t be saved (%1).").arg(reason));
    }
}

void removeFile(const QString& folderName, const QString& fileName)
{
    QFile file(QDir(directoryPath(folderName)).filePath(fileName));
    // Tested first because remove() would report a missing file as a failure.
    if (!file.exists())
        return;
    if (!file.remove())
        throw CustomArtFileError(CustomArtFileError::Kind::CannotRemove,
                                 QStringLiteral("The image couldn’t be removed (%1).").arg(file.errorString()));
}

} // namespace kavro::CustomArtFolder
