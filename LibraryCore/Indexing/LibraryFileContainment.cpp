/*
 * Decides whether a stored path may be read, and opens it. Roots come first: folders from the
 * database or a list are resolved to real paths, and later tests compare other resolved paths with
 * them as text. One shared check vets a row's path by name, by folder and by link target;
 * servableFile returns its answer, while openServableFile goes on to open the target and compares
 * the descriptor with the device and inode that check recorded.
 */
#include "LibraryCore/Indexing/LibraryFileContainment.h"

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>

#include "LibraryCore/Database/Connection.h"
#include "LibraryCore/Indexing/LibraryScanner.h"
#include "LibraryCore/Support/FolderAccessToken.h"

namespace kavro::LibraryFileContainment {

namespace {

// The path with every link, "." and ".." resolved; none when some part of it does not exist.
std::optional<QString> realPath(const QString& path)
{
    char resolved[PATH_MAX];
    if (path.isEmpty() || !::realpath(QFile::encodeName(path).constData(), resolved))
        return std::nullopt;
    return QFile::decodeName(resolved);
}

// The root the path lies at or below, if any.
const QString* rootOf(const QString& path, const QStringList& roots)
{
    for (const QString& root : roots)
        if (path == root || isBelow(path, root))
            return &root;
    return nullptr;
}

} // namespace

bool isBelow(const QString& path, const QString& root)
{
    // The root "/" is itself the separator: in "/a" the character after the root is "a", so the
    // general test below would refuse it.
    if (root == u"/")
        return path.size() > 1 && path.startsWith(u'/');
    // With root "/a/b" (4 characters), "/a/b/c" passes since index 4 holds a slash, "/a/b2/c"
    // fails there, and "/a/b/" is too short to name anything below.
    return path.size() > root.size() + 1 && path.startsWith(root) && path.at(root.size()) == u'/';
}

QStringList resolvedRoots(const QStringList& folders)
{
    QStringList roots;
    for (const QString& folder : folders) {
        const std::optional<QString> resolved = realPath(folder);
        struct stat info {};
        // Two folders that resolve to the same place, such as a link and its target, give one
        // root.
        if (resolved && ::stat(QFile::encodeName(*resolved).constData(), &info) == 0 && S_ISDIR(info.st_mode) && !roots.contains(*resolved))
            roots.append(*resolved);
    }
    return roots;
}

QStringList libraryFolderRoots(Connection& db)
{
    QStringList folders;
    db.fetchAll(QStringLiteral("SELECT path_prefix, bookmark_data FROM library_folders WHERE path_prefix IS NOT NULL"),
                [&](const Statement& row) {
                    if (FolderAccessToken::isFreshFor(row.blob(1), row.text(0)))
                        folders.append(row.text(0));
                });
    return resolvedRoots(folders);
}

namespace {

std::optional<QString> checkedFile(const QString& rowPath, const QStringList& roots, struct stat* checked,
                                   const std::function<void()>& answered = {})
{
    const auto step = [&] {
        if (answered)
            answered();
    };
    // A NUL would end the path early in the C calls, which would then look at another file than
    // the string names.
    if (rowPath.isEmpty() || !QDir::isAbsolutePath(rowPath) || rowPath.contains(QChar(0)))
        return std::nullopt;
    const QString clean = QDir::cleanPath(rowPath);
    const qsizetype slash = clean.lastIndexOf(u'/');
    const QString name = clean.mid(slash + 1);
    if (!LibraryScanner::listsFileName(name))
        return std::nullopt;
    // The folder the name stands in, as the scanner reaches it from a root: no hidden folder between.
    const std::optional<QString> parent = realPath(slash <= 0 ? QStringLiteral("/") : clean.left(slash));
    step();
    const QString* root = parent ? rootOf(*parent, roots) : nullptr;
    if (!root)
        return std::nullopt;
    // The rest is "/x/y" under root "/m" but "x/y" under "/"; skipping empty parts treats both
    // alike. Hidden folders in the root's own path do not count.
    const QString below = parent->mid(root->size());
    for (const QString& part : below.split(u'/', Qt::SkipEmptyParts))
        if (part.startsWith(u'.'))
            return std::nullopt;
    // What is read: a regular file, itself under a root (a link out of the folders leads nowhere).
    const std::optional<QString> target = realPath(clean);
    step();
    // The stat fills in checked, which openServableFile later compares with the file it opened.
    if (!target || ::stat(QFile::encodeName(*target).constData(), checked) != 0 || !S_ISREG(checked->st_mode) || !rootOf(*target, roots))
        return std::nullopt;
    return target;
}

} // namespace

std::optional<QString> servableFile(const QString& rowPath, const QStringList& roots)
{
    struct stat checked {};
    return checkedFile(rowPath, roots, &checked);
}

ServedFileOpen openServableFile(const QString& rowPath, const QStringList& roots, const std::function<void()>& betweenCheckAndOpen,
                                const std::function<void()>& answered)
{
    struct stat checked {};
    const std::optional<QString> target = checkedFile(rowPath, roots, &checked, answered);
    if (!target)
        return {};
    if (answered)
        answered();
    if (betweenCheckAndOpen)
        betweenCheckAndOpen();
    // No link as the last part, and no wait on a fifo put in the file's place.
    const int fd = ::open(QFile::encodeName(*target).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return {std::nullopt, errno == ELOOP ? 0 : errno, *target};
    if (answered)
        answered();
    ServedFile opened{*target, fd, {}};
    char where[PATH_MAX];
    const ssize_t length = ::readlink(QByteArray("/proc/self/fd/" + QByteArray::number(fd)).constData(), where, sizeof where - 1);
    // The descriptor's path is tested as well as its inode, because a hard link outside the roots
    // can lead to the same inode.
    const bool same = ::fstat(fd, &opened.info) == 0 && S_ISREG(opened.info.st_mode) && opened.info.st_dev == checked.st_dev
                      && opened.info.st_ino == checked.st_ino && length > 0 && rootOf(QFile::decodeName(QByteArray(where, length)), roots);
    if (!same) {
        ::close(fd);
        return {std::nullopt, 0, *target};
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return {std::move(opened), 0, *target};
}

} // namespace kavro::LibraryFileContainment
