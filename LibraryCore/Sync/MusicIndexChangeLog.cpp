/*
 * Keeps the change log in two tables: music_index_changes holds the entries in order of row id,
 * and music_index_sync_state holds each peer's cursor and stored size as texts under prefixed
 * keys. An entity's current state is its entry with the highest id. integratePeerChanges reads
 * those states, lets MusicIndexMerger choose, then writes the entries kept together with the
 * peer's cursor and, under a limit, its size. Entries are only added here, never changed or
 * deleted.
 */
#include "LibraryCore/Sync/MusicIndexChangeLog.h"

#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Model/RecordRow.h"
#include "LibraryCore/Support/Text.h"

namespace kavro {

namespace {

const QString kPeerCursorPrefix = QStringLiteral("peer_cursor.");
// What one peer's integrated entries hold (entity ids and payloads, in characters).
const QString kPeerStoredPrefix = QStringLiteral("peer_stored.");

MusicIndexChange changeFromRow(const Statement& row)
{
    using namespace RecordRow;
    const QString kind = text(row, "entity_kind");
    MusicIndexChange change;
    change.id = int64(row, "id");
    // Only integration writes entries, so every stored kind is known; one that is not reads as a
    // tombstone entry and is keyed apart under its own text (latestByEntityKey).
    change.entityKind = fromText<MusicIndexEntityKind>(kind).value_or(MusicIndexEntityKind::tombstone);
    change.entityId = text(row, "entity_id");
    change.revision = int64(row, "revision");
    change.updatedAt = date(row, "updated_at");
    change.isTombstone = boolean(row, "is_tombstone");
    change.payloadJSON = text(row, "payload_json");
    return change;
}

// entity_kind must stay second: latestByEntityKey and integratePeerChanges read its raw text by
// position, as row.text(1), while changeFromRow goes by name.
const QString kColumns = QStringLiteral("id, entity_kind, entity_id, revision, updated_at, is_tombstone, payload_json");

} // namespace

MusicIndexChangeLog::MusicIndexChangeLog(std::shared_ptr<LibraryDatabase> db) : m_db(std::move(db)) {}

MusicIndexChange MusicIndexChangeLog::append(MusicIndexEntityKind entityKind, const QString& entityId, qint64 revision,
                                             const QDateTime& updatedAt, bool isTombstone, const QString& payloadJSON)
{
    MusicIndexChange change{0, entityKind, entityId, revision, updatedAt, isTombstone, payloadJSON};
    // The id exists only once the row is inserted, so it is read back inside the same write.
    // Nothing is compared or merged here: appending one state twice makes two entries.
    change.id = m_db->dbWriter->write([&](Connection& db) {
        db.run(QStringLiteral("INSERT INTO music_index_changes (entity_kind, entity_id, revision, updated_at, is_tombstone, payload_json)\n"
                              "VALUES (?, ?, ?, ?, ?, ?)"),
               toText(entityKind), entityId, revision, RecordRow::dateValue(updatedAt), isTombstone, payloadJSON);
        return db.lastInsertRowId();
    });
    return change;
}

QList<MusicIndexChange> MusicIndexChangeLog::changes(MusicIndexCursor after, int limit) const
{
    return m_db->dbWriter->read([&](Connection& db) {
        QList<MusicIndexChange> list;
        // Lets a caller page through the log: with ids 1 to 5, after 2 and limit 2 give 3 and 4,
        // and 4 as the next cursor gives 5.
        db.fetchAll(QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM music_index_changes\nWHERE id > ?\nORDER BY id\nLIMIT ?"),
                    after.changeId, limit, [&](const Statement& row) { list.append(changeFromRow(row)); });
        return list;
    });
}

std::optional<MusicIndexChange> MusicIndexChangeLog::latestChange(MusicIndexEntityKind entityKind, const QString& entityId) const
{
    return m_db->dbWriter->read([&](Connection& db) -> std::optional<MusicIndexChange> {
        std::optional<MusicIndexChange> latest;
        // Latest means last appended: a higher revision or a later date in an older entry does not
        // count.
        db.fetchAll(QStringLiteral("SELECT ") + kColumns
                        + QStringLiteral(" FROM music_index_changes\nWHERE entity_kind = ? AND entity_id = ?\nORDER BY id DESC\nLIMIT 1"),
                    toText(entityKind), entityId, [&](const Statement& row) { latest = changeFromRow(row); });
        return latest;
    });
}

QHash<QString, MusicIndexChange> MusicIndexChangeLog::latestByEntityKey() const
{
    return m_db->dbWriter->read([&](Connection& db) {
        QHash<QString, MusicIndexChange> latest;
        db.fetchAll(QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM music_index_changes\nORDER BY id"),
                    [&](const Statement& row) {
                        // Keyed by the stored kind text, so entries of a kind this build lacks stay apart.
                        MusicIndexChange change = changeFromRow(row);
                        // Rows come in ascending id and insert replaces, so the last entry of each
                        // key stays. A track 42 and a rating for 42 have the keys "track/42" and
                        // "rating/42" and do not clash.
                        latest.insert(row.text(1) + u'/' + change.entityId, std::move(change));
                    });
        return latest;
    });
}

MusicIndexCursor MusicIndexChangeLog::maxCursor() const
{
    const std::optional<qint64> highest = m_db->dbWriter->read(
        [](Connection& db) { return db.fetchOneInt64(QStringLiteral("SELECT MAX(id) FROM music_index_changes")); });
    // MAX over an empty table is NULL, which becomes 0, the start of a log.
    return MusicIndexCursor{std::max<qint64>(highest.value_or(0), 0)};
}

MusicIndexCursor MusicIndexChangeLog::peerCursor(const QString& deviceId) const
{
    const std::optional<QString> stored = m_db->dbWriter->read([&](Connection& db) -> std::optional<QString> {
        CachedStatement statement = db.cached(QStringLiteral("SELECT value FROM music_index_sync_state WHERE key = ?"));
        statement->bindAll(kPeerCursorPrefix + deviceId);
        if (!statement->step())
            return std::nullopt;
        return statement->optionalText(0);
    });
    if (!stored)
        return {};
    const std::optional<qint64> value = Text::decimalInt64(*stored);
    // A missing row, a NULL, a text that is no number and a negative number all read as 0, the
    // start of a log.
    return MusicIndexCursor{value && *value > 0 ? *value : 0};
}

void MusicIndexChangeLog::setPeerCursor(const QString& deviceId, MusicIndexCursor cursor)
{
    // Overwrites whatever is stored, a larger cursor too, so a peer can be moved back.
    m_db->dbWriter->write([&](Connection& db) {
        db.run(QStringLiteral("INSERT INTO music_index_sync_state(key, value) VALUES (?, ?)\n"
                              "ON CONFLICT(key) DO UPDATE SET value = excluded.value"),
               kPeerCursorPrefix + deviceId, QString::number(cursor.changeId));
    });
}

MusicIndexMergeResult MusicIndexChangeLog::integratePeerChanges(const QList<MusicIndexChange>& changes, const QString& fromDevice,
                                                                std::optional<qint64> maxStoredBytes)
{
    // One read for what the merge compares against, one write for all it keeps: a batch of
    // thousands costs two transactions, not two per entry.
    QHash<QString, MusicIndexChange> latest;
    MusicIndexCursor highest;
    m_db->dbWriter->read([&](Connection& db) {
        db.fetchAll(QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM music_index_changes\nORDER BY id"), [&](const Statement& row) {
            MusicIndexChange change = changeFromRow(row);
            latest.insert(row.text(1) + u'/' + change.entityId, std::move(change));
        });
        highest = MusicIndexCursor{std::max<qint64>(db.fetchOneInt64(QStringLiteral("SELECT MAX(id) FROM music_index_changes")).value_or(0), 0)};
    });
    const MusicIndexMergeResult merged = MusicIndexMerger::merge(changes, latest, highest);
    // Built anew, since the loop below may drop entries of merged.applied and the final ids come
    // only from the inserts.
    MusicIndexMergeResult result;
    result.skippedOlder = merged.skippedOlder;
    m_db->dbWriter->write([&](Connection& db) {
        const QString storedKey = kPeerStoredPrefix + fromDevice;
        qint64 stored = 0;
        // Without a limit the count is neither read nor saved, so entries taken that way do not
        // add to the peer's total.
        if (maxStoredBytes) {
            CachedStatement statement = db.cached(QStringLiteral("SELECT value FROM music_index_sync_state WHERE key = ?"));
            statement->bindAll(storedKey);
            if (statement->step())
                stored = Text::decimalInt64(statement->optionalText(0).value_or(QString())).value_or(0);
        }
        for (const MusicIndexChange& change : merged.applied) {
            const QString key = toText(change.entityKind) + u'/' + change.entityId;
            const auto same = latest.constFind(key);
            // An entry that repeats the state the log already holds is dropped, and adds nothing
            // to the size or to result.applied. latest is updated after each insert, so a repeat
            // within the batch is caught too.
            if (same != latest.cend() && same->updatedAt == change.updatedAt && same->revision == change.revision
                && same->payloadJSON == change.payloadJSON && same->isTombstone == change.isTombstone)
                continue;
            // Counted in UTF-16 units, not bytes on disk. With a limit of 1000 and 990 stored, id
            // "42" with a payload of 8 makes exactly 1000 and fits; a payload of 9 makes 1001 and
            // throws, which leaves the write before the cursor and the count are saved.
            stored += change.entityId.size() + change.payloadJSON.size();
            if (maxStoredBytes && stored > *maxStoredBytes)
                throw MusicIndexChangeLogFull();
            db.run(QStringLiteral("INSERT INTO music_index_changes (entity_kind, entity_id, revision, updated_at, is_tombstone, payload_json)\n"
                                  "VALUES (?, ?, ?, ?, ?, ?)"),
                   toText(change.entityKind), change.entityId, change.revision, RecordRow::dateValue(change.updatedAt),
                   change.isTombstone, change.payloadJSON);
            MusicIndexChange kept = change;
            kept.id = db.lastInsertRowId();
            latest.insert(key, kept);
            result.applied.append(kept);
        }
        // A position in this log, not in the sender's: the id of the last row inserted, or the
        // highest id read earlier when nothing was kept.
        result.newCursor = result.applied.isEmpty() ? highest : MusicIndexCursor{result.applied.last().id};
        const auto remember = [&](const QString& key, qint64 value) {
            db.run(QStringLiteral("INSERT INTO music_index_sync_state(key, value) VALUES (?, ?)\n"
                                  "ON CONFLICT(key) DO UPDATE SET value = excluded.value"),
                   key, QString::number(value));
        };
        // Saved even when nothing was kept, and in the same write as the entries it stands for.
        remember(kPeerCursorPrefix + fromDevice, result.newCursor.changeId);
        if (maxStoredBytes)
            remember(storedKey, stored);
    });
    return result;
}

MusicIndexChangeLogFull::MusicIndexChangeLogFull()
    : Error(QStringLiteral("The Mac hub keeps no more changes from this device."))
{
}

} // namespace kavro
