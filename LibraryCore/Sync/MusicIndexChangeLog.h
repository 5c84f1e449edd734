// The music index's journal in the library database (music_index_changes): which entries come
// after a position, the highest position, and the integration of a peer's batch by the merge rules,
// remembering per peer how far the log had come (music_index_sync_state, "peer_cursor." + device id).
// Entries enter only through integration and are never rewritten or deleted. No state beyond the
// database; any thread. Each operation but integration is one read or one write; an integration is
// one read and one write, so callers run one at a time per log. Throws the database's errors unchanged.
#pragma once

#include <memory>
#include <optional>
#include <QHash>
#include <QList>
#include <QString>

#include "LibraryCore/Support/Error.h"
#include "LibraryCore/Sync/MusicIndexChange.h"
#include "LibraryCore/Sync/MusicIndexMerger.h"

namespace kavro {

struct LibraryDatabase;

class MusicIndexChangeLogFull : public Error {
public:
    MusicIndexChangeLogFull();
    std::optional<QString> userFacingDescription() const override { return description(); }
};

class MusicIndexChangeLog {
public:
    explicit MusicIndexChangeLog(std::shared_ptr<LibraryDatabase> db);

    // Inserts a new entry (the database numbers it) and returns it with its id.
    MusicIndexChange append(MusicIndexEntityKind entityKind, const QString& entityId, qint64 revision,
                            const QDateTime& updatedAt, bool isTombstone, const QString& payloadJSON);
    // The entries after the cursor, ascending id, at most limit.
    QList<MusicIndexChange> changes(MusicIndexCursor after, int limit) const;
    // The newest entry of the entity, or none.
    std::optional<MusicIndexChange> latestChange(MusicIndexEntityKind entityKind, const QString& entityId) const;
    // Entity key -> its newest entry, over the whole log.
    QHash<QString, MusicIndexChange> latestByEntityKey() const;
    // The highest id; 0 for an empty log.
    MusicIndexCursor maxCursor() const;
    // The stored position of a peer; 0 when none, or when the stored text is no decimal integer or
    // is negative.
    MusicIndexCursor peerCursor(const QString& deviceId) const;
    void setPeerCursor(const QString& deviceId, MusicIndexCursor cursor);

    // Merges the peer's entries into the log: every accepted entry whose newest local version is not
    // identical to it (date, revision, payload, tombstone) is appended with a new local id; then this
    // log's highest id is stored as the peer's cursor and returned. The appends are one
    // transaction: a failure appends nothing, and integrating the same batch again appends no
    // second copy. With maxStoredBytes, what the peer's entries hold in all
    // (kept as "peer_stored." + device id) may not pass it: a batch that would throws
    // MusicIndexChangeLogFull and appends nothing.
    MusicIndexMergeResult integratePeerChanges(const QList<MusicIndexChange>& changes, const QString& fromDevice,
                                               std::optional<qint64> maxStoredBytes = std::nullopt);

private:
    std::shared_ptr<LibraryDatabase> m_db;
};

} // namespace kavro
