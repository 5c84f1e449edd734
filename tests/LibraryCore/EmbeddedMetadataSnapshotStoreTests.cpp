/*
 * Exercises the snapshot store against a real SQLite database, in memory for the fixture tests and
 * on disk for the last one. Payloads built by a helper go in through the store and come back
 * through its fetches, while raw SQL sets up tracks, plants broken rows and counts rows. A trace
 * hook on the connection records the statements that run, so tests can check how ids are batched
 * and that some calls run no SQL. Tracks must exist before their snapshots, because the snapshot
 * table refers to them by foreign key.
 */
#include <gtest/gtest.h>

#include <limits>
#include <sqlite3.h>
#include <QTemporaryDir>

#include "LibraryCore/Database/DatabaseError.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Tags/EmbeddedMetadataSnapshotStore.h"
#include "LibraryDatabaseTestSupport.h"

namespace kavro {
namespace {

// Matched against the start of the unexpanded SQL, so the store's batch query has to begin with
// exactly this text. If that query is reworded, the batch lists of the trace stay empty and the
// batching checks fail.
const QString kBatchSqlPrefix = QStringLiteral("SELECT * FROM embedded_metadata_snapshots WHERE track_id IN (");

// The modification date is fixed, so two payloads with the same path and size have equal
// fingerprints and differ only in title. 978307200500 ms is half a second into 2001 UTC; the file
// test at the end sees the same date stored as 0.5.
EmbeddedTagPayload payloadFor(const QString& path, qint64 size, const QString& title)
{
    EmbeddedTagPayload payload;
    payload.fingerprint = {path, size, QDateTime::fromMSecsSinceEpoch(978307200500LL, Qt::UTC)};
    payload.items = {EmbeddedTagItem{.index = 0, .identifier = QStringLiteral("id3/TIT2"),
                                     .keySpace = QStringLiteral("id3"), .commonKey = QStringLiteral("title"),
                                     .stringValue = title}};
    return payload;
}

// Every statement the connection starts, seen through SQLite's own trace hook.
struct StatementTrace {
    QStringList all;            // expanded SQL of each statement run
    QList<int> batchParameters; // placeholder count of each batch query
    QStringList batches;        // expanded SQL of each batch query

    // Static because SQLite takes a plain C function pointer; the StatementTrace registered with
    // the hook arrives as context. For a statement event the third argument is the prepared
    // statement.
    static int callback(unsigned type, void* context, void* statement, void*)
    {
        if (type != SQLITE_TRACE_STMT)
            return 0;
        auto* self = static_cast<StatementTrace*>(context);
        auto* stmt = static_cast<sqlite3_stmt*>(statement);
        // The expanded text has the bound values filled in. SQLite allocates it and the caller
        // must release it with sqlite3_free; it can be null, for example when memory runs out, and
        // then the text with its placeholders is recorded instead.
        char* expanded = sqlite3_expanded_sql(stmt);
        const QString text = QString::fromUtf8(expanded ? expanded : sqlite3_sql(stmt));
        sqlite3_free(expanded);
        self->all.append(text);
        // The prefix is looked for in the unexpanded SQL, where each id is still a placeholder, so
        // the parameter count is the number of ids in that chunk.
        if (QString::fromUtf8(sqlite3_sql(stmt)).startsWith(kBatchSqlPrefix)) {
            self->batchParameters.append(sqlite3_bind_parameter_count(stmt));
            self->batches.append(text);
        }
        return 0;
    }
};

class EmbeddedMetadataSnapshotStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The database has to be open before the store is built on its writer pool.
        m_database = LibraryDatabase::openInMemoryForDiagnostics();
        m_store = std::make_unique<EmbeddedMetadataSnapshotStore>(m_database->dbWriter, m_clock);
    }
    std::shared_ptr<DatabasePool> pool() const { return m_database->dbWriter; }

    // Both ends are included: addTracks(1, 401) inserts 401 rows. Each path is built from the id,
    // matching the paths the tests put in their payloads.
    void addTracks(qint64 first, qint64 last)
    {
        pool()->write([&](Connection& db) {
            for (qint64 id = first; id <= last; ++id)
                db.run(QStringLiteral("INSERT INTO tracks (id, path, title, artist, album, duration_seconds) VALUES (?, ?, 't', 'a', 'b', 1)"),
                       id, QStringLiteral("/m/%1.mp3").arg(id));
        });
    }
    // The in-memory pool serves reads on its one connection, so one hook sees every statement.
    void trace(StatementTrace* statements)
    {
        // Runs outside a transaction so that installing the hook leaves no trace of its own:
        // within one, the closing COMMIT would already be recorded and the checks for an empty
        // statement list would fail. Passing null removes the hook. SQLite keeps the raw pointer,
        // so the hook must be off before the StatementTrace goes out of scope.
        pool()->writeWithoutTransaction([&](Connection& db) {
            sqlite3_trace_v2(db.handle(), statements ? SQLITE_TRACE_STMT : 0, statements ? &StatementTrace::callback : nullptr,
                             statements);
        });
    }
    qint64 snapshotRows()
    {
        // A count query returns one row even for an empty table, so the optional can be
        // dereferenced.
        return pool()->read([](Connection& db) { return *db.fetchOneInt64(QStringLiteral("SELECT count(*) FROM embedded_metadata_snapshots")); });
    }

    // Declared first and so destroyed last, after the store that was given it.
    ManualClock m_clock{QDateTime::fromMSecsSinceEpoch(1700000000123LL, Qt::UTC)};
    std::shared_ptr<LibraryDatabase> m_database;
    std::unique_ptr<EmbeddedMetadataSnapshotStore> m_store;
};

TEST_F(EmbeddedMetadataSnapshotStoreTest, UpsertReplacesTheRowAndStampsTheTime)
{
    addTracks(1, 1);
    const EmbeddedTagPayload first = payloadFor(QStringLiteral("/m/1.mp3"), 10, QStringLiteral("First"));
    const EmbeddedTagPayload second = payloadFor(QStringLiteral("/m/1.mp3"), 20, QStringLiteral("Second"));
    m_store->upsertEmbeddedMetadataSnapshot(1, first);
    // The clock moves between the two writes, so capturedAt equals now() below only if the second
    // upsert stamped the row again.
    m_clock.advance(90.5);
    m_store->upsertEmbeddedMetadataSnapshot(1, second);

    EXPECT_EQ(snapshotRows(), 1);
    const std::optional<EmbeddedMetadataSnapshotRecord> row = m_store->fetchEmbeddedMetadataSnapshotRow(1);
    ASSERT_TRUE(row);
    EXPECT_EQ(*row, (EmbeddedMetadataSnapshotRecord{.trackId = 1, .capturedAt = m_clock.now(),
                                                    .fileFingerprint = second.fingerprint.stableKey(),
                                                    .payloadJson = second.encodedJSON(), .payloadFormatVersion = 1}));
    EXPECT_EQ(m_store->fetchEmbeddedMetadataPayload(1), second);
    EXPECT_EQ(m_store->fetchEmbeddedMetadataPayload(2), std::nullopt);
}

TEST_F(EmbeddedMetadataSnapshotStoreTest, FailedUpsertsKeepTheOldRow)
{
    addTracks(1, 1);
    const EmbeddedTagPayload good = payloadFor(QStringLiteral("/m/1.mp3"), 10, QStringLiteral("Good"));
    m_store->upsertEmbeddedMetadataSnapshot(1, good);

    EmbeddedTagPayload unencodable = good;
    // JSON has no form for NaN, so encoding this payload fails. The store has to encode before it
    // opens its transaction, or the trace would show a BEGIN.
    unencodable.items[0].numberValue = std::numeric_limits<double>::quiet_NaN();
    StatementTrace statements;
    trace(&statements);
    EXPECT_THROW(m_store->upsertEmbeddedMetadataSnapshot(1, unencodable), Error);
    trace(nullptr);
    EXPECT_TRUE(statements.all.isEmpty()) << "an encoding failure touches no database";
    EXPECT_EQ(m_store->fetchEmbeddedMetadataPayload(1), good);

    // No such track: the insert breaks the foreign key and the transaction rolls back.
    EXPECT_THROW(m_store->upsertEmbeddedMetadataSnapshot(99, good), DatabaseError);
    EXPECT_EQ(snapshotRows(), 1);
}

TEST_F(EmbeddedMetadataSnapshotStoreTest, BatchFetchChunksUniqueSortedIds)
{
    // One track more than a full chunk of 400, which forces a second query.
    addTracks(1, 401);
    for (qint64 id = 1; id <= 401; ++id)
        m_store->upsertEmbeddedMetadataSnapshot(id, payloadFor(QStringLiteral("/m/%1.mp3").arg(id), id, QString::number(id)));

    StatementTrace statements;
    trace(&statements);
    QList<qint64> ids;
    // Ids go in from highest to lowest. The last chunk can hold 401 alone only if the store sorts
    // them before it splits them.
    for (qint64 id = 401; id >= 1; --id)
        ids.append(id);
    ids.append(7); // duplicates are queried once
    const QHash<qint64, EmbeddedTagPayload> all = m_store->fetchEmbeddedMetadataPayloads(ids);
    // 402 ids were passed with 7 in them twice. Dropping the duplicate leaves 401, so the chunks
    // are 400 and 1; without that step the second would hold 2.
    EXPECT_EQ(statements.batchParameters, (QList<int>{400, 1}));
    EXPECT_TRUE(statements.batches.last().endsWith(u"IN (401)")) << statements.batches.last().toStdString();
    ASSERT_EQ(all.size(), 401);
    EXPECT_EQ(all.value(401), payloadFor(QStringLiteral("/m/401.mp3"), 401, QStringLiteral("401")));

    // Clears the lists in place. The hook still points at this same object, so it need not be
    // installed again.
    statements = {};
    // Of the four ids, 5 is repeated and 9999 has no row. Three are queried, and the one without a
    // snapshot is left out of the result instead of getting an empty payload.
    const QHash<qint64, EmbeddedTagPayload> some = m_store->fetchEmbeddedMetadataPayloads({5, 3, 5, 9999});
    EXPECT_EQ(statements.batchParameters, (QList<int>{3}));
    // Compares the whole statement, so it also pins the ascending order, the comma and space
    // between ids, and that nothing follows the closing parenthesis.
    EXPECT_TRUE(statements.batches.last() == kBatchSqlPrefix + QStringLiteral("3, 5, 9999)")) << statements.batches.last().toStdString();
    EXPECT_EQ(QSet<qint64>(some.keyBegin(), some.keyEnd()), (QSet<qint64>{3, 5}));

    statements = {};
    EXPECT_TRUE(m_store->fetchEmbeddedMetadataPayloads({}).isEmpty());
    EXPECT_TRUE(statements.all.isEmpty()) << "an empty list runs no statement at all";
    trace(nullptr);
}

TEST_F(EmbeddedMetadataSnapshotStoreTest, UndecodableRowsReadAsAbsent)
{
    addTracks(1, 3);
    m_store->upsertEmbeddedMetadataSnapshot(1, payloadFor(QStringLiteral("/m/1.mp3"), 1, QStringLiteral("ok")));
    // Written with raw SQL because the store writes only payloads it has encoded itself. Row 2 is
    // not JSON at all; row 3 is valid JSON whose own formatVersion is 2 although its column says
    // 1.
    pool()->write([](Connection& db) {
        const QString sql = QStringLiteral("INSERT INTO embedded_metadata_snapshots (track_id, captured_at, file_fingerprint, payload_json, payload_format_version) VALUES (?, '2024-01-01 00:00:00.000', 'k', ?, 1)");
        db.run(sql, 2, QStringLiteral("not json"));
        db.run(sql, 3, QStringLiteral(R"({"formatVersion":2,"fingerprint":{"path":"/a"},"items":[]})"));
    });
    EXPECT_EQ(m_store->fetchEmbeddedMetadataPayload(2), std::nullopt);
    EXPECT_EQ(m_store->fetchEmbeddedMetadataPayload(3), std::nullopt);
    // One bad row must not fail the whole batch: the readable row 1 still comes back.
    const QHash<qint64, EmbeddedTagPayload> payloads = m_store->fetchEmbeddedMetadataPayloads({1, 2, 3});
    EXPECT_EQ(QSet<qint64>(payloads.keyBegin(), payloads.keyEnd()), (QSet<qint64>{1}));
}

TEST_F(EmbeddedMetadataSnapshotStoreTest, StaleTestComparesTheFingerprintKey)
{
    addTracks(1, 1);
    const EmbeddedTagPayload payload = payloadFor(QStringLiteral("/m/1.mp3"), 10, QStringLiteral("t"));
    const EmbeddedFileFingerprint same = payload.fingerprint;
    EXPECT_TRUE(m_store->isEmbeddedMetadataSnapshotStale(1, same)) << "no snapshot yet";
    m_store->upsertEmbeddedMetadataSnapshot(1, payload);

    // Each copy changes one part of the fingerprint, so a part left out of the stable key would
    // show up as its own failing case. The date moves by a single millisecond, and a date that has
    // become unknown also counts as a change.
    EmbeddedFileFingerprint moved = same, resized = same, touched = same, unknown = same;
    moved.path = QStringLiteral("/m/moved.mp3");
    resized.fileSize = 11;
    touched.modificationDate = same.modificationDate->addMSecs(1);
    unknown.modificationDate.reset();
    const struct {
        EmbeddedFileFingerprint current;
        bool stale;
    } cases[] = {{same, false}, {moved, true}, {resized, true}, {touched, true}, {unknown, true}};
    for (const auto& c : cases)
        EXPECT_EQ(m_store->isEmbeddedMetadataSnapshotStale(1, c.current), c.stale) << c.current.stableKey().toStdString();
}

TEST_F(EmbeddedMetadataSnapshotStoreTest, DeleteRemovesTheRowAndToleratesNone)
{
    addTracks(1, 2);
    m_store->upsertEmbeddedMetadataSnapshot(1, payloadFor(QStringLiteral("/m/1.mp3"), 1, QStringLiteral("t")));
    m_store->upsertEmbeddedMetadataSnapshot(2, payloadFor(QStringLiteral("/m/2.mp3"), 2, QStringLiteral("t")));
    m_store->deleteEmbeddedMetadataSnapshot(1);
    EXPECT_NO_THROW(m_store->deleteEmbeddedMetadataSnapshot(1));
    // Id 77 has no track either, so a delete needs neither a snapshot nor a track.
    EXPECT_NO_THROW(m_store->deleteEmbeddedMetadataSnapshot(77));
    EXPECT_EQ(m_store->fetchEmbeddedMetadataSnapshotRow(1), std::nullopt);
    EXPECT_TRUE(m_store->fetchEmbeddedMetadataSnapshotRow(2).has_value());
}

// The stored row as the sqlite3 shell reads it from the file.
TEST(EmbeddedMetadataSnapshotStoreFileTest, StoredRowReadsBackInTheSqliteShell)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("library.sqlite"));
    {
        // The block ends before the shell runs, so the store and this handle on the database are
        // gone by the time another process opens the file.
        const std::shared_ptr<LibraryDatabase> database = LibraryDatabase::open(path);
        database->dbWriter->write([](Connection& db) {
            db.run(QStringLiteral("INSERT INTO tracks (id, path, title, artist, album, duration_seconds) VALUES (4, '/m/a.mp3', 't', 'a', 'b', 1)"));
        });
        ManualClock clock(QDateTime::fromMSecsSinceEpoch(1710408413589LL, Qt::UTC));
        EmbeddedMetadataSnapshotStore store(database->dbWriter, clock);
        EmbeddedTagPayload payload;
        payload.fingerprint = {QStringLiteral("/m/a.mp3"), 812, QDateTime::fromMSecsSinceEpoch(978307200500LL, Qt::UTC)};
        payload.items = {EmbeddedTagItem{.index = 0, .commonKey = QStringLiteral("artist"), .stringValue = QStringLiteral("Ann")}};
        store.upsertEmbeddedMetadataSnapshot(4, payload);
    }
    // The fingerprint key joins its parts with character 30, which is replaced here by a visible
    // bar. The shell also puts a bar between columns, so the key shows up as three fields:
    // /m/a.mp3, 812 and 0.5.
    const QString output = test::sqliteShell(
        {path, QStringLiteral("SELECT track_id, captured_at, replace(file_fingerprint, char(30), '|'), payload_format_version, "
                              "json_extract(payload_json, '$.fingerprint.path'), json_extract(payload_json, '$.items[0].stringValue'), "
                              "payload_json FROM embedded_metadata_snapshots")});
    ASSERT_FALSE(output.isEmpty()) << "sqlite3 shell not available";
    // Also pins the stored JSON byte for byte: keys in alphabetical order, slashes escaped, and
    // unset fields such as the identifier left out instead of written as null.
    EXPECT_EQ(output.trimmed(),
              QStringLiteral(R"(4|2024-03-14 09:26:53.589|/m/a.mp3|812|0.5|1|/m/a.mp3|Ann|{"fingerprint":{"fileSize":812,"modificationDate":0.5,"path":"\/m\/a.mp3"},"formatVersion":1,"items":[{"commonKey":"artist","index":0,"stringValue":"Ann"}]})"));
}

} // namespace
} // namespace kavro
