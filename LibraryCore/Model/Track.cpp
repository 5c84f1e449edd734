/*
 * Converts a track to and from JSON, works out its effective tags and hashes it. toJson and
 * fromJson mirror each other: the keys one writes are the ones the other reads, so a field has to
 * be changed in both. Values the track lacks are left out of the JSON, and fromJson reads an
 * absent key back as no value. The tag methods combine the optional canonicalTags with the track's
 * own fields and leave the track unchanged.
 */
#include "LibraryCore/Model/Track.h"

#include "LibraryCore/Model/RecordHash.h"
#include "LibraryCore/Model/RecordJson.h"
#include "LibraryCore/Support/DateText.h"

namespace kavro {

// Stored tags are used as a whole when present, even if some of their entries are empty; only
// without them are tags projected from the track.
CanonicalTrackTags Track::resolvedCanonicalTags() const
{
    return canonicalTags ? *canonicalTags : CanonicalTrackTags::projectingHotTrack(*this);
}

// Fills the gaps of the resolved tags from the track's own fields, and a tag that is present wins.
// With a tag year of 1999 and a track year of 2001 the result is 1999; without the tag year it is
// 2001.
CanonicalTrackTags Track::heldTags() const
{
    CanonicalTrackTags tags = resolvedCanonicalTags();
    // Title, artist and album are plain strings on the track, so these tags always end up set,
    // possibly to an empty string.
    if (!tags.title)
        tags.title = title;
    if (!tags.artist)
        tags.artist = artist;
    if (!tags.album)
        tags.album = album;
    // The number is optional on both sides, so it is dereferenced only after the check that the
    // track has one.
    if (!tags.track && trackNumber)
        tags.track = *trackNumber;
    if (!tags.disc && discNumber)
        tags.disc = *discNumber;
    if (!tags.year && year)
        tags.year = *year;
    if (!tags.genre && genre)
        tags.genre = genre;
    if (!tags.composer && composer)
        tags.composer = composer;
    return tags;
}

QJsonObject Track::toJson() const
{
    // These keys are always written, even for empty text or 0, because fromJson throws when one of
    // them is absent.
    QJsonObject object{
        {QStringLiteral("id"), QJsonValue(id)},
        {QStringLiteral("path"), path},
        {QStringLiteral("title"), title},
        {QStringLiteral("artist"), artist},
        {QStringLiteral("album"), album},
        {QStringLiteral("durationSeconds"), durationSeconds},
        {QStringLiteral("playCount"), playCount},
    };
    // Generic because it takes both int and qint64 optionals; the cast brings them to the one
    // integer type passed to QJsonValue. A present 0 is written, since only presence is tested.
    const auto putInt = [&](const QString& key, const auto& value) {
        if (value)
            object.insert(key, QJsonValue(qint64(*value)));
    };
    const auto putText = [&](const QString& key, const std::optional<QString>& value) {
        if (value)
            object.insert(key, *value);
    };
    putInt(QStringLiteral("trackNumber"), trackNumber);
    putInt(QStringLiteral("discNumber"), discNumber);
    putInt(QStringLiteral("year"), year);
    putText(QStringLiteral("genre"), genre);
    putText(QStringLiteral("composer"), composer);
    putInt(QStringLiteral("rating"), rating);
    if (lastPlayedAt)
        object.insert(QStringLiteral("lastPlayedAt"), DateText::iso8601(*lastPlayedAt));
    if (canonicalTags)
        object.insert(QStringLiteral("canonicalTags"), canonicalTags->toJson());
    putInt(QStringLiteral("originTrackId"), originTrackId);
    if (importEncodingProfile)
        object.insert(QStringLiteral("importEncodingProfile"), importEncodingProfile->toJson());
    putInt(QStringLiteral("linkedKavroCopyTrackId"), linkedKavroCopyTrackId);
    return object;
}

// The first bad field throws, so the caller gets a complete track or none. Keys that are not read
// here are ignored.
Track Track::fromJson(const QJsonObject& object)
{
    using namespace RecordJson;
    Track track;
    track.id = asInt64(required(object, u"id"), u"id");
    track.path = asString(required(object, u"path"), u"path");
    track.title = asString(required(object, u"title"), u"title");
    track.artist = asString(required(object, u"artist"), u"artist");
    track.album = asString(required(object, u"album"), u"album");
    track.durationSeconds = asDouble(required(object, u"durationSeconds"), u"durationSeconds");
    track.playCount = asInt(required(object, u"playCount"), u"playCount");

    // From here on an absent or null key leaves the field empty, but a wrong type still throws:
    // "year": "1999" is an error, not a missing year.
    track.trackNumber = optionalInt(object, u"trackNumber");
    track.discNumber = optionalInt(object, u"discNumber");
    track.year = optionalInt(object, u"year");
    track.genre = optionalString(object, u"genre");
    track.composer = optionalString(object, u"composer");
    track.rating = optionalInt(object, u"rating");
    if (const auto value = optional(object, u"lastPlayedAt"))
        track.lastPlayedAt = asDate(*value, u"lastPlayedAt");
    // The nested object checks its own content; asObject only makes sure that there is an object
    // to hand over.
    if (const auto value = optional(object, u"canonicalTags"))
        track.canonicalTags = CanonicalTrackTags::fromJson(asObject(*value, u"canonicalTags"));
    track.originTrackId = optionalInt64(object, u"originTrackId");
    if (const auto value = optional(object, u"importEncodingProfile"))
        track.importEncodingProfile = TrackImportEncodingProfile::fromJson(asObject(*value, u"importEncodingProfile"));
    track.linkedKavroCopyTrackId = optionalInt64(object, u"linkedKavroCopyTrackId");
    return track;
}

// The hash may cover only fields that equality compares, or equal tracks could land in different
// buckets. Each step feeds on the previous result, so the order matters, and adding the presence
// of an optional keeps track 3 without a disc apart from disc 3 without a track number.
size_t qHash(const Track& track, size_t seed) noexcept
{
    return RecordHasher(seed)
        .add(track.id)
        .add(track.path)
        .add(track.title)
        .add(track.artist)
        .add(track.album)
        .add(track.durationSeconds)
        .add(track.trackNumber)
        .add(track.discNumber)
        .add(track.year)
        .add(track.genre)
        .add(track.composer)
        .add(track.rating)
        .add(track.playCount)
        .add(track.lastPlayedAt)
        .add(track.canonicalTags)
        .add(track.originTrackId)
        .add(track.importEncodingProfile)
        .add(track.linkedKavroCopyTrackId)
        .result();
}

} // namespace kavro
