#include "LibraryCore/Analysis/TrackAnalysisQueue.h"

#include <algorithm>
#include <optional>

#include "LibraryCore/Model/TrackAnalysisRecord.h"
#include "LibraryCore/Tags/EmbeddedTagPayload.h"

namespace kavro {

void TrackAnalysisQueue::ensureTrackAnalysisRow(Connection& db, qint64 trackId, const QString& path)
{
    const QString fingerprint = EmbeddedFileFingerprint::fromFilePath(path).stableKey();
    std::optional<TrackAnalysisRecord> row = TrackAnalysisRecord::fetchOne(db, trackId);
    if (!row) {
        TrackAnalysisRecord fresh;
        fresh.trackId = trackId;
        fresh.fileFingerprint = fingerprint;
        fresh.analysisVersion = analysisVersion;
        fresh.status = QStringLiteral("pending");
        fresh.insert(db);
        return;
    }
    if (row->fileFingerprint == fingerprint && row->analysisVersion >= analysisVersion)
        return;
    // A changed file (or an older analysis) invalidates every measured facet.
    TrackAnalysisRecord reset;
    reset.trackId = trackId;
    reset.fileFingerprint = fingerprint;
    reset.analysisVersion = analysisVersion;
    reset.status = QStringLiteral("pending");
    reset.update(db);
}

namespace {

constexpr qsizetype kValuesPerRow = 4;
constexpr qsizetype kRowsPerStatement = 400 / kValuesPerRow;

// A missing row inserted pending; on a row of the track, the same reset as ensureTrackAnalysisRow
// (every measured facet cleared) unless it already holds this fingerprint at this version or later.
QString ensureRowsSql(qsizetype rowCount)
{
    QStringList reset;
    for (const QString& column : TrackAnalysisRecord::databaseColumns()) {
        if (column == u"track_id")
            continue;
        const bool given = column == u"file_fingerprint" || column == u"analysis_version" || column == u"status";
        reset.append(column + QStringLiteral(" = ") + (given ? QStringLiteral("excluded.") + column : QStringLiteral("NULL")));
    }
    return QStringLiteral("INSERT INTO track_analysis (track_id, file_fingerprint, analysis_version, status) VALUES ")
        + QStringList(rowCount, QStringLiteral("(?, ?, ?, ?)")).join(QStringLiteral(", "))
        + QStringLiteral("\nON CONFLICT(track_id) DO UPDATE SET ") + reset.join(QStringLiteral(", "))
        + QStringLiteral("\nWHERE NOT (track_analysis.file_fingerprint = excluded.file_fingerprint"
                         " AND track_analysis.analysis_version >= excluded.analysis_version)");
}

} // namespace

void TrackAnalysisQueue::ensureTrackAnalysisRows(Connection& db, const QList<std::pair<qint64, QString>>& tracksAndFingerprints)
{
    static const QList<QString> statements = [] {
        QList<QString> all{QString()};
        for (qsizetype rows = 1; rows <= kRowsPerStatement; ++rows)
            all.append(ensureRowsSql(rows));
        return all;
    }();
    const QString pending = QStringLiteral("pending");
    for (qsizetype start = 0; start < tracksAndFingerprints.size(); start += kRowsPerStatement) {
        const qsizetype count = std::min(kRowsPerStatement, tracksAndFingerprints.size() - start);
        CachedStatement statement = db.cached(statements.at(count));
        QList<DatabaseValue> values;
        values.reserve(count * kValuesPerRow);
        for (qsizetype i = start; i < start + count; ++i) {
            const auto& [trackId, fingerprint] = tracksAndFingerprints.at(i);
            values.append({DatabaseValue(trackId), DatabaseValue(fingerprint), DatabaseValue(qint64(analysisVersion)), DatabaseValue(pending)});
        }
        statement->bindValues(values);
        statement->run();
    }
}

std::optional<QString> TrackAnalysisQueue::knownFileFingerprint(const QString& path)
{
    return knownFileFingerprint(EmbeddedFileFingerprint::fromFilePath(path));
}

std::optional<QString> TrackAnalysisQueue::knownFileFingerprint(const EmbeddedFileFingerprint& file)
{
    if (!file.fileSize || !file.modificationDate)
        return std::nullopt;
    return file.stableKey();
}

bool TrackAnalysisQueue::fileUnchangedSinceSaved(Connection& db, qint64 trackId, const QString& path)
{
    return fileUnchangedSinceSaved(db, trackId, EmbeddedFileFingerprint::fromFilePath(path));
}

bool TrackAnalysisQueue::fileUnchangedSinceSaved(Connection& db, qint64 trackId, const EmbeddedFileFingerprint& file)
{
    const std::optional<QString> current = knownFileFingerprint(file);
    if (!current)
        return false;
    const std::optional<TrackAnalysisRecord> row = TrackAnalysisRecord::fetchOne(db, trackId);
    return row && row->fileFingerprint == *current;
}

} // namespace kavro
