// The read side of the metadata audit: the scopes an analysis loads, the apply batches of the
// history with their rows and diffs, and the tag editor's value suggestions.
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Repository/LibraryRepositoryTypes.h"
#include "LibraryCore/Repository/RepositoryRows.h"

#include <algorithm>

#include "LibraryCore/Database/DatabaseChunking.h"
#include "LibraryCore/Metadata/MetadataAuditLimits.h"
#include "LibraryCore/Metadata/MetadataAuditLog.h"
#include "LibraryCore/Metadata/MetadataFieldSuggestionKind.h"
#include "LibraryCore/Metadata/MetadataPatchAuditBatchSummary.h"
#include "LibraryCore/Metadata/MetadataPatchAuditDiff.h"
#include "LibraryCore/Metadata/MetadataPatchAuditCoding.h"
#include "LibraryCore/Metadata/MetadataPatchAuditRecord.h"
#include "LibraryCore/Metadata/MetadataTypedValues.h"
#include "LibraryCore/Model/RecordRow.h"
#include "LibraryCore/Support/Collation.h"
#include "LibraryCore/Support/MetadataUnicodeNormalization.h"
#include "LibraryCore/Support/ShownSpelling.h"
#include "LibraryCore/Support/Text.h"

namespace kavro {

namespace {

const QString kAuditScopeOrder = QStringLiteral("ORDER BY artist, album, disc_number, track_number, path");
const QString kRevertLikePattern = QStringLiteral("revert:%");

// A scope as the WHERE clause of its two statements and the ids they bind; none for an empty set
// without orphans, which selects nothing.
struct AuditScopeCondition {
    QString where; // "" for the whole library, else starts with " WHERE" or "\nWHERE"
    QList<DatabaseValue> arguments;
};

std::optional<AuditScopeCondition> auditScopeCondition(const std::optional<QSet<qint64>>& libraryFolderIds, bool includeOrphans)
{
    if (!libraryFolderIds)
        return AuditScopeCondition{};
    if (libraryFolderIds->isEmpty()) {
        if (!includeOrphans)
            return std::nullopt;
        return AuditScopeCondition{.where = QStringLiteral(" WHERE library_folder_id IS NULL")};
    }
    AuditScopeCondition condition;
    for (const qint64 id : *libraryFolderIds)
        condition.arguments.append(id);
    const QString in = QStringLiteral("library_folder_id IN (") + DatabaseChunking::placeholders(libraryFolderIds->size()) + u')';
    condition.where = includeOrphans ? QStringLiteral("\nWHERE ") + in + QStringLiteral(" OR library_folder_id IS NULL")
                                     : QStringLiteral(" WHERE ") + in;
    return condition;
}

qint64 auditScopeCount(Connection& db, const AuditScopeCondition& scope)
{
    CachedStatement statement = db.cached(QStringLiteral("SELECT COUNT(*) FROM tracks") + scope.where);
    statement->bindValues(scope.arguments);
    return statement->step() ? statement->optionalInt64(0).value_or(0) : 0;
}

// Below the threshold every track carries its resolved canonical tags; from it on the tags are
// not decoded at all, so a large scan works from the hot columns.
Track mapTrackRecordForMetadataAudit(const TrackRecord& record, bool hotOnly)
{
    return hotOnly ? record.toHotShapeTrack() : RepositoryRows::trackFromRecord(record);
}

QList<MetadataPatchAuditRecord> auditRecordsOfQuery(Connection& db, const QString& sql, const QList<DatabaseValue>& arguments)
{
    QList<MetadataPatchAuditRecord> records;
    CachedStatement statement = db.cached(sql);
    statement->bindValues(arguments);
    while (statement->step())
        records.append(MetadataPatchAuditRecord::fromRow(*statement));
    return records;
}

// SQL LIKE 'revert:%' as SQLite matches it: the prefix with ASCII letters in any case.
bool isRevertLikeSource(QStringView source)
{
    return source.size() >= 7 && source.first(7).compare(u"revert:", Qt::CaseInsensitive) == 0
        && std::all_of(source.begin(), source.begin() + 7, [](QChar c) { return c.unicode() < 0x80; });
}

// --- The batch list ---

// The batch list as one grouping of the whole table: exact for any rows, but it reads every audit
// row (a second for 300,000 of them).
QList<MetadataPatchAuditBatchSummary> groupedAuditBatches(Connection& db, qint64 limit)
{
    static const QString sql = QStringLiteral(
        "SELECT g.batch_id AS batch_id, g.applied_at AS applied_at, g.source AS source, g.track_count AS track_count,\n"
        "       g.requested_embedded_file_write AS requested_embedded_file_write,\n"
        "       CASE WHEN r.original_batch_id IS NULL THEN 0 ELSE 1 END AS was_restored\n"
        "FROM (\n"
        "  SELECT batch_id, MIN(applied_at) AS applied_at, MIN(source) AS source, COUNT(*) AS track_count,\n"
        "         MAX(CAST(requested_embedded_file_write AS INTEGER)) AS requested_embedded_file_write\n"
        "  FROM metadata_patch_audit WHERE source NOT LIKE ? GROUP BY batch_id\n"
        ") AS g\n"
        "LEFT JOIN (\n"
        "  SELECT DISTINCT REPLACE(source, ?, '') AS original_batch_id FROM metadata_patch_audit WHERE source LIKE ?\n"
        ") AS r ON r.original_batch_id = g.batch_id\n"
        "ORDER BY g.applied_at DESC\n"
        "LIMIT ?");
    QList<MetadataPatchAuditBatchSummary> batches;
    CachedStatement statement = db.cached(sql);
    statement->bindAll(kRevertLikePattern, MetadataPatchAuditSourceFormatting::revertPrefix.toString(), kRevertLikePattern, limit);
    while (statement->step()) {
        const Statement& row = *statement;
        batches.append(MetadataPatchAuditBatchSummary{
            .batchId = RecordRow::text(row, "batch_id"),
            .appliedAt = RecordRow::date(row, "applied_at"),
            .source = RecordRow::text(row, "source"),
            .trackCount = RecordRow::int64(row, "track_count"),
            .requestedEmbeddedFileWrite = RecordRow::optionalInt64(row, "requested_embedded_file_write").value_or(0) != 0,
            .wasRestored = RecordRow::optionalInt64(row, "was_restored").value_or(0) != 0,
        });
    }
    return batches;
}

// One batch from its first and last rows in (source, time, file-write) order and its row count,
// when all its rows share one time, as every apply and revert writes them (a section run's rows
// also differ in source: the summary takes the first). Absent (with uniform false) when they do
// not; absent with uniform true for a batch of revert rows.
std::optional<MetadataPatchAuditBatchSummary> uniformAuditBatch(Connection& db, const QString& batchId, bool& uniform)
{
    struct Edge {
        DatabaseValue source;
        DatabaseValue appliedAt;
        bool requested = false;
    };
    const auto edge = [&](const QString& sql) {
        CachedStatement statement = db.cached(sql);
        statement->bindAll(batchId);
        Edge found;
        if (statement->step())
            found = {statement->value(0), statement->value(1), statement->optionalInt64(2).value_or(0) != 0};
        return found;
    };
    const Edge first = edge(QStringLiteral("SELECT source, applied_at, requested_embedded_file_write FROM metadata_patch_audit "
                                           "WHERE batch_id = ? ORDER BY source, applied_at, requested_embedded_file_write LIMIT 1"));
    const Edge last = edge(QStringLiteral("SELECT source, applied_at, requested_embedded_file_write FROM metadata_patch_audit "
                                          "WHERE batch_id = ? ORDER BY source DESC, applied_at DESC, "
                                          "requested_embedded_file_write DESC LIMIT 1"));
    const std::optional<QString> source = first.source.toText();
    const std::optional<QDateTime> appliedAt = RecordRow::dateFromValue(first.appliedAt);
    const bool oneSource = first.source == last.source;
    // Rows of several sources: only a walk over the batch's own rows tells their times and flags.
    const auto batchValue = [&](const char* sql) {
        return db.fetchOneInt64(QString::fromLatin1(sql), batchId).value_or(0);
    };
    uniform = source && appliedAt
        && (oneSource ? first.appliedAt == last.appliedAt
                      : batchValue("SELECT COUNT(DISTINCT applied_at) FROM metadata_patch_audit WHERE batch_id = ?") == 1);
    if (!uniform || isRevertLikeSource(*source))
        return std::nullopt;
    const bool requested = oneSource
        ? last.requested // the largest value sorts last
        : batchValue("SELECT MAX(CAST(requested_embedded_file_write AS INTEGER)) FROM metadata_patch_audit WHERE batch_id = ?") != 0;
    return MetadataPatchAuditBatchSummary{
        .batchId = batchId,
        .appliedAt = *appliedAt,
        .source = *source,
        .trackCount = db.fetchOneInt64(QStringLiteral("SELECT COUNT(*) FROM metadata_patch_audit WHERE batch_id = ?"), batchId)
                          .value_or(0),
        .requestedEmbeddedFileWrite = requested,
    };
}

// The newest batches without grouping every row: a walk down the batch times (one indexed step per
// batch) that looks at each batch's edges only. Every batch the system writes is uniform, so the
// walk's order by time is the order by earliest time; meeting any other batch, the list is made
// by the full grouping instead.
std::optional<QList<MetadataPatchAuditBatchSummary>> walkedAuditBatches(Connection& db, qint64 limit)
{
    // Each step seeks: the next batch id of the same time, else the newest entry of an earlier time.
    // (One row-value comparison "(applied_at, batch_id) < (?, ?)" walked back over every row of
    // the batch it started from.)
    static const QString firstStep = QStringLiteral(
        "SELECT applied_at, batch_id FROM metadata_patch_audit ORDER BY applied_at DESC, batch_id DESC LIMIT 1");
    static const QString sameTimeStep = QStringLiteral(
        "SELECT applied_at, batch_id FROM metadata_patch_audit WHERE applied_at = ? AND batch_id < ? "
        "ORDER BY batch_id DESC LIMIT 1");
    static const QString earlierTimeStep = QStringLiteral(
        "SELECT applied_at, batch_id FROM metadata_patch_audit WHERE applied_at < ? "
        "ORDER BY applied_at DESC, batch_id DESC LIMIT 1");
    const auto step = [&](const QString& sql, const QList<DatabaseValue>& arguments) -> std::optional<std::pair<DatabaseValue, QString>> {
        CachedStatement statement = db.cached(sql);
        statement->bindValues(arguments);
        if (!statement->step())
            return std::nullopt;
        return std::pair{statement->value(0), statement->text(1)};
    };
    QList<MetadataPatchAuditBatchSummary> batches;
    std::optional<std::pair<DatabaseValue, QString>> position;
    while (limit < 0 || batches.size() < limit) {
        if (!position) {
            position = step(firstStep, {});
        } else {
            std::optional<std::pair<DatabaseValue, QString>> next = step(sameTimeStep, {position->first, position->second});
            position = next ? next : step(earlierTimeStep, {position->first});
        }
        if (!position)
            break;
        bool uniform = false;
        std::optional<MetadataPatchAuditBatchSummary> batch = uniformAuditBatch(db, position->second, uniform);
        if (!uniform)
            return std::nullopt;
        if (batch)
            batches.append(std::move(*batch));
    }

    // The pattern is written into the statement: only a literal prefix lets SQLite read the revert
    // rows alone from the case-insensitive source index; a bound one is planned as a scan of it all.
    QSet<QString> restored;
    db.fetchAll(QStringLiteral("SELECT DISTINCT REPLACE(source, 'revert:', '') FROM metadata_patch_audit "
                               "WHERE source LIKE 'revert:%'"),
                [&](const Statement& row) { restored.insert(row.text(0)); });
    for (MetadataPatchAuditBatchSummary& batch : batches)
        batch.wasRestored = restored.contains(batch.batchId);
    return batches;
}

QString suggestionColumn(MetadataFieldSuggestionKind kind)
{
    // Program text from the enumeration only, never the caller's.
    switch (kind) {
    case MetadataFieldSuggestionKind::artist: return QStringLiteral("artist");
    case MetadataFieldSuggestionKind::album: return QStringLiteral("album");
    case MetadataFieldSuggestionKind::genre: return QStringLiteral("genre");
    case MetadataFieldSuggestionKind::composer: return QStringLiteral("composer");
    }
    throw Error(QStringLiteral("Unknown metadata suggestion field."));
}

} // namespace

QSet<QString> LibraryRepository::artworkCachedAlbumKeys() const
{
    return m_db->dbWriter->read([](Connection& db) {
        QSet<QString> keys;
        db.fetchAll(QStringLiteral("SELECT album_key FROM artwork_cache"), [&](const Statement& row) { keys.insert(row.text(0)); });
        return keys;
    });
}

qint64 LibraryRepository::metadataAuditTrackCount(const std::optional<QSet<qint64>>& libraryFolderIds, bool includeOrphans) const
{
    const std::optional<AuditScopeCondition> scope = auditScopeCondition(libraryFolderIds, includeOrphans);
    if (!scope)
        return 0;
    return m_db->dbWriter->read([&](Connection& db) { return auditScopeCount(db, *scope); });
}

QList<Track> LibraryRepository::tracksForMetadataAudit(const std::optional<QSet<qint64>>& libraryFolderIds,
                                                       bool includeOrphans) const
{
    const std::optional<AuditScopeCondition> scope = auditScopeCondition(libraryFolderIds, includeOrphans);
    if (!scope)
        return {};
    const QString separator = scope->where.startsWith(u'\n') ? QStringLiteral("\n") : QStringLiteral(" ");
    return m_db->dbWriter->read([&](Connection& db) {
        // The count comes first, in the same snapshot, so each row is mapped as it is read: a
        // large scope never holds its rows and its tracks at once.
        const qint64 rowCount = auditScopeCount(db, *scope);
        const bool hotOnly = rowCount >= MetadataAuditLimits::hotOnlyTrackLoadThreshold;
        if (hotOnly)
            MetadataAuditLog::metadataAuditHotOnlyTrackLoad(rowCount);
        QList<Track> tracks;
        tracks.reserve(rowCount);
        CachedStatement statement = db.cached(QStringLiteral("SELECT * FROM tracks") + scope->where + separator + kAuditScopeOrder);
        statement->bindValues(scope->arguments);
        while (statement->step())
            tracks.append(mapTrackRecordForMetadataAudit(TrackRecord::fromRow(*statement), hotOnly));
        return tracks;
    });
}

QList<Track> LibraryRepository::allTracksForMetadataAudit() const
{
    return tracksForMetadataAudit(std::nullopt, true);
}

QList<MetadataPatchAuditBatchSummary> LibraryRepository::fetchMetadataPatchAuditBatches(qint64 limit) const
{
    if (limit == 0)
        return {};
    return m_db->dbWriter->read([&](Connection& db) {
        if (std::optional<QList<MetadataPatchAuditBatchSummary>> walked = walkedAuditBatches(db, limit))
            return *std::move(walked);
        return groupedAuditBatches(db, limit);
    });
}

QList<MetadataPatchAuditRecord> LibraryRepository::fetchMetadataPatchAuditRows(const QString& batchId) const
{
    return m_db->dbWriter->read([&](Connection& db) {
        return auditRecordsOfQuery(
            db, QStringLiteral("SELECT * FROM metadata_patch_audit WHERE batch_id = ? AND source NOT LIKE ? ORDER BY track_id"),
            {batchId, kRevertLikePattern});
    });
}

QList<MetadataPatchAuditRecord> LibraryRepository::fetchRecentMetadataPatchAudit(qint64 limit) const
{
    return m_db->dbWriter->read([&](Connection& db) {
        return auditRecordsOfQuery(db, QStringLiteral("SELECT * FROM metadata_patch_audit ORDER BY applied_at DESC LIMIT ?"),
                                   {limit});
    });
}

QList<MetadataPatchAuditTrackChange> LibraryRepository::metadataPatchAuditTrackChanges(const QString& batchId) const
{
    // The rows are read in one snapshot; the diffs are built outside the read.
    return MetadataPatchAuditDiffBuilder::trackChanges(fetchMetadataPatchAuditRows(batchId));
}

QHash<qint64, QSet<QString>> LibraryRepository::typedMetadataFacets(const QList<Track>& tracks) const
{
    QHash<qint64, const Track*> byId;
    byId.reserve(tracks.size());
    for (const Track& track : tracks)
        byId.insert(track.id, &track);
    // Per track and facet, the newest row that typed it.
    QHash<qint64, QHash<QString, MetadataPatchItem>> typed;
    m_db->dbWriter->read([&](Connection& db) {
        db.fetchAll(QStringLiteral("SELECT track_id, source, applied_patch_json FROM metadata_patch_audit\n"
                                   "WHERE source = ? OR source LIKE ? ORDER BY id"),
                    MetadataTypedValues::editorAuditSource.toString(),
                    u"%"_qs + MetadataTypedValues::typedMarker.toString() + u"%"_qs, [&](const Statement& row) {
                        const qint64 trackId = row.columnInt64(0);
                        if (!byId.contains(trackId))
                            return;
                        MetadataPatchItem applied;
                        try {
                            applied = MetadataPatchAuditCoding::decodePatchItem(row.text(2));
                        } catch (const std::exception&) {
                            return; // a row that does not decode types nothing
                        }
                        for (const QString& key : MetadataTypedValues::typedFacetKeys(row.text(1), applied))
                            typed[trackId].insert(key, applied);
                    });
    });
    QHash<qint64, QSet<QString>> holding;
    for (auto track = typed.cbegin(); track != typed.cend(); ++track) {
        for (auto facet = track->cbegin(); facet != track->cend(); ++facet) {
            if (MetadataTypedValues::stillHolds(*byId.value(track.key()), facet.key(), facet.value()))
                holding[track.key()].insert(facet.key());
        }
    }
    return holding;
}

QList<MetadataFinding> LibraryRepository::sparingTypedMetadataValues(QList<MetadataFinding> findings, const QList<Track>& tracks) const
{
    return MetadataTypedValues::sparingTypedValues(std::move(findings), typedMetadataFacets(tracks));
}

QStringList LibraryRepository::metadataFieldSuggestions(MetadataFieldSuggestionKind kind, const QString& prefix,
                                                        qint64 limit) const
{
    const QString trimmed = Text::trimmed(prefix);
    if (trimmed.isEmpty())
        return {};
    const QString column = suggestionColumn(kind);
    // One spelling per name the lists group as one (its shown spelling), matched by the grouping
    // key and ordered as the lists are; each distinct spelling is keyed once. Composers and genres
    // group by the artist key, as their tiles do.
    const bool artist = kind != MetadataFieldSuggestionKind::album;
    const QString keyFunction = artist ? QStringLiteral("kavro_artist_key") : QStringLiteral("kavro_album_key");
    const QString keyedPrefix = artist ? MetadataUnicodeNormalization::browseArtistCompareKey(trimmed)
                                       : MetadataUnicodeNormalization::browseAlbumCompareKey(trimmed);
    if (keyedPrefix.isEmpty())
        return {};
    // A key of printable ASCII comes only from a name that starts with the typed letters in
    // either case, or from one that starts with their first letter and holds a run of blanks,
    // a control or a character beyond ASCII somewhere, or that starts with a blank or such a
    // character: ranges of the column's index (its case folds ASCII alone) in place of every
    // row, and only the few odd names under the first letter read whole.
    const char16_t first = keyedPrefix.front().unicode();
    const bool ascii = std::all_of(keyedPrefix.cbegin(), keyedPrefix.cend(), [](QChar c) {
        return c.unicode() >= u' ' && c.unicode() < 0x7f;
    });
    // The genre and composer columns compare bytewise: every value under either case of the first
    // letter is read, as the index orders them apart.
    const bool nocase = kind == MetadataFieldSuggestionKind::artist || kind == MetadataFieldSuggestionKind::album;
    const QString candidates = !ascii ? QStringLiteral("1")
        : nocase ? QStringLiteral("(%1 >= ?2 AND %1 < ?3) OR (%1 >= ?4 AND %1 < ?5 AND (%1 GLOB '*[^ -~]*' OR %1 GLOB '*  *'))"
                                  " OR %1 < '!' OR %1 >= char(128)")
                       .arg(column)
                 : QStringLiteral("(%1 >= upper(?4) AND %1 < char(unicode(upper(?4)) + 1)) OR (%1 >= ?4 AND %1 < ?5) OR %1 < '!' OR %1 >= char(128)")
                       .arg(column);
    const QString keyed = QStringLiteral("WITH spelled AS MATERIALIZED (\n"
                                         "  SELECT TRIM(%1) AS s, COUNT(*) AS n FROM tracks\n"
                                         "  WHERE (%4) AND %2 AND %1 IS NOT NULL AND TRIM(%1) <> ''\n"
                                         "  GROUP BY s LIMIT -1\n),\n"
                                         "keyed AS MATERIALIZED (\n  SELECT %3(s) AS k, s, n FROM spelled LIMIT -1\n)\n"
                                         "SELECT k, s, n FROM keyed WHERE substr(k, 1, length(?1)) = ?1")
                              .arg(column, browseVisibleTracksPredicate(), keyFunction, candidates);
    // Composed, as the browse artists and albums count their spellings.
    struct Spelled {
        QHash<QString, qint64> counts;
    };
    QHash<QString, Spelled> byKey;
    m_db->dbWriter->read([&](Connection& db) {
        const auto take = [&](const Statement& row) {
            byKey[row.text(0)].counts[MetadataUnicodeNormalization::canonicalDisplay(row.text(1))] += row.columnInt64(2);
        };
        if (ascii) {
            QString past = keyedPrefix;
            past.back() = QChar(char16_t(past.back().unicode() + 1));
            db.fetchAll(keyed, keyedPrefix, keyedPrefix, past, QString(QChar(first)), QString(QChar(char16_t(first + 1))), take);
        }
        else
            db.fetchAll(keyed, keyedPrefix, take);
    });
    QList<std::pair<QString, QString>> chosen; // (spelling, key)
    for (auto it = byKey.cbegin(); it != byKey.cend(); ++it) {
        const QString best = MetadataUnicodeNormalization::shownSpelling(it->counts);
        if (!best.isEmpty())
            chosen.append({best, it.key()});
    }
    std::sort(chosen.begin(), chosen.end(), [](const auto& a, const auto& b) {
        const int order = Collation::compareSortText(a.first, b.first);
        return order != 0 ? order < 0 : a.second < b.second;
    });
    QStringList values;
    for (const auto& [spelling, key] : std::as_const(chosen)) {
        if (limit >= 0 && values.size() >= limit)
            break;
        values.append(spelling);
    }
    return values;
}

} // namespace kavro
