// Small helpers shared by the library database, migration and session tests.
#pragma once

#include <QByteArray>
#include <limits>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <sys/stat.h>

#include "LibraryCore/Database/DatabasePool.h"
#include "LibraryCore/Database/DatabaseSideFiles.h"
#include "Support/SqliteShell.h"

namespace kavro::test {

// Read through SQLite, so a library file that a connection of this process has open keeps its
// locks: a descriptor of our own closed on it would drop them all.
inline QByteArray fileBytes(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return {};
    const DatabaseSideFiles::FileThroughSqlite file(path);
    return DatabaseSideFiles::mainFileBytes(file.handle(), 0, std::numeric_limits<int>::max()).value_or(QByteArray());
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

// Another program with the library open: a sqlite3 shell that keeps its connection (and so its
// locks on the file and its -shm) until it is let go or killed.
class OtherProgramHolding {
public:
    explicit OtherProgramHolding(const QString& path)
    {
        startSqliteShell(m_shell, {path});
        m_shell.waitForStarted(30000);
    }
    ~OtherProgramHolding()
    {
        if (m_shell.state() == QProcess::NotRunning)
            return;
        m_shell.closeWriteChannel();
        if (!m_shell.waitForFinished(30000))
            m_shell.kill();
        m_shell.waitForFinished(30000);
    }
    OtherProgramHolding(const OtherProgramHolding&) = delete;
    OtherProgramHolding& operator=(const OtherProgramHolding&) = delete;

    // Runs the SQL and answers with the value its last statement printed (the shell prints each
    // statement's rows as it ends).
    QString run(const QString& sql)
    {
        m_shell.write((sql + QStringLiteral(";\n.print --done--\n")).toUtf8());
        QByteArray out;
        while (!out.contains("--done--\n") && m_shell.waitForReadyRead(30000))
            out += m_shell.readAllStandardOutput();
        return QString::fromUtf8(out.left(out.indexOf("--done--"))).trimmed();
    }
    // Gone without a close, as a crash or kill -9 leaves it.
    void kill()
    {
        m_shell.kill();
        m_shell.waitForFinished(30000);
    }

private:
    QProcess m_shell;
};

} // namespace kavro::test
