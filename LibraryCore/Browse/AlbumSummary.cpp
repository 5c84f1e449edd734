/*
 * Converts an album bucket to and from JSON and defines its equality and hash. Both writers leave
 * out an empty release and unset optionals, and the reader turns those gaps back into empty
 * values. The decoding rules sit in the object reader; the byte reader only parses and forwards to
 * it. A new field has to be added to both writers, the object reader, equality and the hash
 * together.
 */
#include "LibraryCore/Browse/AlbumSummary.h"

#include "LibraryCore/Browse/BrowseSummaryJson.h"
#include "LibraryCore/Model/RecordHash.h"
#include "LibraryCore/Support/CanonicalText.h"
#include "LibraryCore/Model/RecordJson.h"

namespace kavro {

using namespace BrowseSummaryJson;

QJsonObject AlbumSummary::toJson() const
{
    QJsonObject object{
        {QStringLiteral("albumKey"), albumKey},
        {QStringLiteral("album"), album},
        {QStringLiteral("artist"), artist},
        {QStringLiteral("trackCount"), trackCount},
        {QStringLiteral("playCount"), playCount},
        {QStringLiteral("maxTrackId"), maxTrackId},
    };
    // Absence stands for the only or earliest release, so a reader must treat a missing key as
    // empty text, as fromJson does.
    if (!release.isEmpty())
        object.insert(QStringLiteral("release"), release);
    insertIfPresent(object, u"year", year);
    insertIfPresent(object, u"representativeGenre", representativeGenre);
    insertIfPresent(object, u"representativeCompiledBy", representativeCompiledBy);
    insertIfPresent(object, u"representativeAlbumArtist", representativeAlbumArtist);
    return object;
}

// Keys come out in the order of these calls, whereas a QJsonObject keeps its keys sorted. Release
// follows the optionals, matching its place in the struct.
QByteArray AlbumSummary::toJsonBytes() const
{
    JsonWriter writer;
    writer.beginObject()
        .key(u"albumKey").value(albumKey)
        .key(u"album").value(album)
        .key(u"artist").value(artist)
        .key(u"trackCount").value(trackCount)
        .key(u"playCount").value(playCount)
        .key(u"maxTrackId").value(maxTrackId);
    writeIfPresent(writer, u"year", year);
    writeIfPresent(writer, u"representativeGenre", representativeGenre);
    writeIfPresent(writer, u"representativeCompiledBy", representativeCompiledBy);
    writeIfPresent(writer, u"representativeAlbumArtist", representativeAlbumArtist);
    if (!release.isEmpty())
        writer.key(u"release").value(release);
    writer.endObject();
    return writer.take();
}

// Fills a local value, so a throw part way through never hands the caller a half-filled summary.
// Keys that are not looked up here are ignored.
AlbumSummary AlbumSummary::fromJson(const QJsonObject& object)
{
    using namespace RecordJson;
    AlbumSummary summary;
    summary.albumKey = asString(required(object, u"albumKey"), u"albumKey");
    summary.album = asString(required(object, u"album"), u"album");
    summary.artist = asString(required(object, u"artist"), u"artist");
    summary.trackCount = asInt64(required(object, u"trackCount"), u"trackCount");
    summary.playCount = asInt64(required(object, u"playCount"), u"playCount");
    summary.maxTrackId = asInt64(required(object, u"maxTrackId"), u"maxTrackId");
    summary.release = optionalString(object, u"release").value_or(QString());
    summary.year = optionalInt64(object, u"year");
    summary.representativeGenre = optionalString(object, u"representativeGenre");
    summary.representativeCompiledBy = optionalString(object, u"representativeCompiledBy");
    summary.representativeAlbumArtist = optionalString(object, u"representativeAlbumArtist");
    return summary;
}

AlbumSummary AlbumSummary::fromJson(QByteArrayView utf8)
{
    return fromJson(objectFromBytes(utf8));
}

bool operator==(const AlbumSummary& a, const AlbumSummary& b)
{
    // Release is compared exactly, unlike the other texts, so canonically equivalent but
    // differently encoded releases make two summaries unequal.
    return Text::canonicallyEqual(a.albumKey, b.albumKey) && Text::canonicallyEqual(a.album, b.album)
        && Text::canonicallyEqual(a.artist, b.artist) && a.release == b.release && a.trackCount == b.trackCount && a.playCount == b.playCount
        && a.maxTrackId == b.maxTrackId && a.year == b.year
        && Text::canonicallyEqual(a.representativeGenre, b.representativeGenre)
        && Text::canonicallyEqual(a.representativeCompiledBy, b.representativeCompiledBy)
        && Text::canonicallyEqual(a.representativeAlbumArtist, b.representativeAlbumArtist);
}

// Has to agree with operator==: texts compared canonically are hashed in canonical form, and
// release as it stands. With raw titles, an é stored as one code point and one stored as e plus a
// combining accent could hash differently although the summaries compare equal.
size_t qHash(const AlbumSummary& s, size_t seed) noexcept
{
    return RecordHasher(seed)
        .add(Text::canonicalForm(s.albumKey)).add(Text::canonicalForm(s.album)).add(Text::canonicalForm(s.artist)).add(s.release)
        .add(s.trackCount).add(s.playCount).add(s.maxTrackId)
        .add(s.year).add(Text::canonicalForm(s.representativeGenre))
        .add(Text::canonicalForm(s.representativeCompiledBy)).add(Text::canonicalForm(s.representativeAlbumArtist))
        .result();
}

} // namespace kavro
