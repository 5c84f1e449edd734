/*
 * Turns a track record and a patch item into the JSON text kept with an audit row, and back again.
 * Both encoders end in the same writer and both decoders start at the same parser, so formatting
 * and syntax errors are handled in one place. The track's fields are listed by hand, once for each
 * direction, and the two lists must agree on key names and on which fields are required. The patch
 * item brings its own JSON conversion.
 */
#include "LibraryCore/Metadata/MetadataPatchAuditCoding.h"

#include "LibraryCore/Model/RecordJson.h"
#include "LibraryCore/Support/DateText.h"

#include <cmath>
#include <limits>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include "LibraryCore/Support/JsonDecodingError.h"
#include "LibraryCore/Support/JsonWriter.h"

namespace kavro::MetadataPatchAuditCoding {

namespace {

// Seconds between 1970-01-01 and 2001-01-01 (UTC), the epoch of the stored snapshot dates.

QString write(const QJsonObject& object)
{
    return QString::fromUtf8(JsonWriter::write(object, JsonWriter::Options{.escapeSlashes = false, .sortKeys = true}));
}

// Fails in two separate ways: text that does not parse, and text that parses to something else,
// such as "[]".
QJsonObject parseObject(QStringView json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw JsonDecodingError(QStringLiteral("The audit JSON is not valid: %1.").arg(error.errorString()));
    if (!document.isObject())
        throw JsonDecodingError(QStringLiteral("The audit JSON is not an object."));
    return document.object();
}

// An absent value leaves no key at all rather than a null. A value that is present but empty, such
// as a genre of "", keeps its key, so the two stay distinct in the stored text.
template <typename T>
void putOptional(QJsonObject& object, const QString& key, const std::optional<T>& value)
{
    if (value)
        object.insert(key, *value);
}

using namespace RecordJson;

// For a value that has the right JSON type but cannot be turned into the field's own type.
[[noreturn]] void typeMismatch(const QString& key)
{
    throw JsonDecodingError(QStringLiteral("The audit JSON has a value of the wrong type for \"%1\".").arg(key));
}

} // namespace

QString encodePriorTrack(const TrackRecord& record)
{
    // The order of the inserts is free, since write sorts the keys. Fields inserted without a
    // condition are the ones decodePriorTrack requires; making one of them optional here would
    // produce snapshots that cannot be read back.
    QJsonObject object;
    putOptional(object, QStringLiteral("id"), record.id);
    object.insert(QStringLiteral("path"), record.path);
    object.insert(QStringLiteral("title"), record.title);
    object.insert(QStringLiteral("artist"), record.artist);
    object.insert(QStringLiteral("album"), record.album);
    // JSON has no form for NaN or infinity, so the encoding is abandoned instead of yielding a
    // snapshot without a usable duration.
    if (!std::isfinite(record.durationSeconds))
        throw Error(QStringLiteral("The track's duration cannot be written as JSON."));
    object.insert(QStringLiteral("durationSeconds"), record.durationSeconds);
    putOptional(object, QStringLiteral("trackNumber"), record.trackNumber);
    putOptional(object, QStringLiteral("discNumber"), record.discNumber);
    putOptional(object, QStringLiteral("year"), record.year);
    putOptional(object, QStringLiteral("genre"), record.genre);
    putOptional(object, QStringLiteral("composer"), record.composer);
    object.insert(QStringLiteral("playCount"), record.playCount);
    putOptional(object, QStringLiteral("rating"), record.rating);
    // An invalid date counts as absent, so it comes back from decoding as no date. A valid one is
    // a plain number: 2001-01-02 00:00:00 UTC is stored as 86400.
    if (record.lastPlayedAt && record.lastPlayedAt->isValid()) {
        const double seconds = DateText::secondsSinceReferenceDate(*record.lastPlayedAt);
        object.insert(QStringLiteral("lastPlayedAt"), seconds);
    }
    putOptional(object, QStringLiteral("libraryFolderId"), record.libraryFolderId);
    putOptional(object, QStringLiteral("canonicalTags"), record.canonicalTags);
    putOptional(object, QStringLiteral("browseAlbumDisplayArtist"), record.browseAlbumDisplayArtist);
    putOptional(object, QStringLiteral("browseArtistId"), record.browseArtistId);
    putOptional(object, QStringLiteral("browseAlbumId"), record.browseAlbumId);
    putOptional(object, QStringLiteral("originTrackId"), record.originTrackId);
    putOptional(object, QStringLiteral("importEncodingProfileJson"), record.importEncodingProfileJson);
    return write(object);
}

QString encodePatchItem(const MetadataPatchItem& item)
{
    return write(item.toJson());
}

// Reads the keys encodePriorTrack writes. Reading a newly added field through required would make
// each snapshot stored before it fail to decode, because its key is not there.
TrackRecord decodePriorTrack(QStringView json)
{
    const QJsonObject object = parseObject(json);
    TrackRecord record;
    record.id = optionalInt64(object, QStringLiteral("id"));
    record.path = asString(required(object, QStringLiteral("path")), QStringLiteral("path"));
    record.title = asString(required(object, QStringLiteral("title")), QStringLiteral("title"));
    record.artist = asString(required(object, QStringLiteral("artist")), QStringLiteral("artist"));
    record.album = asString(required(object, QStringLiteral("album")), QStringLiteral("album"));
    record.durationSeconds = asDouble(required(object, QStringLiteral("durationSeconds")), QStringLiteral("durationSeconds"));
    record.trackNumber = optionalInt(object, QStringLiteral("trackNumber"));
    record.discNumber = optionalInt(object, QStringLiteral("discNumber"));
    record.year = optionalInt(object, QStringLiteral("year"));
    record.genre = optionalString(object, QStringLiteral("genre"));
    record.composer = optionalString(object, QStringLiteral("composer"));
    record.playCount = asInt(required(object, QStringLiteral("playCount")), QStringLiteral("playCount"));
    record.rating = optionalInt(object, QStringLiteral("rating"));
    // A missing key leaves the field unset, whereas a number that converts to no date is an error,
    // so a damaged snapshot is not mistaken for a track that was never played.
    if (const std::optional<double> seconds = optionalDouble(object, QStringLiteral("lastPlayedAt"))) {
        record.lastPlayedAt = DateText::fromSecondsSinceReferenceDate(*seconds);
        if (!record.lastPlayedAt)
            typeMismatch(QStringLiteral("lastPlayedAt"));
    }
    record.libraryFolderId = optionalInt64(object, QStringLiteral("libraryFolderId"));
    // Stays text: the JSON inside the string is not parsed here, so its content cannot make this
    // decoding fail.
    record.canonicalTags = optionalString(object, QStringLiteral("canonicalTags"));
    record.browseAlbumDisplayArtist = optionalString(object, QStringLiteral("browseAlbumDisplayArtist"));
    record.browseArtistId = optionalInt64(object, QStringLiteral("browseArtistId"));
    record.browseAlbumId = optionalInt64(object, QStringLiteral("browseAlbumId"));
    record.originTrackId = optionalInt64(object, QStringLiteral("originTrackId"));
    record.importEncodingProfileJson = optionalString(object, QStringLiteral("importEncodingProfileJson"));
    return record;
}

MetadataPatchItem decodePatchItem(QStringView json)
{
    return MetadataPatchItem::fromJson(parseObject(json));
}

} // namespace kavro::MetadataPatchAuditCoding
