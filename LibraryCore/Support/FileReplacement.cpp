#include "LibraryCore/Support/FileReplacement.h"

#include <atomic>
#include <cstdio>
#include <QFile>

namespace kavro {

bool replaceFileContents(const QString& path, const QByteArray& bytes)
{
    // Each write has its own aside: two writers of one path (the warm's threads, a tile's load)
    // would otherwise truncate each other's bytes and one rename would find nothing.
    static std::atomic<quint64> writes{0};
    const QString aside = path + QStringLiteral(".partial-") + QString::number(writes.fetch_add(1, std::memory_order_relaxed));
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
