#include "LibraryCore/Analysis/TrackAnalysisQueue.h"

#include <algorithm>
#include <optional>
#include <QHash>

#include "LibraryCore/Model/TrackAnalysisRecord.h"
#include "LibraryCore/Tags/EmbeddedTagPayload.h"

namespace kavro {

namespace {

constexpr QChar kSeparator(0x1E);

// A key without its change stamp: the path, size and modification time (keys stored before the
// stamp was added are just that).
QStringView contentPart(QStringView key)
{
    qsizetype at = -1;
    for (int field = 0; field < 3; ++field) {
        at = key.indexOf(kSeparator, at + 1);
        if (at < 0)
            return key;
    }
    return key.left(at);
}

} // namespace

QString TrackAnalysisQueue::fileKey(const QString& path)
{
    return fileKey(EmbeddedFileFingerprint::fromFilePath(path));
}

QString TrackAnalysisQueue::fileKey(const EmbeddedFileFingerprint& file)
{
    // The change stamp: a retag that restores size and modification time (touch -r) still moves
    // the status change time, and a file written anew and renamed into place has another inode.
    QString key = file.stableKey();
    if (file.changeStamp)
        key += kSeparator + *file.changeStamp;
    return key;
}

void TrackAnalysisQueue::ensureTrackAnalysisRow(Connection& db, qint64 trackId, const QString& path)
{
    const QString fingerprint = fileKey(path);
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
    // Only the status changed (a retag, a chmod): the audio is the one analysed; the key follows.
    if (contentPart(row->fileFingerprint) == contentPart(fingerprint) && row->analysisVersion >= analysisVersion) {
        db.run(QStringLiteral("UPDATE track_analysis SET file_fingerprint = ? WHERE track_id = ?"), fingerprint, trackId);
        return;
    }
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
constexpr qsizetype kIdsPerLookup = 400;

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
    // Keys that differ only in their change stamp (a retag or a chmod that kept the audio, or a key
    // stored before the stamp was kept) move the key and keep the analysis, as the row-at-a-time
    // form does: they are sorted out before the batch resets the rest.
    QList<std::pair<qint64, QString>> resets;
    resets.reserve(tracksAndFingerprints.size());
    for (qsizetype start = 0; start < tracksAndFingerprints.size(); start += kIdsPerLookup) {
        const qsizetype count = std::min(kIdsPerLookup, tracksAndFingerprints.size() - start);
        QList<DatabaseValue> ids;
        ids.reserve(count);
        for (qsizetype i = start; i < start + count; ++i)
            ids.append(DatabaseValue(tracksAndFingerprints.at(i).first));
        CachedStatement lookup = db.cached(QStringLiteral("SELECT track_id, file_fingerprint, analysis_version FROM track_analysis"
                                                          " WHERE track_id IN (")
                                           + QStringList(count, QStringLiteral("?")).join(u',') + u')');
        lookup->bindValues(ids);
        QHash<qint64, std::pair<QString, qint64>> stored;
        while (lookup->step())
            stored.insert(lookup->columnInt64(0), {lookup->optionalText(1).value_or(QString()), lookup->columnInt64(2)});
        for (qsizetype i = start; i < start + count; ++i) {
            const auto& [trackId, fingerprint] = tracksAndFingerprints.at(i);
            const auto it = stored.constFind(trackId);
            if (it != stored.constEnd() && it->first != fingerprint && it->second >= analysisVersion
                && contentPart(it->first) == contentPart(fingerprint))
                db.run(QStringLiteral("UPDATE track_analysis SET file_fingerprint = ? WHERE track_id = ?"), fingerprint, trackId);
            else
                resets.append({trackId, fingerprint});
        }
    }
    const QString pending = QStringLiteral("pending");
    for (qsizetype start = 0; start < resets.size(); start += kRowsPerStatement) {
        const qsizetype count = std::min(kRowsPerStatement, resets.size() - start);
        CachedStatement statement = db.cached(statements.at(count));
        QList<DatabaseValue> values;
        values.reserve(count * kValuesPerRow);
        for (qsizetype i = start; i < start + count; ++i) {
            const auto& [trackId, fingerprint] = resets.at(i);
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
    return fileKey(file);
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
    if (!row)
        return false;
    // A key stored before the change stamp was kept cannot tell a retag: the row stands, as it did.
    if (contentPart(row->fileFingerprint) == row->fileFingerprint)
        return contentPart(*current) == row->fileFingerprint;
    return row->fileFingerprint == *current;
}

bool TrackAnalysisQueue::onlyChangeStampMovedSinceSaved(Connection& db, qint64 trackId, const EmbeddedFileFingerprint& file)
{
    const std::optional<QString> current = knownFileFingerprint(file);
    if (!current)
        return false;
    const std::optional<TrackAnalysisRecord> row = TrackAnalysisRecord::fetchOne(db, trackId);
    return row && row->fileFingerprint != *current && contentPart(row->fileFingerprint) == contentPart(*current);
}

QString TrackAnalysisQueue::contentBeyondPath(const QString& key, const QString& path)
{
    if (!key.startsWith(path) || key.size() == path.size() || key.at(path.size()) != kSeparator)
        return {};
    return contentPart(QStringView(key).mid(path.size())).toString();
}

void TrackAnalysisQueue::followFolderMove(Connection& db, const QString& oldFolderBelow, const QString& oldFolderEnd,
                                          const QString& newFolderBelow)
{
    QList<std::pair<qint64, QString>> moved;
    db.fetchAll(QStringLiteral("SELECT a.track_id, t.path, a.file_fingerprint FROM tracks AS t JOIN track_analysis AS a ON a.track_id = t.id\n"
                               "WHERE t.path >= ? AND t.path < ?"),
                oldFolderBelow, oldFolderEnd, [&](const Statement& row) {
                    const QString path = row.text(1);
                    const QString key = row.optionalText(2).value_or(QString());
                    // A key of another path (or none) is left: the scan reads that file again.
                    if (!path.startsWith(oldFolderBelow) || !key.startsWith(path) || key.size() == path.size()
                        || key.at(path.size()) != kSeparator)
                        return;
                    const QString newPath = newFolderBelow + path.mid(oldFolderBelow.size());
                    moved.append({row.columnInt64(0), newPath + contentPart(QStringView(key).mid(path.size())).toString()});
                });
    for (const auto& [trackId, key] : std::as_const(moved))
        db.run(QStringLiteral("UPDATE track_analysis SET file_fingerprint = ? WHERE track_id = ?"), key, trackId);
}

} // namespace kavro
