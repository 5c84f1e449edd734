#include "LibraryCore/Indexing/LibraryFileContainment.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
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
    if (root == u"/")
        return path.size() > 1 && path.startsWith(u'/');
    return path.size() > root.size() + 1 && path.startsWith(root) && path.at(root.size()) == u'/';
}

QStringList resolvedRoots(const QStringList& folders)
{
    QStringList roots;
    for (const QString& folder : folders) {
        const std::optional<QString> resolved = realPath(folder);
        struct stat info {};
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

std::optional<QString> servableFile(const QString& rowPath, const QStringList& roots)
{
    if (rowPath.isEmpty() || !QDir::isAbsolutePath(rowPath) || rowPath.contains(QChar(0)))
        return std::nullopt;
    const QString clean = QDir::cleanPath(rowPath);
    const qsizetype slash = clean.lastIndexOf(u'/');
    const QString name = clean.mid(slash + 1);
    if (!LibraryScanner::listsFileName(name))
        return std::nullopt;
    // The folder the name stands in, as the scanner reaches it from a root: no hidden folder between.
    const std::optional<QString> parent = realPath(slash <= 0 ? QStringLiteral("/") : clean.left(slash));
    const QString* root = parent ? rootOf(*parent, roots) : nullptr;
    if (!root)
        return std::nullopt;
    const QString below = parent->mid(root->size());
    for (const QString& part : below.split(u'/', Qt::SkipEmptyParts))
        if (part.startsWith(u'.'))
            return std::nullopt;
    // What is read: a regular file, itself under a root (a link out of the folders leads nowhere).
    const std::optional<QString> target = realPath(clean);
    struct stat info {};
    if (!target || ::stat(QFile::encodeName(*target).constData(), &info) != 0 || !S_ISREG(info.st_mode) || !rootOf(*target, roots))
        return std::nullopt;
    return target;
}

} // namespace kavro::LibraryFileContainment
