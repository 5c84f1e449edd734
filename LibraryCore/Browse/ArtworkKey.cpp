/*
 * Turns an artist, album and release into one reversible text key, and that key into a file name
 * of bounded length. Reading a key back ends by building it again and comparing, so storageKey and
 * fromStorageKey must change together. isArtworkFileName repeats the shapes artworkFileName
 * produces and has to follow it too. Equality and hashing compose artist and album first, whereas
 * the stored key keeps their exact characters.
 */
#include "LibraryCore/Browse/ArtworkKey.h"

#include <algorithm>

#include <QCryptographicHash>
#include <QHash>

#include "LibraryCore/Browse/AlbumSummary.h"
#include "LibraryCore/Browse/BrowseSummaryJson.h"
#include "LibraryCore/Model/RecordJson.h"

namespace kavro {

namespace {

// The plain comparison comes first, so identical texts skip normalisation. "é" as U+00E9 and as
// "e" plus U+0301 differ there but match once both are composed.
bool canonicallyEqual(const QString& lhs, const QString& rhs)
{
    return lhs == rhs || lhs.normalized(QString::NormalizationForm_C) == rhs.normalized(QString::NormalizationForm_C);
}

} // namespace

ArtworkKey ArtworkKey::from(const AlbumSummary& summary)
{
    return ArtworkKey{summary.artist, summary.album, summary.release};
}

QString ArtworkKey::storageKey(QStringView artist, QStringView album, QStringView release)
{
    QString joined;
    // The 4 covers the two separators of two characters each.
    joined.reserve(artist.size() + album.size() + release.size() + 4);
    joined.append(artist);
    joined.append(QChar(0x1F));
    joined.append(u'|');
    joined.append(album);
    if (!release.isEmpty()) {
        joined.append(QChar(0x1F));
        joined.append(u'#');
        joined.append(release);
    }
    // Artist "A" with album "B" gives the bytes 41 1F 7C 42, encoded as "QR98Qg==".
    QByteArray encoded = joined.toUtf8().toBase64(QByteArray::Base64Encoding);
    encoded.replace('/', '_');
    encoded.replace('+', '-');
    return QString::fromLatin1(encoded);
}

std::optional<ArtworkKey> ArtworkKey::fromStorageKey(QStringView storageKey)
{
    // A character outside Latin-1 becomes "?" here, which is no Base64 character, so the strict
    // decoding below rejects it.
    QByteArray encoded = storageKey.toLatin1();
    encoded.replace('_', '/');
    encoded.replace('-', '+');
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(encoded, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const QString joined = QString::fromUtf8(*decoded);
    const qsizetype bar = joined.indexOf(QStringView(u"\u001f|"));
    if (bar < 0)
        return std::nullopt;
    ArtworkKey key{joined.left(bar), joined.mid(bar + 2), {}};
    if (const qsizetype hash = key.album.indexOf(QStringView(u"\u001f#")); hash >= 0) {
        // The release must be copied out before truncate cuts it off the album. A separator with
        // nothing after it leaves an empty release, which storageKey would not write, so the final
        // comparison refuses that text.
        key.release = key.album.mid(hash + 2);
        key.album.truncate(hash);
    }
    // Only what storageKey gives (the bytes, the padding, the UTF-8) reads back as a key.
    if (key.storageKey() != storageKey)
        return std::nullopt;
    return key;
}

QString ArtworkKey::artworkFileName(QStringView storageKey)
{
    const QLatin1StringView kExtension(".jpg");
    // With the 4 characters of ".jpg", keys up to 235 fit; as padded Base64 comes in fours, the
    // longest exact one has 232. The bounded form is 150 + 1 + 64 + 4 = 219 characters.
    if (storageKey.size() + kExtension.size() <= kMaxArtworkFileNameLength)
        return storageKey.toString() + kExtension;
    const QByteArray digest =
        QCryptographicHash::hash(storageKey.toUtf8(), QCryptographicHash::Sha256).toHex();
    return storageKey.left(kBoundedFileNameKeyPrefixLength).toString() + u'.' + QString::fromLatin1(digest) + kExtension;
}

bool ArtworkKey::isArtworkFileName(QStringView name)
{
    const QLatin1StringView kExtension(".jpg");
    if (!name.endsWith(kExtension))
        return false;
    const QStringView stem = name.chopped(kExtension.size());
    const auto keyCharacters = [](QStringView text) {
        return std::all_of(text.begin(), text.end(), [](QChar c) {
            return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_';
        });
    };
    if (const qsizetype dot = stem.indexOf(u'.'); dot >= 0) {
        const QStringView digest = stem.mid(dot + 1);
        // The cut key cannot be rebuilt from the name, so the digest is checked for its shape
        // alone: 64 lower-case hex digits.
        return dot == kBoundedFileNameKeyPrefixLength && keyCharacters(stem.left(dot)) && digest.size() == 64
            && std::all_of(digest.begin(), digest.end(), [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); });
    }
    QStringView padded = stem;
    while (padded.endsWith(u'='))
        padded.chop(1);
    // Padded Base64 has a length divisible by 4 and at most two "=" at its end, none inside.
    if (stem.isEmpty() || stem.size() % 4 != 0 || stem.size() - padded.size() > 2 || !keyCharacters(padded))
        return false;
    QByteArray encoded = stem.toLatin1();
    encoded.replace('_', '/');
    encoded.replace('-', '+');
    // Every key joins its artist and album with this pair.
    return QByteArray::fromBase64(encoded).contains("\x1F|");
}

bool operator==(const ArtworkKey& lhs, const ArtworkKey& rhs)
{
    // The release is compared exactly, and qHash likewise hashes it without composing it.
    return canonicallyEqual(lhs.artist, rhs.artist) && canonicallyEqual(lhs.album, rhs.album) && lhs.release == rhs.release;
}

QJsonObject ArtworkKey::toJson() const
{
    QJsonObject object{{QStringLiteral("artist"), artist}, {QStringLiteral("album"), album}};
    if (!release.isEmpty())
        object.insert(QStringLiteral("release"), release);
    return object;
}

QByteArray ArtworkKey::toJsonBytes() const
{
    // Written directly rather than through toJson, because QJsonObject sorts its keys and would
    // put album before artist.
    JsonWriter writer;
    writer.beginObject().key(u"artist").value(artist).key(u"album").value(album);
    if (!release.isEmpty())
        writer.key(u"release").value(release);
    writer.endObject();
    return writer.take();
}

ArtworkKey ArtworkKey::fromJson(const QJsonObject& object)
{
    using namespace RecordJson;
    ArtworkKey key;
    key.artist = asString(required(object, u"artist"), u"artist");
    key.album = asString(required(object, u"album"), u"album");
    key.release = optionalString(object, u"release").value_or(QString());
    return key;
}

ArtworkKey ArtworkKey::fromJson(QByteArrayView utf8)
{
    return fromJson(BrowseSummaryJson::objectFromBytes(utf8));
}

size_t qHash(const ArtworkKey& key, size_t seed) noexcept
{
    return qHashMulti(seed, key.artist.normalized(QString::NormalizationForm_C),
                      key.album.normalized(QString::NormalizationForm_C), key.release);
}

} // namespace kavro
