/*
 * Exercises schema migration against real SQLite databases: named steps are registered on a
 * Migrator, run through a DatabasePool, then judged by what the database holds afterwards. The
 * file-backed tests share a fixture whose helpers query the tables, the recorded identifiers and
 * the writer's foreign key setting. Within a test the migrate calls build on each other, so each
 * block relies on the identifiers and tables left by the one before it. The last test repeats the
 * basic run on an in-memory pool and probes enforcement with a bad insert.
 */
#include "LibraryCore/Database/DatabaseError.h"
#include "LibraryCore/Database/DatabasePool.h"
#include "LibraryCore/Database/DatabaseSchema.h"
#include "LibraryCore/Database/Migrator.h"

#include <sqlite3.h>
#include <gtest/gtest.h>
#include <QTemporaryDir>

using namespace kavro;

namespace {

struct MigratorFixture : ::testing::Test {
    // Declared before the pool so that it is destroyed after it: members go in reverse order, and
    // the database is released before its directory is deleted.
    QTemporaryDir dir;
    std::unique_ptr<DatabasePool> pool;

    void SetUp() override
    {
        DatabasePoolOptions options;
        options.path = dir.filePath(QStringLiteral("library.sqlite"));
        pool = std::make_unique<DatabasePool>(options);
    }

    bool tableExists(const QString& table)
    {
        return pool->read([&](Connection& c) { return DatabaseSchema::tableExists(c, table); });
    }
    // Reads the bookkeeping table directly, giving a check that does not depend on Migrator's own
    // answer. The table has to exist, so call this only after a migrate; rowid order stands for
    // the order in which steps were recorded.
    QStringList recorded()
    {
        return pool->read([](Connection& c) {
            QStringList identifiers;
            c.fetchAll(QStringLiteral("SELECT identifier FROM kavro_migrations ORDER BY rowid"),
                       [&](const Statement& row) { identifiers.append(row.text("identifier")); });
            return identifiers;
        });
    }
    qint64 foreignKeysOnWriter()
    {
        return pool->writeWithoutTransaction([](Connection& c) { return *c.fetchOneInt64(QStringLiteral("PRAGMA foreign_keys")); });
    }
};

void createParentAndChild(Connection& c)
{
    // The parent row goes in first because the child row refers to it. ON DELETE CASCADE makes an
    // unwanted delete of parent 1 visible: the child count would fall from 1 to 0.
    c.execute(QStringLiteral("CREATE TABLE parent (id INTEGER PRIMARY KEY);"
                             "CREATE TABLE child (id INTEGER PRIMARY KEY, parent_id INTEGER NOT NULL REFERENCES parent(id) ON DELETE CASCADE);"
                             "INSERT INTO parent (id) VALUES (1);"
                             "INSERT INTO child (id, parent_id) VALUES (1, 1);"));
}

} // namespace

TEST_F(MigratorFixture, AppliesPendingMigrationsOnceInOrder)
{
    QStringList ran;
    Migrator migrator;
    // The body captures the list by reference, so copies of the migrator append to the same list,
    // which must outlive them all.
    migrator.registerMigration(QStringLiteral("v1"), [&](Connection& c) {
        ran << QStringLiteral("v1");
        c.execute(QStringLiteral("CREATE TABLE a (x INTEGER)"));
    });
    migrator.registerMigration(QStringLiteral("v2_b"), [&](Connection& c) {
        ran << QStringLiteral("v2_b");
        c.execute(QStringLiteral("CREATE TABLE b (x INTEGER)"));
    });
    EXPECT_THROW(migrator.registerMigration(QStringLiteral("v1"), [](Connection&) {}), DatabaseError);
    // Asked before any migrate on a new database, this must answer false rather than throw.
    EXPECT_FALSE(migrator.hasCompletedMigrations(*pool));

    migrator.migrate(*pool);
    // The second run must find nothing pending; a rerun would add to the list and also fail on
    // creating table a again.
    migrator.migrate(*pool);
    EXPECT_EQ(ran, (QStringList{"v1", "v2_b"}));
    EXPECT_EQ(recorded(), (QStringList{"v1", "v2_b"}));
    EXPECT_EQ(migrator.appliedIdentifiers(*pool), (QStringList{"v1", "v2_b"}));
    EXPECT_TRUE(migrator.hasCompletedMigrations(*pool));

    // A later build with one more migration runs only that one.
    Migrator later = migrator;
    // Only v3_c is pending in the copy, so the shared list grows from two entries to three, not to
    // five.
    later.registerMigration(QStringLiteral("v3_c"), [&](Connection&) { ran << QStringLiteral("v3_c"); });
    EXPECT_FALSE(later.hasCompletedMigrations(*pool));
    later.migrate(*pool);
    EXPECT_EQ(ran, (QStringList{"v1", "v2_b", "v3_c"}));
}

TEST_F(MigratorFixture, FailingMigrationLeavesNoTrace)
{
    bool fixed = false;
    // Each call builds a fresh migrator with the same three identifiers. The v2 body reads the
    // flag when it runs, not when it is registered, so flipping the flag later is enough to make
    // v2 succeed.
    const auto build = [&] {
        Migrator migrator;
        migrator.registerMigration(QStringLiteral("v1"), [](Connection& c) { c.execute(QStringLiteral("CREATE TABLE a (x INTEGER)")); });
        migrator.registerMigration(QStringLiteral("v2"), [&](Connection& c) {
            // Both statements succeed before the next one fails. The insert touches a table made
            // by v1, so undoing v2 has to cover rows in existing tables as well as new tables.
            c.execute(QStringLiteral("CREATE TABLE b (x INTEGER); INSERT INTO a VALUES (1);"));
            c.execute(fixed ? QStringLiteral("CREATE TABLE b2 (x INTEGER)") : QStringLiteral("CREATE TABLE b2 (x INTEGER) oops"));
        });
        migrator.registerMigration(QStringLiteral("v3"), [](Connection& c) { c.execute(QStringLiteral("CREATE TABLE c (x INTEGER)")); });
        return migrator;
    };

    try {
        build().migrate(*pool);
        FAIL() << "expected the SQL error of v2";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.resultCode(), SQLITE_ERROR);
        EXPECT_TRUE(error.description().contains(QLatin1String("oops"))) << error.description().toStdString();
    }
    EXPECT_EQ(recorded(), QStringList{"v1"});
    EXPECT_TRUE(tableExists(QStringLiteral("a")));
    EXPECT_FALSE(tableExists(QStringLiteral("b"))) << "the failing migration's earlier statements are undone";
    EXPECT_FALSE(tableExists(QStringLiteral("c"))) << "no later migration runs";
    // Zero rows shows the insert by v2 was rolled back, while table a itself survives because v1
    // was committed on its own.
    EXPECT_EQ(pool->read([](Connection& c) { return *c.fetchOneInt64(QStringLiteral("SELECT COUNT(*) FROM a")); }), 0);
    EXPECT_EQ(foreignKeysOnWriter(), 1);

    // An error thrown by a data step reaches the caller unchanged, too.
    Migrator throwing;
    throwing.registerMigration(QStringLiteral("v1"), [](Connection&) {});
    // With v1 already recorded, this is the pending step. It throws a type other than
    // DatabaseError after a successful statement, so the rollback cannot depend on the error
    // coming from SQL.
    throwing.registerMigration(QStringLiteral("v2"), [](Connection& c) {
        c.execute(QStringLiteral("CREATE TABLE b (x INTEGER)"));
        throw std::runtime_error("data step failed");
    });
    EXPECT_THROW(throwing.migrate(*pool), std::runtime_error);
    EXPECT_FALSE(tableExists(QStringLiteral("b")));

    fixed = true;
    // Resumes at v2 on the same database. Creating b again works only because both earlier
    // attempts were undone.
    build().migrate(*pool);
    EXPECT_EQ(recorded(), (QStringList{"v1", "v2", "v3"}));
    for (const char* table : {"b", "b2", "c"})
        EXPECT_TRUE(tableExists(QString::fromLatin1(table))) << table;
}

TEST_F(MigratorFixture, ForeignKeysAreSuspendedThenCheckedBeforeCommit)
{
    Migrator migrator;
    migrator.registerMigration(QStringLiteral("v1"), createParentAndChild);
    // Rebuilding a referenced table works only with enforcement suspended.
    migrator.registerMigration(QStringLiteral("v2_rebuild_parent"), [](Connection& c) {
        // With enforcement on, SQLite's DROP TABLE first deletes the parent rows, which would
        // cascade to child. The id is copied across and the new table takes the old name, so the
        // child's reference to parent 1 holds again by the end.
        c.execute(QStringLiteral("CREATE TABLE parent_new (id INTEGER PRIMARY KEY, name TEXT);"
                                 "INSERT INTO parent_new (id) SELECT id FROM parent;"
                                 "DROP TABLE parent;"
                                 "ALTER TABLE parent_new RENAME TO parent;"));
    });
    migrator.migrate(*pool);
    EXPECT_EQ(recorded(), (QStringList{"v1", "v2_rebuild_parent"}));
    EXPECT_EQ(pool->read([](Connection& c) { return *c.fetchOneInt64(QStringLiteral("SELECT COUNT(*) FROM child")); }), 1)
        << "dropping the parent cascaded nothing";

    Migrator violating = migrator;
    violating.registerMigration(QStringLiteral("v3_orphan"), [](Connection& c) {
        c.execute(QStringLiteral("CREATE TABLE marker (x INTEGER)"));
        // Parent 99 does not exist, yet the insert is accepted while enforcement is suspended; the
        // violation surfaces in the check before commit, and the marker table must vanish with it.
        c.run(QStringLiteral("INSERT INTO child (id, parent_id) VALUES (2, 99)"));
    });
    try {
        violating.migrate(*pool);
        FAIL() << "expected a foreign key violation";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.extendedResultCode(), SQLITE_CONSTRAINT_FOREIGNKEY);
    }
    EXPECT_EQ(recorded(), (QStringList{"v1", "v2_rebuild_parent"}));
    EXPECT_FALSE(tableExists(QStringLiteral("marker")));
    EXPECT_EQ(pool->read([](Connection& c) { return *c.fetchOneInt64(QStringLiteral("SELECT COUNT(*) FROM child")); }), 1);
    EXPECT_EQ(foreignKeysOnWriter(), 1) << "enforcement is back on after a failure";

    // With immediate checks the violating statement itself fails.
    Migrator immediate = migrator;
    // Enforcement stays on for this step, so the missing parent 99 is rejected at the insert. The
    // two identifiers recorded earlier remain the only ones.
    immediate.registerMigration(
        QStringLiteral("v3_immediate"),
        [](Connection& c) { c.run(QStringLiteral("INSERT INTO child (id, parent_id) VALUES (3, 99)")); },
        Migrator::ForeignKeyChecks::Immediate);
    EXPECT_THROW(immediate.migrate(*pool), DatabaseError);
    EXPECT_EQ(recorded().size(), 2);
}

TEST(MigratorInMemory, RunsOnTheSerialConnection)
{
    auto pool = DatabasePool::openInMemory();
    Migrator migrator;
    migrator.registerMigration(QStringLiteral("v1"), createParentAndChild);
    migrator.migrate(*pool);
    EXPECT_TRUE(migrator.hasCompletedMigrations(*pool));
    // Only parent 1 exists, so a child pointing at 42 is refused only if enforcement was restored
    // on this connection.
    EXPECT_THROW(pool->write([](Connection& c) { c.run(QStringLiteral("INSERT INTO child (id, parent_id) VALUES (5, 42)")); }), DatabaseError)
        << "foreign keys enforced again after migrating";
}
