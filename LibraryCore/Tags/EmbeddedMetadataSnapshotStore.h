// Keeps at most one embedded-tag snapshot per track in embedded_metadata_snapshots: upsert after a
// capture, single and batch fetch of the decoded payloads, the stale test against a file's current
// fingerprint, delete. Holds no state of its own besides the pool and clock it was given. The
// library's one store is made with its repository (LibraryRepository::embeddedMetadataSnapshots(),
// reached through the session); other callers use that one. Synchronous: each call blocks for one access of the pool; any
// thread. Database failures throw DatabaseError; a stored payload that does not decode reads as
// absent, never as an error.
#pragma once

#include <memory>
#include <optional>
#include <QHash>
#include <QList>

#include "LibraryCore/Database/DatabasePool.h"
#include "LibraryCore/Model/EmbeddedMetadataSnapshotRecord.h"
#include "LibraryCore/Support/Clock.h"
#include "LibraryCore/Tags/EmbeddedTagPayload.h"

namespace kavro {

class EmbeddedMetadataSnapshotStore {
public:
    // The clock stamps captured_at; it must outlive the store.
    explicit EmbeddedMetadataSnapshotStore(std::shared_ptr<DatabasePool> pool, const Clock& clock = Clock::system());

    // Encodes first (an encoding failure throws before any database work and keeps the old row),
    // then replaces the track's row in one write transaction. The track must exist.
    void upsertEmbeddedMetadataSnapshot(qint64 trackId, const EmbeddedTagPayload& payload);
    std::optional<EmbeddedTagPayload> fetchEmbeddedMetadataPayload(qint64 trackId);
    // Ids made unique and sorted, fetched in chunks of 400 inside one read access. Ids without a
    // row, or whose row does not decode, have no entry. An empty list touches no database.
    QHash<qint64, EmbeddedTagPayload> fetchEmbeddedMetadataPayloads(const QList<qint64>& trackIds);
    // True when the track has no snapshot or its stored fingerprint key differs from the current one.
    bool isEmbeddedMetadataSnapshotStale(qint64 trackId, const EmbeddedFileFingerprint& currentFingerprint);
    // Deleting a snapshot that does not exist is no error.
    void deleteEmbeddedMetadataSnapshot(qint64 trackId);
    std::optional<EmbeddedMetadataSnapshotRecord> fetchEmbeddedMetadataSnapshotRow(qint64 trackId);

private:
    std::shared_ptr<DatabasePool> m_pool;
    const Clock* m_clock;
};

} // namespace kavro
