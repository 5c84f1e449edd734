/*
 * Folds each UTF-8 byte into the hash by XOR, then multiplies; stored names depend on both
 * constants.
 */
#include "LibraryCore/Support/StableStringHash.h"

#include <QByteArray>

namespace kavro {

quint64 kavroStableStringHash(QStringView text)
{
    quint64 hash = 0xcbf29ce484222325ULL;
    const QByteArray utf8 = text.toUtf8();
    for (const char byte : utf8) {
        // Unsigned first, or bytes from 0x80 could sign-extend.
        hash ^= quint64(static_cast<unsigned char>(byte));
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

} // namespace kavro
