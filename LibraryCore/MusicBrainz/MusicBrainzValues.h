// What the MusicBrainz web service said about one recording: the search hit with the releases that
// hold it, the extra data of a recording and of a release lookup, and one planned change per field
// family. Plain values; any thread.
#pragma once

#include <optional>
#include <QList>
#include <QString>
#include <QStringList>

#include "LibraryCore/MusicBrainz/MusicBrainzFixRules.h"

namespace kavro {

struct MusicBrainzReleaseHint {
    QString title;
    std::optional<qint64> year;
    std::optional<QString> releaseDate; // a year, a year and month, or a full date
    std::optional<QString> albumArtist;
    std::optional<QString> label;
    std::optional<qint64> trackNumber;
    std::optional<qint64> discNumber; // position of the medium holding the track
    std::optional<qint64> trackTotal; // tracks of that medium
    std::optional<qint64> discTotal;  // media of the release
    std::optional<QString> status;
    std::optional<QString> primaryType;
    QStringList secondaryTypes;
    std::optional<QString> releaseMBID;

    friend bool operator==(const MusicBrainzReleaseHint&, const MusicBrainzReleaseHint&) = default;
};

struct MusicBrainzRecordingDetail {
    std::optional<QString> genre;
    std::optional<QString> composer;
    std::optional<QString> remixer;
    std::optional<QString> producer;
    std::optional<QString> engineer;
    std::optional<QString> mixer;
    QStringList performers;
    std::optional<QString> isrc;

    bool isEmpty() const;
    friend bool operator==(const MusicBrainzRecordingDetail&, const MusicBrainzRecordingDetail&) = default;
};

struct MusicBrainzReleaseDetail {
    std::optional<QString> label;
    std::optional<QString> catalogNumber;
    std::optional<QString> barcode;
    std::optional<QString> date;

    bool isEmpty() const;
    friend bool operator==(const MusicBrainzReleaseDetail&, const MusicBrainzReleaseDetail&) = default;
};

struct MusicBrainzRecordingHit {
    QString recordingMBID;
    QString recordingTitle;
    QString artistName;
    qint64 score = 0;
    std::optional<qint64> lengthMilliseconds;
    QList<MusicBrainzReleaseHint> releases; // in the order of the response
    std::optional<QString> genre;
    std::optional<QString> composer;
    std::optional<QString> remixer;
    QStringList performers;
    std::optional<QString> isrc;
    std::optional<QString> producer;
    std::optional<QString> engineer;
    std::optional<QString> mixer;

    // The detail's present values win (an empty text counts as present); its performers only when it
    // names any.
    MusicBrainzRecordingHit merging(const MusicBrainzRecordingDetail& detail) const;
    // Every release of exactly that MBID takes the detail's label, keeps its own date and year, and
    // derives a missing year (1800 to 2100) from the detail's date.
    MusicBrainzRecordingHit merging(const MusicBrainzReleaseDetail& detail, const QString& releaseMBID) const;

    friend bool operator==(const MusicBrainzRecordingHit&, const MusicBrainzRecordingHit&) = default;
};

struct MusicBrainzFieldDiff {
    MusicBrainzFieldFamily family = MusicBrainzFieldFamily::title;
    QString localDisplay;
    QString musicBrainzDisplay;
    bool isCorrection = false; // off: a fill of an empty or placeholder value

    // "title: Foo → Bar"
    QString line() const;
    friend bool operator==(const MusicBrainzFieldDiff&, const MusicBrainzFieldDiff&) = default;
};

size_t qHash(const MusicBrainzFieldDiff& diff, size_t seed = 0) noexcept;

} // namespace kavro
