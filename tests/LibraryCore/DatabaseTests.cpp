/*
 * Exercises the SQLite layer from a single connection up to a pool that runs one writer beside
 * several readers. The statement, transaction, chunking and schema tests each open a private
 * in-memory connection, so they share no rows. Most pool tests put a database file in a temporary
 * directory instead, because they need several connections, file modes or an outside process to
 * look at the same data. Work reaches the pool as callbacks: a callback that returns normally is
 * committed, one that throws is rolled back, and observers hear of a write only after its commit.
 * Expected values depend on the order of statements inside a test, since later steps build on the
 * rows that earlier ones left.
 */
#include "LibraryCore/Database/Connection.h"
#include "LibraryCore/Database/DatabaseChunking.h"
#include "LibraryCore/Database/DatabaseError.h"
#include "LibraryCore/Database/DatabasePool.h"
#include "LibraryCore/Database/DatabaseSchema.h"
#include "LibraryCore/Database/Savepoint.h"
#include "LibraryCore/Database/Transaction.h"
#include "Support/SqliteShell.h"

#include <chrono>
#include <future>
#include <latch>
#include <sqlite3.h>
#include <sys/stat.h>
#include <thread>
#include <gtest/gtest.h>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

using namespace kavro;
using namespace std::chrono_literals;

namespace {

// The path lies inside the caller's temporary directory, so that directory must be declared before
// the pool and outlive it. Two calls with the same directory name the same file.
DatabasePoolOptions fileOptions(const QTemporaryDir& dir, int readers = 4)
{
    DatabasePoolOptions options;
    options.path = dir.filePath(QStringLiteral("library.sqlite"));
    options.readerCount = readers;
    return options;
}

// Returns the nine permission bits, or 0xffff when the file can't be examined. Masked bits never
// exceed 0777, so a missing file can't compare equal to an expected mode.
unsigned permissions(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0xffff;
    return info.st_mode & 0777;
}

} // namespace

TEST(DatabaseStatement, ValuesRoundTrip)
{
    auto connection = Connection::openInMemory();
    // The value column has no declared type, so SQLite applies no conversion and stores what was
    // bound. With a TEXT column, for instance, a bound integer would come back as text.
    connection->execute(QStringLiteral("CREATE TABLE v (id INTEGER PRIMARY KEY, value)"));
    // The last two symbols each need a surrogate pair in UTF-16. The string is therefore 9 code
    // points but 11 QChars, which makes a mix-up between the two counts visible in the length
    // check further down.
    const QString nonBmp = QString::fromUtf8("Bj\xc3\xb6rk \xf0\x9d\x84\x9e \xf0\x9f\x8e\xb5");
    // The explicit length of 5 is needed: without it the constructor would stop at the leading
    // zero byte and give an empty array.
    const QByteArray bytes("\x00\x01\xff\x00z", 5);
    // Bound and expected are separate because some inputs change on the way: SQLite has no boolean
    // type, so true returns as the integer 1, and an empty optional returns as NULL.
    struct Case { const char* name; DatabaseValue bound; DatabaseValue expected; };
    const Case cases[] = {
        {"null", DatabaseValue(), DatabaseValue()},
        {"optional empty", DatabaseValue(std::optional<QString>()), DatabaseValue()},
        {"int64 max", DatabaseValue(std::numeric_limits<qint64>::max()), DatabaseValue(std::numeric_limits<qint64>::max())},
        {"int64 min", DatabaseValue(std::numeric_limits<qint64>::min()), DatabaseValue(std::numeric_limits<qint64>::min())},
        {"bool", DatabaseValue(true), DatabaseValue(1)},
        {"double", DatabaseValue(0.1), DatabaseValue(0.1)},
        {"non-BMP text", DatabaseValue(nonBmp), DatabaseValue(nonBmp)},
        {"empty text is not NULL", DatabaseValue(QString()), DatabaseValue(QString())},
        {"blob with zero bytes", DatabaseValue(bytes), DatabaseValue(bytes)},
        {"empty blob is not NULL", DatabaseValue(QByteArray()), DatabaseValue(QByteArray())},
        // Found by fuzzing: bound as UTF-16, the unit after an unpaired surrogate went with it.
        {"unpaired surrogate", DatabaseValue(QStringLiteral("q") + QChar(0xD800) + QStringLiteral("bz")),
         DatabaseValue(QStringLiteral("q\uFFFDbz"))},
    };
    qint64 id = 0;
    for (const Case& c : cases) {
        // The id is incremented before it is bound, so the first case is row 1, and the SELECT
        // below uses the same id to find the row just written.
        connection->run(QStringLiteral("INSERT INTO v (id, value) VALUES (?, ?)"), ++id, c.bound);
        connection->fetchAll(QStringLiteral("SELECT value, typeof(value) AS kind FROM v WHERE id = ?"), id, [&](const Statement& row) {
            EXPECT_EQ(row.value("value"), c.expected) << c.name << " stored as " << row.text("kind").toStdString();
            // Checked apart from the value so that empty text and an empty blob are told from NULL
            // by the column itself.
            EXPECT_EQ(row.isNull(0), c.expected.isNull()) << c.name;
        });
    }

    // Typed readers by name, each overload of bind.
    connection->execute(QStringLiteral("CREATE TABLE t (i INTEGER, d DOUBLE, s TEXT, b BLOB, n TEXT)"));
    // The nullptr argument becomes NULL in column n, which the optional and the throwing readers
    // below rely on.
    connection->run(QStringLiteral("INSERT INTO t VALUES (?, ?, ?, ?, ?)"), 42, 2.5, QStringView(nonBmp), bytes, nullptr);
    // Declared after the connection, so it is destroyed first. The readers below act on the
    // current row, so they are valid only after step() has returned true.
    Statement select = connection->prepare(QStringLiteral("SELECT * FROM t"));
    ASSERT_TRUE(select.step());
    EXPECT_EQ(select.columnInt64("i"), 42);
    EXPECT_TRUE(select.columnBool("i"));
    EXPECT_EQ(select.columnDouble("d"), 2.5);
    EXPECT_EQ(select.text("s"), nonBmp);
    EXPECT_EQ(select.blob("b"), bytes);
    EXPECT_EQ(select.optionalText("n"), std::nullopt);
    EXPECT_EQ(select.optionalInt64("n"), std::nullopt);
    EXPECT_EQ(select.optionalDouble("d"), 2.5);
    EXPECT_THROW(select.text("n"), DatabaseError) << "a non-optional read of NULL is an error, not an empty value";
    EXPECT_THROW(select.text("missing"), DatabaseError);
    // The table holds one row, so the second step reports the end of the result.
    EXPECT_FALSE(select.step());
    // Text round-trips through SQLite's own functions too: length counts code points.
    EXPECT_EQ(connection->fetchOneInt64(QStringLiteral("SELECT length(s) FROM t")), nonBmp.toUcs4().size());
}

TEST(DatabaseStatement, ErrorsCarryCodeMessageSqlAndArguments)
{
    auto connection = Connection::openInMemory();
    try {
        // The statement fails while being prepared, before any value is bound, so the error
        // carries SQL but there are no arguments to check.
        connection->execute(QStringLiteral("SELECT * FROM nowhere"));
        FAIL() << "expected DatabaseError";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.resultCode(), SQLITE_ERROR);
        EXPECT_EQ(error.message(), QStringLiteral("no such table: nowhere"));
        EXPECT_EQ(error.description(), QStringLiteral("no such table: nowhere"));
        EXPECT_EQ(error.sql(), QStringLiteral("SELECT * FROM nowhere"));
    }

    connection->execute(QStringLiteral("CREATE TABLE u (name TEXT UNIQUE)"));
    // The quote inside the value needs no escaping here because it is bound, not pasted into the
    // SQL. It matters for the argument check after the duplicate insert.
    connection->run(QStringLiteral("INSERT INTO u VALUES (?)"), QStringLiteral("a'b"));
    try {
        connection->run(QStringLiteral("INSERT INTO u VALUES (?)"), QStringLiteral("a'b"));
        FAIL() << "expected DatabaseError";
    } catch (const DatabaseError& error) {
        // An extended code keeps the primary code in its low byte: 2067 is 8 * 256 + 19, and 19 is
        // SQLITE_CONSTRAINT. One failure can thus be matched narrowly or broadly.
        EXPECT_EQ(error.extendedResultCode(), SQLITE_CONSTRAINT_UNIQUE);
        EXPECT_EQ(error.resultCode(), SQLITE_CONSTRAINT);
        EXPECT_EQ(error.message(), QStringLiteral("UNIQUE constraint failed: u.name"));
        // Arguments are reported as SQL literals: a'b is wrapped in quotes and its inner quote
        // doubled, giving 'a''b'.
        EXPECT_EQ(error.arguments(), QStringList{QStringLiteral("'a''b'")});
    }
    // The cached statement is usable again after the failure.
    EXPECT_EQ(connection->run(QStringLiteral("INSERT INTO u VALUES (?)"), QStringLiteral("c")), 1);

    // The calls are stored as functions so that they run one by one inside EXPECT_THROW, not while
    // the table is being built.
    struct Misuse { const char* name; std::function<void()> call; };
    const Misuse misuses[] = {
        {"too few arguments", [&] { connection->run(QStringLiteral("INSERT INTO u VALUES (?)")); }},
        {"too many arguments", [&] { connection->run(QStringLiteral("INSERT INTO u VALUES (?)"), 1, 2); }},
        {"two statements in one prepare", [&] { connection->run(QStringLiteral("DELETE FROM u; DROP TABLE u")); }},
        {"arguments in a script", [&] { connection->execute(QStringLiteral("DELETE FROM u WHERE name = ?")); }},
    };
    for (const Misuse& misuse : misuses)
        EXPECT_THROW(misuse.call(), DatabaseError) << misuse.name;
    // The two rows are a'b and c. Had the first half of the double statement run, the count would
    // be 0, and had the second half run, the table would be gone.
    EXPECT_EQ(connection->fetchOneInt64(QStringLiteral("SELECT COUNT(*) FROM u")), 2) << "nothing ran";
}

TEST(DatabaseStatement, CachedStatementReusedInsideItsOwnLoop)
{
    auto connection = Connection::openInMemory();
    connection->execute(QStringLiteral("CREATE TABLE n (x INTEGER); INSERT INTO n VALUES (1), (2), (3);"));
    // Both loops use this identical text, so a cache keyed on it would offer the inner loop the
    // statement the outer loop is still stepping.
    const QString sql = QStringLiteral("SELECT x FROM n WHERE x >= ? ORDER BY x");
    QList<qint64> pairs;
    connection->fetchAll(sql, 1, [&](const Statement& outer) {
        const qint64 x = outer.columnInt64("x");
        // Rebinding the outer statement here would lose its position. With separate statements, x
        // = 1 yields 11, 12, 13, x = 2 yields 22, 23 and x = 3 yields 33.
        connection->fetchAll(sql, x, [&](const Statement& inner) { pairs.append(x * 10 + inner.columnInt64(0)); });
    });
    EXPECT_EQ(pairs, (QList<qint64>{11, 12, 13, 22, 23, 33}));

    // A callback returning false stops; the half-read statement leaves no read open.
    int seen = 0;
    // The first call compares 1 < 2 and goes on, the second compares 2 < 2 and stops, so the third
    // matching row is not visited.
    connection->fetchAll(sql, 1, [&](const Statement&) { return ++seen < 2; });
    EXPECT_EQ(seen, 2);
    EXPECT_FALSE(connection->isInTransaction());
}

TEST(DatabaseTransaction, RollbackOnDestructionAndSavepoints)
{
    auto connection = Connection::openInMemory();
    connection->execute(QStringLiteral("CREATE TABLE t (x INTEGER)"));
    {
        // Leaves the block without commit(), so the destructor must undo the insert, and the count
        // that follows is 0.
        Transaction transaction(*connection, TransactionKind::Immediate);
        connection->run(QStringLiteral("INSERT INTO t VALUES (1)"));
    }
    EXPECT_EQ(connection->fetchOneInt64(QStringLiteral("SELECT COUNT(*) FROM t")), 0);
    {
        Transaction transaction(*connection, TransactionKind::Immediate);
        connection->run(QStringLiteral("INSERT INTO t VALUES (1)"));
        {
            // A savepoint nests in the open transaction. Releasing it keeps row 2, but only as
            // part of the outer transaction, which still has to commit.
            Savepoint kept(*connection);
            connection->run(QStringLiteral("INSERT INTO t VALUES (2)"));
            kept.release();
        }
        {
            // Without release(), destruction undoes back to this point: row 3 goes, while rows 1
            // and 2 and the outer transaction stay.
            Savepoint undone(*connection);
            connection->run(QStringLiteral("INSERT INTO t VALUES (3)"));
        }
        EXPECT_TRUE(connection->isInTransaction());
        transaction.commit();
    }
    QList<qint64> values;
    connection->fetchAll(QStringLiteral("SELECT x FROM t ORDER BY x"), [&](const Statement& row) { values.append(row.columnInt64(0)); });
    EXPECT_EQ(values, (QList<qint64>{1, 2}));
}

TEST(DatabaseChunking, SplitsIdsAndWritesPlaceholders)
{
    // 1001 is chosen to give two full chunks and a partial one: 400 + 400 + 201.
    QList<qint64> ids;
    for (qint64 i = 1; i <= 1001; ++i)
        ids.append(i);
    QList<qsizetype> sizes;
    QList<qint64> seen;
    DatabaseChunking::forEachChunk(ids, [&](const QList<qint64>& chunk) {
        sizes.append(chunk.size());
        seen.append(chunk);
    });
    EXPECT_EQ(sizes, (QList<qsizetype>{400, 400, 201}));
    // Joining the chunks must give back the input, so no id is lost, repeated or reordered at a
    // boundary.
    EXPECT_EQ(seen, ids);
    int calls = 0;
    // An empty list leads to no call at all, so callbacks needn't handle an empty chunk.
    DatabaseChunking::forEachChunk({}, [&](const QList<qint64>&) { ++calls; });
    EXPECT_EQ(calls, 0);

    EXPECT_EQ(DatabaseChunking::placeholders(0), QString());
    EXPECT_EQ(DatabaseChunking::placeholders(1), QStringLiteral("?"));
    EXPECT_EQ(DatabaseChunking::placeholders(3), QStringLiteral("?, ?, ?"));

    // A full chunk binds and runs.
    auto connection = Connection::openInMemory();
    connection->execute(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY)"));
    for (qint64 id : ids)
        connection->run(QStringLiteral("INSERT INTO t VALUES (?)"), id);
    qint64 deleted = 0;
    // 900 ids make chunks of 400, 400 and 100. The SQL text depends on the chunk size, so the
    // first two chunks share one text and the last has its own.
    DatabaseChunking::forEachChunk(ids.mid(0, 900), [&](const QList<qint64>& chunk) {
        CachedStatement del = connection->cached(QStringLiteral("DELETE FROM t WHERE id IN (%1)").arg(DatabaseChunking::placeholders(chunk.size())));
        del->bindInt64s(chunk).run();
        // The count belongs to the latest statement, so it has to be read after each run and added
        // up before the next chunk replaces it.
        deleted += connection->changes();
    });
    EXPECT_EQ(deleted, 900);
    // The 900 lowest ids are gone, leaving 901 to 1001, which is 101 rows.
    EXPECT_EQ(connection->fetchOneInt64(QStringLiteral("SELECT COUNT(*) FROM t")), 101);
}

TEST(DatabaseSchema, LooksUpTablesColumnsAndIndexes)
{
    auto connection = Connection::openInMemory();
    connection->execute(QStringLiteral("CREATE TABLE tracks (id INTEGER PRIMARY KEY, path TEXT); CREATE INDEX tracks_path_idx ON tracks(path);"));
    struct Case { const char* name; bool actual; bool expected; };
    // If a lookup pasted this name between quotes, the text would close the literal and drop the
    // table. The check after the loop confirms that tracks is still there.
    const QString hostile = QStringLiteral("tracks'); DROP TABLE tracks; --");
    // The lookups all run while this array is initialised, in the order written, and the loop
    // afterwards only compares results.
    const Case cases[] = {
        {"table", DatabaseSchema::tableExists(*connection, QStringLiteral("tracks")), true},
        {"table, other case", DatabaseSchema::tableExists(*connection, QStringLiteral("TRACKS")), true},
        {"absent table", DatabaseSchema::tableExists(*connection, QStringLiteral("albums")), false},
        {"column", DatabaseSchema::columnExists(*connection, QStringLiteral("tracks"), QStringLiteral("path")), true},
        {"column, other case", DatabaseSchema::columnExists(*connection, QStringLiteral("tracks"), QStringLiteral("PATH")), true},
        {"absent column", DatabaseSchema::columnExists(*connection, QStringLiteral("tracks"), QStringLiteral("library_folder_id")), false},
        {"column of absent table", DatabaseSchema::columnExists(*connection, QStringLiteral("albums"), QStringLiteral("path")), false},
        {"hostile table name is only a value", DatabaseSchema::columnExists(*connection, hostile, QStringLiteral("path")), false},
        {"index", DatabaseSchema::indexExists(*connection, QStringLiteral("tracks_path_idx")), true},
        {"absent index", DatabaseSchema::indexExists(*connection, QStringLiteral("tracks_title_idx")), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.name;
    EXPECT_TRUE(DatabaseSchema::tableExists(*connection, QStringLiteral("tracks")));
}

TEST(DatabasePool, ReadersRunConcurrentlyWithAnOpenWrite)
{
    QTemporaryDir dir;
    // The pool size and the latch inside the reads use the same number. With fewer connections
    // than readers, one read could not start and the others would wait for it.
    constexpr int readers = 3;
    DatabasePool pool(fileOptions(dir, readers));
    pool.write([](Connection& c) {
        c.execute(QStringLiteral("CREATE TABLE t (x INTEGER)"));
        c.run(QStringLiteral("INSERT INTO t VALUES (1)"));
    });

    // Two one-shot gates fix the order: the first opens once the uncommitted row exists, the
    // second lets the writer finish once the readers have been waited for.
    std::latch inserted(1);
    std::latch readersDone(1);
    std::thread writer([&] {
        pool.write([&](Connection& c) {
            c.run(QStringLiteral("INSERT INTO t VALUES (2)"));
            inserted.count_down();
            readersDone.wait(); // the transaction stays open, uncommitted, until the readers are back
        });
    });
    inserted.wait();

    // Each reader waits inside its read until all are inside: they must be on distinct connections
    // running at the same time, none waiting for the writer.
    std::latch allInside(readers);
    struct Seen { qint64 count = 0; qint64 foreignKeys = 0; };
    std::vector<std::future<Seen>> results;
    for (int i = 0; i < readers; ++i) {
        // The async policy forces real threads. A deferred task would not run until get(), so the
        // readers could never meet at the latch.
        results.push_back(std::async(std::launch::async, [&] {
            return pool.read([&](Connection& c) {
                // Both queries finish before the wait, so the values are taken while the write is
                // still open. COUNT(*) yields a row even for an empty table, so its optional can
                // be dereferenced.
                Seen seen{*c.fetchOneInt64(QStringLiteral("SELECT COUNT(*) FROM t")), *c.fetchOneInt64(QStringLiteral("PRAGMA foreign_keys"))};
                allInside.arrive_and_wait();
                return seen;
            });
        }));
    }
    // Once one wait times out, the && skips the remaining waits, so a hang costs about one 60
    // second period, not one for each reader.
    bool allReturned = true;
    for (auto& result : results)
        allReturned = allReturned && result.wait_for(60s) == std::future_status::ready; // a deadlock guard, not a timing goal
    // Must come before join(), as the writer is blocked on this latch. Both must come before the
    // ASSERT, which returns early: destroying a joinable std::thread ends the process.
    readersDone.count_down();
    writer.join();
    ASSERT_TRUE(allReturned) << "readers waited for the open write transaction";
    for (auto& result : results) {
        const Seen seen = result.get();
        EXPECT_EQ(seen.count, 1) << "readers see the committed snapshot only";
        EXPECT_EQ(seen.foreignKeys, 1) << "foreign keys on every reader";
    }
    // The join guarantees that the write has ended, so a new read sees both rows.
    EXPECT_EQ(pool.read([](Connection& c) { return *c.fetchOneInt64(QStringLiteral("SELECT COUNT(*) FROM t")); }), 2);
    EXPECT_EQ(pool.write([](Connection& c) { return *c.fetchOneInt64(QStringLiteral("PRAGMA foreign_keys")); }), 1);
}

TEST(DatabasePool, WriteRollsBackOnThrowAndRefusesReentrance)
{
    QTemporaryDir dir;
    // The same rules must hold for a file and for an in-memory pool, which is chosen by an empty
    // path. Each pass builds its own pool, so the table can be created anew.
    for (const bool inMemory : {false, true}) {
        DatabasePoolOptions options = fileOptions(dir);
        if (inMemory)
            options.path.clear();
        DatabasePool pool(options);
        pool.write([](Connection& c) { c.execute(QStringLiteral("CREATE TABLE t (x INTEGER)")); });
        // The exception must undo the insert and still reach the caller with its own type, not
        // wrapped in a DatabaseError.
        EXPECT_THROW(pool.write([](Connection& c) {
            c.run(QStringLiteral("INSERT INTO t VALUES (1)"));
            throw std::runtime_error("abandon");
        }),
                     std::runtime_error);
        // The nested call fails with an error instead of waiting for the writer that its own
        // caller holds, which would never be given back.
        EXPECT_THROW(pool.write([&](Connection&) { pool.write([](Connection&) {}); }), DatabaseError);
        EXPECT_THROW(pool.read([&](Connection&) { pool.read([](Connection&) {}); }), DatabaseError);
        EXPECT_THROW(pool.read([](Connection& c) { c.run(QStringLiteral("INSERT INTO t VALUES (2)")); }), DatabaseError)
            << "reads cannot write (in memory: " << inMemory << ")";
        // Zero shows that neither the abandoned insert nor the one tried through a reader left a
        // row.
        EXPECT_EQ(pool.read([](Connection& c) { return *c.fetchOneInt64(QStringLiteral("SELECT COUNT(*) FROM t")); }), 0);
        pool.write([](Connection& c) { c.run(QStringLiteral("INSERT INTO t VALUES (3)")); });
        // The failures above must not leave the pool unusable. Summing x also tells which rows
        // exist: a leftover 1 or 2 would make it 4 or 5.
        EXPECT_EQ(pool.read([](Connection& c) { return *c.fetchOneInt64(QStringLiteral("SELECT SUM(x) FROM t")); }), 3);
    }
}

TEST(DatabasePool, CommitObserversSeeTouchedTablesAfterCommitOnly)
{
    QTemporaryDir dir;
    DatabasePool pool(fileOptions(dir));
    // Runs before an observer is registered, so creating the tables adds no notification. The row
    // put in c is there for the later delete to remove.
    pool.write([](Connection& c) {
        c.execute(QStringLiteral("CREATE TABLE a (id INTEGER PRIMARY KEY, x INTEGER);"
                                 "CREATE TABLE b (id INTEGER PRIMARY KEY, a_id INTEGER REFERENCES a(id) ON DELETE CASCADE);"
                                 "CREATE TABLE c (x INTEGER); INSERT INTO c VALUES (1);"));
    });
    QList<QSet<QString>> notifications;
    QList<qint64> rowsVisibleToReaders;
    // The observer reads through the same pool during its callback, which works because the write
    // has already committed. The count it records shows what other connections can see at that
    // moment.
    const auto token = pool.addCommitObserver([&](const QSet<QString>& tables) {
        notifications.append(tables);
        rowsVisibleToReaders.append(pool.read([](Connection& c) { return *c.fetchOneInt64(QStringLiteral("SELECT COUNT(*) FROM a")); }));
    });
    using Tables = QSet<QString>;

    pool.write([](Connection& c) { c.run(QStringLiteral("INSERT INTO a (id, x) VALUES (1, 1)")); });
    EXPECT_EQ(notifications, QList<Tables>{Tables{"a"}});
    EXPECT_EQ(rowsVisibleToReaders, QList<qint64>{1}) << "observers run after the commit";

    // The first insert succeeds and the second collides with id 1. The rollback takes row 2 with
    // it, so there is nothing to report.
    EXPECT_THROW(pool.write([](Connection& c) {
        c.run(QStringLiteral("INSERT INTO a (id, x) VALUES (2, 2)"));
        c.run(QStringLiteral("INSERT INTO a (id, x) VALUES (1, 1)")); // duplicate key
    }),
                 DatabaseError);
    EXPECT_EQ(notifications.size(), 1) << "no notification for a rolled-back write";

    // Two statements on two tables in one write give a single notification holding both names.
    pool.write([](Connection& c) {
        c.run(QStringLiteral("INSERT INTO b (id, a_id) VALUES (1, 1)"));
        c.run(QStringLiteral("UPDATE a SET x = 5"));
    });
    // A write that only reads touches no table, so it adds no entry to the list.
    pool.write([](Connection& c) { c.run(QStringLiteral("SELECT COUNT(*) FROM a")); });
    pool.write([](Connection& c) { c.run(QStringLiteral("DELETE FROM a")); }); // no WHERE: all rows, cascading to b
    pool.writeWithoutTransaction([](Connection& c) { c.run(QStringLiteral("INSERT INTO a (id, x) VALUES (9, 9)")); });
    pool.write([](Connection& c) { c.run(QStringLiteral("DELETE FROM c")); }); // would be a silent truncate
    // The entries are, in order: the first insert, the write to b and a, the cascading delete, the
    // insert outside a transaction and the delete from c. The SELECT and the failed write have
    // none.
    EXPECT_EQ(notifications, (QList<Tables>{Tables{"a"}, Tables{"a", "b"}, Tables{"a", "b"}, Tables{"a"}, Tables{"c"}}));

    pool.removeCommitObserver(token);
    // Removes row 9 with no observer attached, so the count stays at 5, and table a is empty for
    // the row tracking that follows.
    pool.write([](Connection& c) { c.run(QStringLiteral("DELETE FROM a")); });
    EXPECT_EQ(notifications.size(), 5);

    // The changed rows per table, until there are too many to list.
    std::vector<CommittedChanges> changes;
    const auto rowsToken = pool.addCommitChangesObserver([&](const CommittedChanges& c) { changes.push_back(c); });
    pool.write([](Connection& c) {
        c.run(QStringLiteral("INSERT INTO a (id, x) VALUES (3, 1), (4, 1)"));
        c.run(QStringLiteral("UPDATE a SET x = 2 WHERE id = 3"));
    });
    pool.write([](Connection& c) {
        // The recursion counts from 10 to 5000, so one statement inserts 4991 rows in a single
        // commit.
        c.execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 10 UNION ALL SELECT i + 1 FROM n WHERE i < 5000)"
                                 " INSERT INTO a (id, x) SELECT i, 0 FROM n"));
    });
    pool.removeCommitObserver(rowsToken);
    // An assertion that stops the test, because the lines below index both elements.
    ASSERT_EQ(changes.size(), 2u);
    // Ids are listed in the order of change and not merged: inserting 3 and 4 and then updating 3
    // gives 3, 4, 3. A consumer that needs distinct rows has to remove duplicates.
    EXPECT_EQ(changes[0].rowIds.at("a").ids, (std::vector<qint64>{3, 4, 3}));
    EXPECT_FALSE(changes[0].rowIds.at("a").tooMany);
    EXPECT_TRUE(changes[1].rowIds.at("a").tooMany);
    // Past the limit the list is emptied, not cut short. An empty list with tooMany set therefore
    // means that the rows are unknown, not that nothing changed.
    EXPECT_TRUE(changes[1].rowIds.at("a").ids.empty());

    // Change tracking must not get in the way of dropping tables.
    pool.write([](Connection& c) { c.execute(QStringLiteral("DROP TABLE b; CREATE VIEW v AS SELECT 1; DROP VIEW v;")); });
    EXPECT_FALSE(pool.read([](Connection& c) { return DatabaseSchema::tableExists(c, QStringLiteral("b")); }));
}

TEST(DatabasePool, FileModeAppliesToDatabaseAndJournalFiles)
{
    QTemporaryDir dir;
    // The mask belongs to the whole process, so the old one is kept and put back at the end. 022
    // leaves read access for group and others, so a mode of 0600 can't be the mask's doing.
    const mode_t previousMask = ::umask(022);
    DatabasePoolOptions options = fileOptions(dir);
    options.fileMode = 0600;
    {
        DatabasePool pool(options);
        pool.write([](Connection& c) {
            c.execute(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT)"));
            c.run(QStringLiteral("INSERT INTO t (name) VALUES (?), (?)"), QStringLiteral("one"), QStringLiteral("two"));
        });
        // Checked while the pool is open, because SQLite normally deletes the -wal and -shm files
        // when the last connection closes. The empty suffix stands for the database file itself.
        for (const char* suffix : {"", "-wal", "-shm"})
            EXPECT_EQ(permissions(options.path + QLatin1String(suffix)), 0600u) << suffix;

        // An independent reader opens the live WAL database and sees the rows.
        QProcess cli;
        kavro::test::startSqliteShell(cli, {options.path, QStringLiteral("SELECT group_concat(name, ',') FROM t; PRAGMA journal_mode;")});
        ASSERT_TRUE(cli.waitForFinished(60000));
        EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
        // The shell prints one line for each statement: the joined names, then the journal mode.
        EXPECT_EQ(QString::fromUtf8(cli.readAllStandardOutput()).trimmed(), QStringLiteral("one,two\nwal"));
    }
    // Closing the pool must not change the mode of the file that remains.
    EXPECT_EQ(permissions(options.path), 0600u);

    DatabasePoolOptions plain = options;
    // A new file name is needed, since the existing database already has mode 0600 and would show
    // nothing about how a fresh file is created.
    plain.path = dir.filePath(QStringLiteral("plain.sqlite"));
    plain.fileMode.reset();
    { DatabasePool pool(plain); }
    EXPECT_EQ(permissions(plain.path), 0644u) << "without the option the umask decides";
    ::umask(previousMask);
}
