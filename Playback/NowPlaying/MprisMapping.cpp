/*
 * Translates engine values into the texts, units and map keys of the media-player bus interface,
 * and loop texts back into repeat modes. Times leave through microseconds(), which accepts any
 * double, while seekTarget() works in seconds and keeps a requested position inside the track.
 * Nothing here holds state, so the results depend on the arguments alone.
 */
#include "Playback/NowPlaying/MprisMapping.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <QDBusObjectPath>
#include <QStringList>
#include <QUrl>

namespace kavro::mpris {

qint64 microseconds(double seconds)
{
    if (!std::isfinite(seconds))
        return 0;
    // Saturated: rounding to an integer is undefined past 64 bits.
    constexpr double kBound = 9223372036854775808.0; // 2^63
    const double value = seconds * 1e6;
    // 2^63 itself no longer fits a qint64, hence >= and not >. A product that overflowed to
    // infinity is caught here too.
    if (value >= kBound)
        return std::numeric_limits<qint64>::max();
    if (value <= -kBound)
        return std::numeric_limits<qint64>::min();
    return qint64(std::llround(value));
}

QString trackObjectPath(qint64 trackId)
{
    return QStringLiteral("/local/kavro/Track/%1").arg(trackId);
}

QVariantMap metadata(const Track& track, double lengthSeconds, const std::optional<QString>& artworkPath)
{
    QVariantMap map{
        {QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(trackObjectPath(track.id)))},
        {QStringLiteral("xesam:title"), track.title},
        {QStringLiteral("xesam:artist"), QStringList{track.artist}},
        {QStringLiteral("xesam:album"), track.album},
        {QStringLiteral("mpris:length"), microseconds(lengthSeconds)},
    };
    // The file played, so a client can tell which copy of a song is on.
    if (!track.path.isEmpty())
        map.insert(QStringLiteral("xesam:url"), QUrl::fromLocalFile(track.path).toString(QUrl::FullyEncoded));
    if (artworkPath && !artworkPath->isEmpty())
        map.insert(QStringLiteral("mpris:artUrl"), QUrl::fromLocalFile(*artworkPath).toString(QUrl::FullyEncoded));
    return map;
}

QString playbackStatus(bool hasTrack, bool playing)
{
    if (!hasTrack)
        return QStringLiteral("Stopped");
    return playing ? QStringLiteral("Playing") : QStringLiteral("Paused");
}

QString loopStatus(RepeatMode mode)
{
    switch (mode) {
    case RepeatMode::off: return QStringLiteral("None");
    case RepeatMode::one: return QStringLiteral("Track");
    case RepeatMode::all: return QStringLiteral("Playlist");
    }
    // Reached only by a value outside the enumerators.
    return QStringLiteral("None");
}

std::optional<RepeatMode> repeatModeFromLoopStatus(QStringView text)
{
    // Searching through loopStatus() keeps both directions in step: a text is accepted exactly
    // when some listed mode produces it.
    for (RepeatMode mode : allRepeatModes()) {
        if (text == loopStatus(mode))
            return mode;
    }
    return std::nullopt;
}

double seekTarget(double currentSeconds, qint64 offsetMicroseconds, double durationSeconds)
{
    const double target = currentSeconds + double(offsetMicroseconds) / 1e6;
    // Written as a negation so that NaN also lands on 0. From 10 s, an offset of -15000000 gives
    // -5 and so 0.
    if (!(target > 0))
        return 0;
    // At 170 s of a 180 s track, an offset of 30000000 gives 200, cut to 180. A zero, negative or
    // NaN duration counts as unknown.
    if (durationSeconds > 0)
        return std::min(target, durationSeconds);
    // An unknown length still bounds a seek: no further than a position the bus can report.
    return std::min(target, kLongestSeekSeconds);
}

} // namespace kavro::mpris
