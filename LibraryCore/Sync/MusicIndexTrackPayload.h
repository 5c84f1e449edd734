// The metadata of one track as a device-library snapshot carries it (the payload of a "track"
// change), and the placeholder path a phone stores for a track whose audio is not there yet.
// A plain value; any thread.
#pragma once

#include <optional>
#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QString>
#include <QStringView>

#include "LibraryCore/Sync/DeviceLibraryFileMark.h"

namespace kavro {

struct Track;

struct MusicIndexTrackPayload {
    // "kavro-device-library://track/" + the decimal hub track id.
    static constexpr QStringView syncPathPrefix = u"kavro-device-library://track/";

    qint64 macTrackId = 0;
    QString title;
    QString artist;
    QString album;
    double durationSeconds = 0;
    std::optional<int> trackNumber;
    std::optional<int> discNumber;
    std::optional<int> year;
    std::optional<QString> genre;
    std::optional<QString> composer;
    std::optional<int> rating;
    int playCount = 0;
    // The hub's file as the snapshot was made ("fileMark"); none from a hub that sends none, or
    // for a track whose file is not there.
    std::optional<DeviceLibraryFileMark> fileMark;
    // And its version ("fileVersion"), which a rewrite that keeps the mark still changes.
    std::optional<QString> fileVersion;
    // The hub's release of the track's album ("albumRelease"): "" for the only or the earliest
    // release of its title, else its year. Written only when not "", so a hub that sends none and
    // an older phone that ignores it agree with a library of one release per title.
    QString albumRelease;

    friend bool operator==(const MusicIndexTrackPayload&, const MusicIndexTrackPayload&) = default;

    // The track's id as macTrackId and its fields of the same names.
    static MusicIndexTrackPayload fromTrack(const Track& track);

    QString syncPlaceholderPath() const { return syncPlaceholderPath(macTrackId); }
    static QString syncPlaceholderPath(qint64 macTrackId);

    // One object with the field names as keys, in field order, absent optionals left out. Throws
    // kavro::Error for a duration that is not a finite number.
    QByteArray jsonBytes() const;
    // Needs macTrackId, title, artist, album, durationSeconds and playCount; the optional keys when
    // present (null reads as absent); unknown keys are ignored. Throws JsonDecodingError.
    static MusicIndexTrackPayload fromJson(const QJsonObject& object);
    static MusicIndexTrackPayload fromJson(QByteArrayView utf8);
};

size_t qHash(const MusicIndexTrackPayload& payload, size_t seed = 0) noexcept;

} // namespace kavro
