// The file steps every tag writer shares: a fresh temporary name beside the target, durable
// writes and copies (flushed, fsync'd, the target's file mode kept), and the final rename(2)
// over the target; and the clean-up of temporary files a killed write left behind. Functions of
// any thread; the only shared state is this process's set of temporary names in use, behind a
// lock. The target is only ever touched by replace().
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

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

// The prefixes of the writers' temporary files.
inline constexpr QStringView kMetadataTemporaryPrefix = u"kavro-metadata-";
inline constexpr QStringView kMp3Id3TemporaryPrefix = u"kavro-mp3-id3-";

// <target's folder>/<prefix><UUID, upper-case, hyphenated>.<extension>
QString temporaryPathBeside(const QString& targetPath, QStringView prefix, QStringView extension);
// Whether a file name has exactly the form of our temporary names: one of the prefixes above, an
// upper-case hyphenated UUID, ".", and a non-empty lower-case extension without dots.
bool isTemporaryFileName(QStringView name);

// The file a write to `path` must change: symbolic links are followed to the real file, so the
// write replaces that file and the links keep pointing at it. The path itself (absolute) when it
// cannot be resolved; the write then fails on reading it.
QString resolvedTarget(const QString& path);

// A temporary path beside the target, marked in use by this process from before the file exists
// until this object goes; removeLeftoversBeside() never touches it meanwhile. Does not create or
// remove the file itself.
class TemporaryPathClaim {
public:
    TemporaryPathClaim(const QString& targetPath, QStringView prefix, QStringView extension);
    ~TemporaryPathClaim();
    TemporaryPathClaim(const TemporaryPathClaim&) = delete;
    TemporaryPathClaim& operator=(const TemporaryPathClaim&) = delete;
    const QString& path() const noexcept { return m_path; }

private:
    QString m_path;
    QString m_name;
};

// Removes the regular files in the target's folder whose names are temporary names
// (isTemporaryFileName) and that no write of this process is using: what a write killed before
// its rename left behind. Best effort: a file that cannot be removed stays, and nothing throws.
void removeLeftoversBeside(const QString& targetPath) noexcept;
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
