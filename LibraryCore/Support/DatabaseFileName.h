// Where SQLite keeps a database file and its side files. SQLite names the file it opens by walking
// the path itself, one component at a time: each link followed where it stands (a link in a folder
// of the path too), "." and empty components dropped, ".." taken back from the name walked so far.
// A library on another disk, reached through a linked file or folder, is opened as the file that
// walk ends at, and SQLite makes its -wal, -shm and -journal beside that file: every look at them,
// and every name made beside the library, goes there too. Text cleaning (QDir::cleanPath,
// QFileInfo::absoluteFilePath) cuts ".." before the link it follows and names another file.
#pragma once

#include <QByteArray>
#include <QString>

namespace kavro::DatabaseFileName {

// The name SQLite gives path, on bytes, as its unix file system walks it. Empty where SQLite could
// not name it either (more links than it follows, a component it cannot look at); its open fails.
QByteArray sqliteName(const QByteArray& path);

// The file SQLite opens for path, as text. A name text cannot hold (not UTF-8) is the last link's
// own name in the real folder it stands in, which SQLite follows to the same file; a path SQLite
// cannot name is given back made absolute, as SQLite would fail on it.
QString resolved(const QString& path);

// The real folder path's last component stands in (a link there is not followed): the data folder
// as the user named it, whose Artwork stays beside the library's link.
QString folderOf(const QString& path);

// The side file (suffix "-wal", "-shm" or "-journal") SQLite keeps for the database at path.
QString sideFile(const QString& databasePath, QLatin1StringView suffix);
// The same on the bytes SQLite opens: beside a file whose name text cannot hold, sideFile's text
// names the link's own side file, where SQLite keeps none. Shown in a sentence with QFile::decodeName.
QByteArray sideFileName(const QString& databasePath, const char* suffix);
// A name on bytes as a sentence shows it: its UTF-8 as text, each byte that is no part of UTF-8 as
// "\xFF" (never a replacement character, which no file manager or shell shows for it). For a name
// text holds this is QFile::decodeName's.
QString shown(const QByteArray& name);
inline QString walFile(const QString& databasePath) { return sideFile(databasePath, QLatin1StringView("-wal")); }
inline QString shmFile(const QString& databasePath) { return sideFile(databasePath, QLatin1StringView("-shm")); }
inline QString journalFile(const QString& databasePath) { return sideFile(databasePath, QLatin1StringView("-journal")); }

} // namespace kavro::DatabaseFileName
