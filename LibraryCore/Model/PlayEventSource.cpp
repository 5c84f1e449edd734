/*
 * Converts play sources to and from their stored words. A new source needs both a case in toText()
 * and an entry in allPlayEventSources(), because fromText() searches that list.
 */
#include "LibraryCore/Model/PlayEventSource.h"

namespace kavro {

QString toText(PlayEventSource source)
{
    switch (source) {
    case PlayEventSource::playback: return QStringLiteral("playback");
    case PlayEventSource::albumPlay: return QStringLiteral("album_play");
    case PlayEventSource::shuffle: return QStringLiteral("shuffle");
    case PlayEventSource::genreShuffle: return QStringLiteral("genre_shuffle");
    case PlayEventSource::playlist: return QStringLiteral("playlist");
    case PlayEventSource::queueJump: return QStringLiteral("queue_jump");
    case PlayEventSource::unknown: return QStringLiteral("unknown");
    }
    return {};
}

// Unrecognised text gives nullopt, not PlayEventSource::unknown; only the exact word "unknown"
// gives that value. Words match as stored, so "album_play" is found and "albumPlay" is not.
template <> std::optional<PlayEventSource> fromText(QStringView text)
{
    for (const PlayEventSource source : allPlayEventSources())
        if (text == toText(source))
            return source;
    return std::nullopt;
}

const QList<PlayEventSource>& allPlayEventSources()
{
    static const QList<PlayEventSource> sources{
        PlayEventSource::playback, PlayEventSource::albumPlay, PlayEventSource::shuffle,
        PlayEventSource::genreShuffle, PlayEventSource::playlist, PlayEventSource::queueJump,
        PlayEventSource::unknown,
    };
    return sources;
}

} // namespace kavro
