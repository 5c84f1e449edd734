// The file steps every tag writer shares: a fresh temporary name beside the target, durable
// writes and copies (flushed, fsync'd, the target's file mode kept), and the final rename(2)
// over the target. Stateless functions; any thread. The target is only ever touched by replace().
#pragma once

#include <QByteArray>
#include <QString>

#include "LibraryCore/Support/Error.h"

namespace kavro {

// A file system step of a tag write failed (create, write, copy, sync, remove, rename).
class TagFileError : public Error {
public:
    enum class Kind { CannotRemoveStale, CannotWrite, CannotCopy, CannotReplace };
    TagFileError(Kind kind, QString description) : Error(std::move(description)), m_kind(kind) {}
    Kind kind() const noexcept { return m_kind; }

private:
    Kind m_kind;
};

namespace TagFileReplacement {

// <target's folder>/<prefix><UUID, upper-case, hyphenated>.<extension>
QString temporaryPathBeside(const QString& targetPath, QStringView prefix, QStringView extension);
// Removes whatever sits at the path; throws CannotRemoveStale when something stays.
void removeStale(const QString& path);
// Removes the file, ignoring every failure (clean-up after a failed write).
void discard(const QString& path) noexcept;

// Creates `path` (which must not exist) holding exactly `bytes`, with the target's file mode,
// synced to disk. Throws CannotWrite; a partial file is removed.
void writeDurably(const QString& path, const QByteArray& bytes, const QString& modeFromPath);
// Copies `sourcePath` byte for byte to `path` (which must not exist), keeping the source's file
// mode. Throws CannotCopy; a partial copy is removed.
void copy(const QString& sourcePath, const QString& path);
// fsync of a finished file (after a library such as TagLib rewrote it). Throws CannotWrite.
void sync(const QString& path);

// rename(2) of the temporary file over the target, then a sync of the folder. Throws
// CannotReplace with the system's description; the temporary file is then left for the caller.
void replace(const QString& temporaryPath, const QString& targetPath);

} // namespace TagFileReplacement
} // namespace kavro
