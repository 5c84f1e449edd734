#include "Playback/NowPlaying/MprisMapping.h"

#include <cmath>
#include <QDBusObjectPath>
#include <QStringList>
#include <QUrl>

namespace kavro::mpris {

qint64 microseconds(double seconds)
{
    return std::isfinite(seconds) ? qint64(std::llround(seconds * 1e6)) : 0;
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
    return QStringLiteral("None");
}

std::optional<RepeatMode> repeatModeFromLoopStatus(QStringView text)
{
    for (RepeatMode mode : allRepeatModes()) {
        if (text == loopStatus(mode))
            return mode;
    }
    return std::nullopt;
}

double seekTarget(double currentSeconds, qint64 offsetMicroseconds, double durationSeconds)
{
    const double target = currentSeconds + double(offsetMicroseconds) / 1e6;
    if (!(target > 0))
        return 0;
    return durationSeconds > 0 && target > durationSeconds ? durationSeconds : target;
}

} // namespace kavro::mpris
