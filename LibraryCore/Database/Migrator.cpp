/*
 * Runs registered migrations that a database has not yet recorded, in registration order, each in
 * its own transaction. The kavro_migrations table is the record of progress: a row is written in
 * the same transaction as the change it stands for, so an interrupted upgrade resumes at the first
 * step that did not commit. Before anything is written, a database with a higher user version or
 * an unknown identifier is refused. The pool overloads only supply a connection and forward to the
 * connection overloads.
 */
#include "LibraryCore/Database/Migrator.h"

#include <sqlite3.h>
#include <QSet>

#include "LibraryCore/Database/DatabaseError.h"
#include "LibraryCore/Database/DatabasePool.h"
#include "LibraryCore/Database/DatabaseSchema.h"
#include "LibraryCore/Database/Transaction.h"

namespace kavro {

namespace {

// A database without the table counts as having nothing applied. Checking first, instead of
// creating the table, lets the read-only queries and the newer-version test use this without
// writing.
QSet<QString> recordedIdentifiers(Connection& connection)
{
    QSet<QString> identifiers;
    if (!DatabaseSchema::tableExists(connection, QString::fromLatin1(Migrator::kTableName)))
        return identifiers;
    connection.fetchAll(QStringLiteral("SELECT identifier FROM kavro_migrations"),
                        [&](const Statement& row) { identifiers.insert(row.text(0)); });
    return identifiers;
}

void setForeignKeys(Connection& connection, bool on)
{
    connection.execute(on ? QStringLiteral("PRAGMA foreign_keys = ON") : QStringLiteral("PRAGMA foreign_keys = OFF"));
}

// Fails with the first violation PRAGMA foreign_key_check reports.
void checkForeignKeys(Connection& connection)
{
    const QString sql = QStringLiteral("PRAGMA foreign_key_check");
    CachedStatement check = connection.cached(sql);
    if (!check->step())
        return;
    const QString table = check->text(0);
    // SQLite reports a null row id for a violation in a WITHOUT ROWID table, so the message shows
    // "?" in that case.
    const std::optional<qint64> rowId = check->optionalInt64(1);
    const QString parent = check->text(2);
    throw DatabaseError(SQLITE_CONSTRAINT_FOREIGNKEY,
                        QStringLiteral("FOREIGN KEY constraint violation - from %1 to %2, in row %3")
                            .arg(table, parent, rowId ? QString::number(*rowId) : QStringLiteral("?")),
                        sql);
}

} // namespace

// Identifiers must be unique: the table uses them as its primary key, and hasCompletedMigrations
// compares counts that a duplicate would distort.
void Migrator::registerMigration(const QString& identifier, Body body, ForeignKeyChecks foreignKeyChecks)
{
    for (const Migration& migration : std::as_const(m_migrations)) {
        if (migration.identifier == identifier)
            throw DatabaseError::misuse(QStringLiteral("migration registered twice: %1").arg(identifier));
    }
    m_migrations.append(Migration{identifier, std::move(body), foreignKeyChecks});
}

QStringList Migrator::migrationIdentifiers() const
{
    QStringList identifiers;
    for (const Migration& migration : m_migrations)
        identifiers.append(migration.identifier);
    return identifiers;
}

void Migrator::createMigrationsTable(Connection& connection)
{
    connection.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS kavro_migrations (identifier TEXT NOT NULL PRIMARY KEY)"));
}

void Migrator::migrate(DatabasePool& pool) const
{
    // The pool must not open a transaction of its own here, because migrate rejects a connection
    // that is already inside one.
    pool.writeWithoutTransaction([this](Connection& connection) { migrate(connection); });
}

// Either sign is enough to refuse: a user version above kSchemaUserVersion, or one recorded
// identifier that is not registered here. An equal or lower version still goes through the
// identifier test.
void Migrator::refuseNewerDatabase(Connection& connection) const
{
    const qint64 userVersion = connection.fetchOneInt64(QStringLiteral("PRAGMA user_version")).value_or(0);
    bool newer = userVersion > kSchemaUserVersion;
    if (!newer) {
        const QStringList known = migrationIdentifiers();
        for (const QString& identifier : recordedIdentifiers(connection))
            newer = newer || !known.contains(identifier);
    }
    if (newer)
        throw DatabaseError(SQLITE_ERROR,
                            QStringLiteral("This library was saved by a newer version of Kavro, so this version "
                                           "can’t open it. It was left unchanged; open it with the newer version."));
}

void Migrator::migrate(Connection& connection) const
{
    if (connection.isInTransaction())
        throw DatabaseError::misuse(QStringLiteral("migrations cannot run inside a transaction"));
    // Must come before the table is created, so that a refused database really is left unchanged,
    // as the error message promises.
    refuseNewerDatabase(connection);
    createMigrationsTable(connection);
    // One snapshot serves the whole loop, since registered identifiers are unique and no step can
    // come up twice. Each step is tested separately, so an unrecorded early step runs even when
    // later ones are recorded.
    const QSet<QString> applied = recordedIdentifiers(connection);
    // Read once, because apply puts the setting back after each step. If enforcement was off to
    // begin with, apply neither switches it nor runs the check.
    const bool foreignKeysEnabled = connection.fetchOneInt64(QStringLiteral("PRAGMA foreign_keys")).value_or(0) != 0;
    for (const Migration& migration : m_migrations) {
        if (!applied.contains(migration.identifier))
            apply(connection, migration, foreignKeysEnabled);
    }
}

void Migrator::apply(Connection& connection, const Migration& migration, bool foreignKeysEnabled) const
{
    // The pragma is a no-op inside a transaction, so it is switched before BEGIN and back after the end.
    const bool suspendForeignKeys = foreignKeysEnabled && migration.foreignKeyChecks == ForeignKeyChecks::Deferred;
    if (suspendForeignKeys)
        setForeignKeys(connection, false);
    try {
        // Immediate takes the write lock at BEGIN, so a competing writer is met before the body
        // has done any work.
        Transaction transaction(connection, TransactionKind::Immediate);
        migration.body(connection);
        // The check works with enforcement off and covers the whole database, so a violation in a
        // table the body never touched also fails the step. It runs before the commit, while the
        // change can still be undone.
        if (suspendForeignKeys)
            checkForeignKeys(connection);
        connection.run(QStringLiteral("INSERT INTO kavro_migrations (identifier) VALUES (?)"), migration.identifier);
        transaction.commit();
    } catch (...) {
        if (suspendForeignKeys) {
            try {
                setForeignKeys(connection, true);
            } catch (...) {
            }
        }
        throw;
    }
    if (suspendForeignKeys)
        setForeignKeys(connection, true);
}

// Walks the registered list instead of the recorded set, which gives running order and drops
// recorded identifiers that this Migrator does not know.
QStringList Migrator::appliedIdentifiers(Connection& connection) const
{
    const QSet<QString> recorded = recordedIdentifiers(connection);
    QStringList identifiers;
    for (const Migration& migration : m_migrations) {
        if (recorded.contains(migration.identifier))
            identifiers.append(migration.identifier);
    }
    return identifiers;
}

QStringList Migrator::appliedIdentifiers(DatabasePool& pool) const
{
    return pool.read([this](Connection& connection) { return appliedIdentifiers(connection); });
}

// Comparing sizes is enough, because the applied list is a subset of the registered one without
// duplicates. With 65 registered and 64 recorded the answer is false; with none registered it is
// true.
bool Migrator::hasCompletedMigrations(Connection& connection) const
{
    return appliedIdentifiers(connection).size() == m_migrations.size();
}

bool Migrator::hasCompletedMigrations(DatabasePool& pool) const
{
    return pool.read([this](Connection& connection) { return hasCompletedMigrations(connection); });
}

} // namespace kavro
