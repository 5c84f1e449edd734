// Deletes the files of tracks removed for good: only paths inside one of the given roots (the
// registered library folders and the managed music folder), with progress, then the folders the
// deletion left empty (in the managed music folder: holding only the covers the import copied). Files are unlinked; nothing goes to the trash. Removing the index
// rows is the caller's. Stateless and synchronous: the removal flow runs it on a worker, so the
// callbacks come on that thread.
#pragma once

#include <functional>
#include <QList>
#include <QString>
#include <QStringList>

#include "LibraryCore/Model/LibraryFolderRoot.h"
#include "LibraryCore/Model/PermanentDeletionRoot.h"
#include "LibraryCore/Support/Error.h"

namespace kavro {

class PermanentRemovalError : public Error {
public:
    enum class Kind { pathOutsideLibraryRoot, fileDeletionFailed, libraryRootUnavailable, notAFile, folderUnreachable, folderNotFound };
    static PermanentRemovalError pathOutsideLibraryRoot(const QString& path);
    // The path lies in a library folder that is not there now: nothing was deleted.
    static PermanentRemovalError folderUnreachable(const LibraryFolderRoot& folder, const QString& path);
    // A song's folder in a linked folder cannot be found (a drive inside it unplugged, the folder
    // renamed by another program): its file may still be there, so nothing was deleted.
    static PermanentRemovalError folderNotFound(const QString& path);
    // A row naming a folder, a root, or anything but a file or a link.
    static PermanentRemovalError notAFile(const QString& path);
    // A row naming a file no scan lists (not a song's name, or inside a hidden folder).
    static PermanentRemovalError notASongFile(const QString& path);
    static PermanentRemovalError fileDeletionFailed(const QString& path, const QString& underlying);
    // A deletion that failed after `deleted` of the `total` files went (their songs removed with them).
    static PermanentRemovalError stoppedMidway(const PermanentRemovalError& failure, int deleted, int total);
    static PermanentRemovalError libraryRootUnavailable();

    Kind kind() const noexcept { return m_kind; }
    const QString& path() const noexcept { return m_path; }
    // The paths, as given, whose files were gone when the deletion stopped: deleted by it, or
    // missing from a folder that was there. Only these rows may go with a failed removal.
    const QStringList& gonePaths() const noexcept { return m_gone; }
    PermanentRemovalError withGonePaths(QStringList gone) const
    {
        PermanentRemovalError error = *this;
        error.m_gone = std::move(gone);
        return error;
    }
    std::optional<QString> userFacingDescription() const override { return description(); }

private:
    PermanentRemovalError(Kind kind, QString path, QString description)
        : Error(std::move(description)), m_kind(kind), m_path(std::move(path)) {}
    Kind m_kind;
    QString m_path;
    QStringList m_gone;
};

namespace PermanentRemovalService {

using ProgressHandler = std::function<void(int completed, int total)>;
using PhaseHandler = std::function<void(const QString& phase)>;
inline constexpr QStringView kCleaningUpFoldersPhase = u"Cleaning up folders";

// First every path: made absolute and clean ("." and ".." resolved, links not), it must lie inside a
// root (compared case-sensitively, as Linux names them), and so must its folder with its links
// resolved, else the operation stops with pathOutsideLibraryRoot naming the path as given; a root
// itself, a folder or anything but a file or a link stops it with notAFile, and so does a name the scan
// would not list (not a song's, or in a hidden folder below the root). Either stops it before
// any file is deleted. Then for each path in order an existing file or link is unlinked in that
// folder (a link, never what it points at; a failure stops with fileDeletionFailed), a missing one
// passed over. Progress after the first path, every
// eighth and the last; then the phase "Cleaning up folders", the emptied folders removed, and the
// progress (N, N) once more. A folder holding any other file (or a folder that cannot be listed)
// stays. No roots: libraryRootUnavailable, even with nothing to delete.
void deleteFiles(const QStringList& paths, const QList<PermanentDeletionRoot>& roots,
                 const ProgressHandler& onProgress = {}, const PhaseHandler& onPhase = {});
// Whether deleteFiles takes the path as lying inside one of the roots (before its links are read).
bool liesInsideRoot(const QString& path, const QList<PermanentDeletionRoot>& roots);
// One root per folder, in order.
void deleteFiles(const QStringList& paths, const QStringList& libraryRoots);
PermanentDeletionRoot rootForFolder(const QString& folder);

} // namespace PermanentRemovalService
} // namespace kavro
