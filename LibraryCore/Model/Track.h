// One indexed audio file as every subsystem passes it around (playback, queue, browse, tables,
// metadata tools, sync). A plain value; any thread. Built from and into tracks rows by the database records.
#pragma once

#include <optional>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include "LibraryCore/Model/CanonicalTrackTags.h"
#include "LibraryCore/Model/TrackImportEncodingProfile.h"

namespace kavro {

struct Track {
    qint64 id = 0;               // row id in tracks
    QString path;                // absolute path; unique in the library
    QString title;
    QString artist;
    QString album;
    double durationSeconds = 0;
    std::optional<int> trackNumber;
    std::optional<int> discNumber;
    std::optional<int> year;
    std::optional<QString> genre;
    std::optional<QString> composer;
    std::optional<int> rating; // 1 to 5; absent means unrated
    int playCount = 0;
    std::optional<QDateTime> lastPlayedAt; // UTC
    // The full tag set, when the reader of the row loaded it.
    std::optional<CanonicalTrackTags> canonicalTags;
    // On a copy imported into the managed media folder: the track it was copied from, and how.
    std::optional<qint64> originTrackId;
    std::optional<TrackImportEncodingProfile> importEncodingProfile;
    // On an imported original: its managed copy. Filled by lineage reads, never stored in this row.
    std::optional<qint64> linkedKavroCopyTrackId;

    friend bool operator==(const Track&, const Track&) = default;

    bool isKavroLibraryImportCopy() const noexcept { return originTrackId.has_value(); }
    bool hasLinkedKavroLibraryCopy() const noexcept { return linkedKavroCopyTrackId.has_value(); }
    // canonicalTags when loaded, otherwise the tags projected from this track's own fields.
    CanonicalTrackTags resolvedCanonicalTags() const;
    // resolvedCanonicalTags with the row's columns where they name nothing: what the track holds, as
    // the fix gate weighs it and a file write compares it.
    CanonicalTrackTags heldTags() const;

    // One key per field named as the field; absent optionals left out (null reads as absent);
    // lastPlayedAt as ISO 8601 UTC with milliseconds. fromJson throws JsonDecodingError on a missing
    // required key or a wrong type.
    QJsonObject toJson() const;
    static Track fromJson(const QJsonObject& object);
};

size_t qHash(const Track& track, size_t seed = 0) noexcept;

} // namespace kavro
