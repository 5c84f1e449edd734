// One row of the tracks table, every column as stored (field names map to snake-case columns).
// The database layer reads and writes it; the indexer builds it; the repository turns it into a
// Track. A plain value; any thread (the database operations run on the connection's thread).
#pragma once

#include <array>
#include <optional>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "LibraryCore/Database/Connection.h"
#include "LibraryCore/Database/DatabaseValue.h"
#include "LibraryCore/Database/Statement.h"
#include "LibraryCore/Model/RecordRow.h"

namespace kavro {

struct Track;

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

    static constexpr QStringView databaseTableName = u"tracks";
    // Column names in field order.
    static const QStringList& databaseColumns();

    // --- Row mapping ---

    // Columns found by name; a missing or NULL column of a required field, or a value of the wrong
    // type, throws DatabaseError and no record is made.
    static TrackRecord fromRow(const Statement& row);
    // Where each field's column sits in a statement's result, in field order; find it once per
    // statement and pass it to every row of that statement.
    using RowColumns = std::array<RecordRow::Column, 21>;
    static RowColumns columnsOf(const Statement& statement);
    static TrackRecord fromRow(const Statement& row, const RowColumns& columns);
    // Every column's stored value, in databaseColumns() order.
    QList<DatabaseValue> databaseValues() const;

    // The form a name that keys the browse lists and the pages (artist, album, genre, composer, the
    // album's headliner) enters the library in: trimmed, and composed (NFC), so the decomposed accent
    // of one file's tags and the composed one of another's are one name to SQL as to the window.
    static QString storedName(const QString& name);
    // This record's names in that form, and its tags' JSON composed: what the scan, an edit and a
    // peer's rows store.
    void canonicalizeNames();

    // Writes every column; sets id to the new row id only when the insert succeeded.
    void insert(Connection& db);
    // Writes every column of the row with this id; throws DatabaseError when there is none.
    void update(Connection& db) const;
    // True when the row existed; false (nothing run) for a record never inserted.
    bool deleteRow(Connection& db) const;
    static std::optional<TrackRecord> fetchOne(Connection& db, qint64 id);
    static QList<TrackRecord> fetchAll(Connection& db);

    // --- Conversions ---

    // The Track of the hot columns: canonical_tags is not read, id 0 when never inserted.
    Track toHotShapeTrack() const;
};

} // namespace kavro
