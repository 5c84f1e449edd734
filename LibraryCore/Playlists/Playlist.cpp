/*
 * Converts a playlist to a JSON object and back, gives its kind a stored text, and hashes it. The
 * two JSON directions share their key names and hand the rules over to SmartPlaylistRules, which
 * may be absent both when writing and when reading.
 */
#include "LibraryCore/Playlists/Playlist.h"

#include "LibraryCore/Model/RecordHash.h"
#include "LibraryCore/Model/RecordJson.h"

namespace kavro {

QString toText(PlaylistKind kind)
{
    // Whatever is not smart is written as "manual", so a new kind needs its own text here as well
    // as entries in fromText() and allPlaylistKinds().
    return kind == PlaylistKind::smart ? QStringLiteral("smart") : QStringLiteral("manual");
}

template <> std::optional<PlaylistKind> fromText(QStringView text)
{
    if (text == u"manual")
        return PlaylistKind::manual;
    if (text == u"smart")
        return PlaylistKind::smart;
    return std::nullopt;
}

const QList<PlaylistKind>& allPlaylistKinds()
{
    static const QList<PlaylistKind> kinds{PlaylistKind::manual, PlaylistKind::smart};
    return kinds;
}

QJsonObject Playlist::toJson() const
{
    QJsonObject object{
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("createdAt"), DateText::iso8601(createdAt)},
        {QStringLiteral("sortOrder"), sortOrder},
        {QStringLiteral("kind"), kavro::toText(kind)},
        {QStringLiteral("isLive"), isLive},
    };
    // Presence of rules decides, not the kind: a manual playlist that carries rules writes them
    // too, and fromJson() does not compare the two either.
    if (rules)
        object.insert(QStringLiteral("rules"), rules->toJson());
    return object;
}

Playlist Playlist::fromJson(const QJsonObject& object)
{
    using namespace RecordJson;
    Playlist playlist;
    playlist.id = asInt64(required(object, u"id"), u"id");
    playlist.name = asString(required(object, u"name"), u"name");
    playlist.createdAt = asDate(required(object, u"createdAt"), u"createdAt");
    playlist.sortOrder = asInt(required(object, u"sortOrder"), u"sortOrder");
    playlist.kind = asEnum<PlaylistKind>(required(object, u"kind"), u"kind",
                                         [](QStringView t) { return fromText<PlaylistKind>(t); });
    if (const auto rules = optional(object, u"rules"))
        playlist.rules = SmartPlaylistRules::fromJson(asObject(*rules, u"rules"));
    playlist.isLive = asBool(required(object, u"isLive"), u"isLive");
    return playlist;
}

size_t qHash(const Playlist& playlist, size_t seed) noexcept
{
    // Covers the same fields as operator==, so equal playlists hash alike. A new field left out
    // here would only cost collisions, but hashing something that equality ignores would break
    // lookups.
    return RecordHasher(seed)
        .add(playlist.id)
        .add(playlist.name)
        .add(playlist.createdAt)
        .add(playlist.sortOrder)
        .add(playlist.kind)
        .add(playlist.rules)
        .add(playlist.isLive)
        .result();
}

} // namespace kavro
