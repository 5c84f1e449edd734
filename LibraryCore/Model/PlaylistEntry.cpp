/*
 * Converts a playlist entry to and from JSON and hashes it, handing the nested part to Track's own
 * functions.
 */
#include "LibraryCore/Model/PlaylistEntry.h"

#include "LibraryCore/Model/RecordJson.h"

namespace kavro {

QJsonObject PlaylistEntry::toJson() const
{
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("playlistId"), playlistId},
        {QStringLiteral("position"), position},
        {QStringLiteral("track"), track.toJson()},
    };
}

PlaylistEntry PlaylistEntry::fromJson(const QJsonObject& object)
{
    using namespace RecordJson;
    PlaylistEntry entry;
    entry.id = asInt64(required(object, u"id"), u"id");
    entry.playlistId = asInt64(required(object, u"playlistId"), u"playlistId");
    entry.position = asInt(required(object, u"position"), u"position");
    entry.track = Track::fromJson(asObject(required(object, u"track"), u"track"));
    return entry;
}

// The hash of the three numbers becomes the seed for the track's hash, so two entries for the same
// track at positions 0 and 1 feed different seeds.
size_t qHash(const PlaylistEntry& entry, size_t seed) noexcept
{
    return qHash(entry.track, qHashMulti(seed, entry.id, entry.playlistId, entry.position));
}

} // namespace kavro
