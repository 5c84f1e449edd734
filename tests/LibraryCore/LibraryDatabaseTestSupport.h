// Small helpers shared by the library database, migration and session tests.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <sys/stat.h>

#include "LibraryCore/Database/DatabasePool.h"
#include "Support/SqliteShell.h"

namespace kavro::test {

inline QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline unsigned permissionBits(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 0777;
}

inline QStringList recordedMigrations(DatabasePool& pool)
{
    return pool.writeWithoutTransaction([](Connection& c) {
        QStringList identifiers;
        c.fetchAll(QStringLiteral("SELECT identifier FROM kavro_migrations ORDER BY rowid"),
                   [&](const Statement& row) { identifiers.append(row.text(0)); });
        return identifiers;
    });
}

// type|name|tbl_name|sql of every schema object, sorted by type and name.
inline QStringList schemaObjects(DatabasePool& pool)
{
    return pool.writeWithoutTransaction([](Connection& c) {
        QStringList objects;
        c.fetchAll(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name"), [&](const Statement& row) {
            objects.append(row.text(0) + QLatin1Char('|') + row.text(1) + QLatin1Char('|') + row.text(2) + QLatin1Char('|')
                           + (row.isNull(3) ? QStringLiteral("NULL") : row.text(3)));
        });
        return objects;
    });
}

// Rows PRAGMA foreign_key_check reports, as "table:rowid:parent".
inline QStringList foreignKeyViolations(DatabasePool& pool)
{
    return pool.writeWithoutTransaction([](Connection& c) {
        QStringList violations;
        c.fetchAll(QStringLiteral("PRAGMA foreign_key_check"), [&](const Statement& row) {
            violations.append(row.text(0) + QLatin1Char(':') + row.text(1) + QLatin1Char(':') + row.text(2));
        });
        return violations;
    });
}

// The sqlite3 command-line shell's output for the arguments; empty when it cannot run.
inline QString sqliteShell(const QStringList& arguments)
{
    QProcess process;
    startSqliteShell(process, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput()) + QString::fromUtf8(process.readAllStandardError());
}

} // namespace kavro::test
