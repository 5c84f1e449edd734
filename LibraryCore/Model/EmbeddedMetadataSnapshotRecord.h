// One row of embedded_metadata_snapshots, keyed by its track: the JSON snapshot of every tag item
// embedded in the track's file. Kept by the snapshot store. A plain value; any thread.
#pragma once

#include <optional>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "LibraryCore/Database/Connection.h"
#include "LibraryCore/Database/DatabaseValue.h"
#include "LibraryCore/Database/Statement.h"

namespace kavro {

struct EmbeddedMetadataSnapshotRecord {
    qint64 trackId = 0; // key: the track
    QDateTime capturedAt; // UTC
    QString fileFingerprint; // file version key
    QString payloadJson; // embedded tag payload JSON
    int payloadFormatVersion = 0;

    friend bool operator==(const EmbeddedMetadataSnapshotRecord&, const EmbeddedMetadataSnapshotRecord&) = default;

    static constexpr QStringView databaseTableName = u"embedded_metadata_snapshots";
    // Column names in field order.
    static const QStringList& databaseColumns();

    // Columns found by name; a missing or NULL column of a required field, or a value of the wrong
    // type, throws DatabaseError and no record is made.
    static EmbeddedMetadataSnapshotRecord fromRow(const Statement& row);
    // Every column's stored value, in databaseColumns() order.
    QList<DatabaseValue> databaseValues() const;

    // Writes every column; the record is keyed by its track and stays as it is.
    void insert(Connection& db) const;
    // Writes every column of the row with this record's key; throws DatabaseError when there is none.
    void update(Connection& db) const;
    // True when the row existed.
    bool deleteRow(Connection& db) const;
    static std::optional<EmbeddedMetadataSnapshotRecord> fetchOne(Connection& db, qint64 trackId);
    static QList<EmbeddedMetadataSnapshotRecord> fetchAll(Connection& db);
};

} // namespace kavro
