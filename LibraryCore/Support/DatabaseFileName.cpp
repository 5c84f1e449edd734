#include "LibraryCore/Support/DatabaseFileName.h"

#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kavro::DatabaseFileName {

QString resolved(const QString& path)
{
    // SQLite gives up past 100 links (a loop); so does this, and SQLite's open then fails too.
    QString current = path;
    for (int hops = 0; hops < 100; ++hops) {
        const QByteArray encoded = QFile::encodeName(current);
        struct stat info {};
        if (::lstat(encoded.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
            return current;
        QByteArray target(4096, Qt::Uninitialized);
        const ssize_t length = ::readlink(encoded.constData(), target.data(), size_t(target.size()));
        if (length <= 0 || length >= target.size())
            return current;
        target.truncate(qsizetype(length));
        const QString named = QFile::decodeName(target);
        current = QDir::cleanPath(QFileInfo(named).isAbsolute() ? named : QFileInfo(current).absolutePath() + u'/' + named);
    }
    return current;
}

QString sideFile(const QString& databasePath, QLatin1StringView suffix)
{
    return resolved(databasePath) + suffix;
}

} // namespace kavro::DatabaseFileName
