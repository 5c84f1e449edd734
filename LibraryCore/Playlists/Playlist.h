// A playlist as the library sees it: ordinary or smart (with its rules). A plain value; any thread.
#pragma once

#include <optional>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include "LibraryCore/Model/EnumText.h"
#include "LibraryCore/Playlists/SmartPlaylistRules.h"

namespace kavro {

enum class PlaylistKind { manual, smart };

QString toText(PlaylistKind kind);
template <> std::optional<PlaylistKind> fromText(QStringView text);
const QList<PlaylistKind>& allPlaylistKinds();

inline size_t qHash(PlaylistKind kind, size_t seed = 0) noexcept
{
    return qHash(toText(kind), seed);
}

struct Playlist {
    qint64 id = 0;
    QString name;
    QDateTime createdAt; // UTC
    int sortOrder = 0;
    PlaylistKind kind = PlaylistKind::manual;
    std::optional<SmartPlaylistRules> rules; // a smart playlist's rules
    // For a smart playlist: contents follow the rules live, or are a snapshot refreshed on request.
    bool isLive = false;

    friend bool operator==(const Playlist&, const Playlist&) = default;

    bool isSmart() const noexcept { return kind == PlaylistKind::smart; }
    // An ordinary playlist or a snapshot: a live smart playlist's rules choose its tracks, and it
    // keeps no rows of its own.
    bool takesTracks() const noexcept { return !isSmart() || !isLive; }

    // createdAt as ISO 8601 UTC with milliseconds; "rules" left out when absent.
    QJsonObject toJson() const;
    static Playlist fromJson(const QJsonObject& object);
};

size_t qHash(const Playlist& playlist, size_t seed = 0) noexcept;

} // namespace kavro
