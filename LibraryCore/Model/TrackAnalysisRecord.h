// One row of track_analysis, keyed by its track: the measured tempo, energy, loudness, key and mood
// of a track's audio. Written and read by the track analysis service. A plain value; any thread.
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

struct TrackAnalysisRecord {
    qint64 trackId = 0; // key: the analysed track
    std::optional<double> bpmAnalyzed; // measured tempo
    std::optional<double> bpmConfidence;
    std::optional<double> energy;
    std::optional<double> valence;
    std::optional<double> loudnessLufs; // loudness in LUFS
    std::optional<QString> musicalKey;
    std::optional<QString> analysisVibesJson; // JSON text
    std::optional<QString> analysisMood;
    QString fileFingerprint; // fingerprint of the analysed file
    std::optional<QDateTime> analyzedAt; // UTC
    int analysisVersion = 0; // version of the analysis that produced the row
    QString status; // "pending", "complete" or "failed"
    std::optional<QString> failureReason;

    friend bool operator==(const TrackAnalysisRecord&, const TrackAnalysisRecord&) = default;

    static constexpr QStringView databaseTableName = u"track_analysis";
    // Column names in field order.
    static const QStringList& databaseColumns();

    // Columns found by name; a missing or NULL column of a required field, or a value of the wrong
    // type, throws DatabaseError and no record is made.
    static TrackAnalysisRecord fromRow(const Statement& row);
    // Every column's stored value, in databaseColumns() order.
    QList<DatabaseValue> databaseValues() const;

    // Writes every column; the record is keyed by its track and stays as it is.
    void insert(Connection& db) const;
    // Writes every column of the row with this record's key; throws DatabaseError when there is none.
    void update(Connection& db) const;
    // True when the row existed.
    bool deleteRow(Connection& db) const;
    static std::optional<TrackAnalysisRecord> fetchOne(Connection& db, qint64 trackId);
    static QList<TrackAnalysisRecord> fetchAll(Connection& db);
};

} // namespace kavro
