/*
 * Moves track metadata between the library's Track, the payload of a sync change and that
 * payload's JSON. jsonBytes and fromJson share one set of key texts, so a key renamed in one must
 * be renamed in the other. The hash draws on the fields that the defaulted equality compares, so a
 * new field belongs in the struct, the writer, the reader and the hash together.
 */
#include "LibraryCore/Sync/MusicIndexTrackPayload.h"

#include "LibraryCore/Model/RecordHash.h"
#include "LibraryCore/Model/RecordJson.h"
#include "LibraryCore/Model/Track.h"
#include "LibraryCore/Support/JsonWriter.h"

namespace kavro {

MusicIndexTrackPayload MusicIndexTrackPayload::fromTrack(const Track& track)
{
    // fileMark, fileVersion and albumRelease are not taken from the track and keep their defaults
    // (none, none, ""); a caller that knows them sets them on the result. The initializers must
    // stay in the order the struct declares its fields, or this does not compile.
    return MusicIndexTrackPayload{
        .macTrackId = track.id,
        .title = track.title,
        .artist = track.artist,
        .album = track.album,
        .durationSeconds = track.durationSeconds,
        .trackNumber = track.trackNumber,
        .discNumber = track.discNumber,
        .year = track.year,
        .genre = track.genre,
        .composer = track.composer,
        .rating = track.rating,
        .playCount = track.playCount,
    };
}

QString MusicIndexTrackPayload::syncPlaceholderPath(qint64 macTrackId)
{
    return syncPathPrefix.toString() + QString::number(macTrackId);
}

QByteArray MusicIndexTrackPayload::jsonBytes() const
{
    JsonWriter writer;
    writer.beginObject()
        .key(u"macTrackId").value(macTrackId)
        .key(u"title").value(title)
        .key(u"artist").value(artist)
        .key(u"album").value(album)
        .key(u"durationSeconds").value(durationSeconds);
    // These tests ask for presence, not for a nonzero value: a rating holding 0 is written, an
    // empty one leaves its key out.
    if (trackNumber)
        writer.key(u"trackNumber").value(*trackNumber);
    if (discNumber)
        writer.key(u"discNumber").value(*discNumber);
    if (year)
        writer.key(u"year").value(*year);
    if (genre)
        writer.key(u"genre").value(*genre);
    if (composer)
        writer.key(u"composer").value(*composer);
    if (rating)
        writer.key(u"rating").value(*rating);
    // Written even when 0, because fromJson requires the key.
    writer.key(u"playCount").value(playCount);
    if (fileMark)
        fileMark->writeAs(u"fileMark", writer);
    if (fileVersion)
        writer.key(u"fileVersion").value(*fileVersion);
    // Leaving out "" loses nothing: fromJson turns the missing key back into "", so the payload
    // read equals the one written.
    if (!albumRelease.isEmpty())
        writer.key(u"albumRelease").value(albumRelease);
    writer.endObject();
    return writer.take();
}

MusicIndexTrackPayload MusicIndexTrackPayload::fromJson(const QJsonObject& object)
{
    using namespace RecordJson;
    MusicIndexTrackPayload payload;
    // A required key that is missing throws at once, so no half-filled payload reaches the caller.
    payload.macTrackId = asInt64(required(object, u"macTrackId"), u"macTrackId");
    payload.title = asString(required(object, u"title"), u"title");
    payload.artist = asString(required(object, u"artist"), u"artist");
    payload.album = asString(required(object, u"album"), u"album");
    payload.durationSeconds = asDouble(required(object, u"durationSeconds"), u"durationSeconds");
    payload.trackNumber = optionalInt(object, u"trackNumber");
    payload.discNumber = optionalInt(object, u"discNumber");
    payload.year = optionalInt(object, u"year");
    payload.genre = optionalString(object, u"genre");
    payload.composer = optionalString(object, u"composer");
    payload.rating = optionalInt(object, u"rating");
    payload.playCount = asInt(required(object, u"playCount"), u"playCount");
    payload.fileMark = DeviceLibraryFileMark::fromJson(object, u"fileMark");
    payload.fileVersion = optionalString(object, u"fileVersion");
    payload.albumRelease = optionalString(object, u"albumRelease").value_or(QString());
    return payload;
}

MusicIndexTrackPayload MusicIndexTrackPayload::fromJson(QByteArrayView utf8)
{
    // Goes through the object overload, so both entries apply the same rules to keys.
    return fromJson(RecordJson::topLevelObject(utf8.toByteArray()));
}

size_t qHash(const MusicIndexTrackPayload& p, size_t seed) noexcept
{
    // A missing mark still adds two empty values, so the number and order of the steps stay the
    // same for every payload.
    return RecordHasher(seed)
        .add(p.macTrackId)
        .add(p.title)
        .add(p.artist)
        .add(p.album)
        .add(p.durationSeconds)
        .add(p.trackNumber)
        .add(p.discNumber)
        .add(p.year)
        .add(p.genre)
        .add(p.composer)
        .add(p.rating)
        .add(p.playCount)
        .add(p.fileMark ? std::optional(p.fileMark->size) : std::nullopt)
        .add(p.fileMark ? std::optional(p.fileMark->modifiedMs) : std::nullopt)
        .add(p.fileVersion)
        .add(p.albumRelease)
        .result();
}

} // namespace kavro
