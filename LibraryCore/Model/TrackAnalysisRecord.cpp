/*
 * Moves one analysis row between the track_analysis table and a TrackAnalysisRecord. Writing goes
 * by position: databaseColumns() and databaseValues() are parallel lists that RecordRow receives
 * through the table shape and the value list. Reading goes by name in fromRow, so it doesn't
 * depend on that order. The SQL work is left to RecordRow, with trackId as the key.
 */
#include "LibraryCore/Model/TrackAnalysisRecord.h"

#include "LibraryCore/Model/RecordRow.h"

namespace kavro {

namespace {

// Built on the first call and then shared; C++ makes the initialisation of a local static safe
// when several threads arrive at once.
const RecordRow::TableShape& trackAnalysisTableShape()
{
    static const RecordRow::TableShape table =
        RecordRow::makeTableShape(TrackAnalysisRecord::databaseTableName.toString(), TrackAnalysisRecord::databaseColumns());
    return table;
}

} // namespace

const QStringList& TrackAnalysisRecord::databaseColumns()
{
    // The position of a name here decides which value is stored under it, so a new column goes
    // into this list and databaseValues() at the same place.
    static const QStringList columns{
        QStringLiteral("track_id"),
        QStringLiteral("bpm_analyzed"),
        QStringLiteral("bpm_confidence"),
        QStringLiteral("energy"),
        QStringLiteral("valence"),
        QStringLiteral("loudness_lufs"),
        QStringLiteral("musical_key"),
        QStringLiteral("analysis_vibes_json"),
        QStringLiteral("analysis_mood"),
        QStringLiteral("file_fingerprint"),
        QStringLiteral("analyzed_at"),
        QStringLiteral("analysis_version"),
        QStringLiteral("status"),
        QStringLiteral("failure_reason"),
    };
    return columns;
}

TrackAnalysisRecord TrackAnalysisRecord::fromRow(const Statement& row)
{
    using namespace RecordRow;
    // Designated initialisers must follow the field order of the struct. The status text is taken
    // as it stands; TrackAnalysisSnapshot::fromRecord is where an unknown word gets a meaning.
    return TrackAnalysisRecord{
        .trackId = int64(row, "track_id"),
        .bpmAnalyzed = optionalReal(row, "bpm_analyzed"),
        .bpmConfidence = optionalReal(row, "bpm_confidence"),
        .energy = optionalReal(row, "energy"),
        .valence = optionalReal(row, "valence"),
        .loudnessLufs = optionalReal(row, "loudness_lufs"),
        .musicalKey = optionalText(row, "musical_key"),
        .analysisVibesJson = optionalText(row, "analysis_vibes_json"),
        .analysisMood = optionalText(row, "analysis_mood"),
        .fileFingerprint = text(row, "file_fingerprint"),
        .analyzedAt = optionalDate(row, "analyzed_at"),
        .analysisVersion = integer(row, "analysis_version"),
        .status = text(row, "status"),
        .failureReason = optionalText(row, "failure_reason"),
    };
}

QList<DatabaseValue> TrackAnalysisRecord::databaseValues() const
{
    // Fourteen values for fourteen columns: analyzedAt is eleventh here, as analyzed_at is there.
    // Swapping energy and valence would still compile, since both are optional doubles, and would
    // store each under the other's name.
    return {
        trackId,
        bpmAnalyzed,
        bpmConfidence,
        energy,
        valence,
        loudnessLufs,
        musicalKey,
        analysisVibesJson,
        analysisMood,
        fileFingerprint,
        RecordRow::dateValue(analyzedAt),
        analysisVersion,
        status,
        failureReason,
    };
}

void TrackAnalysisRecord::insert(Connection& db) const
{
    RecordRow::insert(db, trackAnalysisTableShape(), databaseValues());
}

void TrackAnalysisRecord::update(Connection& db) const
{
    RecordRow::update(db, trackAnalysisTableShape(), databaseValues());
}

bool TrackAnalysisRecord::deleteRow(Connection& db) const
{
    // Only trackId matters here; the other fields are not compared with the stored row.
    return RecordRow::deleteByKey(db, trackAnalysisTableShape(), trackId);
}

std::optional<TrackAnalysisRecord> TrackAnalysisRecord::fetchOne(Connection& db, qint64 trackId)
{
    return RecordRow::fetchOne<TrackAnalysisRecord>(db, trackAnalysisTableShape(), trackId);
}

QList<TrackAnalysisRecord> TrackAnalysisRecord::fetchAll(Connection& db)
{
    return RecordRow::fetchAll<TrackAnalysisRecord>(db, trackAnalysisTableShape());
}

} // namespace kavro
