#include "LibraryCore/Model/TrackRecord.h"

#include <exception>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include "LibraryCore/Model/CanonicalTrackTags.h"
#include "LibraryCore/Model/RecordRow.h"
#include "LibraryCore/Model/Track.h"

namespace kavro {

namespace {

const RecordRow::TableShape& trackTableShape()
{
    static const RecordRow::TableShape table =
        RecordRow::makeTableShape(TrackRecord::databaseTableName.toString(), TrackRecord::databaseColumns());
    return table;
}

} // namespace

const QStringList& TrackRecord::databaseColumns()
{
    static const QStringList columns{
        QStringLiteral("id"),
        QStringLiteral("path"),
        QStringLiteral("title"),
        QStringLiteral("artist"),
        QStringLiteral("album"),
        QStringLiteral("duration_seconds"),
        QStringLiteral("track_number"),
        QStringLiteral("disc_number"),
        QStringLiteral("year"),
        QStringLiteral("genre"),
        QStringLiteral("composer"),
        QStringLiteral("play_count"),
        QStringLiteral("rating"),
        QStringLiteral("last_played_at"),
        QStringLiteral("library_folder_id"),
        QStringLiteral("canonical_tags"),
        QStringLiteral("browse_album_display_artist"),
        QStringLiteral("browse_artist_id"),
        QStringLiteral("browse_album_id"),
        QStringLiteral("origin_track_id"),
        QStringLiteral("import_encoding_profile_json"),
    };
    return columns;
}

TrackRecord TrackRecord::fromRow(const Statement& row)
{
    using namespace RecordRow;
    return TrackRecord{
        .id = optionalInt64(row, "id"),
        .path = text(row, "path"),
        .title = text(row, "title"),
        .artist = text(row, "artist"),
        .album = text(row, "album"),
        .durationSeconds = real(row, "duration_seconds"),
        .trackNumber = optionalInteger(row, "track_number"),
        .discNumber = optionalInteger(row, "disc_number"),
        .year = optionalInteger(row, "year"),
        .genre = optionalText(row, "genre"),
        .composer = optionalText(row, "composer"),
        .playCount = integer(row, "play_count"),
        .rating = optionalInteger(row, "rating"),
        .lastPlayedAt = optionalDate(row, "last_played_at"),
        .libraryFolderId = optionalInt64(row, "library_folder_id"),
        .canonicalTags = optionalText(row, "canonical_tags"),
        .browseAlbumDisplayArtist = optionalText(row, "browse_album_display_artist"),
        .browseArtistId = optionalInt64(row, "browse_artist_id"),
        .browseAlbumId = optionalInt64(row, "browse_album_id"),
        .originTrackId = optionalInt64(row, "origin_track_id"),
        .importEncodingProfileJson = optionalText(row, "import_encoding_profile_json"),
    };
}

QList<DatabaseValue> TrackRecord::databaseValues() const
{
    return {
        id,
        path,
        title,
        artist,
        album,
        durationSeconds,
        trackNumber,
        discNumber,
        year,
        genre,
        composer,
        playCount,
        rating,
        RecordRow::dateValue(lastPlayedAt),
        libraryFolderId,
        canonicalTags,
        browseAlbumDisplayArtist,
        browseArtistId,
        browseAlbumId,
        originTrackId,
        importEncodingProfileJson,
    };
}

void TrackRecord::insert(Connection& db)
{
    id = RecordRow::insert(db, trackTableShape(), databaseValues());
}

void TrackRecord::update(Connection& db) const
{
    RecordRow::update(db, trackTableShape(), databaseValues());
}

bool TrackRecord::deleteRow(Connection& db) const
{
    return RecordRow::deleteByKey(db, trackTableShape(), id);
}

std::optional<TrackRecord> TrackRecord::fetchOne(Connection& db, qint64 id)
{
    return RecordRow::fetchOne<TrackRecord>(db, trackTableShape(), id);
}

QList<TrackRecord> TrackRecord::fetchAll(Connection& db)
{
    return RecordRow::fetchAll<TrackRecord>(db, trackTableShape());
}

Track TrackRecord::toHotShapeTrack() const
{
    Track track;
    track.id = id.value_or(0);
    track.path = path;
    track.title = title;
    track.artist = artist;
    track.album = album;
    track.durationSeconds = durationSeconds;
    track.trackNumber = trackNumber;
    track.discNumber = discNumber;
    track.year = year;
    track.genre = genre;
    track.composer = composer;
    track.rating = rating;
    track.playCount = playCount;
    track.lastPlayedAt = lastPlayedAt;
    track.originTrackId = originTrackId;
    track.importEncodingProfile = TrackImportEncodingProfile::fromStoredJsonText(importEncodingProfileJson);
    return track;
}

} // namespace kavro
