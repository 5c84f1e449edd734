// One row of the tracks table, every column as stored (field names map to snake-case columns).
// The database layer reads and writes it; the indexer builds it; the repository turns it into a
// Track. A plain value; any thread.
#pragma once

#include <optional>
#include <QDateTime>
#include <QString>

namespace kavro {

struct TrackRecord {
    std::optional<qint64> id; // absent until inserted
    QString path;
    QString title;
    QString artist;
    QString album;
    double durationSeconds = 0;
    std::optional<int> trackNumber;
    std::optional<int> discNumber;
    std::optional<int> year;
    std::optional<QString> genre;
    std::optional<QString> composer;
    int playCount = 0;
    std::optional<int> rating;
    std::optional<QDateTime> lastPlayedAt; // UTC
    std::optional<qint64> libraryFolderId;
    std::optional<QString> canonicalTags;            // canonical_tags JSON text
    std::optional<QString> browseAlbumDisplayArtist; // stored browse headliner of the album
    std::optional<qint64> browseArtistId;
    std::optional<qint64> browseAlbumId;
    std::optional<qint64> originTrackId;             // on an imported copy: the track it came from
    std::optional<QString> importEncodingProfileJson;

    friend bool operator==(const TrackRecord&, const TrackRecord&) = default;
};

} // namespace kavro
