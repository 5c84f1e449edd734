// How the engine's state reads on the desktop's media-player bus interface (MPRIS2): names, the
// metadata map, the loop and playback status texts and the position arithmetic. Pure functions;
// any thread.
#pragma once

#include <optional>
#include <QString>
#include <QStringView>
#include <QVariantMap>

#include "LibraryCore/Model/Track.h"
#include "Playback/Engine/RepeatMode.h"

namespace kavro::mpris {

inline constexpr QLatin1StringView serviceName{"org.mpris.MediaPlayer2.kavro"};
inline constexpr QLatin1StringView objectPath{"/org/mpris/MediaPlayer2"};
inline constexpr QLatin1StringView rootInterface{"org.mpris.MediaPlayer2"};
inline constexpr QLatin1StringView playerInterface{"org.mpris.MediaPlayer2.Player"};

// Microseconds, the bus's time unit, rounded to the nearest and saturated at the 64-bit limits.
qint64 microseconds(double seconds);

// The object path that names a track on the bus (mpris:trackid).
QString trackObjectPath(qint64 trackId);

// The full metadata of a track: trackid, title, artist (as a one-item list), album, length, and
// artUrl as a file:// URL when there is an artwork file.
QVariantMap metadata(const Track& track, double lengthSeconds, const std::optional<QString>& artworkPath);

// "Stopped" without a track, else "Playing" or "Paused".
QString playbackStatus(bool hasTrack, bool playing);

// None, Track, Playlist stand for off, one, all.
QString loopStatus(RepeatMode mode);
// No mode for any other text (other case included).
std::optional<RepeatMode> repeatModeFromLoopStatus(QStringView text);

// The furthest a seek goes on a track of unknown length: the last position microseconds() holds.
inline constexpr double kLongestSeekSeconds = 9223372036854.0;
// Where a relative seek lands: never before 0, never past the duration when one is known (> 0),
// else never past kLongestSeekSeconds.
double seekTarget(double currentSeconds, qint64 offsetMicroseconds, double durationSeconds);

} // namespace kavro::mpris
