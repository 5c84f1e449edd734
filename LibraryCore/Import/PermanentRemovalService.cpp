#include "LibraryCore/Import/PermanentRemovalService.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include "LibraryCore/Indexing/LibraryScanner.h"
#include "LibraryCore/Model/LibraryFolderReach.h"
#include "LibraryCore/Support/MediaFolderLocation.h"

namespace kavro {

PermanentRemovalError PermanentRemovalError::pathOutsideLibraryRoot(const QString& path)
{
    return {Kind::pathOutsideLibraryRoot, path,
            QStringLiteral("\u201C%1\u201D is outside your library folder and cannot be deleted from disk.").arg(path)};
}

PermanentRemovalError PermanentRemovalError::folderUnreachable(const LibraryFolderRoot& folder, const QString& path)
{
    return {Kind::folderUnreachable, path,
            LibraryFolderReach::cannotBeReached(folder)
                + QStringLiteral(", so nothing was removed or deleted. Connect it, or right-click it in the sidebar and choose "
                                 "\u201CRefresh folder access\u2026\u201D, then try again.")};
}

PermanentRemovalError PermanentRemovalError::folderNotFound(const QString& path)
{
    return {Kind::folderNotFound, path,
            QStringLiteral("The folder \u201C%1\u201D can\u2019t be found, so nothing was removed or deleted. If it is on a drive, "
                           "connect it and try again; to remove its songs from the library alone, try again without \u201CAlso delete\u201D ticked.")
                .arg(QFileInfo(path).path())};
}

PermanentRemovalError PermanentRemovalError::fileDeletionFailed(const QString& path, const QString& underlying)
{
    return {Kind::fileDeletionFailed, path, QStringLiteral("Could not delete \u201C%1\u201D: %2.").arg(path, underlying)};
}

PermanentRemovalError PermanentRemovalError::stoppedMidway(const PermanentRemovalError& failure, int deleted, int total)
{
    const QString done = deleted == 1 ? QStringLiteral("1 of %1 files was deleted and its song removed from the library.").arg(total)
                                      : QStringLiteral("%1 of %2 files were deleted and their songs removed from the library.")
                                            .arg(deleted)
                                            .arg(total);
    return {failure.kind(), failure.path(), done + u' ' + failure.description()};
}

PermanentRemovalError PermanentRemovalError::notAFile(const QString& path)
{
    return {Kind::notAFile, path,
            QStringLiteral("\u201C%1\u201D is a folder or a library folder, not a song\u2019s file, so it was not deleted from disk.").arg(path)};
}

PermanentRemovalError PermanentRemovalError::notASongFile(const QString& path)
{
    // A zero in a row's path would end the sentence where it stands, in the alert and to a reader.
    const QString shown = QString(path).replace(QChar(u'\0'), QStringLiteral("\\0"));
    return {Kind::notAFile, path,
            QStringLiteral("\u201C%1\u201D is not a song\u2019s file that Kavro lists, so it was not deleted from disk.").arg(shown)};
}

PermanentRemovalError PermanentRemovalError::libraryRootUnavailable()
{
    return {Kind::libraryRootUnavailable, {}, QStringLiteral("No library folder is configured.")};
}

namespace PermanentRemovalService {

namespace {

QString standardized(const QString& path)
{
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
}

bool isRootOrInside(const QString& path, const QStringList& roots)
{
    for (const QString& root : roots) {
        if (path == root)
            return true;
        if (path.startsWith(root.endsWith(u'/') ? root : root + u'/'))
            return true;
    }
    return false;
}

bool isRoot(const QString& path, const QStringList& roots) { return roots.contains(path); }

// Whether a folder between the deepest root holding the folder and the folder itself is hidden:
// the scan never walks into one.
bool hasHiddenFolderBelowRoot(const QString& folder, const QStringList& roots)
{
    qsizetype deepest = -1;
    for (const QString& root : roots)
        if ((folder == root || folder.startsWith(root.endsWith(u'/') ? root : root + u'/')) && root.size() > deepest)
            deepest = root.size();
    if (deepest < 0)
        return false;
    for (const QString& part : folder.mid(deepest).split(u'/', Qt::SkipEmptyParts))
        if (part.startsWith(u'.'))
            return true;
    return false;
}

// The folder with its links resolved; none when it does not exist.
std::optional<QString> resolvedFolder(const QString& folder)
{
    char resolved[PATH_MAX];
    if (!::realpath(QFile::encodeName(folder).constData(), resolved))
        return std::nullopt;
    return QFile::decodeName(resolved);
}

// The one name the import gives the cover it copies beside its songs (LibraryImportArtwork).
constexpr QStringView kImportedCoverName = u"cover.jpg";

// The entry itself, not what a link points at.
bool entryExists(const QString& path, struct stat* status)
{
    return ::lstat(QFile::encodeName(path).constData(), status) == 0;
}

QString errnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Removes a folder and everything in it without following links.
bool removeTree(const QString& folder, QString* failure)
{
    const QByteArray encoded = QFile::encodeName(folder);
    DIR* dir = ::opendir(encoded.constData());
    if (!dir) {
        *failure = errnoText();
        return false;
    }
    bool ok = true;
    while (dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        const QString child = folder + u'/' + QFile::decodeName(name);
        struct stat status {};
        if (::lstat(QFile::encodeName(child).constData(), &status) != 0)
            continue;
        if (S_ISDIR(status.st_mode)) {
            if (!removeTree(child, failure))
                ok = false;
        } else if (::unlink(QFile::encodeName(child).constData()) != 0) {
            *failure = errnoText();
            ok = false;
        }
        if (!ok)
            break;
    }
    ::closedir(dir);
    if (ok && ::rmdir(encoded.constData()) != 0) {
        *failure = errnoText();
        ok = false;
    }
    return ok;
}

// Whether the folder holds nothing the user may want: no entry at all, or, in the Kavro Library,
// only the covers the import put beside the songs: "cover.jpg" and the same picture under the
// source's own name (byte for byte). A folder left below it (kept, or never a candidate), any
// other file (a picture the user added, an inlay.png), or a folder that cannot be listed keeps it.
bool holdsOnlyKavroFiles(const QString& folder, bool managed)
{
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return false;
    bool removable = true;
    QStringList pictures;
    while (removable) {
        dirent* entry = ::readdir(dir);
        if (!entry)
            break;
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        const QString name = QFile::decodeName(entry->d_name);
        struct stat status {};
        if (!managed || ::lstat(QFile::encodeName(folder + u'/' + name).constData(), &status) != 0 || !S_ISREG(status.st_mode)) {
            removable = false;
            break;
        }
        const QString suffix = QFileInfo(name).suffix().toLower();
        removable = !name.startsWith(u'.') && (suffix == u"jpg" || suffix == u"jpeg" || suffix == u"png");
        if (removable && name != kImportedCoverName)
            pictures.append(name);
    }
    ::closedir(dir);
    if (!removable || pictures.isEmpty())
        return removable;
    QFile cover(folder + u'/' + kImportedCoverName.toString());
    if (!cover.open(QIODevice::ReadOnly))
        return false; // no cover.jpg: the pictures are not the import's
    const QByteArray coverBytes = cover.readAll();
    for (const QString& name : std::as_const(pictures)) {
        QFile picture(folder + u'/' + name);
        if (picture.size() != coverBytes.size() || !picture.open(QIODevice::ReadOnly) || picture.readAll() != coverBytes)
            return false;
    }
    return true;
}

} // namespace

bool liesInsideRoot(const QString& path, const QList<PermanentDeletionRoot>& roots)
{
    QStringList prefixes;
    for (const PermanentDeletionRoot& root : roots)
        prefixes.append(QDir::cleanPath(root.pathPrefix));
    const QString standard = standardized(path);
    return isRootOrInside(standard, prefixes) && !isRoot(standard, prefixes);
}

PermanentDeletionRoot rootForFolder(const QString& folder)
{
    return {MediaFolderLocation::resolvedComparablePath(folder), folder};
}

void deleteFiles(const QStringList& paths, const QStringList& libraryRoots)
{
    QList<PermanentDeletionRoot> roots;
    for (const QString& folder : libraryRoots)
        roots.append(rootForFolder(folder));
    deleteFiles(paths, roots);
}

void deleteFiles(const QStringList& paths, const QList<PermanentDeletionRoot>& roots, const ProgressHandler& onProgress,
                 const PhaseHandler& onPhase)
{
    if (roots.isEmpty())
        throw PermanentRemovalError::libraryRootUnavailable();
    QStringList prefixes;
    QStringList managedPrefixes;
    for (const PermanentDeletionRoot& root : roots) {
        prefixes.append(QDir::cleanPath(root.pathPrefix));
        if (root.managed)
            managedPrefixes.append(QDir::cleanPath(root.pathPrefix));
    }
    // Access to a root needs nothing to be started on Linux.
    const int total = int(paths.size());
    // A row's path is the library file's word: each name is unlinked inside the folder it resolves
    // to, which must lie in a root, and only as a file or a link, never a folder. Every path is
    // held to that before the first file goes, so a refusal deletes nothing.
    struct Target {
        QString given;
        std::optional<QString> folder; // resolved; none when the folder is gone (so is the file)
        QString name;
    };
    QList<Target> targets;
    targets.reserve(total);
    for (const QString& given : paths) {
        // No file's name holds a zero, and the C calls would stop at it: "notes.txt\0.mp3" reads as
        // a song's name here and unlinks the notes there.
        if (given.contains(QChar(u'\0')))
            throw PermanentRemovalError::notASongFile(given);
        const QString path = standardized(given);
        if (!isRootOrInside(path, prefixes))
            throw PermanentRemovalError::pathOutsideLibraryRoot(given);
        if (isRoot(path, prefixes))
            throw PermanentRemovalError::notAFile(given);
        Target target{given, resolvedFolder(QFileInfo(path).path()), QFileInfo(path).fileName()};
        // A linked folder's song whose folder is not there is not known to be gone: a drive
        // mounted inside the folder may be unplugged, or the folder renamed. Kavro's own copies
        // are its to tidy: their folder gone, so are they.
        if (!target.folder && !isRootOrInside(path, managedPrefixes))
            throw PermanentRemovalError::folderNotFound(given);
        if (target.folder) {
            if (!isRootOrInside(*target.folder, prefixes))
                throw PermanentRemovalError::pathOutsideLibraryRoot(given);
            struct stat status {};
            if (::lstat(QFile::encodeName(*target.folder + u'/' + target.name).constData(), &status) == 0 && !S_ISREG(status.st_mode)
                && !S_ISLNK(status.st_mode))
                throw PermanentRemovalError::notAFile(given);
        }
        // Only what a scan lists can be a song's file: a row naming the user's notes, a key or a
        // photo under a folder (one the file itself may have registered) is never deleted.
        if (!LibraryScanner::listsFileName(target.name) || hasHiddenFolderBelowRoot(target.folder.value_or(QFileInfo(path).path()), prefixes))
            throw PermanentRemovalError::notASongFile(given);
        targets.append(std::move(target));
    }
    // The files this removal unlinked: only folders it emptied itself are tidied (a file missing
    // beforehand may sit under a bare mount point, which is the user's).
    QStringList deleted;
    deleted.reserve(total);
    // A stop midway names the files gone so far and no other: a folder that went away meanwhile (a
    // drive unplugged) answers "no such file" for files never deleted.
    QStringList gone;
    gone.reserve(total);
    const auto stop = [&](const PermanentRemovalError& error) { return error.withGonePaths(gone); };
    for (int n = 1; n <= total; ++n) {
        const Target& target = targets.at(n - 1);
        if (target.folder) {
            const int dir = ::open(QFile::encodeName(*target.folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (dir < 0)
                throw stop(PermanentRemovalError::fileDeletionFailed(target.given, errnoText()));
            const QByteArray name = QFile::encodeName(target.name);
            struct stat status {};
            QString failure;
            bool refused = false;
            bool unlinked = false;
            // Looked at again in the folder itself, as it is unlinked: a folder swapped in meanwhile stays.
            if (::fstatat(dir, name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
                if (!S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode))
                    refused = true;
                else if (::unlinkat(dir, name.constData(), 0) != 0)
                    failure = errnoText();
                else
                    unlinked = true;
            } else if (errno != ENOENT) {
                failure = errnoText();
            }
            ::close(dir);
            if (refused)
                throw stop(PermanentRemovalError::fileDeletionFailed(target.given, QStringLiteral("it is not a file")));
            if (!failure.isEmpty())
                throw stop(PermanentRemovalError::fileDeletionFailed(target.given, failure));
            if (unlinked)
                deleted.append(*target.folder + u'/' + target.name);
        }
        gone.append(target.given);
        if (onProgress && (n == 1 || n == total || n % 8 == 0))
            onProgress(n, total);
    }
    if (onPhase)
        onPhase(kCleaningUpFoldersPhase.toString());

    // Every folder between a deleted file and its root, deepest first: a folder left holding only
    // folders removed just before goes after them; one that still holds a file of the user's
    // (a booklet, notes, a cue sheet, scans, a cover beside linked songs) stays with it. Roots and
    // anything outside them are never touched.
    QSet<QString> candidates;
    for (const QString& path : deleted) {
        QString folder = QFileInfo(path).path();
        while (!isRoot(folder, prefixes) && isRootOrInside(folder, prefixes) && !candidates.contains(folder)) {
            candidates.insert(folder);
            const QString parent = QFileInfo(folder).path();
            if (parent == folder)
                break;
            folder = parent;
        }
    }
    QStringList ordered(candidates.cbegin(), candidates.cend());
    std::stable_sort(ordered.begin(), ordered.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& candidate : ordered) {
        const QString folder = standardized(candidate);
        if (isRoot(folder, prefixes) || !isRootOrInside(folder, prefixes))
            continue;
        struct stat status {};
        if (!entryExists(folder, &status) || !S_ISDIR(status.st_mode))
            continue;
        if (!holdsOnlyKavroFiles(folder, isRootOrInside(folder, managedPrefixes)))
            continue;
        QString failure;
        if (!removeTree(folder, &failure))
            throw stop(PermanentRemovalError::fileDeletionFailed(folder, failure));
    }
    if (onProgress)
        onProgress(total, total);
}

} // namespace PermanentRemovalService
} // namespace kavro
