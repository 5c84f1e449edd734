/*
 * Converts the device records to and from JSON, hashes them, and works out the difference between
 * two playlist memberships. toJson writes required keys outright and adds optional ones only when
 * they hold a value; fromJson reads the same keys back through the RecordJson helpers. Settings
 * read from JSON go through the constructor, which normalises the encoder. Each hash covers the
 * fields that equality compares, or those the rest derive from.
 */
#include "LibraryCore/Sync/DeviceLibraryRecords.h"

#include <QJsonArray>
#include <QSet>

#include "LibraryCore/Model/RecordHash.h"
#include "LibraryCore/Model/RecordJson.h"
#include "LibraryCore/Support/DateText.h"

namespace kavro {

QString toText(DeviceLibraryAssignmentKind kind)
{
    switch (kind) {
    case DeviceLibraryAssignmentKind::album: return QStringLiteral("album");
    case DeviceLibraryAssignmentKind::track: return QStringLiteral("track");
    case DeviceLibraryAssignmentKind::playlist: return QStringLiteral("playlist");
    }
    return {};
}

// Searches the kinds by their toText spelling, so the two directions cannot disagree. A new kind
// must join this list as well as the switch, or its stored text would not be read back. "Album"
// with a capital gives no value.
template <> std::optional<DeviceLibraryAssignmentKind> fromText(QStringView text)
{
    for (const auto kind : {DeviceLibraryAssignmentKind::album, DeviceLibraryAssignmentKind::track,
                            DeviceLibraryAssignmentKind::playlist})
        if (text == toText(kind))
            return kind;
    return std::nullopt;
}

namespace {

// An optional that holds an empty string is still written, so empty and absent stay apart in the
// JSON.
void putText(QJsonObject& object, QStringView key, const std::optional<QString>& value)
{
    if (value)
        object.insert(key, *value);
}

void putInt64(QJsonObject& object, QStringView key, const std::optional<qint64>& value)
{
    if (value)
        object.insert(key, *value);
}

QList<qint64> int64List(const QJsonArray& array, QStringView key)
{
    QList<qint64> ids;
    ids.reserve(array.size());
    for (const QJsonValue& value : array)
        ids.append(RecordJson::asInt64(value, key));
    return ids;
}

} // namespace

QJsonObject DeviceLibraryAssignment::toJson() const
{
    QJsonObject object{
        {QStringLiteral("id"), id},
        {QStringLiteral("deviceId"), deviceId},
        {QStringLiteral("kind"), toText(kind)},
        {QStringLiteral("createdAt"), DateText::iso8601(createdAt)},
    };
    putText(object, u"albumKey", albumKey);
    putText(object, u"albumArtist", albumArtist);
    putText(object, u"albumTitle", albumTitle);
    putText(object, u"albumRelease", albumRelease);
    putInt64(object, u"trackId", trackId);
    putInt64(object, u"playlistId", playlistId);
    // A recorded but empty playlist writes an empty array, while an unrecorded one writes no key;
    // fromJson tells them apart by the key's presence.
    if (playlistTrackIds) {
        QJsonArray ids;
        for (qint64 trackId : *playlistTrackIds)
            ids.append(trackId);
        object.insert(u"playlistTrackIds", ids);
    }
    return object;
}

// Does not check that the optional fields fit the kind: an album without an albumKey is read as it
// stands.
DeviceLibraryAssignment DeviceLibraryAssignment::fromJson(const QJsonObject& object)
{
    using namespace RecordJson;
    DeviceLibraryAssignment assignment;
    assignment.id = asInt64(required(object, u"id"), u"id");
    assignment.deviceId = asString(required(object, u"deviceId"), u"deviceId");
    assignment.kind = asEnum<DeviceLibraryAssignmentKind>(required(object, u"kind"), u"kind", [](QStringView text) {
        return fromText<DeviceLibraryAssignmentKind>(text);
    });
    assignment.albumKey = optionalString(object, u"albumKey");
    assignment.albumArtist = optionalString(object, u"albumArtist");
    assignment.albumTitle = optionalString(object, u"albumTitle");
    assignment.albumRelease = optionalString(object, u"albumRelease");
    assignment.trackId = optionalInt64(object, u"trackId");
    assignment.playlistId = optionalInt64(object, u"playlistId");
    if (const std::optional<QJsonValue> ids = optional(object, u"playlistTrackIds"))
        assignment.playlistTrackIds = int64List(asArray(*ids, u"playlistTrackIds"), u"playlistTrackIds");
    assignment.createdAt = asDate(required(object, u"createdAt"), u"createdAt");
    return assignment;
}

// Takes every field that the defaulted operator== compares. A field that equality ignored must not
// be added here, since equal records have to hash alike.
size_t qHash(const DeviceLibraryAssignment& a, size_t seed) noexcept
{
    return RecordHasher(seed)
        .add(a.id)
        .add(a.deviceId)
        .add(int(a.kind))
        .add(a.albumKey)
        .add(a.albumArtist)
        .add(a.albumTitle)
        .add(a.albumRelease)
        .add(a.trackId)
        .add(a.playlistId)
        .add(a.playlistTrackIds)
        .add(a.createdAt)
        .result();
}

// Normalising here means that encoders with the same normalised form yield equal settings, and
// that fromJson gets the same treatment.
DeviceLibrarySettings::DeviceLibrarySettings(QString deviceId, std::optional<qint64> maxBytes,
                                             std::optional<qint64> reportedFreeBytes,
                                             std::optional<qint64> usedOnDeviceBytes, std::optional<QDateTime> lastSyncAt,
                                             bool audioTranscodeEnabled,
                                             const LibraryImportEncoderSettings& audioTranscodeEncoder, QDateTime updatedAt)
    : deviceId(std::move(deviceId)),
      maxBytes(maxBytes),
      reportedFreeBytes(reportedFreeBytes),
      usedOnDeviceBytes(usedOnDeviceBytes),
      lastSyncAt(std::move(lastSyncAt)),
      audioTranscodeEnabled(audioTranscodeEnabled),
      audioTranscodeEncoder(audioTranscodeEncoder.normalized()),
      updatedAt(std::move(updatedAt))
{
}

QJsonObject DeviceLibrarySettings::toJson() const
{
    QJsonObject object{
        {QStringLiteral("deviceId"), deviceId},
        {QStringLiteral("audioTranscodeEnabled"), audioTranscodeEnabled},
        {QStringLiteral("audioTranscodeEncoder"), audioTranscodeEncoder.toJson()},
        {QStringLiteral("updatedAt"), DateText::iso8601(updatedAt)},
    };
    putInt64(object, u"maxBytes", maxBytes);
    putInt64(object, u"reportedFreeBytes", reportedFreeBytes);
    putInt64(object, u"usedOnDeviceBytes", usedOnDeviceBytes);
    if (lastSyncAt)
        object.insert(u"lastSyncAt", DateText::iso8601(*lastSyncAt));
    return object;
}

DeviceLibrarySettings DeviceLibrarySettings::fromJson(const QJsonObject& object)
{
    using namespace RecordJson;
    std::optional<QDateTime> lastSyncAt;
    if (const std::optional<QJsonValue> value = optional(object, u"lastSyncAt"))
        lastSyncAt = asDate(*value, u"lastSyncAt");
    // The arguments are read in an unspecified order, so with several bad keys it is not fixed
    // which one the error reports. lastSyncAt is read beforehand, so its error comes first.
    return DeviceLibrarySettings(
        asString(required(object, u"deviceId"), u"deviceId"), optionalInt64(object, u"maxBytes"),
        optionalInt64(object, u"reportedFreeBytes"), optionalInt64(object, u"usedOnDeviceBytes"), lastSyncAt,
        asBool(required(object, u"audioTranscodeEnabled"), u"audioTranscodeEnabled"),
        LibraryImportEncoderSettings::fromJson(asObject(required(object, u"audioTranscodeEncoder"), u"audioTranscodeEncoder")),
        asDate(required(object, u"updatedAt"), u"updatedAt"));
}

size_t qHash(const DeviceLibrarySettings& s, size_t seed) noexcept
{
    return RecordHasher(seed)
        .add(s.deviceId)
        .add(s.maxBytes)
        .add(s.reportedFreeBytes)
        .add(s.usedOnDeviceBytes)
        .add(s.lastSyncAt)
        .add(s.audioTranscodeEnabled)
        .add(s.audioTranscodeEncoder)
        .add(s.updatedAt)
        .result();
}

namespace {

// The ids of from, in order and with their repeats, that the other side lacks.
QList<qint64> missingFrom(const QList<qint64>& from, const QList<qint64>& other)
{
    // The set keeps each lookup at constant cost on average, and repeats in from survive: 5, 5, 7
    // against 7 gives 5, 5.
    const QSet<qint64> present(other.cbegin(), other.cend());
    QList<qint64> missing;
    for (qint64 id : from)
        if (!present.contains(id))
            missing.append(id);
    return missing;
}

} // namespace

// The parameters are moved from first, so the differences are taken from the members through
// this->. Both lists must stay declared ahead of addedTrackIds and removedTrackIds, as members are
// initialised in declaration order. With 1, 2, 2, 4 here and 2, 3 on the device, added is 1, 4 and
// removed is 3.
DeviceLibraryPlaylistDiff::DeviceLibraryPlaylistDiff(qint64 playlistId, QList<qint64> macTrackIds, QList<qint64> deviceTrackIds)
    : playlistId(playlistId),
      macTrackIds(std::move(macTrackIds)),
      deviceTrackIds(std::move(deviceTrackIds)),
      addedTrackIds(missingFrom(this->macTrackIds, this->deviceTrackIds)),
      removedTrackIds(missingFrom(this->deviceTrackIds, this->macTrackIds))
{
}

// The added and removed ids are left out because the constructor derives them from the two lists.
size_t qHash(const DeviceLibraryPlaylistDiff& d, size_t seed) noexcept
{
    return RecordHasher(seed)
        .add(d.playlistId)
        .add(d.macTrackIds)
        .add(d.deviceTrackIds)
        .result();
}

} // namespace kavro
