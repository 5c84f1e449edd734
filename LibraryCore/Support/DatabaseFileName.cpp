#include "LibraryCore/Support/DatabaseFileName.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>

namespace kavro::DatabaseFileName {

namespace {

QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

QByteArray joined(const QByteArray& folder, const QByteArray& name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// The folder as the kernel walks it: a link or ".." in the folder's own path is followed, not cut as text.
QByteArray realFolder(const QByteArray& folder)
{
    char* real = ::realpath(folder.constData(), nullptr);
    if (real == nullptr)
        return {};
    QByteArray result(real);
    ::free(real);
    return result;
}

} // namespace

QString resolved(const QString& path)
{
    // On bytes, as SQLite follows the link: a name that is not UTF-8 would not come back from text.
    QByteArray current = QFile::encodeName(path);
    bool followed = false;
    // SQLite gives up past 100 links (a loop); so does this, and SQLite's open then fails too.
    for (int hops = 0; hops < 100; ++hops) {
        struct stat info {};
        if (::lstat(current.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
            break;
        QByteArray target(4096, Qt::Uninitialized);
        const ssize_t length = ::readlink(current.constData(), target.data(), size_t(target.size()));
        if (length <= 0 || length >= target.size())
            break;
        target.truncate(qsizetype(length));
        if (target.startsWith('/')) {
            current = target;
        } else {
            const QByteArray folder = realFolder(folderOf(current));
            if (folder.isEmpty())
                break;
            current = joined(folder, target);
        }
        followed = true;
    }
    if (!followed)
        return path;
    const qsizetype slash = current.lastIndexOf('/');
    const QByteArray folder = realFolder(folderOf(current));
    if (!folder.isEmpty())
        current = joined(folder, current.mid(slash + 1));
    const QString named = QFile::decodeName(current);
    // A name text cannot hold: SQLite follows the link itself and opens the user's file.
    return QFile::encodeName(named) == current ? named : path;
}

QString sideFile(const QString& databasePath, QLatin1StringView suffix)
{
    return resolved(databasePath) + suffix;
}

} // namespace kavro::DatabaseFileName
