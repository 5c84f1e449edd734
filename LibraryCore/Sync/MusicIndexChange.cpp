/*
 * Turns change records and cursors into JSON objects and back, and entity kinds into their fixed
 * texts. toText holds the one table of texts; fromText searches it through
 * allMusicIndexEntityKinds, so a new kind needs both a case and a place in that list. Reading
 * takes each key through RecordJson's checks and stops at the first that fails, so no half-read
 * record is returned.
 */
#include "LibraryCore/Sync/MusicIndexChange.h"

#include "LibraryCore/Model/RecordHash.h"
#include "LibraryCore/Model/RecordJson.h"
#include "LibraryCore/Support/DateText.h"

namespace kavro {

QString toText(MusicIndexEntityKind kind)
{
    switch (kind) {
    case MusicIndexEntityKind::track: return QStringLiteral("track");
    case MusicIndexEntityKind::playlist: return QStringLiteral("playlist");
    case MusicIndexEntityKind::playlistTracks: return QStringLiteral("playlistTracks");
    case MusicIndexEntityKind::rating: return QStringLiteral("rating");
    case MusicIndexEntityKind::favourite: return QStringLiteral("favourite");
    case MusicIndexEntityKind::playStats: return QStringLiteral("playStats");
    case MusicIndexEntityKind::tombstone: return QStringLiteral("tombstone");
    }
    // Reached only by a value outside the enum, which gives an empty text that fromText reads as
    // no kind.
    return {};
}

template <> std::optional<MusicIndexEntityKind> fromText(QStringView text)
{
    // Compared exactly: "rating" is found, "Rating" gives nullopt.
    for (const auto kind : allMusicIndexEntityKinds())
        if (text == toText(kind))
            return kind;
    return std::nullopt;
}

QList<MusicIndexEntityKind> allMusicIndexEntityKinds()
{
    using K = MusicIndexEntityKind;
    return {K::track, K::playlist, K::playlistTracks, K::rating, K::favourite, K::playStats, K::tombstone};
}

QJsonObject MusicIndexChange::toJson() const
{
    // payload_json goes out as a text, not as a nested object, so nothing here parses or reorders
    // what it holds.
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("entity_kind"), toText(entityKind)},
        {QStringLiteral("entity_id"), entityId},
        {QStringLiteral("revision"), revision},
        {QStringLiteral("updated_at"), DateText::wholeSecondIso8601(updatedAt)},
        {QStringLiteral("is_tombstone"), isTombstone},
        {QStringLiteral("payload_json"), payloadJSON},
    };
}

MusicIndexChange MusicIndexChange::fromJson(const QJsonObject& object)
{
    using namespace RecordJson;
    MusicIndexChange change;
    change.id = asInt64(required(object, u"id"), u"id");
    change.entityKind = asEnum<MusicIndexEntityKind>(required(object, u"entity_kind"), u"entity_kind",
                                                     [](QStringView text) { return fromText<MusicIndexEntityKind>(text); });
    change.entityId = asString(required(object, u"entity_id"), u"entity_id");
    change.revision = asInt64(required(object, u"revision"), u"revision");
    const std::optional<QDateTime> updatedAt = DateText::fromWholeSecondIso8601(asString(required(object, u"updated_at"), u"updated_at"));
    if (!updatedAt)
        fail(u"updated_at", u"expected an ISO 8601 date with whole seconds");
    change.updatedAt = *updatedAt;
    change.isTombstone = asBool(required(object, u"is_tombstone"), u"is_tombstone");
    change.payloadJSON = asString(required(object, u"payload_json"), u"payload_json");
    return change;
}

size_t qHash(const MusicIndexChange& c, size_t seed) noexcept
{
    // The same seven fields as operator==, so equal changes hash alike. id is one of them: the
    // same state under ids 4 and 9 makes two different values.
    return RecordHasher(seed)
        .add(c.id)
        .add(int(c.entityKind))
        .add(c.entityId)
        .add(c.revision)
        .add(c.updatedAt)
        .add(c.isTombstone)
        .add(c.payloadJSON)
        .result();
}

QJsonObject MusicIndexCursor::toJson() const
{
    return {{QStringLiteral("changeId"), changeId}};
}

MusicIndexCursor MusicIndexCursor::fromJson(const QJsonObject& object)
{
    // Filled in by assignment, past the constructor that turns negative ids into 0: a sent -5
    // stays -5.
    MusicIndexCursor cursor;
    cursor.changeId = RecordJson::asInt64(RecordJson::required(object, u"changeId"), u"changeId");
    return cursor;
}

} // namespace kavro
