// Brings a database to its current schema: an ordered list of named migrations, each applied at
// most once per database, each in its own write transaction together with the row that records
// its identifier in kavro_migrations. A failing migration leaves no trace and stops the run.
// Built once, then run on the writer before anyone else uses the database; not thread-safe itself.
#pragma once

#include <functional>
#include <QList>
#include <QString>
#include <QStringList>

#include "LibraryCore/Database/Connection.h"

namespace kavro {

class DatabasePool;

class Migrator {
public:
    // Deferred: foreign-key enforcement is off while the migration runs (tables can be rebuilt), and
    // the whole database's foreign keys are checked before it commits; a violation fails it.
    // Immediate: enforcement stays on throughout.
    enum class ForeignKeyChecks { Deferred, Immediate };
    using Body = std::function<void(Connection&)>;

    static constexpr const char* kTableName = "kavro_migrations";

    // Registration order is running order. Throws DatabaseError (misuse) for a repeated identifier.
    void registerMigration(const QString& identifier, Body body, ForeignKeyChecks foreignKeyChecks = ForeignKeyChecks::Deferred);

    QStringList migrationIdentifiers() const;

    // Applies every registered migration not yet recorded, in order, after refuseNewerDatabase;
    // a newer database is left as it was. Throws the failing
    // migration's error unchanged after rolling that migration back; earlier ones stay applied.
    void migrate(DatabasePool& pool) const;
    // The same on a connection outside any transaction (the writer, or a repair connection).
    void migrate(Connection& connection) const;

    // Registered identifiers recorded as applied, in registration order.
    QStringList appliedIdentifiers(Connection& connection) const;
    QStringList appliedIdentifiers(DatabasePool& pool) const;
    // True when every registered migration is recorded as applied.
    bool hasCompletedMigrations(Connection& connection) const;
    bool hasCompletedMigrations(DatabasePool& pool) const;

    // Creates the identifiers table when absent.
    static void createMigrationsTable(Connection& connection);

    // The user_version this build reads; it never writes another, so a higher one comes from a newer build.
    static constexpr qint64 kSchemaUserVersion = 0;
    // Throws DatabaseError with a sentence for the user when the database comes from a newer build:
    // a recorded identifier this list does not know, or a user_version above kSchemaUserVersion.
    // Only reads, so a read-only connection will do.
    void refuseNewerDatabase(Connection& connection) const;

private:
    struct Migration {
        QString identifier;
        Body body;
        ForeignKeyChecks foreignKeyChecks = ForeignKeyChecks::Deferred;
    };

    void apply(Connection& connection, const Migration& migration, bool foreignKeysEnabled) const;

    QList<Migration> m_migrations;
};

} // namespace kavro
