/*
 * Converts a playlist row to and from JSON under four keys, all required on reading, and hashes
 * it.
 */
#include "LibraryCore/Model/PlaylistTrack.h"

#include "LibraryCore/Model/RecordJson.h"

namespace kavro {

QJsonObject PlaylistTrack::toJson() const
{
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("playlistId"), playlistId},
        {QStringLiteral("trackId"), trackId},
        {QStringLiteral("position"), position},
    };
}

PlaylistTrack PlaylistTrack::fromJson(const QJsonObject& object)
{
    using namespace RecordJson;
    PlaylistTrack row;
    row.id = asInt64(required(object, u"id"), u"id");
    row.playlistId = asInt64(required(object, u"playlistId"), u"playlistId");
    row.trackId = asInt64(required(object, u"trackId"), u"trackId");
    row.position = asInt(required(object, u"position"), u"position");
    return row;
}

// Takes in each field that operator== compares, so equal rows get equal hashes for the same seed;
// a field added to the struct can join here too.
size_t qHash(const PlaylistTrack& row, size_t seed) noexcept
{
    return qHashMulti(seed, row.id, row.playlistId, row.trackId, row.position);
}

} // namespace kavro
