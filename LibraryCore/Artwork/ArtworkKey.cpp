#include "LibraryCore/Artwork/ArtworkKey.h"

#include <QByteArray>

namespace kavro {

QString ArtworkKey::storageKey(QStringView artist, QStringView album)
{
    QString joined;
    joined.reserve(artist.size() + album.size() + 2);
    joined.append(artist);
    joined.append(QChar(0x1F));
    joined.append(u'|');
    joined.append(album);
    QByteArray encoded = joined.toUtf8().toBase64(QByteArray::Base64Encoding);
    encoded.replace('/', '_');
    encoded.replace('+', '-');
    return QString::fromLatin1(encoded);
}

} // namespace kavro
