// The sqlite3 command-line shell as the tests' independent reader and writer of a library file.
// The code under test may be writing to the same WAL database in the background (artwork warm,
// audit rows), and the shell has no busy timeout of its own: without one it fails at once with
// "database is locked" where it should wait the moment out.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace kavro::test {

// The shell's ARGUMENTS (options, the database path, SQL) with a 10 s busy timeout ahead of them:
// a -cmd only counts before the database path.
inline QStringList sqliteShellArguments(const QStringList& arguments)
{
    return QStringList{QStringLiteral("-cmd"), QStringLiteral(".timeout 10000")} + arguments;
}

inline void startSqliteShell(QProcess& process, const QStringList& arguments)
{
    process.start(QStringLiteral("sqlite3"), sqliteShellArguments(arguments));
}

} // namespace kavro::test
