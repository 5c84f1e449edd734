#include "LibraryCore/Support/FileReplacement.h"

#include <cstdio>
#include <QFile>

namespace kavro {

bool replaceFileContents(const QString& path, const QByteArray& bytes)
{
    const QString aside = path + QStringLiteral(".partial");
    QFile file(aside);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    if (!written || std::rename(QFile::encodeName(aside).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(aside);
        return false;
    }
    return true;
}

} // namespace kavro
