// The music index's unit of exchange: one state of one synced entity (a track, a playlist, a
// rating...) as a change record, the kinds of entity, and a cursor (a position in a change log).
// The change log stores them, sync messages carry them, the merger decides which take effect.
// Plain values; any thread.
#pragma once

#include <optional>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringView>

#include "LibraryCore/Model/EnumText.h"

namespace kavro {

// The raw texts are the only stored and sent form: "track", "playlist", "playlistTracks",
// "rating", "favourite", "playStats", "tombstone" (exact case).
enum class MusicIndexEntityKind { track, playlist, playlistTracks, rating, favourite, playStats, tombstone };

QString toText(MusicIndexEntityKind kind);
template <> std::optional<MusicIndexEntityKind> fromText(QStringView text);
QList<MusicIndexEntityKind> allMusicIndexEntityKinds();

struct MusicIndexChange {
    qint64 id = 0; // position in the sender's log; 0 for an entry not stored yet
    MusicIndexEntityKind entityKind = MusicIndexEntityKind::track;
    QString entityId; // for a track, the decimal library track id
    qint64 revision = 0;
    QDateTime updatedAt; // UTC
    bool isTombstone = false;
    QString payloadJSON;

    friend bool operator==(const MusicIndexChange&, const MusicIndexChange&) = default;

    // Keys "id", "entity_kind", "entity_id", "revision", "updated_at" (ISO 8601 in UTC, whole
    // seconds, "Z": the sub-second part is not carried), "is_tombstone", "payload_json", all always
    // written. Reading needs all seven with values of their JSON type: integers, a known kind, texts,
    // a boolean, and a date in that form ("Z" or an offset; fractional seconds refused); other keys
    // are ignored and nothing is defaulted. fromJson throws JsonDecodingError.
    QJsonObject toJson() const;
    static MusicIndexChange fromJson(const QJsonObject& object);
};

size_t qHash(const MusicIndexChange& change, size_t seed = 0) noexcept;

struct MusicIndexCursor {
    MusicIndexCursor() = default;
    // A negative id makes the start of a log: a made cursor is never negative.
    explicit MusicIndexCursor(qint64 id) noexcept : changeId(id < 0 ? 0 : id) {}

    qint64 changeId = 0; // the entries after it have larger ids; 0 is the start of a log

    friend bool operator==(const MusicIndexCursor&, const MusicIndexCursor&) = default;
    friend auto operator<=>(const MusicIndexCursor&, const MusicIndexCursor&) = default;

    // {"changeId": n}; reading keeps the integer as sent, a negative one too. fromJson throws
    // JsonDecodingError.
    QJsonObject toJson() const;
    static MusicIndexCursor fromJson(const QJsonObject& object);
};

inline size_t qHash(MusicIndexCursor cursor, size_t seed = 0) noexcept { return ::qHash(cursor.changeId, seed); }

} // namespace kavro
