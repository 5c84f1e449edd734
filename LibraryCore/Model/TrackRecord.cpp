#include "LibraryCore/Model/TrackRecord.h"

#include <exception>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include "LibraryCore/Browse/LibraryBrowseAlbumGrouping.h"
#include "LibraryCore/Model/CanonicalTagsHotProjector.h"
#include "LibraryCore/Model/CanonicalTrackTags.h"
#include "LibraryCore/Model/RecordRow.h"
#include "LibraryCore/Model/Track.h"
#include "LibraryCore/PathInference/PathInferenceCollaborationCredits.h"
#include "LibraryCore/PathInference/PathInferenceReleaseFolders.h"
#include "LibraryCore/PathInference/PathInferenceRemixCredits.h"
#include "LibraryCore/PathInference/PathInferenceTitleCredits.h"
#include "LibraryCore/Repository/VASeriesBrowseHeadliner.h"

namespace kavro {

namespace {

const RecordRow::TableShape& shape()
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
    id = RecordRow::insert(db, shape(), databaseValues());
}

void TrackRecord::update(Connection& db) const
{
    RecordRow::update(db, shape(), databaseValues());
}

bool TrackRecord::deleteRow(Connection& db) const
{
    return RecordRow::deleteByKey(db, shape(), id);
}

std::optional<TrackRecord> TrackRecord::fetchOne(Connection& db, qint64 id)
{
    return RecordRow::fetchOne<TrackRecord>(db, shape(), id);
}

QList<TrackRecord> TrackRecord::fetchAll(Connection& db)
{
    return RecordRow::fetchAll<TrackRecord>(db, shape());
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

TrackRecord TrackRecord::fromMergedPathInferenceRead(const QString& path, std::optional<qint64> libraryFolderId,
                                                     const AudioMetadataReader::ReadBundle& meta)
{
    namespace Inference = PathMetadataInference;

    Track provisional;
    provisional.path = path;
    provisional.title = meta.title;
    provisional.artist = meta.artist;
    provisional.album = meta.album;
    provisional.durationSeconds = meta.duration;
    provisional.trackNumber = meta.trackNumber;
    provisional.discNumber = meta.discNumber;
    provisional.year = meta.year;
    provisional.genre = meta.genre;
    provisional.composer = meta.composer;
    CanonicalTrackTags tags = CanonicalTrackTags::projectingHotTrack(provisional);

    if (const auto albumArtist = CanonicalTrackTags::trimmedNonEmptyOrNil(meta.albumArtist))
        tags.albumArtist = albumArtist;
    if (!meta.canonicalEnrichment.isEmpty())
        tags.apply(meta.canonicalEnrichment);

    // Collaboration partners credited in the title join the artist list.
    const QStringList partners = Inference::titleCollaborationPartnerNames(meta.title);
    if (!partners.isEmpty()) {
        if (auto artists = Inference::artistsMultisetIncludingPartnerNames(meta.artist, tags.artists, partners))
            tags.artists = *artists;
    }

    if (!CanonicalTrackTags::trimmedNonEmptyOrNil(tags.remixer)) {
        if (auto remixer = Inference::trailingRemixerCredit(meta.title))
            tags.remixer = remixer;
    }

    // Only the tempo is taken; the hot title keeps its annotation.
    if (!tags.bpm) {
        if (const auto tempo = Inference::titleBPMAnnotation(meta.title))
            tags.bpm = tempo->bpm;
    }

    if (const auto performersRaw = Inference::extractTrailingRemixPerformersRaw(meta.title)) {
        const QStringList performers = Inference::parseFeaturedCollaborationNameList(*performersRaw);
        if (performers.size() >= 2)
            tags.artists = performers;
    }

    // Artist/Album folders with an "A & B" artist: the names become the list, the artist folder the
    // album artist when the tags name none.
    if (const auto folders = Inference::nestedArtistAlbumPathContext(path)) {
        if (auto names = Inference::collaborationNamesFromAmpersandArtist(meta.artist)) {
            tags.artists = *names;
            if (!CanonicalTrackTags::trimmedNonEmptyOrNil(tags.albumArtist))
                tags.albumArtist = folders->artistFolder;
        }
    }

    TrackRecord record{
        .path = path,
        .title = meta.title,
        .artist = meta.artist,
        .album = meta.album,
        .durationSeconds = meta.duration,
        .trackNumber = meta.trackNumber,
        .discNumber = meta.discNumber,
        .year = meta.year,
        .genre = meta.genre,
        .composer = meta.composer,
        .libraryFolderId = libraryFolderId,
    };
    try {
        CanonicalTagsHotProjector::apply(tags, record);
    } catch (const std::exception&) {
        // The record keeps the hot columns the projector set; canonical_tags stays absent.
    }
    return record;
}

QString TrackRecord::browseAlbumGroupingArtist() const
{
    const QString artistName = CanonicalTrackTags::resolving(*this).effectiveBrowseGroupingArtist(artist);
    if (LibraryBrowseAlbumGrouping::isVariousArtistsStyleAlbumArtist(artistName))
        return VASeriesBrowseHeadliner::headliner(album);
    return artistName;
}

} // namespace kavro
