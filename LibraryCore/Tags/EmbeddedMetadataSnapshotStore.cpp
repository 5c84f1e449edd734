/*
 * Keeps a track's tag snapshot as one row that holds the JSON payload and, in a column of its own,
 * the fingerprint key, so staleness is tested without decoding anything. A write swaps the row
 * inside a single pool write; reads go through the pool's read side. Both payload fetches share
 * one decoder that turns undecodable text into absence, so their callers cannot tell a missing row
 * from a bad one, while the row fetch hands back the record undecoded.
 */
#include "LibraryCore/Tags/EmbeddedMetadataSnapshotStore.h"

#include <algorithm>

#include "LibraryCore/Database/DatabaseChunking.h"
#include "LibraryCore/Support/JsonDecodingError.h"
#include "LibraryCore/Tags/EmbeddedTagPayloadError.h"

namespace kavro {

namespace {

const QString kDeleteSql = QStringLiteral("DELETE FROM embedded_metadata_snapshots WHERE track_id = ?");
const QString kFingerprintSql = QStringLiteral("SELECT file_fingerprint FROM embedded_metadata_snapshots WHERE track_id = ?");

// A stored payload that does not decode counts as no snapshot: one bad row never stops a scan.
std::optional<EmbeddedTagPayload> decodeOrAbsent(const QString& json)
{
    try {
        return EmbeddedTagPayload::decodeJSON(json);
    } catch (const EmbeddedTagPayloadError&) {
        return std::nullopt;
    } catch (const JsonDecodingError&) {
        return std::nullopt;
    }
}

} // namespace

EmbeddedMetadataSnapshotStore::EmbeddedMetadataSnapshotStore(std::shared_ptr<DatabasePool> pool, const Clock& clock)
    : m_pool(std::move(pool)), m_clock(&clock)
{
}

void EmbeddedMetadataSnapshotStore::upsertEmbeddedMetadataSnapshot(qint64 trackId, const EmbeddedTagPayload& payload)
{
    // The key column keeps the part of the file time below a millisecond, which payloadJson drops.
    // Staleness must therefore be tested against this column, not against a fingerprint decoded
    // from the payload.
    const EmbeddedMetadataSnapshotRecord record{
        .trackId = trackId,
        .capturedAt = m_clock->now().toUTC(),
        .fileFingerprint = payload.fingerprint.stableKey(),
        .payloadJson = payload.encodedJSON(),
        .payloadFormatVersion = int(EmbeddedTagPayloadFormatVersion::v1),
    };
    m_pool->write([&](Connection& db) {
        // Deleting first lets the insert serve both a first snapshot and a replacement; for a
        // first one the delete matches no row.
        db.run(kDeleteSql, trackId);
        record.insert(db);
    });
}

std::optional<EmbeddedMetadataSnapshotRecord> EmbeddedMetadataSnapshotStore::fetchEmbeddedMetadataSnapshotRow(qint64 trackId)
{
    return m_pool->read([&](Connection& db) { return EmbeddedMetadataSnapshotRecord::fetchOne(db, trackId); });
}

std::optional<EmbeddedTagPayload> EmbeddedMetadataSnapshotStore::fetchEmbeddedMetadataPayload(qint64 trackId)
{
    const std::optional<EmbeddedMetadataSnapshotRecord> row = fetchEmbeddedMetadataSnapshotRow(trackId);
    if (!row)
        return std::nullopt;
    return decodeOrAbsent(row->payloadJson);
}

QHash<qint64, EmbeddedTagPayload> EmbeddedMetadataSnapshotStore::fetchEmbeddedMetadataPayloads(const QList<qint64>& trackIds)
{
    QHash<qint64, EmbeddedTagPayload> payloads;
    if (trackIds.isEmpty())
        return payloads;
    // std::unique removes only neighbouring duplicates, so the sort has to come first: 7, 3, 7
    // becomes 3, 7. An id left in twice could land in two chunks and be read and decoded twice.
    QList<qint64> ids = trackIds;
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());

    m_pool->read([&](Connection& db) {
        DatabaseChunking::forEachChunk(ids, [&](const QList<qint64>& chunk) {
            const QString sql = QStringLiteral("SELECT * FROM embedded_metadata_snapshots WHERE track_id IN (")
                + DatabaseChunking::placeholders(chunk.size()) + u')';
            // The SQL text depends only on the chunk size, so full chunks ask for the same cached
            // statement and just a shorter last chunk needs another.
            CachedStatement statement = db.cached(sql);
            statement->bindInt64s(chunk);
            while (statement->step()) {
                const std::optional<QString> json = statement->optionalText("payload_json");
                if (!json)
                    continue;
                if (std::optional<EmbeddedTagPayload> payload = decodeOrAbsent(*json))
                    payloads.insert(statement->columnInt64("track_id"), *std::move(payload));
            }
        });
    });
    return payloads;
}

bool EmbeddedMetadataSnapshotStore::isEmbeddedMetadataSnapshotStale(qint64 trackId,
                                                                   const EmbeddedFileFingerprint& currentFingerprint)
{
    // A missing row and a null fingerprint column both come back as nullopt, and both count as
    // stale.
    const std::optional<QString> stored = m_pool->read([&](Connection& db) -> std::optional<QString> {
        CachedStatement statement = db.cached(kFingerprintSql);
        statement->bindAll(trackId);
        if (!statement->step())
            return std::nullopt;
        return statement->optionalText(0);
    });
    // The key includes the path, so a moved file is stale even when its size and time are
    // unchanged.
    return !stored || *stored != currentFingerprint.stableKey();
}

void EmbeddedMetadataSnapshotStore::deleteEmbeddedMetadataSnapshot(qint64 trackId)
{
    m_pool->write([&](Connection& db) { db.run(kDeleteSql, trackId); });
}

} // namespace kavro
