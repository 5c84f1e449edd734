/*
 * Turns an artist and album pair into a storage key, a picture file name and JSON, and compares
 * and hashes such pairs. The way to a file name has two steps: storageKey encodes the pair, then
 * artworkFileName fits that key into a bounded length. Equality and hashing ignore how accented
 * letters are composed, while storageKey encodes the text exactly as given.
 */
#include "LibraryCore/Artwork/ArtworkKey.h"

#include <QCryptographicHash>
#include <QHash>

#include "LibraryCore/Browse/AlbumSummary.h"
#include "LibraryCore/Browse/BrowseSummaryJson.h"
#include "LibraryCore/Model/RecordJson.h"

namespace kavro {

namespace {

// Normalizes only when the plain comparison fails, so identical strings cost no conversion. “é” as
// U+00E9 equals “e” followed by U+0301.
bool canonicallyEqual(const QString& lhs, const QString& rhs)
{
    return lhs == rhs || lhs.normalized(QString::NormalizationForm_C) == rhs.normalized(QString::NormalizationForm_C);
}

} // namespace

ArtworkKey ArtworkKey::from(const AlbumSummary& summary)
{
    return ArtworkKey{summary.artist, summary.album};
}

QString ArtworkKey::storageKey(QStringView artist, QStringView album)
{
    QString joined;
    joined.reserve(artist.size() + album.size() + 2);
    joined.append(artist);
    joined.append(QChar(0x1F));
    joined.append(u'|');
    joined.append(album);
    // Artist “A” and album “B” give the bytes 41 1F 7C 42, hence “QR98Qg==”.
    QByteArray encoded = joined.toUtf8().toBase64(QByteArray::Base64Encoding);
    encoded.replace('/', '_');
    encoded.replace('+', '-');
    return QString::fromLatin1(encoded);
}

QString ArtworkKey::artworkFileName(QStringView storageKey)
{
    const QLatin1StringView kExtension(".jpg");
    if (storageKey.size() + kExtension.size() <= kMaxArtworkFileNameLength)
        return storageKey.toString() + kExtension;
    // The digest covers the whole key, so long keys that share a prefix still get different names.
    // It adds 69 characters to the prefix: a dot, 64 hex digits and “.jpg”.
    const QByteArray digest =
        QCryptographicHash::hash(storageKey.toUtf8(), QCryptographicHash::Sha256).toHex();
    return storageKey.left(kBoundedFileNameKeyPrefixLength).toString() + u'.' + QString::fromLatin1(digest) + kExtension;
}

bool operator==(const ArtworkKey& lhs, const ArtworkKey& rhs)
{
    return canonicallyEqual(lhs.artist, rhs.artist) && canonicallyEqual(lhs.album, rhs.album);
}

QJsonObject ArtworkKey::toJson() const
{
    return QJsonObject{{QStringLiteral("artist"), artist}, {QStringLiteral("album"), album}};
}

QByteArray ArtworkKey::toJsonBytes() const
{
    JsonWriter writer;
    writer.beginObject().key(u"artist").value(artist).key(u"album").value(album);
    writer.endObject();
    return writer.take();
}

ArtworkKey ArtworkKey::fromJson(const QJsonObject& object)
{
    using namespace RecordJson;
    ArtworkKey key;
    key.artist = asString(required(object, u"artist"), u"artist");
    key.album = asString(required(object, u"album"), u"album");
    return key;
}

ArtworkKey ArtworkKey::fromJson(QByteArrayView utf8)
{
    return fromJson(BrowseSummaryJson::objectFromBytes(utf8));
}

// Must normalize as operator== does: keys that compare equal have to hash equal, or a QHash lookup
// would miss them.
size_t qHash(const ArtworkKey& key, size_t seed) noexcept
{
    return qHashMulti(seed, key.artist.normalized(QString::NormalizationForm_C),
                      key.album.normalized(QString::NormalizationForm_C));
}

} // namespace kavro
