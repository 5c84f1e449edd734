// The files of the user's own pictures (artist and genre images): one folder per kind inside the
// flavour folder, one JPEG per subject, each replaced whole. Stateless; any thread. Every call
// resolves the folder afresh and makes it when missing, so a folder deleted while the app runs
// comes back at the next write.
#pragma once

#include <optional>
#include <QByteArray>
#include <QString>

#include "LibraryCore/Support/Error.h"

namespace kavro {

// A picture file that could not be written or deleted; the description is the user's sentence.
class CustomArtFileError : public Error {
public:
    enum class Kind { CannotWrite, CannotRemove };
    CustomArtFileError(Kind kind, QString description) : Error(std::move(description)), m_kind(kind) {}
    Kind kind() const noexcept { return m_kind; }

private:
    Kind m_kind;
};

namespace CustomArtFolder {

// <flavour folder>/<folderName>, made with its parents; throws StorageError when it cannot be.
QString directoryPath(const QString& folderName);
// Whether the file exists; false when the folder cannot be resolved.
bool fileExists(const QString& folderName, const QString& fileName);
// The file's bytes; nothing when it is missing, unreadable or the folder cannot be resolved.
std::optional<QByteArray> readFile(const QString& folderName, const QString& fileName);
// Writes beside the file and renames over it, so a failed write leaves the old picture whole.
// Throws StorageError (folder) or CustomArtFileError (write).
void writeFile(const QString& folderName, const QString& fileName, const QByteArray& bytes);
// Deletes the file when it exists (a missing file is no error). Throws StorageError or CustomArtFileError.
void removeFile(const QString& folderName, const QString& fileName);

} // namespace CustomArtFolder

} // namespace kavro
