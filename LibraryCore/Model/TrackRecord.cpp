/*
 * Maps a row of the tracks table to a plain record and back by position: one list of column names
 * sets the order, and the column lookup, the row reader and the value list all depend on it.
 * Reading resolves those names against a statement's result and then fills the fields; writing
 * hands the full value list and a table shape, built once, to the shared row helpers. Insert and
 * update store names as they stand, so canonicalizeNames has to run before them.
 */
#include "LibraryCore/Model/TrackRecord.h"

#include <exception>
#include <string_view>
#include <utility>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include "LibraryCore/Model/CanonicalTrackTags.h"
#include "LibraryCore/Model/RecordRow.h"
#include "LibraryCore/Model/Track.h"
#include "LibraryCore/Support/CanonicalText.h"
#include "LibraryCore/Support/MetadataUnicodeNormalization.h"
#include "LibraryCore/Support/Text.h"

namespace kavro {

namespace {

// Column names in field order.
constexpr std::array<std::string_view, std::tuple_size_v<TrackRecord::RowColumns>> kTrackColumnNames{
    "id", "path", "title", "artist", "album", "duration_seconds", "track_number", "disc_number",
    "year", "genre", "composer", "play_count", "rating", "last_played_at", "library_folder_id",
    "canonical_tags", "browse_album_display_artist", "browse_artist_id", "browse_album_id",
    "origin_track_id", "import_encoding_profile_json",
};

// Built on the first call and shared by every operation below; initialising a function-local
// static is thread-safe in C++.
const RecordRow::TableShape& trackTableShape()
{
    static const RecordRow::TableShape table =
        RecordRow::makeTableShape(TrackRecord::databaseTableName.toString(), TrackRecord::databaseColumns());
    return table;
}

} // namespace

const QStringList& TrackRecord::databaseColumns()
{
    // The name table is turned into Qt strings once, so the returned reference stays valid until
    // the program ends.
    static const QStringList columns = [] {
        QStringList list;
        for (std::string_view name : kTrackColumnNames)
            list.append(QString::fromLatin1(name.data(), qsizetype(name.size())));
        return list;
    }();
    return columns;
}

TrackRecord::RowColumns TrackRecord::columnsOf(const Statement& statement)
{
    // Expands indexes 0 to 20 into one Column per name, so slot i belongs to kTrackColumnNames[i];
    // slot 11, for example, is play_count.
    return [&]<size_t... I>(std::index_sequence<I...>) {
        return RowColumns{RecordRow::Column(kTrackColumnNames[I], statement.findColumn(kTrackColumnNames[I]))...};
    }(std::make_index_sequence<kTrackColumnNames.size()>());
}

TrackRecord TrackRecord::fromRow(const Statement& row)
{
    // Looks the columns up anew for this row; a loop over many rows should call columnsOf once and
    // use the other overload.
    return fromRow(row, columnsOf(row));
}

TrackRecord TrackRecord::fromRow(const Statement& row, const RowColumns& c)
{
    using namespace RecordRow;
    // The indexes are tied to the name table by position alone. A new column needs its name, the
    // RowColumns size, this list and databaseValues changed together, or values land in the wrong
    // fields.
    return TrackRecord{
        .id = optionalInt64(row, c[0]),
        .path = text(row, c[1]),
        .title = text(row, c[2]),
        .artist = text(row, c[3]),
        .album = text(row, c[4]),
        .durationSeconds = real(row, c[5]),
        .trackNumber = optionalInteger(row, c[6]),
        .discNumber = optionalInteger(row, c[7]),
        .year = optionalInteger(row, c[8]),
        .genre = optionalText(row, c[9]),
        .composer = optionalText(row, c[10]),
        .playCount = integer(row, c[11]),
        .rating = optionalInteger(row, c[12]),
        .lastPlayedAt = optionalDate(row, c[13]),
        .libraryFolderId = optionalInt64(row, c[14]),
        .canonicalTags = optionalText(row, c[15]),
        .browseAlbumDisplayArtist = optionalText(row, c[16]),
        .browseArtistId = optionalInt64(row, c[17]),
        .browseAlbumId = optionalInt64(row, c[18]),
        .originTrackId = optionalInt64(row, c[19]),
        .importEncodingProfileJson = optionalText(row, c[20]),
    };
}

QString TrackRecord::storedName(const QString& name)
{
    // "Mirror\u200B" is "Mirror": a name's edges lose white space and invisible format marks.
    QString trimmed = MetadataUnicodeNormalization::nameTrimmed(name);
    // Trimming only shortens, so an equal length means nothing was cut and the name itself is
    // passed on to be composed.
    return Text::canonicalForm(trimmed.size() == name.size() ? name : trimmed);
}

namespace {

// An absent name stays absent, and a present one stays present even when trimming leaves it empty.
std::optional<QString> storedName(const std::optional<QString>& name)
{
    return name ? std::optional(TrackRecord::storedName(*name)) : std::nullopt;
}

} // namespace

void TrackRecord::canonicalizeNames()
{
    // The title is composed as a scan stores it; its edges are the editor's to keep.
    title = Text::canonicalForm(title);
    // Inside the class the plain name finds the static member, which takes a QString. The optional
    // fields below need the kavro:: prefix, because lookup would otherwise stop at the member.
    artist = storedName(artist);
    album = storedName(album);
    genre = kavro::storedName(genre);
    composer = kavro::storedName(composer);
    browseAlbumDisplayArtist = kavro::storedName(browseAlbumDisplayArtist);
    // Composing the JSON text composes every text in it and leaves its syntax alone: no combining
    // mark composes with a quote, a brace, a bracket, a colon or a comma.
    canonicalTags = Text::canonicalForm(canonicalTags);
}

QList<DatabaseValue> TrackRecord::databaseValues() const
{
    // Same order as kTrackColumnNames; swapping two entries of like type would compile and store
    // each in the other's column.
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
    // The assignment happens after the insert returns, so an exception leaves id as it was.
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
    // The library folder and the browse columns are left behind as well.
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
