// Where SQLite keeps a database file's side files. A database file that is a symbolic link (a
// library kept on another disk) is opened as the file the link names, and SQLite makes its -wal,
// -shm and -journal beside that file, never beside the link: every look at them goes there too.
#pragma once

#include <QString>

namespace kavro::DatabaseFileName {

// The file SQLite opens for path: links in its last component followed as SQLite follows them (a
// dangling one to the name it gives); any other path as given.
QString resolved(const QString& path);

// The side file (suffix "-wal", "-shm" or "-journal") SQLite keeps for the database at path.
QString sideFile(const QString& databasePath, QLatin1StringView suffix);
inline QString walFile(const QString& databasePath) { return sideFile(databasePath, QLatin1StringView("-wal")); }
inline QString shmFile(const QString& databasePath) { return sideFile(databasePath, QLatin1StringView("-shm")); }
inline QString journalFile(const QString& databasePath) { return sideFile(databasePath, QLatin1StringView("-journal")); }

} // namespace kavro::DatabaseFileName
