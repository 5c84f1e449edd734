// Where a recorded play came from; stored as text in play_events.source. Plain value; any thread.
#pragma once

#include <QList>
#include <QString>

#include "LibraryCore/Model/EnumText.h"

namespace kavro {

enum class PlayEventSource { playback, albumPlay, shuffle, genreShuffle, playlist, queueJump, unknown };

QString toText(PlayEventSource source);
template <> std::optional<PlayEventSource> fromText(QStringView text);
const QList<PlayEventSource>& allPlayEventSources();

inline size_t qHash(PlayEventSource source, size_t seed = 0) noexcept
{
    return qHash(toText(source), seed);
}

} // namespace kavro
